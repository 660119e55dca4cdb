/*
 * Appends one line per categorised file to the index and finally runs the sort over it.
 * OpenIndexForAppending has to come before the first AppendIndexLine, because the append only
 * names the file number.
 */
#include "indexing/index_line.h"

#include "catalog/index_layout.h"
#include "catalog/sorted_index.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr std::string_view kSortingMessage = "Please Wait --- Sorting Data";

}  // namespace

void OpenIndexForAppending(Program& p) {
  // Each diskette of a run comes through here with file 3 still open from the one before, so the
  // number is freed first.
  p.Step([&] { p.files.Close(kIndexFile); });
  p.Step([&] { p.files.Open("A", kIndexFile, "DISK1.IDX"); });
}

void AppendIndexLine(Program& p, Extended category, std::string_view dir_entry,
                     std::string_view disk_id) {
  p.Step([&] {
    p.files.WriteItemsAtOnce(kIndexFile, [&](OutputChannel& channel) {
      PutIndexLine(channel, category, dir_entry, disk_id);
    });
  });
}

void SortIndex(Program& p) {
  OutputChannel& screen = p.console.Channel();
  // Column 26 = 40 - 28 / 2, moved to on the current line of the screen.
  p.Step([&] { PutColumnMove(screen, CentreColumn(kSortingMessage)); });
  p.Step([&] { PutTextItem(screen, kSortingMessage); });
  p.Step([&] { PutLineEnd(screen); });
  p.Step([&] { p.commands.Run(kSortCommand); });
}

}  // namespace dz
