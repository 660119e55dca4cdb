#include "catalog/index_lines.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace dz
