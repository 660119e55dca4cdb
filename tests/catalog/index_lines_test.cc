#include "catalog/index_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_dos_files.h"

namespace dz {
namespace {

// ReadToEnd, which the report's end note uses, against reading every line: the same byte 26
// and the same count of bytes after it, where one falls anywhere, block edges included.
TEST(IndexLines, ReadToEndFindsTheByte26ThatTheLinesFind) {
  const size_t block = 256 * 1024;
  const std::string line = "  1           LETTER   TXT      1234 DSK100- 1\r\n";
  std::string body;
  while (body.size() < 3 * block) body += line;
  for (size_t at : {size_t{0}, size_t{10}, block - 1, block, block + 1, 2 * block + 7,
                    body.size() - 1, body.size()}) {
    SCOPED_TRACE(at);
    std::string text = body;
    if (at < text.size()) text[at] = 26;
    MemoryDosFiles dos;
    dos.Put("DISK1.IDX", text);
    DosHandle by_lines, at_once;
    ASSERT_FALSE(dos.Open("DISK1.IDX", DosOpen::kReadExisting, by_lines));
    ASSERT_FALSE(dos.Open("DISK1.IDX", DosOpen::kReadExisting, at_once));
    IndexLines lines(dos, by_lines), blocks(dos, at_once);
    std::string read;
    while (lines.Next(read)) {
    }
    blocks.ReadToEnd();
    EXPECT_EQ(blocks.EndedByByte26(), lines.EndedByByte26());
    EXPECT_EQ(blocks.EndedByByte26(), at < text.size());
    if (lines.EndedByByte26()) {
      EXPECT_EQ(blocks.Byte26Offset(), lines.Byte26Offset());
      EXPECT_EQ(blocks.BytesAfterByte26(), lines.BytesAfterByte26());
    }
  }
}

// The lines of `text` split plainly: at CR LF, CR and LF, a last piece without an end left out.
std::vector<std::string> PlainSplit(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Line ends of every kind, and runs of them, placed across the edge of the first block: a
// CR LF split by the edge is one line end, a CR alone or an LF CR before it two.
TEST(IndexLines, ReadsLineEndsAcrossABlockEdgeAsAPlainSplit) {
  const size_t block = 256 * 1024;
  const std::string line = "  1           LETTER   TXT      1234 DSK100- 1";
  for (const char* ends : {"\r\n", "\r", "\n", "\r\r", "\n\r", "\r\n\r\n", "\n\n"}) {
    for (size_t before : {size_t{0}, size_t{1}, size_t{2}}) {
      SCOPED_TRACE(::testing::Message() << "ends " << ::testing::PrintToString(ends) << ", "
                                        << before << " bytes before the edge");
      std::string text;
      while (text.size() + 2 * line.size() < block) text += line + "\n";
      text += std::string(block - before - text.size(), 'x') + ends;
      for (int i = 0; i < 3; ++i) text += line + "\r\n";
      MemoryDosFiles dos;
      dos.Put("DISK1.IDX", text);
      DosHandle handle;
      ASSERT_FALSE(dos.Open("DISK1.IDX", DosOpen::kReadExisting, handle));
      IndexLines lines(dos, handle);
      std::vector<std::string> read;
      for (std::string one; lines.Next(one);) read.push_back(one);
      EXPECT_EQ(read, PlainSplit(text));
    }
  }
}

}  // namespace
}  // namespace dz
