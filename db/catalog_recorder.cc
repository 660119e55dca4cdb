#include "db/catalog_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "db/catalog_schema.h"

namespace dz {

CatalogRecorder::CatalogRecorder(std::string db_path,
                                 std::function<void(const std::string&)> on_replaced)
    : db_path_(std::move(db_path)), on_replaced_(std::move(on_replaced)) {}

CatalogRecorder::~CatalogRecorder() { RunEnded(); }

void CatalogRecorder::DisketteListed(const std::string& disk_id, DriveA& drive) {
  Settle();
  auto diskette = std::make_unique<Diskette>();
  diskette->disk_id = disk_id;
  try {
    std::string problem;
    diskette->volume = drive.OpenVolume(problem);
    if (!diskette->volume) {
      problems_.push_back(disk_id + " not recorded: " + problem);
      return;
    }
    if (!thread_) thread_ = std::make_unique<WorkCrew>(1);
    in_flight_ = std::move(diskette);
    unsynced_ = true;
    thread_->Add([this, job = in_flight_.get()] { Record(*job); });
  } catch (const std::exception& error) {
    problems_.push_back(disk_id + " not recorded: " + error.what());
  }
}

void CatalogRecorder::Record(Diskette& diskette) {
  const std::string not_recorded = diskette.disk_id + " not recorded: ";
  try {
    // Opened again after a failure: the next diskette may find room or a mended file.
    if (!writer_) {
      db_ = OpenCatalogForWriting(db_path_);
      // The rollback journal keeps every diskette whole or absent against a kill without a
      // sync: what a process wrote is in the system's cache. Waiting for the disk at every
      // diskette was most of its time, and the time grew with the database; the disk is
      // synced once when the run ends (RunEnded). Only a power failure during a run could
      // leave the database damaged, and the queries then answer from DISK1.IDX.
      db_->Exec("PRAGMA synchronous = OFF");
      writer_ = std::make_unique<DisketteWriter>(*db_);
    }
    if (!hashing_) hashing_ = std::make_unique<DisketteHashing>();
    const RecordOutcome outcome =
        writer_->Record(diskette.disk_id, *diskette.volume, TimeNowText(), *hashing_);
    for (const std::string& unread : outcome.unread) {
      diskette.problems.push_back(diskette.disk_id + ": no checksums of " + unread);
    }
    diskette.replaced = outcome.replaced;
  } catch (const DbError& error) {
    diskette.problems.push_back(not_recorded + error.what());
    writer_.reset();
    db_.reset();
  } catch (const std::exception& error) {
    diskette.problems.push_back(not_recorded + error.what());
  }
  // The volume holds the image or device open: it goes before the diskette may change.
  diskette.volume.reset();
}

void CatalogRecorder::Settle() noexcept {
  if (!in_flight_) return;
  thread_->WaitQuietly();  // Record keeps every failure to itself
  const std::unique_ptr<Diskette> done = std::move(in_flight_);
  // Settle runs while a run unwinds too: nothing may leave it, not even a lack of memory.
  try {
    problems_.insert(problems_.end(), done->problems.begin(), done->problems.end());
    if (done->replaced && on_replaced_) on_replaced_(done->disk_id);
  } catch (const std::exception& error) {
    try {
      problems_.push_back(done->disk_id + ": " + error.what());
    } catch (...) {
    }
  }
}

void CatalogRecorder::RunEnded() noexcept {
  Settle();
  if (!unsynced_) return;
  unsynced_ = false;
  // Any descriptor of the file syncs its written pages; the connection is left alone.
  const int fd = open(db_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // nothing was ever written
  const bool synced = fdatasync(fd) == 0;
  const int sync_errno = errno;
  close(fd);
  if (!synced) {
    try {
      problems_.push_back(std::string("not written to the disk: ") + std::strerror(sync_errno));
    } catch (...) {
    }
  }
}

const std::vector<std::string>& CatalogRecorder::Problems() {
  Settle();
  return problems_;
}

void CatalogRecorder::ReportProblems(std::FILE* err) {
  for (const std::string& problem : Problems()) {
    std::fprintf(err, "dizoruz: catalogue database: %s\n", problem.c_str());
  }
}

}  // namespace dz
