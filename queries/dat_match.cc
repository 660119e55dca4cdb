/*
 * Looks up the checksums of the recorded contents in an index over the DATs and reports the
 * outcome per diskette. MatchDats loads the DATs, then makes one pass over the database that
 * collects hits under the diskette's database id and ticks off the DAT entries they reach.
 * Afterwards it walks the recorded diskettes and, on request, the entries left unticked, turning
 * each result into a MatchRecord. MatchWriter formats these one at a time, so its Finish has to
 * follow the last Write to close a JSON array or print the table's footer.
 */
#include "queries/dat_match.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "dats/dat_index.h"
#include "dats/logiqx_dat.h"
#include "db/sqlite.h"

namespace dz {
namespace {

// One line of the answer. Texts in UTF-8.
struct MatchRecord {
  // The views own nothing: they point into the loaded DATs, the hits and the diskette list, which
  // have to outlive the call to Write.
  std::string_view disk_id, path, status, dat, game, rom;
  std::optional<uint64_t> size;
  std::string_view crc32, sha1, by;
};

MatchRecord EntryRecord(const DatFile& dat, const DatGame& game, const DatRom& rom) {
  MatchRecord record;
  record.dat = dat.name;
  record.game = game.name;
  record.rom = rom.name;
  record.size = rom.size;
  record.crc32 = rom.crc32;
  record.sha1 = rom.sha1;
  return record;
}

class MatchWriter {
 public:
  MatchWriter(std::FILE* out, OutputFormat format) : out_(out), format_(format) {}

