#include "drives/diskette_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/drives/fat_image_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

namespace fs = std::filesystem;

// A 160 KB image whose volume label is `label`, so a listing shows which one is in the drive.
void PutImage(const fs::path& path, const std::string& label) {
  fs::create_directories(path.parent_path());
  testing::TestImage image(testing::k160K);
  image.SetEntry(0, label, 0x08);
  testing::WriteBytes(path, image.bytes);
}

void PutText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The labels of the images the feed puts into the drive, one after another, until it is empty.
std::string Drain(DisketteFeed& feed) {
  std::string labels;
  while (feed.InsertNext()) {
    DirectoryListing listing;
    int error = feed.ReadRoot(listing);
    labels += error == 0 ? listing.volume_label.value_or("?") : std::to_string(error);
    labels += " ";
  }
  DirectoryListing listing;
  labels += std::to_string(feed.ReadRoot(listing));
  return labels;
}

struct FeedTest : ::testing::Test {
  std::unique_ptr<DisketteFeed> Open(const fs::path& source) {
    std::string problem;
    std::unique_ptr<DisketteFeed> feed = DisketteFeed::Open(source.string(), problem, log.string());
    EXPECT_TRUE(feed) << problem;
    return feed;
  }

  TempDir folder;
  fs::path log = folder.PathOf("work/FEED.LOG");
  void SetUp() override { fs::create_directories(log.parent_path()); }
};

TEST_F(FeedTest, FeedsTheImagesOfAFolderInNameOrder) {
  fs::path disks = folder.PathOf("disks");
  PutImage(disks / "b.img", "B");
  PutImage(disks / "A2.IMG", "A2");
  PutImage(disks / "A10.dsk", "A10");
  PutImage(disks / "c.Flp", "C");
  PutText(disks / "notes.txt", "not an image");
  fs::create_directories(disks / "sub.img");
  PutImage(disks / "sub.img" / "inner.img", "INNER");

  std::unique_ptr<DisketteFeed> feed = Open(disks);
  ASSERT_TRUE(feed);
  DirectoryListing listing;
  EXPECT_EQ(feed->ReadRoot(listing), 71) << "empty before the first image goes in";
  EXPECT_EQ(feed->Describe(), "a feed with 4 images left, from " + disks.string());
  EXPECT_EQ(Drain(*feed), "A10 A2 B C 71");
  EXPECT_EQ(feed->Describe(), "a feed with no images left, from " + disks.string());
  EXPECT_FALSE(feed->InsertNext());
}

TEST_F(FeedTest, FeedsTheImagesOfAListRelativeToItsFolder) {
  fs::path lists = folder.PathOf("lists");
  PutImage(lists / "set" / "one.img", "ONE");
  PutImage(folder.PathOf("elsewhere/two.bin"), "TWO");
  PutImage(lists / "three.img", "THREE");
  // Any name goes in a list; CR LF line ends and blank lines are taken in their stride.
  PutText(lists / "feed.txt",
          "set/one.img\r\n\r\n" + folder.PathOf("elsewhere/two.bin") + "\n   \n./three.img");
  std::unique_ptr<DisketteFeed> feed = Open(lists / "feed.txt");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->Remaining(), 3u);
  ASSERT_TRUE(feed->InsertNext());
  DirectoryListing listing;
  ASSERT_EQ(feed->ReadRoot(listing), 0);
  EXPECT_EQ(listing.volume_label, "ONE");
  EXPECT_EQ(feed->Describe(), "a feed with 2 images left, from " + (lists / "feed.txt").string());
  EXPECT_EQ(Drain(*feed), "TWO THREE 71");
}

TEST_F(FeedTest, RemembersCountedImagesAcrossRuns) {
  fs::path disks = folder.PathOf("disks");
  for (const char* name : {"1", "2", "3"}) {
    PutImage(disks / (std::string(name) + ".img"), name);
  }

  std::unique_ptr<DisketteFeed> first = Open(disks);
  ASSERT_TRUE(first);
  std::string problem;
  EXPECT_FALSE(first->RecordCounted("DSK100- 1", problem));
  EXPECT_EQ(problem, "no diskette image in the drive");
  ASSERT_TRUE(first->InsertNext());
  ASSERT_TRUE(first->RecordCounted("DSK100- 1", problem)) << problem;
  ASSERT_TRUE(first->InsertNext());  // put in but not counted: fed again next time
  ASSERT_TRUE(first->InsertNext());
  ASSERT_TRUE(first->RecordCounted("DSK100- 2", problem)) << problem;
  EXPECT_EQ(ReadText(log), "DSK100- 1\t" + (disks / "1.img").string() + "\nDSK100- 2\t" +
                               (disks / "3.img").string() + "\n");

  // Started again, by another spelling of the same folder.
  std::unique_ptr<DisketteFeed> again = Open(disks / "." / "");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Remaining(), 1u);
  EXPECT_EQ(Drain(*again), "2 71");
}

TEST_F(FeedTest, RefusesAFeedThatCannotBeRead) {
  fs::path empty = folder.PathOf("empty");
  fs::create_directories(empty);
  PutText(folder.PathOf("gap.txt"), "there.img\nmissing.img\n");
  PutImage(folder.PathOf("there.img"), "THERE");
  PutText(folder.PathOf("blank.txt"), "\n\n");
  PutImage(folder.PathOf("odd/a\nb.img"), "ODD");  // a name FEED.LOG could not hold
  const std::string f = folder.Path();
  struct Case {
    std::string source;
    std::string problem;
  };
  const Case cases[] = {
      {f + "/nowhere", "open(" + f + "/nowhere): No such file or directory"},
      {f + "/empty", "feed " + f + "/empty: no diskette image"},
      {f + "/blank.txt", "feed " + f + "/blank.txt: no diskette image"},
      {f + "/gap.txt", "open(" + f + "/missing.img): No such file or directory"},
      {"/dev/zero", "feed /dev/zero: neither a folder nor a list of images"},
      {f + "/odd", "feed " + f + "/odd: a line break in the image name " + f + "/odd/a\nb.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string problem;
    EXPECT_FALSE(DisketteFeed::Open(c.source, problem, log.string()));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST_F(FeedTest, SaysWhenTheLogCannotBeWritten) {
  PutImage(folder.PathOf("disks/1.img"), "1");
  for (const std::string& bad_log :
       {folder.PathOf("no-folder/FEED.LOG"), std::string("/dev/full")}) {
    SCOPED_TRACE(bad_log);
    std::string problem;
    std::unique_ptr<DisketteFeed> feed =
        DisketteFeed::Open(folder.PathOf("disks"), problem, bad_log);
    ASSERT_TRUE(feed) << problem;
    ASSERT_TRUE(feed->InsertNext());
    EXPECT_FALSE(feed->RecordCounted("DSK100- 1", problem));
    EXPECT_TRUE(problem.starts_with("open(" + bad_log + "): ") ||
                problem.starts_with("write(" + bad_log + "): "))
        << problem;
  }
}

}  // namespace
}  // namespace dz
