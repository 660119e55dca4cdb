/*
 * Runs the query commands in-process on a small catalogue in a temporary folder and checks exit
 * status, standard output and standard error. WriteCatalogue turns kLines into FILTYPS.DAT and
 * DISK1.IDX, and Query runs a command there. ParseOutput reduces CSV, JSON and JSON Lines to the
 * same maps of field name to text, so one list of expected records serves the three formats.
 * Expected results are mostly given as positions in kLines, which ties them to the order of that
 * table. Tests that need other index bytes overwrite DISK1.IDX in their own folder before they
 * query.
 */
#include "queries/query_commands.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hostfiles/dos_files.h"
#include "runtime/text_reader.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/queries/json_records.h"
#include "tests/queries/query_run.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::IndexLine;
using testing::JsonParser;
using testing::Query;
using testing::QueryResult;
using Record = std::map<std::string, std::string>;

// RFC 4180: every record ends in CR LF; a quoted field doubles its quotes. The first record
// names the fields.
std::vector<Record> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  // Each turn reads one field, possibly empty, and then the comma or CR LF that must follow it.
  while (i < text.size()) {
    if (text[i] == '"') {
      // Starts past the opening quote. Two quotes in a row give one and the field goes on; a quote
      // followed by anything else, or by the end of the text, closes it. So "Joe's ""best"", 1"
      // reads as Joe's "best", 1.
      for (++i;; ++i) {
        if (i >= text.size()) {
          ADD_FAILURE() << "unterminated quoted field";
          return {};
        }
        if (text[i] == '"' && text.substr(i, 2) != "\"\"") break;
        if (text[i] == '"') ++i;
        field += text[i];
      }
      ++i;
    } else {
      // A quote also stops an unquoted field. In ab"c the field ends at the quote, which is
      // neither a comma nor CR LF, and the text is reported as malformed below.
      while (i < text.size() &&
             std::string_view(",\r\n\"").find(text[i]) == std::string_view::npos) {
        field += text[i++];
      }
    }
    if (i < text.size() && text[i] == ',') {
      row.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // appended to it.
      field.clear();
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      i += 2;
    } else {
      // Reached by a lone CR or LF, text after a closing quote, or a last field without CR LF; in
      // the last case i equals the size, where substr still gives an empty view. Returning
      // matters, since i may not have moved and the loop would not end.
      ADD_FAILURE() << "malformed CSV at byte " << i << ": " << text.substr(i, 20);
      return {};
    }
  }
  // A last field without CR LF has already failed above. What is caught here is text that ends
  // right after a comma, with its row still open.
  EXPECT_TRUE(row.empty() && field.empty()) << "CSV without its last CR LF";
  std::vector<Record> records;
  // Row 0 is the heading. Empty text leaves no rows, so the loop does not run and rows[0] is not
  // touched.
  for (size_t r = 1; r < rows.size(); ++r) {
    // EXPECT_EQ goes on after a failure, so the inner loop is bounded by both sizes.
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "record " << r;
    Record record;
    for (size_t f = 0; f < rows[r].size() && f < rows[0].size(); ++f) {
      // A map forgets the order of the columns; comparing records therefore does not check it. The
      // heading compared as text in the export test does.
      record[rows[0][f]] = rows[r][f];
    }
    records.push_back(record);
  }
  return records;
}

// JSON Lines: every line one object, ended by LF.
std::vector<Record> ParseJsonLines(std::string_view text) {
  // The lines become one JSON array, so the same parser serves both forms: two lines {"a":1} and
  // {"b":2} turn into [{"a":1},{"b":2}]. Empty text turns into [], which is no records.
  std::string array = "[";
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "JSON Lines without their last LF";
      return {};
    }
    EXPECT_EQ(text[at], '{') << "a line that is no object at " << at;
    // The size exceeds 1 once an object follows the bracket, so the first object gets no comma
    // before it.
    if (array.size() > 1) array += ',';
    array += text.substr(at, end - at);
    at = end + 1;
  }
  return JsonParser(array + "]").Records();
}

// Any name but jsonl and csv is read as JSON. The callers take their names from kRecordFormats.
std::vector<Record> ParseOutput(const std::string& format, const std::string& out) {
  if (format == "jsonl") return ParseJsonLines(out);
  return format == "csv" ? ParseCsv(out) : JsonParser(out).Records();
}

