/*
 * Turns the measured results into three texts: an aligned table, JSON and Markdown. Each takes its
 * medians and extremes from the series when it is written, and these sort a copy, so the stored
 * values stay in the order they were measured. The table and the Markdown share the helpers for
 * times and memory and so show the same rounded figures, while the JSON keeps seconds and KiB to
 * six significant digits. A figure with no memory values gets a blank cell in the first two and no
 * key in the JSON.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>

namespace dz::bench {
namespace {

std::vector<double> Sorted(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// `format` must take exactly one double. Text beyond 63 characters is cut, not overrun.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string TimeText(double seconds, Unit unit) {
  if (unit == Unit::kMicroseconds) return Format("%.1f us", seconds * 1e6);
  if (seconds < 1) return Format("%.1f ms", seconds * 1e3);
  return Format("%.3f s", seconds);
}

std::string MemoryText(double kib) { return Format("%.1f MiB", kib / 1024); }

std::string Padded(std::string text, size_t width, bool right) {
  // Text too long for its column stays whole and pushes the rest of the row to the right;
  // returning here also keeps the unsigned subtraction below from wrapping.
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text
               : text + std::string(width - text.size(), ' ');
}

// Puts a backslash before quotes and backslashes; other bytes pass through as they are, so keys,
// labels and notes are to be plain text without line breaks.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// An empty series gives zeros and an empty "runs" list. The runs are listed in measuring order,
// not sorted.
std::string JsonSeries(const Series& series) {
  std::string out = "{\"median\": " + Format("%.6g", series.Median()) +
                    ", \"min\": " + Format("%.6g", series.Min()) +
                    ", \"max\": " + Format("%.6g", series.Max()) + ", \"runs\": [";
  for (size_t i = 0; i < series.values.size(); ++i) {
    out += (i ? ", " : "") + Format("%.6g", series.values[i]);
  }
  return out + "]}";
}

}  // namespace

double Series::Median() const {
  if (values.empty()) return 0;
  std::vector<double> sorted = Sorted(values);
  // Of three values the one at index 1 is the median; of four, such as 1, 2, 3, 10, `middle` is 2
  // and the result is (2 + 3) / 2 = 2.5.
  size_t middle = sorted.size() / 2;
  return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double Series::Min() const { return values.empty() ? 0 : Sorted(values).front(); }
double Series::Max() const { return values.empty() ? 0 : Sorted(values).back(); }

std::string TableText(const Results& results) {
  constexpr size_t kLabel = 46, kValue = 11, kMemory = 24;
  std::string out = Padded("figure", kLabel, false) + Padded("median", kValue, true) +
                    Padded("min", kValue, true) + Padded("max", kValue, true) +
                    Padded("peak memory (median)", kMemory, true) + "  runs\n";
  // The rule is as long as a row: 46 + 3 x 11 + 24, and 6 for the run count, which is the width of
  // "  runs" in the heading.
  out += std::string(kLabel + 3 * kValue + kMemory + 6, '-') + "\n";
  for (const Figure& f : results.figures) {
    out += Padded(f.label, kLabel, false) +
           Padded(TimeText(f.time.Median(), f.unit), kValue, true) +
           Padded(TimeText(f.time.Min(), f.unit), kValue, true) +
           Padded(TimeText(f.time.Max(), f.unit), kValue, true) +
           Padded(f.peak_kib.values.empty() ? "" : MemoryText(f.peak_kib.Median()), kMemory, true) +
           Padded(std::to_string(f.time.values.size()), 6, true) + "\n";
  }
  out += "\n";
  for (const Verdict& v : results.verdicts)
    out += (v.met ? "  met    " : "  MISSED ") + v.text + "\n";
  if (!results.notes.empty()) out += "\n";
  for (const std::string& note : results.notes) out += note + "\n";
  return out;
}

std::string JsonText(const Results& results) {
  // Figures and verdicts are JSON objects named by `key`, so a key must be unique within its own
  // list.
  std::string out = "{\n  \"figures\": {\n";
  for (size_t i = 0; i < results.figures.size(); ++i) {
    const Figure& f = results.figures[i];
    out += "    " + JsonString(f.key) + ": {\"label\": " + JsonString(f.label) +
           ", \"seconds\": " + JsonSeries(f.time);
    if (!f.peak_kib.values.empty()) out += ", \"peak_kib\": " + JsonSeries(f.peak_kib);
    // JSON allows no comma after the last member, hence the test of the index.
    out += std::string("}") + (i + 1 < results.figures.size() ? "," : "") + "\n";
  }
  out += "  },\n  \"verdicts\": {\n";
  for (size_t i = 0; i < results.verdicts.size(); ++i) {
    const Verdict& v = results.verdicts[i];
    out += "    " + JsonString(v.key) + ": {\"value\": " + Format("%.6g", v.value) +
           (v.goal ? ", \"goal\": " + Format("%.6g", v.goal) : std::string()) +
           ", \"met\": " + (v.met ? "true" : "false") +
           (v.spread.values.empty() ? std::string() : ", \"pairs\": " + JsonSeries(v.spread)) +
           ", \"text\": " + JsonString(v.text) + "}" +
           (i + 1 < results.verdicts.size() ? "," : "") + "\n";
  }
  out += "  },\n  \"notes\": [";
  for (size_t i = 0; i < results.notes.size(); ++i) {
    out += (i ? ", " : "") + JsonString(results.notes[i]);
  }
  return out + "]\n}\n";
}

std::string MarkdownText(const Results& results) {
  std::string out = "| figure | median | min | max | peak memory | runs |\n";
  out += "|---|---|---|---|---|---|\n";
  for (const Figure& f : results.figures) {
    out += "| " + f.label + " | " + TimeText(f.time.Median(), f.unit) + " | " +
           TimeText(f.time.Min(), f.unit) + " | " + TimeText(f.time.Max(), f.unit) + " | " +
           (f.peak_kib.values.empty() ? "" : MemoryText(f.peak_kib.Median())) + " | " +
           std::to_string(f.time.values.size()) + " |\n";
  }
  // The blank line ends the Markdown table; without it the first verdict would be taken for
  // another row.
  out += "\n";
  for (const Verdict& v : results.verdicts)
    out += std::string("- **") + (v.met ? "met" : "MISSED") + "**: " + v.text + "\n";
  out += "\n";
  for (const std::string& note : results.notes) out += note + "\n\n";
  return out;
}

}  // namespace dz::bench
