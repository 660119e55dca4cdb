// The recorder of an indexing run: every diskette whose listing was captured is recorded in
// the catalogue database, opened at the first one. Nothing it meets reaches the run: a
// failure is kept, and said on standard error when the program ends.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "pc/drive_a.h"

namespace dz {

class CatalogRecorder : public DisketteRecorder {
 public:
  // `on_replaced` hears of a DiskId whose earlier record was replaced.
  explicit CatalogRecorder(std::string db_path,
                           std::function<void(const std::string& disk_id)> on_replaced = {});
  ~CatalogRecorder() override;

  void DisketteListed(const std::string& disk_id, DriveA& drive) override;

  // The failures so far, one line each: "DIZORUZ.DB: DSK100- 3 not recorded: disk is full".
  const std::vector<std::string>& Problems() const { return problems_; }
  // Writes them to `err`, each after "dizoruz: ".
  void ReportProblems(std::FILE* err) const;

 private:
  std::string db_path_;
  std::function<void(const std::string&)> on_replaced_;
  std::unique_ptr<SqliteDb> db_;
  std::vector<std::string> problems_;
};

}  // namespace dz