// The table format is left out: it is laid out for reading and is compared as literal text
// instead.
constexpr const char* kRecordFormats[] = {"csv", "json", "jsonl"};

// The catalogue of most tests: four named categories and lines of five diskettes.
struct Line {
  Extended category;
  const char* name;
  const char* extension;
  // Text rather than a number, because the records are compared as text in each format.
  const char* size;
  // testing::DiskId makes the diskette's name from it: 1 gives "DSK100- 1" and 10 gives "DSK100-
  // 10".
  int counter;
};
// The lines overlap on purpose for the tests: 1 and 4 share name and size on two diskettes, so do
// 0 and 8, while 6 shares only the name with them. A line added or moved changes the expected
// positions, tables and counts in the tests below.
const Line kLines[] = {
    {1, "LETTER", "TXT", "1234", 1},   // 0
    {2, "GAME", "EXE", "45000", 1},    // 1
    {2, "GAMES", "BAS", "800", 2},     // 2
    {1, "LETTER1", "TXT", "99", 2},    // 3
    {2, "GAME", "EXE", "45000", 10},   // 4
    {3, "README", "", "2000", 10},     // 5
    {1, "LETTER", "TXT", "1300", 10},  // 6
    {4,
     "\x9A"
     "BER",
     "DOC", "10", 12},                  // 7: code page 437 U-umlaut
    {12, "LETTER", "TXT", "1234", 12},  // 8: a category without a record
    {1, "TWICE", "TXT", "5", 12},       // 9
    {1, "TWICE", "TXT", "5", 12},       // 10: the same diskette again
};
// The bytes as FILTYPS.DAT holds them, in code page 437. Category n is at position n - 1. The
// third name has a comma and quotes, so CSV output must quote it.
const char* const kCategoryNames[] = {"LETTERS", "GAMES", "Joe's \"best\", 1", "M\x9ASIK"};
// The same names as the queries print them, in UTF-8. The empty entry at 0 lets the category
// number itself be the index.
const char* const kCategoryNamesUtf8[] = {"", "LETTERS", "GAMES", "Joe's \"best\", 1", "MÜSIK"};

void WriteCatalogue(const TempDir& folder) {
  // The 12 is the diskette count. It makes the table's first column wide enough for "DSK100- 12".
  folder.Write("FILTYPS.DAT", testing::CategoryRecords({kCategoryNames[0], kCategoryNames[1],
                                                        kCategoryNames[2], kCategoryNames[3]},
                                                       12));
  std::string index;
  for (const Line& line : kLines) {
    // IndexLine supplies the CR LF, so the lines are joined with nothing between them.
    index += IndexLine(line.category, line.name, line.extension, line.size, line.counter);
  }
  folder.Write("DISK1.IDX", index);
}

// The record that the queries give for line `i` of the catalogue.
Record ExpectedRecord(size_t i, int group = 0) {
  // With group 0 the record has no "group" field at all, which is not the same as an empty one:
  // the comparison of maps fails if a command other than duplicates prints a group.
  const Line& line = kLines[i];
  Record record;
  record["disk_id"] = testing::DiskId(line.counter);
  record["name"] = i == 7 ? "ÜBER" : line.name;
  record["extension"] = line.extension;
  record["size"] = line.size;
  record["category"] = std::to_string(static_cast<int>(line.category));
  record["category_name"] =
      line.category <= 4 ? kCategoryNamesUtf8[static_cast<int>(line.category)] : "";
  record["type"] = "file";
  if (group > 0) record["group"] = std::to_string(group);
  return record;
}

// Vectors compare in order, so a list of positions states the order of the output as well as its
// content.
std::vector<Record> ExpectedRecords(const std::vector<size_t>& lines) {
  std::vector<Record> records;
  for (const size_t i : lines) records.push_back(ExpectedRecord(i));
  return records;
}

