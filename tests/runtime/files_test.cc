/*
 * Drives a FileTable through its numbered files and compares the bytes on disk, the text read back
 * and the numbers of raised errors with tables of expected results. FilesTest works on a real
 * temporary directory, FilesFaultTest on file services in memory that fail on request. A test
 * opens a number in a mode, writes through an output channel or a record buffer, and often looks
 * at the file while it is still open. ErrorOf turns a raised error into its number, with 0 for
 * none. The helpers use fixed numbers, 3 for index lines and 2 for reading, so a test opens that
 * number before calling them.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "catalog/index_layout.h"
#include "hostfiles/dos_files.h"
#include "runtime/dos_pattern.h"
#include "tests/support/error_of.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// One text item written to file `number`, as an item write of the program hands it over.
void WriteTextTo(FileTable& files, Extended number, std::string_view text) {
  files.WriteItemsAtOnce(number, [text](OutputChannel& c) { PutTextItem(c, text); });
}

// The order of the members matters: each is built from the one before it, and they are destroyed
// in reverse, the file table first and the directory last.
class FilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  DosFiles dos_{dir_.Path()};
  FileTable files_{dos_};
};

// ---- opening ----

TEST_F(FilesTest, OpenErrorsComeInTheirOrder) {
  // Number 3 stays open during the whole table, so the rows with 3 also break the rule against
  // opening a number twice.
  files_.Open("A", 3, "DISK1.IDX");
  struct Case {
    const char* mode;
    int number;
    const char* name;
    Extended record_length;
    int error;
  };
  // Several rows break two rules at once, so the error tells which check comes first. The row with
  // mode R, number 3 and length 0 has a bad record length and a number in use, and it gives 5, not
  // 55.
  const Case cases[] = {
      {"", 1, "", 0, 54},  // mode first, even with an empty name
      {"X", 1, "A.DAT", 30, 54},
      {"R", 1, "", 0, 64},      // then the name, before the record length
      {"R", 3, "A.DAT", 0, 5},  // then the record length, before the open number
      {"R", 1, "A.DAT", 32736, 5},
      {"I", 3, "MISSING.IDX", 128, 55},  // then the open number, before the missing file
      {"I", 2, "disk2.idx", 128, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " #" + std::to_string(c.number) + " " + c.name);
    EXPECT_EQ(ErrorOf([&] { files_.Open(c.mode, c.number, c.name, c.record_length); }), c.error);
    // Number 3 is open from the start and is left out. For the other numbers a failed open must
    // leave the number closed.
    if (c.number != 3) {
      EXPECT_FALSE(files_.IsOpen(c.number));
    }
  }
  // A failed open must not create a file. Mode R creates a missing one, so A.DAT would appear here
  // if the record length were checked after the file was made.
  EXPECT_FALSE(dir_.Exists("DISK2.IDX"));
  EXPECT_FALSE(dir_.Exists("A.DAT"));
}

TEST_F(FilesTest, NamesReachFilesWhateverTheirCaseAndNewFilesAreUpperCase) {
  dir_.Write("FILTYPS.DAT", std::string(30, 'x'));
  files_.Open("r", 1, "filtyps.dat", 30);
  // The length of 30 shows that the existing file was found; a newly created one would have length
  // 0.
  EXPECT_EQ(files_.Length(1), 30);
  files_.Open("a", 3, "disk1.idx");
  EXPECT_TRUE(dir_.Exists("DISK1.IDX"));
  EXPECT_FALSE(dir_.Exists("disk1.idx"));
  // The reverse direction: the file on the host has a lower-case name and is asked for in upper
  // case.
  dir_.Write("lower.txt", "line\r\n");
  files_.Open("I", 2, "LOWER.TXT");
  EXPECT_EQ(files_.ReadLine(2), "line");
}

TEST_F(FilesTest, ModesCreateEmptyOrKeepTheFile) {
  dir_.Write("OLD.TXT", "old\r\n");
  dir_.Write("KEEP.TXT", "kept\r\n");
  files_.Open("O", 1, "OLD.TXT");
  // The old bytes are gone right after the open, before anything is written.
  EXPECT_EQ(dir_.Read("OLD.TXT"), "");  // output empties
  files_.Open("A", 2, "KEEP.TXT");
  WriteTextTo(files_, 2, "more");
  EXPECT_EQ(dir_.Read("KEEP.TXT"), "kept\r\nmore");  // append writes behind the last byte
  files_.Open("R", 3, "NEW.DAT", 30);
  EXPECT_TRUE(dir_.Exists("NEW.DAT"));
  EXPECT_EQ(files_.Length(3), 0);
  files_.Open("B", 4, "BIN.DAT");
  EXPECT_TRUE(dir_.Exists("BIN.DAT"));
}

// Opens one file in each of the five modes under the numbers 1 to 5 and leaves 9 closed, so that
// the number in a case selects the mode it is tried against.
TEST_F(FilesTest, OperationsRaise54OutsideTheirModes) {
  dir_.Write("IN.TXT", "x\r\n");
  files_.Open("I", 1, "IN.TXT");
  files_.Open("O", 2, "OUT.TXT");
  files_.Open("A", 3, "APP.TXT");
  files_.Open("B", 4, "BIN.DAT");
  files_.Open("R", 5, "REC.DAT", 10);
  struct Case {
    const char* what;
    // The operation is only stored here; it runs inside ErrorOf in the loop below, when the five
    // files are open.
    std::function<void()> op;
  };
  const Case cases[] = {
      {"write to input", [&] { WriteTextTo(files_, 1, "x"); }},
      {"write to binary", [&] { files_.WriteItemsAtOnce(4, PutLineEnd); }},
      {"read line from output", [&] { files_.ReadLine(2); }},
      {"read item from append", [&] { files_.ReadItem(3); }},
      {"read line from binary", [&] { files_.ReadLine(4); }},
      {"eof of output", [&] { files_.AtEnd(2); }},
      {"eof of append", [&] { files_.AtEnd(3); }},
      {"record of input", [&] { files_.ReadRecord(1, 1); }},
      {"record to append", [&] { files_.WriteRecord(3, 1); }},
      {"fields on output", [&] { files_.BindFields(2, {1}); }},
      {"number not open", [&] { WriteTextTo(files_, 9, "x"); }},
      {"length not open", [&] { files_.Length(9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.op), 54);
  }
  // Closing a number that is not open raises nothing, unlike the other operations on it. The
  // reading tests rely on this when they close number 2 before its first open.
  EXPECT_EQ(ErrorOf([&] { files_.Close(9); }), 0);
}

// ---- writing ----

void WriteIndexLine(FileTable& files, Extended category, const std::string& entry,
                    const std::string& disk_id) {
  files.WriteItemsAtOnce(3, [&](OutputChannel& c) { PutIndexLine(c, category, entry, disk_id); });
}

const std::string kEntry = "LETTER   TXT      1234 ";
// Zones are 14 columns wide. The number item takes 3 columns and is padded to 14, the 23
// characters of the entry end at column 37 and are padded to 42, and 9 more characters with CR LF
// make 53 bytes.
const std::string kLine = " 5            LETTER   TXT      1234      DSK100- 1\r\n";

TEST_F(FilesTest, EveryItemIsInTheFileAtOnceAndZonesCountFromTheFileColumn) {
  files_.Open("A", 3, "DISK1.IDX");
  // The file is read back while number 3 is still open, so an item kept in a buffer until the
  // close would be missed here.
  files_.WriteItemsAtOnce(3, [](OutputChannel& c) { PutNumberItem(c, 5); });
  EXPECT_EQ(dir_.Read("DISK1.IDX"), " 5 ");
  // From column 3 the move writes 11 blanks, up to column 14.
  files_.WriteItemsAtOnce(3, PutZoneMove);
  EXPECT_EQ(dir_.Read("DISK1.IDX").size(), 14u);
  WriteTextTo(files_, 3, kEntry);
  // The column has to be kept from one call to the next: counted from the start of this call
  // alone, the move would not know that the line stands at column 37.
  files_.WriteItemsAtOnce(3, PutZoneMove);
  WriteTextTo(files_, 3, "DSK100- 1");
  files_.WriteItemsAtOnce(3, PutLineEnd);
  EXPECT_EQ(dir_.Read("DISK1.IDX"), kLine);
  // The same line in a single call must give the same bytes as the six separate writes above. It
  // also needs the line end before it to have set the column back to 0.
  WriteIndexLine(files_, 5, kEntry, "DSK100- 1");
  EXPECT_EQ(dir_.Read("DISK1.IDX"), kLine + kLine);
  // Files have no width: a long text gets no line end of its own.
  WriteTextTo(files_, 3, std::string(200, 'x'));
  EXPECT_EQ(dir_.Read("DISK1.IDX").size(), 2 * kLine.size() + 200);
}

TEST_F(FilesTest, LengthIsTheCurrentLengthWhateverTheMode) {
  files_.Open("A", 3, "DISK1.IDX");
  WriteTextTo(files_, 3, "12345");
  EXPECT_EQ(files_.Length(3), 5);
  // The same file is now open under two numbers. Number 2 sees the length grow from 5 to 8 through
  // writes to number 3, so a length remembered at the open would be wrong.
  files_.Open("I", 2, "DISK1.IDX");
  EXPECT_EQ(files_.Length(2), 5);
  WriteTextTo(files_, 3, "678");
  EXPECT_EQ(files_.Length(2), 8);
}

// ---- reading ----

// Reads lines until the end and returns them, with "<62>" when a read past the end raised 62.
std::vector<std::string> ReadAll(FileTable& files, bool items) {
  std::vector<std::string> out;
  // The guard ends the loop if the end is never reported, so such an error shows as a wrong list
  // and not as a test that hangs.
  for (int guard = 0; guard < 100000 && !files.AtEnd(2); ++guard) {
    out.push_back(items ? files.ReadItem(2) : files.ReadLine(2));
  }
  // One more read after the end was reported. If it raised nothing the list would end in "<0>" and
  // the comparison would fail.
  int error = ErrorOf([&] { items ? files.ReadItem(2) : files.ReadLine(2); });
  out.push_back("<" + std::to_string(error) + ">");
  return out;
}

struct ReadCase {
  const char* name;
  // Literals with byte 26 are split right after it where a hex digit follows, because a hex escape
  // takes in the hex digits behind it. Their length is given explicitly and has to be counted
  // again when the text changes.
  std::string bytes;
  std::vector<std::string> expected;  // the values read while not at the end, then "<62>"
};

TEST_F(FilesTest, ReadLineRules) {
  // A CR ends a line unless it follows an LF that belongs to the line. In "A\n\r\rB" the first CR
  // is therefore collected and the second one ends the line, which leaves "B". In "\r\r\nX" the
  // first CR ends an empty line, the second ends another and takes the LF with it. A line of 300
  // characters comes back as 255 and then 45.
  const ReadCase cases[] = {
      {"last line without CR LF", "AB\r\nCD", {"AB", "CD", "<62>"}},
      {"ends in CR LF", "AB\r\n", {"AB", "<62>"}},
      {"empty file", "", {"<62>"}},
      {"byte 26 ends the data",
       std::string("AB\r\nC\x1a"
                   "D\r\n",
                   9),
       {"AB", "C", "<62>"}},
      {"byte 26 first",
       std::string("\x1a"
                   "AB",
                   3),
       {"<62>"}},
      {"a CR alone is an empty line", "\r\r\nX", {"", "", "X", "<62>"}},
      {"LFs after the CR are skipped", "A\r\n\n\nB\r\n", {"A", "B", "<62>"}},
      {"an LF is a character", "A\nB\r\n", {"A\nB", "<62>"}},
      {"a CR after an LF of the line is collected", "A\n\rB\r\n", {"A\n\rB", "<62>"}},
      {"a CR after a collected CR ends the line", "A\n\r\rB", {"A\n\r", "B", "<62>"}},
      {"cut at 255", std::string(300, 'x'), {std::string(255, 'x'), std::string(45, 'x'), "<62>"}},
  };
  int n = 0;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "R" + std::to_string(n++) + ".TXT";
    dir_.Write(file, c.bytes);
    // On the first pass number 2 is not open yet and this does nothing. Later it frees the number,
    // since opening a number in use raises 55.
    files_.Close(2);
    files_.Open("I", 2, file);
    EXPECT_EQ(ReadAll(files_, false), c.expected);
  }
}

TEST_F(FilesTest, ReadItemRules) {
  // A comma or a line end closes an item, and blanks are dropped in front of it but kept behind it
  // unless it was quoted. After a closing quote, blanks and one delimiter are skipped: in "\"a,
  // b\"  ,x" the comma after the blanks belongs to the first item, so "x" follows and no empty
  // item. In "\"abc\" def" no delimiter comes, and "def" is the next item.
  const ReadCase cases[] = {
      {"comma and trailing blanks", "WORD,SECOND  \r\nNEXT", {"WORD", "SECOND  ", "NEXT", "<62>"}},
      {"leading blanks skipped, tabs kept", "   lead\r\n\tTab\r\n", {"lead", "\tTab", "<62>"}},
      {"quoted with comma", "\"a, b\"  ,x", {"a, b", "x", "<62>"}},
      {"after the quote another character stays", "\"abc\" def\r\n", {"abc", "def", "<62>"}},
      {"quote runs over line ends", "\"a\r\nb\"\r\nc", {"a\r\nb", "c", "<62>"}},
      {"data ends inside a quote", "\"abc", {"abc", "<62>"}},
      {"empty lines are empty items", "\r\n\r\nX", {"", "", "X", "<62>"}},
      {"LF, one CR, then LFs", "a\n\r\n\nb", {"a", "b", "<62>"}},
      {"LF LF is one line end", "a\n\nb", {"a", "b", "<62>"}},
      {"a comma alone", ",", {"", "<62>"}},
      {"only blanks", "   ", {"<62>"}},
      {"byte 26 inside an item",
       std::string("ab\x1a"
                   "cd",
                   5),
       {"ab", "<62>"}},
  };
  int n = 0;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "I" + std::to_string(n++) + ".TXT";
    dir_.Write(file, c.bytes);
    files_.Close(2);
    files_.Open("I", 2, file);
    // ReadAll does not fit here: with "   " the end is not yet reported, but the read finds no
    // item and raises 62, which would leave ReadAll in the middle of its loop.
    std::vector<std::string> got;
    // Items are read while bytes remain; blanks alone still leave bytes, then 62 follows.
    while (!files_.AtEnd(2)) {
      std::string item;
      int error = ErrorOf([&] { item = files_.ReadItem(2); });
      if (error) break;
      got.push_back(item);
    }
    // Reads once more even if the loop stopped on an error, so 62 has to be raised again on a
    // repeated read.
    got.push_back("<" + std::to_string(ErrorOf([&] { files_.ReadItem(2); })) + ">");
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FilesTest, LinesAcrossReadBlocksComeBackWhole) {
  // 642 lines of 102 bytes and one of 51 characters put its CR on the last byte of the
  // first 64 KiB block and its LF on the first byte of the next one.
  std::string bytes;
  std::vector<std::string> expected;
  // 642 times 102 bytes are 65484, and the 51 characters that follow fill the bytes up to 65534,
  // so their CR has index 65535.
  for (int i = 0; i < 642; ++i) {
    expected.push_back(std::string(100, static_cast<char>('a' + i % 26)));
  }
  expected.push_back(std::string(51, 'Z'));
  // Lengths from 1 to 200 stay below the cut at 255 and let the later block borders fall at other
  // places within a line.
  for (int i = 0; i < 3000; ++i) expected.push_back(std::string(1 + i % 200, 'q'));
  for (const std::string& line : expected) bytes += line + "\r\n";
  // Guards the layout: if the lengths above change, the CR leaves the border and the test would no
  // longer cover the split line end.
  ASSERT_EQ(bytes[65535], '\r');
  // Byte 26 has to end the data in a later block too; the text behind it must not come back.
  bytes += std::string(
      "tail\x1a"
      "never\r\n",
      12);
  expected.push_back("tail");
  expected.push_back("<62>");
  dir_.Write("BIG.IDX", bytes);
  files_.Open("i", 2, "big.idx");
  EXPECT_EQ(ReadAll(files_, false), expected);
}

// ---- random files ----

TEST_F(FilesTest, MissingRandomFileReadsNulRecordsAndGrowsByWrites) {
  files_.Open("R", 1, "FILTYPS.DAT", 30);
  // The two fields of 20 and 10 bytes fill the record of 30 exactly.
  files_.BindFields(1, {20, 10});
  files_.ReadRecord(1, 1);
  EXPECT_EQ(files_.FieldText(1, 0), std::string(20, '\0'));
  EXPECT_EQ(files_.FieldText(1, 1), std::string(10, '\0'));
  EXPECT_TRUE(files_.AtEnd(1));  // the record read was incomplete

  // Text longer than the field is cut at its end, and shorter text is filled up with blanks, as
  // the next field shows.
  files_.SetField(1, 0, "A NAME THAT IS LONGER THAN 20");
  EXPECT_EQ(files_.FieldText(1, 0), "A NAME THAT IS LONGE");
  files_.SetField(1, 1, " 1");
  EXPECT_EQ(files_.FieldText(1, 1), " 1        ");
  EXPECT_EQ(files_.Length(1), 0);  // setting a field does not touch the file
  // Record 3 starts at byte 60, so writing it into the empty file must fill the two records before
  // it with NULs.
  files_.WriteRecord(1, 3);
  EXPECT_EQ(dir_.Read("FILTYPS.DAT"), std::string(60, '\0') + "A NAME THAT IS LONGE 1        ");
  files_.SetField(1, 0, "ABC");
  EXPECT_EQ(files_.FieldText(1, 0), "ABC" + std::string(17, ' '));
  EXPECT_EQ(files_.FieldText(1, 1), " 1        ");  // the other field is untouched
  // Writes the changed buffer as record 1, so that the read of record 3 below has to bring back
  // different text.
  files_.WriteRecord(1, 1);

  files_.ReadRecord(1, 3);
  // Record 3 ends on the last byte of the file, yet this is false: for a random file the answer
  // tells whether the last read was complete, not whether bytes remain.
  EXPECT_FALSE(files_.AtEnd(1));
  EXPECT_EQ(files_.FieldText(1, 0), "A NAME THAT IS LONGE");
}

TEST_F(FilesTest, RecordNumbersAreRoundedHalvesToEven) {
  std::string bytes;
  for (char c : std::string("ABCDE")) bytes += std::string(10, c);
  dir_.Write("REC.DAT", bytes + "F");  // 51 bytes: record 6 is one byte long
  files_.Open("R", 1, "REC.DAT", 10);
  files_.BindFields(1, {10});
  struct Case {
    Extended record;
    char first;  // 0: error 63
    bool at_end;
  };
  // The even neighbour is taken for a half: 2.5 reads record 2 and 3.5 reads record 4. 0.5 becomes
  // 0, which is refused like the negative number and the far too large one.
  const Case cases[] = {{2.5, 'B', false}, {3.5, 'D', false}, {1.4, 'A', false}, {6, 'F', true},
                        {0, 0, false},     {0.5, 0, false},   {-1, 0, false},    {5e9, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.record));
    int error = ErrorOf([&] { files_.ReadRecord(1, c.record); });
    if (c.first == 0) {
      EXPECT_EQ(error, 63);
      // A write must refuse the same record numbers as a read.
      EXPECT_EQ(ErrorOf([&] { files_.WriteRecord(1, c.record); }), 63);
      continue;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(files_.FieldText(1, 0)[0], c.first);
    EXPECT_EQ(files_.AtEnd(1), c.at_end);
  }
  // The buffer still holds record 6, as the refused reads after it left it alone. The nine bytes
  // the file lacks are NULs, not remains of the record read before.
  EXPECT_EQ(files_.FieldText(1, 0), std::string("F") + std::string(9, '\0'));
  // 6 and 5 bytes exceed the record of 10, while 6 and 4 fill it exactly and are accepted.
  EXPECT_EQ(ErrorOf([&] { files_.BindFields(1, {6, 5}); }), 50);
  EXPECT_EQ(ErrorOf([&] { files_.BindFields(1, {6, 4}); }), 0);
}

TEST_F(FilesTest, FieldsKeepTheirTextAfterClosing) {
  dir_.Write("FILTYPS.DAT", "GAMES               12        ");
  files_.Open("R", 1, "FILTYPS.DAT", 30);
  files_.BindFields(1, {20, 10});
  files_.ReadRecord(1, 1);
  files_.CloseAll();
  EXPECT_FALSE(files_.IsOpen(1));
  EXPECT_EQ(files_.FieldText(1, 0), "GAMES               ");
  EXPECT_EQ(files_.FieldText(1, 1), "12        ");
  files_.Open("r", 1, "filtyps.dat", 30);
  files_.BindFields(1, {20});
  // Nothing has been read since the second open, so the field shows NULs and no longer the text
  // kept from before.
  EXPECT_EQ(files_.FieldText(1, 0), std::string(20, '\0'));  // bound again: the new buffer
  // Only one field is bound now; asking for the old second one gives empty text and no error.
  EXPECT_EQ(files_.FieldText(1, 1), "");
}

// ---- failures of the file services ----

class FilesFaultTest : public ::testing::Test {
 protected:
  // An injected fault hits one call of its kind and is then used up, so the next call succeeds
  // without a reset.
  MemoryDosFiles dos_;
  FileTable files_{dos_};
};

TEST_F(FilesFaultTest, AFailedWriteLeavesTheLineToARetry) {
  files_.Open("A", 3, "DISK1.IDX");
  WriteIndexLine(files_, 5, kEntry, "DSK100- 1");
  WriteTextTo(files_, 3, "ab");  // the file stands at column 2
  dos_.InjectFault(DosOp::kWrite, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { files_.WriteItemsAtOnce(3, PutZoneMove); }), 61);
  // Nothing of the failed zone move is in the file, not even a part of its blanks.
  EXPECT_EQ(dos_.Contents("DISK1.IDX"), kLine + "ab");
  files_.WriteItemsAtOnce(3, PutLineEnd);

  dos_.InjectFault(DosOp::kWrite, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { WriteIndexLine(files_, 5, kEntry, "DSK100- 1"); }), 61);
  EXPECT_EQ(dos_.Contents("DISK1.IDX"), kLine + "ab\r\n");
  WriteIndexLine(files_, 5, kEntry, "DSK100- 1");  // the column count was left at 0
  EXPECT_EQ(dos_.Contents("DISK1.IDX"), kLine + "ab\r\n" + kLine);
}

TEST_F(FilesFaultTest, AFailedRecordWriteLeavesTheFileAsItWas) {
  files_.Open("R", 1, "FILTYPS.DAT", 30);
  files_.BindFields(1, {20, 10});
  files_.SetField(1, 0, "ONE");
  files_.WriteRecord(1, 1);
  dos_.InjectFault(DosOp::kWrite, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { files_.WriteRecord(1, 2); }), 61);
  // Record 2 would have made the file 60 bytes long.
  EXPECT_EQ(files_.Length(1), 30);
}

// A random file that cannot be opened for writing is opened for reading: its records read,
// a write fails as the open for writing did.
TEST_F(FilesFaultTest, AnUnwritableRandomFileIsReadAndRefusesWrites) {
  dos_.Put("FILTYPS.DAT", std::string("LETTERS", 7) + std::string(23, ' '));
  dos_.MakeReadOnly("FILTYPS.DAT");
  files_.Open("r", 1, "filtyps.dat", 30);
  // The fields may cover less than the record; the last 10 bytes are simply not bound.
  files_.BindFields(1, {20});
  files_.ReadRecord(1, 1);
  EXPECT_EQ(files_.FieldText(1, 0), "LETTERS" + std::string(13, ' '));
  EXPECT_EQ(ErrorOf([&] { files_.WriteRecord(1, 2); }), 75);
  EXPECT_EQ(files_.Length(1), 30);
  // The number has to be free again, or the open below would raise 55 before it reached the file
  // services.
  files_.Close(1);
  // The two faults are used in turn: the open for writing meets the first, the open for reading
  // the second. The 70 must come from the first.
  dos_.InjectFault(DosOp::kOpen, EROFS);
  dos_.InjectFault(DosOp::kOpen, ENOENT);
  EXPECT_EQ(ErrorOf([&] { files_.Open("R", 1, "FILTYPS.DAT", 30); }), 70)
      << "the first failure, when the file cannot be read either";
}

// ---- deleting ----

TEST(DosPattern, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A pattern without a dot matches only a name without one, so "*" takes NOEXT but not HAS.EXT,
  // while "*.*" takes both kinds. A "?" at the end of a part may also stand for no character,
  // which is why "TEMP?.FIL" matches TEMP.FIL. Case is ignored on both sides.
  const Case cases[] = {
      {"TEMP.FIL", "TEMP.FIL", true},
      {"temp.fil", "TEMP.FIL", true},
      {"TEMP.FIL", "TEMP.FI", false},
      {"*.*", "ANY.TXT", true},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "HAS.EXT", false},
      {"*.FIL", "TEMP.FIL", true},
      {"T?MP.*", "TEMP.X", true},
      {"TEMP?.FIL", "TEMP.FIL", true},
      {"TEMP?.FIL", "TEMPS.FIL", true},
      {"TE*.F*", "TEMPLATE.FOO", true},
      {"TE*.F*", "TOMATO.FOO", false},
      {"*.*", "long.name.txt", true},
      {"LONG.NAME.*", "long.name.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST_F(FilesTest, DeleteFilesByPattern) {
  struct Case {
    const char* pattern;
    int error;
    std::vector<std::string> left;
  };
  // The directory SUB has to survive even "*", which matches its name, and naming it directly
  // counts as finding no file. The empty pattern is an error and deletes nothing.
  const Case cases[] = {
      {"TEMP.FIL", 0, {"A.TXT", "B.TXT", "NOEXT", "SUB"}},
      {"temp.fil", 0, {"A.TXT", "B.TXT", "NOEXT", "SUB"}},
      {"MISSING.FIL", 53, {"A.TXT", "B.TXT", "NOEXT", "SUB", "TEMP.FIL"}},
      {"*.TXT", 0, {"NOEXT", "SUB", "TEMP.FIL"}},
      {"*", 0, {"A.TXT", "B.TXT", "SUB", "TEMP.FIL"}},
      {"C:", 0, {"SUB"}},  // a drive alone means all its files
      {"", 5, {"A.TXT", "B.TXT", "NOEXT", "SUB", "TEMP.FIL"}},
      {"SUB", 53, {"A.TXT", "B.TXT", "NOEXT", "SUB", "TEMP.FIL"}},  // not an ordinary file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Each case gets a new directory, because a deletion uses up the files the next case needs.
    TempDir dir;
    for (const char* name : {"A.TXT", "B.TXT", "NOEXT", "TEMP.FIL"}) dir.Write(name, "x");
    mkdir(dir.PathOf("SUB").c_str(), 0755);
    DosFiles dos(dir.Path());
    EXPECT_EQ(ErrorOf([&] { DeleteFiles(dos, c.pattern); }), c.error);
    std::vector<std::string> left;
    // The names are collected in this order, so the lists in the table have to keep it.
    for (const char* name : {"A.TXT", "B.TXT", "NOEXT", "SUB", "TEMP.FIL"}) {
      if (dir.Exists(name)) left.push_back(name);
    }
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(FilesTest, AReadOnlyFileStopsTheDeletion) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) dir_.Write(name, "x");
  // On Unix, removing a file depends on the rights of its directory, not on its own, so the 75 has
  // to come from looking at the file itself.
  chmod(dir_.PathOf("B.TXT").c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { DeleteFiles(dos_, "*.TXT"); }), 75);
  EXPECT_FALSE(dir_.Exists("A.TXT"));  // deleted before it stays deleted
  EXPECT_TRUE(dir_.Exists("B.TXT"));
  // Files are taken in the order of their names: C.TXT comes after the one that fails and is not
  // reached.
  EXPECT_TRUE(dir_.Exists("C.TXT"));
}

}  // namespace
}  // namespace dz
