/*
 * Sends the report's shared lines to the printer, each inside a step that carries the caller's
 * source location, so that the step belongs to the calling line and not to these helpers.
 */
#include "report/page_layout.h"

#include <string>

#include "program/program.h"

namespace dz {

void PrintBlankLines(Program& p, Extended count, std::source_location where) {
  // The test comes before ToWhole, so a negative remainder of a page prints nothing.
  const int lines = count > 0 ? ToWhole(count) : 0;
  for (int k = 0; k < lines; ++k) {
    p.Step([&] { p.printer.LineEnd(); }, where);
  }
}

void PrintCentredLine(Program& p, std::string_view text, std::source_location where) {
  p.Step(
      [&] {
        p.printer.ColumnMove(CentreColumn(text));
        p.printer.TextLine({text});
      },
      where);
}

void PrintRuleLine(Program& p, std::source_location where) {
  static const std::string rule(kPrinterWidth, static_cast<char>(196));
  p.Step([&] { p.printer.Text(rule); }, where);
}

void PrintPageNumberLine(Program& p, std::source_location where) {
  p.Step([&] { p.printer.TextLine({"Page ", NumberForm(p.report.page)}); }, where);
}

}  // namespace dz