TEST(FindCommand, FindsTheLinesThatMatchPatternAndFilters) {
  TempDir folder;
  WriteCatalogue(folder);
  struct Case {
    std::vector<std::string> args;
    std::vector<size_t> lines;
  };
  // Letter case does not matter, also for Ü. A ? at the end of a name may match nothing, so
  // letter?.txt finds LETTER as well as LETTER1. GAME* without a dot matches whatever the
  // extension, while "README." asks for none. A filter given twice widens the choice: letters and
  // 3 give the lines of both. Filters of different kinds narrow it: *.TXT with category 2 leaves
  // nothing. Categories go by name or number, and leading zeros do not count.
  const Case cases[] = {
      {{"*.TXT"}, {0, 3, 6, 8, 9, 10}},
      {{"letter?.txt"}, {0, 3, 6, 8}},
      {{"LETTER.TXT"}, {0, 6, 8}},
      {{"GAME*"}, {1, 2, 4}},
      {{"*.BAS", "*.EXE"}, {1, 2, 4}},
      {{"README."}, {5}},
      {{"Ü*"}, {7}},
      {{"über.doc"}, {7}},
      {{"*", "--category", "müsik"}, {7}},
      {{"NOSUCH"}, {}},
      {{"GAME*", "--category", "games"}, {1, 2, 4}},
      {{"*", "--category=3"}, {5}},
      {{"*", "--category", "Joe's \"BEST\", 1"}, {5}},
      {{"*", "--category", "12"}, {8}},
      {{"LETTER1.*", "--category", "Letters  "}, {3}},
      {{"*", "--category", "000000000000000000003"}, {5}},
      {{"*", "--category", "letters", "--category", "3"}, {0, 3, 5, 6, 9, 10}},
      {{"*.TXT", "--category", "2"}, {}},
      {{"*", "--disk", "10"}, {4, 5, 6}},
      {{"*", "--disk", "dsk100-10"}, {4, 5, 6}},
      {{"*", "--disk", "0010"}, {4, 5, 6}},
      {{"*", "--disk", "DSK100- 1"}, {0, 1}},
      {{"*.TXT", "--disk", "2", "--disk", "12"}, {3, 8, 9, 10}},
      {{"--disk", "1", "--", "--category"}, {}},
  };
  for (const Case& c : cases) {
    for (const std::string format : kRecordFormats) {
      // The format goes before the case's own arguments: in the last case "--" turns what follows
      // into patterns, and a format after it would not be read as an option.
      std::vector<std::string> args = {"find", "--format", format};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const QueryResult result = Query(folder, args);
      std::string shown;
      for (const std::string& arg : args) shown += " '" + arg + "'";
      // No match is status 1 with nothing on standard error, which keeps it apart from the status
      // 2 of a refused command.
      EXPECT_EQ(result.status, c.lines.empty() ? 1 : 0) << shown << "\n" << result.err;
      EXPECT_EQ(result.err, "") << shown;
      EXPECT_EQ(ParseOutput(format, result.out), ExpectedRecords(c.lines)) << shown;
    }
  }
}

TEST(FindCommand, PrintsAnAlignedTableAndItsCount) {
  TempDir folder;
  WriteCatalogue(folder);
  const QueryResult found = Query(folder, {"find", "letter*.txt"});
  EXPECT_EQ(found.status, 0);
  // Names and extensions are aligned left, sizes and category numbers right. Category 12 has no
  // name, and its line ends at the number without trailing blanks.
  EXPECT_EQ(found.out,
            "DISK       NAME     EXT       SIZE CAT CATEGORY\n"
            "DSK100- 1  LETTER   TXT       1234   1 LETTERS\n"
            "DSK100- 2  LETTER1  TXT         99   1 LETTERS\n"
            "DSK100- 10 LETTER   TXT       1300   1 LETTERS\n"
            "DSK100- 12 LETTER   TXT       1234  12\n"
            "4 files found\n");
  // A file is found if one of the patterns matches. ÜBER has four characters but five bytes in
  // UTF-8, so the padding to eight columns must count characters, or EXT would shift by one.
  const QueryResult one = Query(folder, {"find", "U*", "*.doc"});
  EXPECT_EQ(one.out,
            "DISK       NAME     EXT       SIZE CAT CATEGORY\n"
            "DSK100- 12 ÜBER     DOC         10   4 MÜSIK\n"
            "1 file found\n");
  const QueryResult none = Query(folder, {"find", "NOSUCH.*"});
  EXPECT_EQ(none.status, 1);
  // Without a match the heading is left out too.
  EXPECT_EQ(none.out, "0 files found\n");
  // The DiskId column is as wide as the DiskId of the next diskette to be indexed.
  folder.Write("FILTYPS.DAT", testing::CategoryRecords({"LETTERS"}, 12345));
  // "DSK100- 12345" has 13 characters against 10 for "DSK100- 12", so the later columns move three
  // to the right, although the diskette shown is still number 2.
  EXPECT_EQ(Query(folder, {"find", "letter1.*"}).out,
            "DISK          NAME     EXT       SIZE CAT CATEGORY\n"
            "DSK100- 2     LETTER1  TXT         99   1 LETTERS\n"
            "1 file found\n");
}

