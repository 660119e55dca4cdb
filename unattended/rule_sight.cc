/*
 * Look goes from cheap to costly: the image's name needs no volume, path rules need the directory
 * tree, and dat: rules need checksums over the whole image, which FindDatNames turns into names. A
 * stage that no rule asks for is skipped, and a failure keeps what the earlier stages found. Look
 * stores nothing in the object, so remembering a result is up to the caller.
 */
#include "unattended/rule_sight.h"

#include <algorithm>
#include <memory>

#include "base/checksums.h"
#include "pc/cp437.h"
#include "queries/query_output.h"

namespace dz {

// The index is built from the member, as the parameter has been moved from by then; dats_ must
// therefore stay declared before index_.
RuleSight::RuleSight(const IndexRules& rules, std::vector<DatFile> dats)
    : rules_(rules),
      dats_(std::move(dats)),
      index_(dats_),
      see_volume_(RulesSeeVolume(rules)),
      see_image_(std::any_of(rules.rules.begin(), rules.rules.end(), [](const IndexRule& rule) {
        return rule.subject == RuleSubject::kDat;
      })) {}

void RuleSight::FindDatNames(std::string_view sha1, std::string_view crc32, uint64_t size,
                             DisketteSeen& seen) const {
  for (const DatEntryRef& ref : index_.Find(sha1, crc32, size).entries) {
    const std::string& name = dats_[ref.dat].games[ref.game].name;
    std::string matched = ToCp437ForMatching(name);
    // Compared after conversion, so names that become equal in code page 437 count once, shown in
    // the first one's spelling.
    if (std::find(seen.dat_names.begin(), seen.dat_names.end(), matched) != seen.dat_names.end()) {
      continue;
    }
    seen.dat_names.push_back(std::move(matched));
    if (!seen.dat_shown.empty()) seen.dat_shown += "; ";
    // A line break or tab that the XML gave the name would break the plan's lines.
    for (const char c : name) seen.dat_shown += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  }
}

DisketteSeen RuleSight::Look(DriveA& drive, std::string_view image, std::string& problem) const {
  problem.clear();
  DisketteSeen seen;
  seen.image = ToCp437ForMatching(image);
  if (!see_volume_) return seen;
  const std::unique_ptr<DisketteVolume> volume = drive.OpenVolume(problem);
  if (!volume) return seen;

  // One list per rule, even for rules without a path, so that rule indexes fit; after the early
  // returns above there are no lists at all.
  seen.folders.resize(rules_.rules.size());
  for (size_t i = 0; i < rules_.rules.size(); ++i) {
    const IndexRule& rule = rules_.rules[i];
    if (rule.subject != RuleSubject::kPath) continue;
    std::vector<std::string>& folders = seen.folders[i];
    for (const VolumeEntry& entry : volume->Entries()) {
      const size_t slash = entry.path.find('\\');
      if (slash == std::string::npos) continue;  // a root entry: no folder holds it
      std::string folder = Cp437UpperText(std::string_view(entry.path).substr(0, slash));
      // One matching entry is enough: after "UTILS\A.EXE" matches, the rest of UTILS is passed
      // over.
      if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
      if (rule.path.Passes(entry.path, {}, std::nullopt)) folders.push_back(std::move(folder));
    }
  }

  const VolumeFacts& facts = volume->Facts();
  // A folder standing for the diskette has no image, so no DAT knows it.
  if (!see_image_ || facts.kind == SourceKind::kFolder) return seen;
  uint64_t size = 0;
  Checksums sums;
  if (facts.image_taken) {
    size = facts.image_taken->size;
    sums = facts.image_taken->checksums;
  } else {
    ChecksumPass pass;
    problem = volume->ReadImage([&](std::span<const uint8_t> bytes) {
      pass.Add(bytes);
      size += bytes.size();
    });
    // Checksums of a partly read image would identify nothing, but the folders found above remain
    // valid.
    if (!problem.empty()) return seen;
    sums = pass.Finish();
  }
  FindDatNames(HexOf(sums.sha1), Crc32Hex(sums.crc32), size, seen);
  return seen;
}

}  // namespace dz