  void Write(const MatchRecord& r) {
    std::string line;
    const std::string size = r.size ? std::to_string(*r.size) : std::string();
    // The order has to match kNames and the CSV heading below, and `size` has to stay at index 6,
    // which the JSON branch tests for.
    const std::string_view fields[] = {r.disk_id, r.path, r.status, r.dat,  r.game,
                                       r.rom,     size,   r.crc32,  r.sha1, r.by};
    static constexpr const char* kNames[] = {"disk_id", "path", "status", "dat",  "game",
                                             "rom",     "size", "crc32",  "sha1", "by"};
    switch (format_) {
      case OutputFormat::kTable: {
        if (records_ == 0) line += "DISKID     STATUS   DISKETTE'S FILE            DAT ENTRY\n";
        // A known record without a path is a match of the image itself. Unknown and missing
        // records have no path either, so the status decides, and their column stays blank.
        std::string what = r.path.empty() && r.status == "known" ? "(image)" : std::string(r.path);
        std::string entry;
        if (!r.game.empty()) {
          entry = std::string(r.game) + " / " + std::string(r.rom);
          if (!r.dat.empty()) entry += "  [" + std::string(r.dat) + "]";
        }
        char head[64];
        std::snprintf(head, sizeof head, "%-10.*s %-8.*s ", static_cast<int>(r.disk_id.size()),
                      r.disk_id.data(), static_cast<int>(r.status.size()), r.status.data());
        line += head;
        line += what;
        if (!entry.empty()) {
          // Pads to the 27 columns of the heading: a name of 8 bytes gets 19 blanks, while one of
          // 30 bytes gets a single blank and pushes its entry to the right.
          line.append(what.size() < 26 ? 27 - what.size() : 1, ' ');
          line += entry;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        break;
      }
      case OutputFormat::kCsv:
        if (records_ == 0) line += "disk_id,path,status,dat,game,rom,size,crc32,sha1,by\r\n";
        for (size_t i = 0; i < std::size(fields); ++i) {
          if (i > 0) line += ',';
          AppendCsvField(line, fields[i]);
        }
        line += "\r\n";
        break;
      case OutputFormat::kJson:
      case OutputFormat::kJsonLines:
        // The separator goes before a record, because Write cannot know whether another one
        // follows.
        if (format_ == OutputFormat::kJson) line += records_ == 0 ? "[\n  " : ",\n  ";
        line += '{';
        for (size_t i = 0; i < std::size(fields); ++i) {
          if (i > 0) line += ", ";
          AppendJsonString(line, kNames[i]);
          line += ": ";
          // The size is a bare number or null; the other fields are strings, empty when unset.
          if (i == 6) {
            line += r.size ? size : "null";
          } else {
            AppendJsonString(line, fields[i]);
          }
        }
        line += '}';
        if (format_ == OutputFormat::kJsonLines) line += '\n';
        break;
    }
    ++records_;
    std::fwrite(line.data(), 1, line.size(), out_);
  }

  void Finish(const std::string& footer) {
    if (format_ == OutputFormat::kJson) std::fputs(records_ == 0 ? "[]\n" : "\n]\n", out_);
    if (format_ == OutputFormat::kTable) std::fprintf(out_, "%s\n", footer.c_str());
  }

 private:
  std::FILE* out_;
  OutputFormat format_;
  long long records_ = 0;
};

}  // namespace

int MatchDats(CatalogueAccess& access, const std::vector<std::string>& dat_paths, bool missing,
              OutputFormat format) {
  std::vector<DatFile> dats(dat_paths.size());
  for (size_t i = 0; i < dat_paths.size(); ++i) {
    std::string error;
    if (!ReadLogiqxDat(dat_paths[i], dats[i], error)) {
      std::fprintf(access.err, "dizoruz: match: %s\n", error.c_str());
      return 2;
    }
    if (dats[i].name.empty()) dats[i].name = dat_paths[i];
  }
  const DatIndex index(dats);
  // Has the same shape as `dats`, so the three indexes of a DatEntryRef fit both.
  std::vector<std::vector<std::vector<bool>>> found(dats.size());
  for (size_t d = 0; d < dats.size(); ++d) {
    found[d].resize(dats[d].games.size());
    for (size_t g = 0; g < dats[d].games.size(); ++g) {
      found[d][g].assign(dats[d].games[g].roms.size(), false);
    }
  }
  struct Hit {
    std::string path;
    DatEntryRef rom;
    bool by_sha1;
  };
  // Keyed by the diskette's database id. A key appears with the first hit, so a diskette without
  // one is reported as unknown below.
  std::unordered_map<int64_t, std::vector<Hit>> hits;
  CatalogReader* reader = access.recorded.Reader();
  try {
    if (reader) {
      reader->ForEachContent([&](const RecordedContent& content) {
        const DatHits known = index.Find(content.sha1, content.crc32, content.size);
        for (const DatEntryRef& ref : known.entries) {
          hits[content.diskette].push_back({content.path, ref, known.by_sha1});
          found[ref.dat][ref.game][ref.rom] = true;
        }
      });
    }
  } catch (const DbError& error) {
    // Hits gathered before the failure are dropped, so the diskettes are listed as unknown rather
    // than judged by a partial read.
    access.unreadable(error);
    hits.clear();
  }
  MatchWriter writer(access.out, format);
  long long known = 0, unknown = 0, lacking = 0;
  for (const RecordedDiskette& diskette : access.recorded.Diskettes()) {
    const auto hit = hits.find(diskette.id);
    if (hit == hits.end()) {
      ++unknown;
      MatchRecord record;
      record.disk_id = diskette.disk_id;
      record.status = "unknown";
      writer.Write(record);
      continue;
    }
    ++known;
    // Each hit gives a record of its own: a file that matches two DAT entries is written twice,
    // yet its diskette counts once in `known`.
    for (const Hit& h : hit->second) {
      const DatGame& game = dats[h.rom.dat].games[h.rom.game];
      const DatRom& rom = game.roms[h.rom.rom];
      MatchRecord record = EntryRecord(dats[h.rom.dat], game, rom);
      record.disk_id = diskette.disk_id;
      record.path = h.path;
      record.status = "known";
      record.by = h.by_sha1 ? "sha1" : "crc32+size";
      writer.Write(record);
    }
  }
  if (missing) {
    for (size_t d = 0; d < dats.size(); ++d) {
      for (size_t g = 0; g < dats[d].games.size(); ++g) {
        const DatGame& game = dats[d].games[g];
        for (size_t r = 0; r < game.roms.size(); ++r) {
          if (found[d][g][r]) continue;
          ++lacking;
          const DatRom& rom = game.roms[r];
          MatchRecord record = EntryRecord(dats[d], game, rom);
          record.status = "missing";
          writer.Write(record);
        }
      }
    }
  }
  std::string footer = std::to_string(known) + (known == 1 ? " diskette" : " diskettes") +
                       " known, " + std::to_string(unknown) + " unknown";
  if (missing) footer += ", " + std::to_string(lacking) + " DAT entries missing";
  writer.Finish(footer);
  // Output may sit in the buffer until now, so a full disk can show up here first; the status 2
  // then overrides the match result.
  if (std::fflush(access.out) != 0) {
    std::fprintf(access.err, "dizoruz: match: write(standard output): %s\n", std::strerror(errno));
    return 2;
  }
  if (access.recorded.Empty()) {
    std::fprintf(access.err,
                 "dizoruz: match: no diskette is recorded in DIZORUZ.DB; checksums are known "
                 "only for recorded ones (dizoruz scan records older diskettes)\n");
  }
  return known > 0 ? 0 : 1;
}

}  // namespace dz
