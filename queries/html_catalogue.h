// The catalogue as one self-contained HTML page (export --format html): its data as a JSON
// block of columns and string tables, drawn by the page's own script, with nothing fetched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/catalog_reads.h"
#include "queries/query_output.h"

namespace dz {

class HtmlCatalogue {
 public:
  // A diskette recorded in the database, with its volume (before or after its entries).
  void AddDiskette(const RecordedDiskette& diskette);
  // One record of the catalogue, in the order export gives them; `bytes` none for a
  // directory or a header line.
  void Add(const ResultRecord& record, std::optional<uint64_t> bytes);
  // What the database read inside the files of a recorded diskette: the members of its
  // archives, and the descriptions of the diskette, its entries and archives in archives.
  void AddMember(const RecordedDiskette& diskette, const RecordedMember& member);
  void AddDescription(const RecordedDiskette& diskette, const RecordedDescription& description);
  // The whole page; false when a write failed (errno tells why).
  bool Write(std::FILE* out);

 private:
  struct Entry {
    std::string name;  // UTF-8, as every text here
    uint32_t extension = 0, folder = 0, attributes = 0;
    int64_t size = -1;  // -1: none
    uint32_t disk = 0, category = 0;
    uint8_t kind = 0;  // EntryKind
    int64_t date = 0;  // YYYYMMDDhhmmss; 0 when unknown
  };
  struct Diskette {
    std::string disk_id, label, source, file_system, image_sha1, serial;
    int64_t free_bytes = -1, total_bytes = -1;  // -1: not recorded
    int label_column = 0;
  };
  struct Member {
    uint32_t disk = 0;
    std::string archive, path;
    int64_t size = 0, date = 0;
  };
  struct Description {
    uint32_t disk = 0;
    std::string path, member, text;  // path empty: of the diskette
  };
  uint32_t DiskIndex(const std::string& disk_id);
  static uint32_t Intern(std::map<std::string, uint32_t, std::less<>>& table, std::string text);

  std::vector<Diskette> diskettes_;
  std::map<std::string, uint32_t, std::less<>> disk_index_;
  std::vector<std::pair<std::string, std::string>> categories_;  // number, name
  std::map<std::string, uint32_t, std::less<>> category_index_;  // by number
  std::map<std::string, uint32_t, std::less<>> extensions_, folders_, attributes_;
  std::vector<Entry> entries_;
  std::vector<Member> members_;
  std::vector<Description> descriptions_;
};

// The page around the data: `data` (a JSON object escaped for a script element) goes
// between the two.
std::string_view HtmlPageHead();
std::string_view HtmlPageTail();

}  // namespace dz