TEST(ExportCommand, WritesEveryLineWithItsCategoryName) {
  TempDir folder;
  WriteCatalogue(folder);
  std::vector<size_t> all;
  // Export keeps the order of the index and both copies of TWICE.TXT, so the expected list is
  // simply every position.
  for (size_t i = 0; i < std::size(kLines); ++i) all.push_back(i);
  for (const std::string format : kRecordFormats) {
    const QueryResult result = Query(folder, {"export", "--format", format});
    EXPECT_EQ(result.status, 0) << format << "\n" << result.err;
    EXPECT_EQ(ParseOutput(format, result.out), ExpectedRecords(all)) << format;
  }
  // CSV is the default; a field with a comma or a quote is quoted.
  const QueryResult csv = Query(folder, {"export"});
  // The inner find gives the end of the heading; the outer one starts past it and gives the end of
  // the first record. The 2 added at the end takes in that CR LF, so heading and first record are
  // compared as exact bytes.
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n", csv.out.find("\r\n") + 2) + 2),
            "disk_id,name,extension,size,category,category_name,type\r\n"
            "DSK100- 1,LETTER,TXT,1234,1,LETTERS,file\r\n");
  EXPECT_NE(csv.out.find("DSK100- 10,README,,2000,3,\"Joe's \"\"best\"\", 1\",file\r\n"),
            std::string::npos);
  // An empty catalogue is an empty array.
  folder.Write("DISK1.IDX", "");
  EXPECT_EQ(Query(folder, {"export", "--format=json"}).out, "[]\n");
  // JSON Lines has no brackets, so no records means no bytes at all.
  EXPECT_EQ(Query(folder, {"export", "--format=jsonl"}).out, "");
}

// The lines of subdirectories and of the listing's header that the indexing run took: typed
// in every record, without a size, and never counted as copies of a file.
TEST(QueryCommands, TellDirectoriesAndVolumeLabelsFromFiles) {
  TempDir folder;
  folder.Write("FILTYPS.DAT", testing::CategoryRecords({"MISC"}, 2));
  const std::string label = "Volume in drive A is WORK-1";
  // Both diskettes get the same three lines in the order directory, label, file, which is the
  // order of the types expected below. The label is cut to 23 characters, "Volume in drive A is
  // WO", and must be recognised from that.
  folder.Write("DISK1.IDX",
               IndexLine(1, testing::DirEntry("GAMES", "", "<DIR>"), testing::DiskId(1)) +
                   IndexLine(1, label.substr(0, 23), testing::DiskId(1)) +
                   IndexLine(1, "EMPTY", "", "0", 1) +
                   IndexLine(1, testing::DirEntry("GAMES", "", "<DIR>"), testing::DiskId(2)) +
                   IndexLine(1, label.substr(0, 23), testing::DiskId(2)) +
                   IndexLine(1, "EMPTY", "", "0", 2));
  for (const std::string format : kRecordFormats) {
    const QueryResult exported = Query(folder, {"export", "--format", format});
    const std::vector<Record> records = ParseOutput(format, exported.out);
    // An ASSERT, because the records are indexed next and a shorter list would be read past its
    // end.
    ASSERT_EQ(records.size(), 6u) << format;
    const char* const types[] = {"directory", "volume-label", "file"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(records[i].at("type"), types[i]) << format;
      // JSON's null reads as its text here.
      EXPECT_EQ(records[i].at("size"), i == 2 ? "0" : format == "csv" ? "" : "null") << format;
    }
    // Only the empty file is on both diskettes.
    const std::vector<Record> copies =
        ParseOutput(format, Query(folder, {"duplicates", "--format", format}).out);
    // The directory and the label also agree on both diskettes, so counting them would give six
    // records instead of two.
    ASSERT_EQ(copies.size(), 2u) << format;
    EXPECT_EQ(copies[0].at("name"), "EMPTY");
    EXPECT_EQ(copies[1].at("type"), "file");
  }
  // By name alone the sizes no longer matter, and directories and labels must still stay out.
  const QueryResult by_name = Query(folder, {"duplicates", "--by", "name"});
  EXPECT_EQ(by_name.out.find("GAMES"), std::string::npos) << by_name.out;
  EXPECT_EQ(by_name.out.find("Volume"), std::string::npos) << by_name.out;
  // The table shows a directory's size columns as the listing did.
  EXPECT_NE(Query(folder, {"find", "GAMES"}).out.find("GAMES             <DIR>"),
            std::string::npos);
}

