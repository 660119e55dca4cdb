// The recorder of an indexing run: every diskette whose listing was captured is recorded in
// the catalogue database, opened at the first one. The volume is taken from the drive at once
// and read, hashed and written on a thread of the recorder's own while the run goes on; Settle
// waits for it. Nothing it meets reaches the run: a failure is kept, and said on standard
// error when the program ends.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/diskette_recording.h"
#include "db/sqlite.h"
#include "db/work_crew.h"
#include "pc/drive_a.h"

namespace dz {

class CatalogRecorder : public DisketteRecorder {
 public:
  // `on_replaced` hears of a DiskId whose earlier record was replaced, on the thread that
  // settles, while the diskette is still in the drive.
  explicit CatalogRecorder(std::string db_path,
                           std::function<void(const std::string& disk_id)> on_replaced = {});
  // Ends as a run does (RunEnded).
  ~CatalogRecorder() override;

  // Settles the diskette before, then hands this one to the recorder's thread.
  void DisketteListed(const std::string& disk_id, DriveA& drive) override;
  void Settle() noexcept override;
  // Settles, then puts the database file on the disk (fdatasync) when a diskette was
  // recorded since it last did: the diskettes' own transactions do not wait for the disk.
  void RunEnded() noexcept override;

  // The failures so far, one line each: "DIZORUZ.DB: DSK100- 3 not recorded: disk is full".
  // Settles first.
  const std::vector<std::string>& Problems();
  // Writes them to `err`, each after "dizoruz: ".
  void ReportProblems(std::FILE* err);

 private:
  // One diskette handed to the recorder's thread; the thread alone touches it until Settle
  // has waited for it.
  struct Diskette {
    std::string disk_id;
    std::unique_ptr<DisketteVolume> volume;
    bool replaced = false;
    std::vector<std::string> problems;
  };
  // On the recorder's thread.
  void Record(Diskette& diskette);

  std::string db_path_;
  std::function<void(const std::string&)> on_replaced_;
  std::vector<std::string> problems_;
  std::unique_ptr<Diskette> in_flight_;
  bool unsynced_ = false;  // a diskette was handed over since the database was last synced
  // What only the recorder's thread touches.
  std::unique_ptr<SqliteDb> db_;
  std::unique_ptr<DisketteWriter> writer_;  // over db_
  std::unique_ptr<DisketteHashing> hashing_;
  // Made at the first diskette; the last member, so that it ends first.
  std::unique_ptr<WorkCrew> thread_;
};

}  // namespace dz
