// The printed lines the pages of the report share: blank lines, centred texts, the rule
// under a heading and the page number line. Each line is one step, at the caller's place.
#pragma once

#include <source_location>
#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;

inline constexpr int kPageLines = 66;  // every page, with no form feed
inline constexpr int kPrinterWidth = 80;
// The credit line of the cover page and the table of contents (24 characters) and the
// one inside the stars of a section's page header (23 characters).
inline constexpr std::string_view kReportCredit = "Compiled by DIZORUZ V1.0";
inline constexpr std::string_view kSectionCredit = "Catalogued with DIZORUZ";

// `count` line ends, each a step of its own; none when `count` is 0 or less.
void PrintBlankLines(Program& p, Extended count,
                     std::source_location where = std::source_location::current());
// The text from its `CentreColumn`, then a line end.
void PrintCentredLine(Program& p, std::string_view text,
                      std::source_location where = std::source_location::current());
// 80 characters of code 196; the printer channel ends the line by itself after them.
void PrintRuleLine(Program& p, std::source_location where = std::source_location::current());
// "Page " and the report's page number as a number item, then a line end.
void PrintPageNumberLine(Program& p, std::source_location where = std::source_location::current());

}  // namespace dz
