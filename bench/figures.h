// The figures of a benchmark run: each a series of measured runs shown by its median, least
// and greatest value, printed as one table and written as JSON.
#pragma once

#include <string>
#include <vector>

namespace dz::bench {

struct Series {
  std::vector<double> values;
  double Median() const;
  double Min() const;
  double Max() const;
};

enum class Unit { kSeconds, kMicroseconds };

struct Figure {
  std::string key;    // JSON name
  std::string label;  // table text
  Unit unit = Unit::kSeconds;
  Series time;
  Series peak_kib;  // empty when memory is not shown
};

// A line below the figures: a goal, met or missed, with the value that decides it (for a
// ratio of times, the median of the ratios of pairs taken turn about, and their spread).
struct Verdict {
  std::string key;
  std::string text;  // table text
  double value = 0;  // JSON value
  double goal = 0;   // JSON goal, 0 for none
  bool met = true;
  Series spread = {};  // the ratios of the pairs, when the value is their median
};

struct Results {
  std::vector<Figure> figures;
  std::vector<Verdict> verdicts;
  std::vector<std::string> notes;  // the data measured, in words
};

std::string TableText(const Results& results);
std::string JsonText(const Results& results);
// The same figures as a Markdown table with the goals and notes below it, for the README.
std::string MarkdownText(const Results& results);

}  // namespace dz::bench
