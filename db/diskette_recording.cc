#include "db/diskette_recording.h"

#include <cstdio>
#include <ctime>
#include <future>
#include <optional>

#include "base/checksums.h"
#include "db/inside_files.h"
#include "pc/cp437.h"

namespace dz {
namespace {

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  for (const char byte : cp437) text.append(Cp437Utf8(static_cast<uint8_t>(byte)));
  return text;
}

std::string DateTimeText(const VolumeEntry& entry) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", entry.year, entry.month,
                entry.day, entry.hour, entry.minute, entry.second);
  return text;
}

// Everything of a diskette read and hashed, before the transaction.
struct Gathered {
  std::optional<Checksums> image;
  uint64_t image_size = 0;
  std::vector<std::optional<Checksums>> files;  // one per entry; none for a directory
  InsideFiles inside;
};

// A diskette's image is read into memory and hashed in a thread of its own while the files
// are read and hashed here; a larger image (a hard-disk image) is hashed as it is read.
constexpr uint64_t kImageInMemory = 64u << 20;

std::optional<Checksums> HashImage(DisketteVolume& volume, uint64_t& size,
                                   std::future<Checksums>& later, std::string& problem) {
  std::vector<uint8_t> bytes;
  ChecksumPass direct;
  bool buffering = true;
  problem = volume.ReadImage([&](std::span<const uint8_t> piece) {
    size += piece.size();
    if (buffering && bytes.size() + piece.size() <= kImageInMemory) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      return;
    }
    if (buffering) {
      direct.Add(bytes);
      std::vector<uint8_t>().swap(bytes);
      buffering = false;
    }
    direct.Add(piece);
  });
  if (!problem.empty()) return std::nullopt;
  if (!buffering) return direct.Finish();
  later = std::async(std::launch::async, [image = std::move(bytes)] {
    ChecksumPass pass;
    pass.Add(image);
    return pass.Finish();
  });
  return std::nullopt;
}

Gathered Gather(DisketteVolume& volume, RecordOutcome& outcome) {
  Gathered gathered{
      .image = {}, .image_size = 0, .files = {}, .inside = InsideFiles(volume.Entries())};
  std::future<Checksums> image_later;
  if (volume.Facts().kind != SourceKind::kFolder) {
    std::string problem;
    gathered.image = HashImage(volume, gathered.image_size, image_later, problem);
    if (!problem.empty()) outcome.unread.push_back("the image: " + problem);
  }
  ChecksumPass pass;
  const std::vector<VolumeEntry>& entries = volume.Entries();
  gathered.files.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_directory) continue;
    // The contents of an archive or a description are kept for a look inside.
    std::vector<uint8_t> kept;
    bool first = true, keep = false;
    const std::string problem = volume.ReadFile(i, [&](std::span<const uint8_t> bytes) {
      if (first) keep = gathered.inside.Wanted(i, bytes);
      first = false;
      if (keep) kept.insert(kept.end(), bytes.begin(), bytes.end());
      pass.Add(bytes);
    });
    const Checksums sums = pass.Finish();
    if (problem.empty()) {
      gathered.files[i] = sums;
      ++outcome.files;
      if (keep) gathered.inside.Take(i, kept);
    } else {
      outcome.unread.push_back(Utf8Of(entries[i].path) + ": " + problem);
    }
  }
  if (image_later.valid()) gathered.image = image_later.get();
  return gathered;
}

}  // namespace

const char* SourceKindName(SourceKind kind) {
  switch (kind) {
    case SourceKind::kFolder:
      return "folder";
    case SourceKind::kImage:
      return "image";
    case SourceKind::kDevice:
      return "device";
  }
  return "folder";
}

std::string TimeNowText() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

RecordOutcome RecordVolume(SqliteDb& db, const std::string& disk_id, DisketteVolume& volume,
                           const std::string& recorded) {
  RecordOutcome outcome;
  const Gathered gathered = Gather(volume, outcome);
  const VolumeFacts& facts = volume.Facts();
  const std::vector<VolumeEntry>& entries = volume.Entries();

  Transaction transaction(db);
  Statement remove(db, "DELETE FROM diskette WHERE disk_id = ?1");
  remove.Bind(1, disk_id).Run();
  outcome.replaced = db.Changes() > 0;
  Statement diskette(db,
                     "INSERT INTO diskette(disk_id, source, kind, image_size, image_crc32, "
                     "image_md5, image_sha1, file_system, label, serial, free_bytes, "
                     "total_bytes, recorded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                     "?11, ?12, ?13)");
  diskette.Bind(1, disk_id).Bind(2, facts.source).Bind(3, SourceKindName(facts.kind));
  if (gathered.image) {
    diskette.Bind(4, static_cast<int64_t>(gathered.image_size))
        .Bind(5, static_cast<int64_t>(gathered.image->crc32))
        .Bind(6, gathered.image->md5)
        .Bind(7, gathered.image->sha1);
  }
  diskette.Bind(8, facts.file_system);
  if (facts.label) diskette.Bind(9, Utf8Of(*facts.label));
  if (facts.serial) diskette.Bind(10, static_cast<int64_t>(*facts.serial));
  diskette.Bind(11, static_cast<int64_t>(facts.free_bytes))
      .Bind(12, static_cast<int64_t>(facts.total_bytes))
      .Bind(13, recorded)
      .Run();
  const int64_t id = db.LastRowId();
  Statement entry(db,
                  "INSERT INTO entry(diskette, seq, path, name, extension, directory, size, "
                  "modified, attributes, crc32, md5, sha1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                  "?8, ?9, ?10, ?11, ?12)");
  for (size_t i = 0; i < entries.size(); ++i) {
    const VolumeEntry& e = entries[i];
    entry.Bind(1, id)
        .Bind(2, static_cast<int64_t>(i))
        .Bind(3, Utf8Of(e.path))
        .Bind(4, Utf8Of(e.name))
        .Bind(5, Utf8Of(e.extension))
        .Bind(6, int64_t{e.is_directory})
        .Bind(7, static_cast<int64_t>(e.size))
        .Bind(8, DateTimeText(e))
        .Bind(9, int64_t{e.attributes});
    if (const std::optional<Checksums>& sums = gathered.files[i]) {
      entry.Bind(10, static_cast<int64_t>(sums->crc32)).Bind(11, sums->md5).Bind(12, sums->sha1);
    }
    entry.Run();
  }
  gathered.inside.Write(db, id);
  transaction.Commit();
  return outcome;
}

}  // namespace dz
