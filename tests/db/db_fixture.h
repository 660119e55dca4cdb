// Helpers of the catalogue database tests: a volume made in memory, and the rows of a
// database read back as text.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.h"
#include "pc/diskette_volume.h"

namespace dz::testing {

// A volume of `files` files of `file_size` bytes each, in folders of 50.
class MemoryVolume : public DisketteVolume {
 public:
  MemoryVolume(int files, size_t file_size) : contents_(file_size, 'z') {
    facts_.source = "memory.img";
    facts_.kind = SourceKind::kImage;
    facts_.file_system = "FAT12";
    for (int i = 0; i < files; ++i) {
      if (i % 50 == 0) {
        VolumeEntry dir;
        dir.name = "D" + std::to_string(i / 50);
        dir.path = dir.name;
        dir.is_directory = true;
        dir.attributes = kAttrDirectory;
        entries_.push_back(dir);
      }
      VolumeEntry file;
      file.name = "F" + std::to_string(i);
      file.extension = "DAT";
      file.path = "D" + std::to_string(i / 50) + "\\" + file.name + ".DAT";
      file.size = file_size;
      entries_.push_back(file);
    }
  }
  const VolumeFacts& Facts() const override { return facts_; }
  const std::vector<VolumeEntry>& Entries() const override { return entries_; }
  std::string ReadFile(size_t, const ByteSink& sink) override {
    sink(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents_.data()),
                                  contents_.size()));
    return {};
  }
  std::string ReadImage(const ByteSink& sink) override { return ReadFile(0, sink); }

  VolumeFacts facts_;
  std::vector<VolumeEntry> entries_;

 private:
  std::string contents_;
};

// One query's rows, each row's columns joined by '|' (NULL as "-").
inline std::vector<std::string> Rows(SqliteDb& db, const std::string& sql) {
  Statement statement(db, sql);
  std::vector<std::string> rows;
  while (statement.Step()) {
    std::string row;
    for (int c = 0; c < statement.Columns(); ++c) {
      if (c > 0) row += "|";
      row += statement.IsNull(c) ? std::string("-") : std::string(statement.Text(c));
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace dz::testing
