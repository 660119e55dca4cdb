/*
 * Builds the whole report in memory and writes it in one go. Plan() lists the files and Summary()
 * gives the tally; both append to out_ through Text() for code page 437, Field() for UTF-8 that
 * CSV and JSON must quote, and Own() for what goes out unchanged, and Flush() sends the result. In
 * JSON a plan is one object written in two halves, so Plan() has to run before Summary(). A rule
 * is passed as its position in rules.rules, a negative one standing for the default.
 */
#include "unattended/index_report.h"

#include <algorithm>

#include "catalog/index_reader.h"
#include "program/category_table.h"

namespace dz {
namespace {

// Takes blanks off the front, and blanks and NULs off the end. Text made only of those returns
// early, so a byte other than a blank surely exists when `first` is looked up.
std::string_view Trimmed(std::string_view text) {
  const size_t last = text.find_last_not_of(std::string_view(" \0", 2));
  if (last == std::string_view::npos) return {};
  const size_t first = text.find_first_not_of(' ');
  return text.substr(first, last + 1 - first);
}

std::string NameOf(const CategoryTable& table, int category) {
  // The index is not checked here: `category` must be a valid position in table.names.
  return std::string(Trimmed(table.names[static_cast<size_t>(category)]));
}

std::string RuleText(const IndexRules& rules, int rule) {
  // A negative position must be caught before the lookup, as the cast to size_t would turn it into
  // a huge index.
  if (rule < 0) return "default";
  const IndexRule& r = rules.rules[static_cast<size_t>(rule)];
  return "line " + std::to_string(r.line) + ": " + r.text;
}

// The rule as written, for a field beside its line number.
std::string RuleField(const IndexRules& rules, int rule) {
  return rule < 0 ? "default" : rules.rules[static_cast<size_t>(rule)].text;
}

std::string Padded(std::string text, size_t width) {
  // Longer text is left whole: a column may shift, but nothing is cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

class Report {
 public:
  // Only references to the rules and the table are kept, so both must outlive the report.
  Report(OutputFormat format, const IndexRules& rules, const CategoryTable& table)
      : format_(format), rules_(rules), table_(table) {}

  // A text of the catalogue, in code page 437.
  void Text(std::string_view cp437) {
    // field_ is one buffer used again for each text, so the previous text has to be cleared first.
    field_.clear();
    AppendUtf8(field_, cp437);
    Field(field_);
  }
  // A text of the program's own, as it is.
  void Own(std::string_view utf8) { out_ += utf8; }
  // A text in UTF-8 (a rule as written, an image's name) as a field of the format.
  void Field(std::string_view utf8) {
    // The table has no quoting; in CSV and JSON the append functions take care of it.
    if (format_ == OutputFormat::kTable) {
      out_ += utf8;
    } else if (format_ == OutputFormat::kCsv) {
      AppendCsvField(out_, utf8);
    } else {
      AppendJsonString(out_, utf8);
    }
  }

  // Goes through the choices in the order they were recorded, and in JSON leaves the outer object
  // open for Summary().
  void Plan(const RulesAnswers& answers) {
    const bool json = format_ == OutputFormat::kJson;
    if (format_ == OutputFormat::kCsv) {
      Own("disk_id,image,dat_names,name,extension,size,category,category_name,rule_line,rule\r\n");
    }
    if (json) Own("{\"files\":[");
    std::string last_disk;
    bool first = true;
    for (const FileChoice& choice : answers.Choices()) {
      const DirEntryName names = NameOfDirEntry(choice.dir_entry);
      const std::string_view size =
          Trimmed(choice.dir_entry.size() > 12 ? std::string_view(choice.dir_entry).substr(12, 10)
                                               : std::string_view());
      const std::string rule_line =
          choice.rule < 0 ? ""
                          : std::to_string(rules_.rules[static_cast<size_t>(choice.rule)].line);
      if (format_ == OutputFormat::kTable) {
        // A heading is written when the ID differs from that of the file before, so the files of a
        // diskette must stand together to share one.
        if (choice.disk_id != last_disk) {
          Text(choice.disk_id);
          Own("  ");
          Own(choice.image);
          if (!choice.dat_names.empty()) Own("  DAT: " + choice.dat_names);
          Own("\n");
          last_disk = choice.disk_id;
        }
        Own("  ");
        // Padding comes before the change to UTF-8, while one byte is still one character. Padded
        // afterwards, a name with an accented letter would come out a column short.
        Text(Padded(std::string(choice.dir_entry.substr(0, 22)), 22));
        Own(" ");
        Own(RightAligned(std::to_string(choice.category), 3));
        Own(" ");
        Text(Padded(NameOf(table_, choice.category), 20));
        Own("  ");
        Own(RuleText(rules_, choice.rule));
        Own("\n");
        continue;
      }
      // From here CSV and JSON share the values and commas, and JSON alone adds the keys. A field
      // that is added or moved must be changed in the CSV header too.
      const auto separate = [&] { Own(","); };
      if (json) {
        Own(first ? "\n{\"disk_id\":" : ",\n{\"disk_id\":");
      }
      Text(choice.disk_id);
      separate();
      if (json) Own("\"image\":");
      Field(choice.image);
      separate();
      if (json) Own("\"dat_names\":");
      Field(choice.dat_names);
      separate();
      if (json) Own("\"name\":");
      Text(names.name);
      separate();
      if (json) Own("\"extension\":");
      Text(names.extension);
      separate();
      if (json) Own("\"size\":");
      // A subdirectory's line has no size: a JSON null.
      const bool number =
          !size.empty() && size.find_first_not_of("0123456789") == std::string_view::npos;
      // The size goes out unquoted, so in JSON it must be all digits. CSV keeps whatever text the
      // size column holds.
      Own(json && !number ? std::string("null") : std::string(size));
      separate();
      if (json) Own("\"category\":");
      Own(std::to_string(choice.category));
      separate();
      if (json) Own("\"category_name\":");
      Text(NameOf(table_, choice.category));
      separate();
      if (json) Own("\"rule_line\":");
      // A file that fell to the default has no line number: null in JSON, an empty field in CSV.
      Own(json && rule_line.empty() ? "null" : rule_line);
      separate();
      if (json) Own("\"rule\":");
      Field(RuleField(rules_, choice.rule));
      if (json) Own("}");
      if (!json) Own("\r\n");
      first = false;
    }
    // Summary() supplies the value of this key and the last closing brace.
    if (json) Own("\n],\n\"summary\":");
    if (format_ == OutputFormat::kTable) Own("\n");
  }

  void Summary(const RulesAnswers& answers, const IndexTally& tally, bool plan) {
    // Files that no rule matched are counted under the key -1. If there were none the key is
    // absent, which counts as 0.
    const auto defaulted = answers.PerRule().find(-1);
    const long long fell = defaulted == answers.PerRule().end() ? 0 : defaulted->second;
    if (format_ == OutputFormat::kCsv) {
      // A plan's CSV is its files; a run's is its tally, one row per category and rule.
      if (plan) return;
      Own("kind,key,name,files\r\n");
      for (const auto& [category, files] : answers.PerCategory()) {
        Own("category," + std::to_string(category) + ",");
        Text(NameOf(table_, category));
        Own("," + std::to_string(files) + "\r\n");
      }
      for (const auto& [rule, files] : answers.PerRule()) {
        Own("rule," +
            (rule < 0 ? std::string()
                      : std::to_string(rules_.rules[static_cast<size_t>(rule)].line)) +
            ",");
        Field(RuleField(rules_, rule));
        Own("," + std::to_string(files) + "\r\n");
      }
      return;
    }
    if (format_ == OutputFormat::kJson) {
      Own("{\"diskettes\":" + std::to_string(tally.diskettes) +
          ",\"files\":" + std::to_string(answers.Files()) + ",\"per_category\":[");
      bool first = true;
      for (const auto& [category, files] : answers.PerCategory()) {
        Own(first ? "\n" : ",\n");
        Own("{\"category\":" + std::to_string(category) + ",\"name\":");
        Text(NameOf(table_, category));
        Own(",\"files\":" + std::to_string(files) + "}");
        first = false;
      }
      Own("],\"per_rule\":[");
      first = true;
      for (const auto& [rule, files] : answers.PerRule()) {
        Own(first ? "\n" : ",\n");
        // The line number is a bare JSON number, so the default needs null here, not an empty
        // text.
        Own("{\"rule_line\":" +
            (rule < 0 ? std::string("null")
                      : std::to_string(rules_.rules[static_cast<size_t>(rule)].line)) +
            ",\"rule\":");
        Field(RuleField(rules_, rule));
        Own(",\"files\":" + std::to_string(files) + "}");
        first = false;
      }
      Own("],\"defaulted\":" + std::to_string(fell) + "}");
      // Closes the object that Plan() opened; a run's report has only the summary object.
      if (plan) Own("}");
      Own("\n");
      return;
    }
    Own(std::string(plan ? "Would index " : "Indexed ") + std::to_string(tally.diskettes) +
        (tally.diskettes == 1 ? " diskette" : " diskettes"));
    if (!tally.first_disk_id.empty()) {
      Own(" (");
      Text(tally.first_disk_id);
      // When the first and last IDs are the same, one is enough: "(A001)" instead of "(A001 to
      // A001)".
      if (tally.last_disk_id != tally.first_disk_id) {
        Own(" to ");
        Text(tally.last_disk_id);
      }
      Own(")");
    }
    Own(", " + std::to_string(answers.Files()) + " files.\n\nFiles per category:\n");
    for (const auto& [category, files] : answers.PerCategory()) {
      Own(RightAligned(std::to_string(category), 5) + " ");
      Text(Padded(NameOf(table_, category), 20));
      Own(RightAligned(std::to_string(files), 9) + "\n");
    }
    Own("\nFiles per rule:\n");
    for (const auto& [rule, files] : answers.PerRule()) {
      Own(RightAligned(std::to_string(files), 9) + "  " + RuleText(rules_, rule) + "\n");
    }
    Own("\n" + std::to_string(fell) + " files fell to the default category ");
    // A name is held in code page 437 and must go through Text(); a number is plain digits.
    if (rules_.fallback.by_name) {
      Text(rules_.fallback.name);
    } else {
      Own(std::to_string(rules_.fallback.number));
    }
    // The colon leads into the list of those files, which follows only in a plan. With none fallen
    // the sentence ends in a full stop.
    Own(plan && fell > 0 ? ":\n" : ".\n");
    if (!plan) return;
    for (const FileChoice& choice : answers.Choices()) {
      if (choice.rule >= 0) continue;
      Own("  ");
      Text(choice.disk_id);
      Own("  ");
      // The first 12 bytes of an entry are its name part; the size column starts after them.
      Text(choice.dir_entry.substr(0, 12));
      Own("\n");
    }
  }

  bool Flush(std::FILE* out) {
    // fwrite may only fill the stream's buffer, so an error such as a full disk can first show in
    // fflush; both must succeed. out_ is not emptied, so a second call would write the report
    // again.
    return std::fwrite(out_.data(), 1, out_.size(), out) == out_.size() && std::fflush(out) == 0;
  }

 private:
  OutputFormat format_;
  const IndexRules& rules_;
  const CategoryTable& table_;
  std::string out_;
  std::string field_;
};

}  // namespace

bool WriteIndexReport(std::FILE* out, OutputFormat format, bool plan, const IndexRules& rules,
                      const RulesAnswers& answers, const IndexTally& tally,
                      const CategoryTable& table) {
  Report report(format, rules, table);
  if (plan) report.Plan(answers);
  report.Summary(answers, tally, plan);
  return report.Flush(out);
}

}  // namespace dz