TEST(DuplicatesCommand, GroupsTheCopiesOnMoreThanOneDiskette) {
  TempDir folder;
  WriteCatalogue(folder);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<size_t>> groups;
  };
  // Without --by, name and size must agree: LETTER.TXT on diskettes 1 and 12 has 1234 bytes, while
  // the 1300 bytes on diskette 10 join the group by name only. Groups come in order of name, so
  // GAME.EXE is group 1 although LETTER.TXT stands first in the index.
  const Case cases[] = {
      // TWICE.TXT is on one diskette only, however often.
      {{}, {{1, 4}, {0, 8}}},
      {{"--by", "size"}, {{1, 4}, {0, 8}}},
      {{"--by=name"}, {{1, 4}, {0, 6, 8}}},
  };
  for (const Case& c : cases) {
    for (const std::string format : kRecordFormats) {
      std::vector<std::string> args = {"duplicates", "--format", format};
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::vector<Record> expected;
      for (size_t g = 0; g < c.groups.size(); ++g) {
        // Groups are numbered from 1; ExpectedRecord takes 0 to mean no group.
        for (const size_t i : c.groups[g])
          expected.push_back(ExpectedRecord(i, static_cast<int>(g) + 1));
      }
      const QueryResult result = Query(folder, args);
      EXPECT_EQ(result.status, 0) << format << result.err;
      EXPECT_EQ(ParseOutput(format, result.out), expected) << format << " " << c.args.size();
    }
  }
  // An empty line parts the groups. The last line counts groups and then the copies in them: 2 + 3
  // = 5.
  EXPECT_EQ(Query(folder, {"duplicates", "--by", "name"}).out,
            "DISK       NAME     EXT       SIZE CAT CATEGORY\n"
            "DSK100- 1  GAME     EXE      45000   2 GAMES\n"
            "DSK100- 10 GAME     EXE      45000   2 GAMES\n"
            "\n"
            "DSK100- 1  LETTER   TXT       1234   1 LETTERS\n"
            "DSK100- 10 LETTER   TXT       1300   1 LETTERS\n"
            "DSK100- 12 LETTER   TXT       1234  12\n"
            "2 files on more than one diskette, 5 copies\n");

  folder.Write("DISK1.IDX",
               IndexLine(1, "ONLY", "TXT", "5", 1) + IndexLine(1, "ONLY", "TXT", "5", 1));
  // Two copies on the same diskette make no group, and the status is 1 as when find matches
  // nothing.
  const QueryResult none = Query(folder, {"duplicates"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "0 files on more than one diskette, 0 copies\n");
}

