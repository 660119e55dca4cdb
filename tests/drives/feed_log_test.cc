/*
 * Checks feed log lines first as strings, through ParseFeedLogLine and FormatFeedLogLine, and then
 * as a file in a temporary folder, through AppendFeedLog and ReadFeedLog. Both tests compare whole
 * FeedLogLine values, so a field that should have stayed at its default counts as much as one that
 * was read.
 */
#include "drives/feed_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using Kind = FeedLogLine::Kind;

// Leaves the kind, size and checksums at their defaults, so the result equals a parsed line that
// carries a disk id and an image and nothing more.
FeedLogLine Counted(std::string disk_id, std::string image) {
  FeedLogLine line;
  line.disk_id = std::move(disk_id);
  line.image = std::move(image);
  return line;
}

TEST(FeedLog, ReadsEveryFormOfLineAndWritesItBack) {
  const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  FeedLogLine full = Counted("DSK100- 1", "set.zip!A.IMA");
  full.size = 1474560;
  full.crc32 = "0a1b2c3d";
  full.sha1 = sha1;
  FeedLogLine skipped;
  skipped.kind = Kind::kSkipped;
  skipped.image = "bad.img";
  skipped.reason = "not a FAT volume: 16 bytes";
  FeedLogLine duplicate;
  duplicate.kind = Kind::kDuplicate;
  duplicate.image = "again.img";
  duplicate.disk_id = "DSK100- 1";
  struct Case {
    std::string text;
    std::optional<FeedLogLine> line;
    bool round_trip;  // written back as read
  };
  const Case cases[] = {
      {"DSK100- 1\tset.zip!A.IMA\t1474560\t0a1b2c3d\t" + sha1, full, true},
      {"DSK100- 1\t/old/disks/a.img", Counted("DSK100- 1", "/old/disks/a.img"), true},
      {"SKIPPED\tbad.img\tnot a FAT volume: 16 bytes", skipped, true},
      {"DUPLICATE\tagain.img\tDSK100- 1", duplicate, true},
      // Checksums that are not what this writes are dropped, the rest kept.
      {"DSK100- 1\ta.img\t12x\t0a1b2c3d\t" + sha1, Counted("DSK100- 1", "a.img"), false},
      {"DSK100- 1\ta.img\t12\t0A1B2C3D\t" + sha1, Counted("DSK100- 1", "a.img"), false},
      {"DSK100- 1\ta.img\t12\t0a1b2c3d\t" + sha1.substr(1), Counted("DSK100- 1", "a.img"), false},
      {"", std::nullopt, false},
      {"no tab here", std::nullopt, false},
      {"\tno DiskId", std::nullopt, false},
      {"DSK100- 1\t", std::nullopt, false},
      {"SKIPPED\t", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<FeedLogLine> parsed = ParseFeedLogLine(c.text);
    EXPECT_EQ(parsed, c.line);
    if (parsed && c.round_trip) {
      // The parser takes a line without its end and the formatter adds one, hence the "\n".
      EXPECT_EQ(FormatFeedLogLine(*parsed), c.text + "\n");
    }
  }
  // A reason that holds a tab or a line end still makes one line that reads back.
  skipped.reason = "odd\tbytes\r\nhere";
  // Tab, carriage return and line feed each turn into one space, which leaves two spaces before
  // "here".
  std::string text = FormatFeedLogLine(skipped);
  EXPECT_EQ(text, "SKIPPED\tbad.img\todd bytes  here\n");
}

TEST(FeedLog, AppendsLinesAndReadsThemBackInOrder) {
  TempDir folder;
  const std::string path = folder.PathOf("FEED.LOG");
  std::vector<FeedLogLine> lines;
  std::string problem;
  ASSERT_TRUE(ReadFeedLog(path, lines, problem)) << "a missing log is empty";
  EXPECT_TRUE(lines.empty());
  // The temporary stream closes the file before the append below. Of its two lines, the first must
  // lose its "\r" to equal old.img, and the second has no tab and is passed over without failing
  // the read, so one appended line makes two.
  std::ofstream(path, std::ios::binary) << "DSK100- 1\told.img\r\ngarbage\n";
  FeedLogLine skipped;
  skipped.kind = Kind::kSkipped;
  skipped.image = "bad.img";
  skipped.reason = "why";
  ASSERT_TRUE(AppendFeedLog(path, skipped, problem)) << problem;
  ASSERT_TRUE(ReadFeedLog(path, lines, problem)) << problem;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Counted("DSK100- 1", "old.img"));
  EXPECT_EQ(lines[1], skipped);
  // The folder "none" does not exist, and appending does not create it.
  EXPECT_FALSE(AppendFeedLog(folder.PathOf("none/FEED.LOG"), skipped, problem));
  EXPECT_TRUE(problem.starts_with("open(")) << problem;
}

}  // namespace
}  // namespace dz
