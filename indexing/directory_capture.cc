#include "indexing/directory_capture.h"

#include "catalog/index_layout.h"
#include "indexing/category_picker.h"
#include "indexing/file_question.h"
#include "indexing/index_line.h"
#include "program/program.h"
#include "runtime/dir_listing.h"

namespace dz {
namespace {

constexpr int kRedrawRow = 24;

// A missing TEMP.FIL is no error here: the first diskette of a folder has none.
void DeleteListing(Program& p) {
  p.Step([&] {
    try {
      DeleteFiles(p.runtime.devices.files, "TEMP.FIL");
    } catch (const RunError& error) {
      if (error.number != kErrFileNotFound) {
        throw;
      }
    }
  });
}

void CaptureListing(Program& p) {
  DeleteListing(p);
  // A drive that is not ready fails this step after the command: the prompt, a key, and
  // the command again.
  p.Step([&] { p.commands.Run("DIR A: >TEMP.FIL"); });
  // The same diskette, straight after its listing, goes to the catalogue database; the
  // recorder keeps whatever fails to itself.
  if (DisketteRecorder* recorder = p.runtime.devices.recorder) {
    recorder->DisketteListed(p.disk_id, p.runtime.devices.drive_a);
  }
  p.Step([&] { p.files.Close(kListingFile); });
  p.Step([&] { p.files.Open("I", kListingFile, "TEMP.FIL"); });
}

void CategoriseFile(Program& p, const std::string& dir_entry, IndexingAnswers* answers) {
  const int category = AskFileCategory(p, dir_entry, answers);
  p.Step([&] { p.file_row = Store(p.file_row + 1); });
  if (p.file_row == kRedrawRow) {
    DrawCategoryPicker(p);
  }
  AppendIndexLine(p, category, dir_entry, p.disk_id);
  if (p.new_category_pending) {
    p.Step([&] { p.new_category_pending = false; });
    DrawCategoryPicker(p);
  }
}

}  // namespace

std::string DirEntryOf(std::string_view item) {
  // The volume line is the listing's header, whatever dash its label holds ("MY-DISK").
  if (item.find('-') == std::string_view::npos || item.starts_with(kVolumeLineStart)) {
    return {};
  }
  return std::string(item.substr(0, index_layout::kDirEntryLength));
}

void CaptureAndCategorise(Program& p, IndexingAnswers* answers) {
  CaptureListing(p);
  OpenIndexForAppending(p);
  while (!p.Step([&] { return p.files.AtEnd(kListingFile); })) {
    const std::string item = p.Step([&] { return p.files.ReadItem(kListingFile); });
    const std::string dir_entry = DirEntryOf(item);
    if (!dir_entry.empty()) {
      CategoriseFile(p, dir_entry, answers);
    }
  }
}

}  // namespace dz