TEST(QueryCommands, ReportOddLinesAsTheyRead) {
  TempDir folder;
  folder.Write("FILTYPS.DAT", testing::CategoryRecords({"LETTERS"}));
  const std::string usual = IndexLine(1, "LETTER", "TXT", "1234", 1);
  std::string index = usual;
  index += " 1\r\n";                                     // short
  index += "\r\n";                                       // empty
  index += "xyz" + usual.substr(3);                      // odd category field
  index += std::string(" 1 \0\0", 5) + usual.substr(5);  // NUL bytes in the zone fill
  // The name starts at byte 14, so LET is replaced and TER stays. The NUL reads as a blank and
  // byte 1 as ☺, its code page 437 character, giving "A ☺TER". The explicit length 3 is needed
  // because a string made from the bare literal would stop at the NUL.
  index += usual.substr(0, 14) + std::string("A\0\x01", 3) + usual.substr(17);  // in the name
  // The first 20 bytes end just after LETTER, so this record has a category and a name but no
  // extension, size or diskette. The whole line after the byte 26 must not appear.
  index += usual.substr(0, 20) + "\x1A" + usual;  // a byte 26 ends the data
  folder.Write("DISK1.IDX", index);

  const QueryResult result = Query(folder, {"export", "--format", "json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<Record> records = JsonParser(result.out).Records();
  // One record for each of the seven lines above, including the empty one and the one cut off by
  // the byte 26.
  ASSERT_EQ(records.size(), 7u) << result.out;
  // Category, name, extension, size (0 where the line has none), DiskId, category name.
  const auto fields = [](const Record& r) {
    return r.at("category") + "|" + r.at("name") + "|" + r.at("extension") + "|" + r.at("size") +
           "|" + r.at("disk_id") + "|" + r.at("category_name");
  };
  const char* const expected[] = {
      "1|LETTER|TXT|1234|DSK100- 1|LETTERS",
      "1|||0||LETTERS",
      "0|||0||",
      "0|LETTER|TXT|1234|DSK100- 1|",
      "1|LETTER|TXT|1234|DSK100- 1|LETTERS",
      "1|A ☺TER|TXT|1234|DSK100- 1|LETTERS",
      "1|LETTER||0||LETTERS",
  };
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(fields(records[i]), expected[i]) << "record " << i;
  }
  // A last line still being written, without its line end, is left out, and said so.
  folder.Write("DISK1.IDX", usual + usual.substr(0, 30));
  // The 30 bytes would already show the name LETTER, so a count of 1 proves that the unfinished
  // line was not used. It is a warning only: the status stays 0.
  const QueryResult growing = Query(folder, {"find", "LETTER*"});
  EXPECT_EQ(growing.status, 0);
  EXPECT_NE(growing.out.find("1 file found"), std::string::npos) << growing.out;
  EXPECT_EQ(growing.err,
            "dizoruz: find: DISK1.IDX: the last 30 bytes have no line end (a line being "
            "written?) and were not read\n");
}

// An index whose line ends a tool changed (LF alone, CR alone, a mixture) reads as the
// program's own; a byte 26 ends the data, and how many bytes it hid is said.
TEST(QueryCommands, ReadEveryLineEndAlikeAndSayWhatAByte26Hid) {
  TempDir folder;
  WriteCatalogue(folder);
  std::string crlf;
  for (const Line& line : kLines) {
    crlf += IndexLine(line.category, line.name, line.extension, line.size, line.counter);
  }
  // Taken before the index is rewritten, as the yardstick for the other line ends.
  const QueryResult original = Query(folder, {"export", "--format", "csv"});
  ASSERT_EQ(original.status, 0);
  // The letters of `ends` are used in turn and start again after the last: "nrn" gives LF, CR, LF,
  // LF, CR and so on. Each line of crlf must end in CR LF, or the find would give no position.
  auto with_line_ends = [&](const std::string& ends) {
    std::string changed;
    size_t k = 0;
    for (size_t at = 0; at < crlf.size();) {
      const size_t end = crlf.find("\r\n", at);
      changed += crlf.substr(at, end - at) + (ends[k++ % ends.size()] == 'n' ? "\n" : "\r");
      at = end + 2;
    }
    return changed;
  };
  for (const std::string ends : {"n", "r", "nrn"}) {
    SCOPED_TRACE(ends);
    folder.Write("DISK1.IDX", with_line_ends(ends));
    const QueryResult exported = Query(folder, {"export", "--format", "csv"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, original.out);
    EXPECT_EQ(exported.err, "");
  }
  const size_t cut = crlf.find("\r\n") + 2;  // after the first line
  // The byte 26 is put in at offset `cut`, so one line is left to read. The message counts the
  // bytes behind it without the byte itself: crlf.size() - cut.
  folder.Write("DISK1.IDX", crlf.substr(0, cut) + "\x1a" + crlf.substr(cut));
  const QueryResult found = Query(folder, {"find", "*"});
  EXPECT_EQ(found.status, 0);
  EXPECT_NE(found.out.find("1 file found"), std::string::npos) << found.out;
  EXPECT_EQ(found.err, "dizoruz: find: DISK1.IDX: a byte 26 (Ctrl-Z) at byte " +
                           std::to_string(cut) + " ends the data; the " +
                           std::to_string(crlf.size() - cut) + " bytes after it were not read\n");
}

TEST(QueryCommands, RefuseBadArgumentsAndMissingCatalogues) {
  TempDir folder;
  WriteCatalogue(folder);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is compared as the start of standard error, so most cases give just the first
  // line. A --category or --disk value made of digits is taken as a number and can be out of
  // range. "\xC3" is half a UTF-8 character, refused like one that the code page lacks.
  const Case cases[] = {
      {{"find"}, "dizoruz: find: no PATTERN given\nTry 'dizoruz find --help'.\n"},
      {{"find", "--size", "3", "*"}, "dizoruz: find: unknown option '--size'\n"},
      {{"find", "*", "--format", "xml"}, "dizoruz: find: unknown format 'xml'\n"},
      {{"find", "*", "--category"}, "dizoruz: find: option '--category' needs a value\n"},
      {{"find", "--help=yes"}, "dizoruz: find: option '--help' takes no value\n"},
      {{"find", "*", "--category", "POEMS"}, "dizoruz: find: no category is named 'POEMS'\n"},
      {{"find", "*", "--category", "1234567890"},
       "dizoruz: find: category number '1234567890' is out of range\n"},
      {{"find", "*", "--disk", "01234567890"},
       "dizoruz: find: diskette number '01234567890' is out of range\n"},
      {{"find", ""}, "dizoruz: find: an empty PATTERN matches no file; '*' matches every file\n"},
      {{"find", "日本*"},
       "dizoruz: find: PATTERN '日本*' holds a character that code page 437 lacks\n"},
      {{"find", "*", "--disk", "€"},
       "dizoruz: find: DISKID '€' holds a character that code page 437 lacks\n"},
      {{"find", "\xC3"},
       "dizoruz: find: PATTERN '\xC3' holds a character that code page 437 lacks\n"},
      {{"export", "--format", "table"}, "dizoruz: export: unknown format 'table'\n"},
      {{"export", "*"}, "dizoruz: export: unexpected argument '*'\n"},
      {{"export", "--category", "1"}, "dizoruz: export: unknown option '--category'\n"},
      {{"duplicates", "--by", "colour"},
       "dizoruz: duplicates: --by takes name, size or content, not 'colour'\n"},
      {{"sort"}, "dizoruz: not a query command: 'sort'\n"},
  };
  for (const Case& c : cases) {
    const QueryResult result = Query(folder, c.args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.err.substr(0, std::string_view(c.message).size()), c.message);
    // A refused command prints nothing on standard output, so a program reading it gets no partial
    // answer.
    EXPECT_EQ(result.out, "");
  }

  // Without FILTYPS.DAT the categories have no names; without DISK1.IDX nothing can be read.
  std::filesystem::remove(folder.Path() + "/FILTYPS.DAT");
  const QueryResult unnamed = Query(folder, {"find", "README"});
  EXPECT_EQ(unnamed.status, 0) << unnamed.err;
  // README has no extension, and its line ends right after category 3 because there is no name to
  // show.
  EXPECT_NE(unnamed.out.find("DSK100- 10 README             2000   3\n"), std::string::npos)
      << unnamed.out;
  // An index that cannot be opened.
  std::filesystem::remove(folder.Path() + "/DISK1.IDX");
  // The lower-case name is found as the index, as the error text shows. A directory in its place
  // makes the open fail whatever the user's rights.
  std::filesystem::create_directory(folder.Path() + "/disk1.idx");
  const QueryResult unreadable = Query(folder, {"export"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, "dizoruz: export: open(disk1.idx): Is a directory\n");
  std::filesystem::remove(folder.Path() + "/disk1.idx");
  for (const char* command : {"find", "export", "duplicates"}) {
    std::vector<std::string> args = {command};
    // Without a pattern find would be refused for that, before the missing index is reported.
    if (args[0] == "find") args.push_back("*");
    const QueryResult missing = Query(folder, args);
    EXPECT_EQ(missing.status, 2) << command;
    EXPECT_EQ(missing.err,
              "dizoruz: " + args[0] +
                  ": open(DISK1.IDX): No such file or directory (no catalogue here: name its "
                  "folder with -C DIR or DIZORUZ_DIR)\n");
  }
  // Queries make no file.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Lines of every sort of damage, mutations of real lines and plain noise, in every format:
// each reads as one record and the output always parses.
TEST(QueryCommands, SurviveDamagedIndexes) {
  TempDir folder;
  WriteCatalogue(folder);
  // A fixed seed, with the remainder taken below instead of a library distribution, gives the same
  // index on each run.
  std::mt19937 random(20261222);
  // Byte 26 is absent from the alphabet: it would end the data, and the count of lines below would
  // no longer hold.
  std::string alphabet = " 0123456789.-+EeDd&Hh*?,\"\\ABZaz\r\n\t\x01\x7F\x9A\xFF";
  alphabet += '\0';
  // Gives 0 to n - 1, so n must not be 0; the loop below therefore checks for an empty line.
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string index;
  for (int i = 0; i < 400; ++i) {
    const Line& base = kLines[pick(std::size(kLines))];
    std::string line = IndexLine(base.category, base.name, base.extension, base.size, base.counter);
    // About a third of the lines become 0 to 69 blanks without a line end, so they run into the
    // line that follows.
    if (pick(3) == 0) line.assign(pick(70), ' ');
    for (size_t k = pick(6); k > 0 && !line.empty(); --k) {
      // May overwrite a CR or LF or put one in, which joins or splits lines. The number of records
      // is for that reason counted from the finished bytes and not taken as 400.
      line[pick(line.size())] = alphabet[pick(alphabet.size())];
    }
    index += line;
  }
  folder.Write("DISK1.IDX", index);

  // As many records as line ends: CR LF, a CR alone or an LF alone each end one line.
  size_t lines = 0;
  // At CR LF the index steps to the LF and counts once. "A\r\n\rB\n" has three line ends: the
  // pair, the CR alone and the LF alone.
  for (size_t i = 0; i < index.size(); ++i) {
    if (index[i] == '\r' && i + 1 < index.size() && index[i + 1] == '\n') ++i;
    if (index[i] == '\r' || index[i] == '\n') ++lines;
  }
  // Makes sure that the damage left enough lines for the comparison to mean something.
  ASSERT_GT(lines, 200u);

  for (const std::string format : kRecordFormats) {
    const QueryResult exported = Query(folder, {"export", "--format", format});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(ParseOutput(format, exported.out).size(), lines) << format;
    const QueryResult found = Query(folder, {"find", "--format", format, "*"});
    EXPECT_EQ(ParseOutput(format, found.out).size(), lines) << format;
    // The few names of kLines recur so often in 400 draws that some groups survive the damage;
    // hence status 0 and a list that is not empty.
    const QueryResult duplicates =
        Query(folder, {"duplicates", "--format", format, "--by", "name"});
    EXPECT_EQ(duplicates.status, 0) << duplicates.err;
    EXPECT_FALSE(ParseOutput(format, duplicates.out).empty()) << format;
  }
  const QueryResult table = Query(folder, {"find", "*"});
  // The line feed in front anchors the number, so 311 would not be found inside 1311.
  EXPECT_NE(table.out.find("\n" + std::to_string(lines) + " files found\n"), std::string::npos);
}

TEST(QueryCommands, ExplainThemselves) {
  TempDir folder;  // no catalogue is needed for the help
  for (const char* command : {"find", "export", "duplicates"}) {
    EXPECT_TRUE(IsQueryCommand(command));
    const QueryResult result = Query(folder, {command, "--help"});
    EXPECT_EQ(result.status, 0) << command;
    // rfind with position 0 looks at the start only, so this asks whether the output begins with
    // the usage line.
    EXPECT_EQ(result.out.rfind(std::string("Usage: dizoruz [-C DIR] ") + command + " ", 0), 0u)
        << result.out;
    EXPECT_NE(QueryCommandsHelp().find(std::string("dizoruz ") + command), std::string::npos);
  }
  // Command names are matched exactly: an option is no command, and upper case is not accepted.
  EXPECT_FALSE(IsQueryCommand("--help"));
  EXPECT_FALSE(IsQueryCommand("FIND"));
}

}  // namespace
}  // namespace dz
