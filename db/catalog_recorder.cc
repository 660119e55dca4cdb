#include "db/catalog_recorder.h"

#include <exception>
#include <utility>

#include "db/catalog_schema.h"
#include "db/diskette_recording.h"

namespace dz {

CatalogRecorder::CatalogRecorder(std::string db_path,
                                 std::function<void(const std::string&)> on_replaced)
    : db_path_(std::move(db_path)), on_replaced_(std::move(on_replaced)) {}

CatalogRecorder::~CatalogRecorder() = default;

void CatalogRecorder::DisketteListed(const std::string& disk_id, DriveA& drive) {
  const std::string not_recorded = disk_id + " not recorded: ";
  try {
    std::string problem;
    std::unique_ptr<DisketteVolume> volume = drive.OpenVolume(problem);
    if (!volume) {
      problems_.push_back(not_recorded + problem);
      return;
    }
    // Opened again after a failure: the next diskette may find room or a mended file.
    if (!db_) db_ = OpenCatalogForWriting(db_path_);
    const RecordOutcome outcome = RecordVolume(*db_, disk_id, *volume, TimeNowText());
    for (const std::string& unread : outcome.unread) {
      problems_.push_back(disk_id + ": no checksums of " + unread);
    }
    if (outcome.replaced && on_replaced_) on_replaced_(disk_id);
  } catch (const DbError& error) {
    problems_.push_back(not_recorded + error.what());
    db_.reset();
  } catch (const std::exception& error) {
    problems_.push_back(not_recorded + error.what());
  }
}

void CatalogRecorder::ReportProblems(std::FILE* err) const {
  for (const std::string& problem : problems_) {
    std::fprintf(err, "dizoruz: catalogue database: %s\n", problem.c_str());
  }
}

}  // namespace dz
