#include "indexing/label.h"

#include "program/program.h"

namespace dz {
namespace {

constexpr int kLabelCentre = 18;
constexpr int kBlankLinesBefore = 2;
constexpr int kBlankLinesAfter = 3;

void PrintBlankLines(Program& p, int count) {
  for (int i = 0; i < count; ++i) {
    p.Step([&] { p.printer.LineEnd(); });
  }
}

}  // namespace

int LabelColumn(std::string_view disk_id) {
  return ToWhole(kLabelCentre - static_cast<Extended>(disk_id.size()) / 2);
}

void PrintLabel(Program& p, std::string_view disk_id) {
  // Started again with its first line: a PDF takes the label's place up again when nothing
  // of it was printed yet.
  p.Step([&] {
    p.printer.StartJob(PrintJob::kLabel);
    p.printer.LineEnd();
  });
  PrintBlankLines(p, kBlankLinesBefore - 1);
  p.Step([&] {
    p.printer.ColumnMove(LabelColumn(disk_id));
    p.printer.Text(disk_id);
    p.printer.LineEnd();
  });
  PrintBlankLines(p, kBlankLinesAfter);
  // The label is on the paper before the diskette is indexed.
  p.Step([&] { p.printer.HandOver(); });
}

}  // namespace dz
