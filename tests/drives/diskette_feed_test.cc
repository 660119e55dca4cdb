#include "drives/diskette_feed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

#include "base/checksums.h"
#include "drives/feed_log.h"
#include "tests/drives/fat_image_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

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

// "crc32<TAB>sha1" of a file, by outside tools: the CRC-32 is the one gzip's trailer holds.
std::string Sums(const fs::path& file) {
  std::string crc = testing::RunShell("gzip -c '" + file.string() +
                                      "' | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' '");
  std::string sha1 = testing::RunShell("sha1sum '" + file.string() + "'");
  return crc.substr(0, 8) + "\t" + sha1.substr(0, 40);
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
  // Named relative to the feed's folder, with the size and checksums of each image.
  std::vector<FeedLogLine> lines;
  ASSERT_TRUE(ReadFeedLog(log, lines, problem)) << problem;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(FormatFeedLogLine(lines[0]),
            "DSK100- 1\t1.img\t163840\t" + Sums(disks / "1.img") + "\n");
  EXPECT_EQ(FormatFeedLogLine(lines[1]),
            "DSK100- 2\t3.img\t163840\t" + Sums(disks / "3.img") + "\n");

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string problem;
    EXPECT_FALSE(DisketteFeed::Open(c.source, problem, log.string()));
    EXPECT_EQ(problem, c.problem);
  }
}

// A list may name what is no file (a FIFO): the feed never waits on it, and passes it over
// with the reason when its turn comes.
TEST_F(FeedTest, PassesOverANamedPipeWithoutWaitingOnIt) {
  const fs::path fifo = folder.PathOf("pipe.img");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PutImage(folder.PathOf("there.img"), "THERE");
  PutText(folder.PathOf("list.txt"), "pipe.img\nthere.img\n");
  std::unique_ptr<DisketteFeed> feed;
  EXPECT_TRUE(testing::ReturnsWithoutWaiting([&] { feed = Open(folder.PathOf("list.txt")); },
                                             [&] {
                                               const int fd =
                                                   open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                                               if (fd >= 0) close(fd);
                                             }))
      << "the feed waited for a writer of the FIFO";
  ASSERT_TRUE(feed);
  EXPECT_EQ(Drain(*feed), "THERE 71");
  ASSERT_EQ(feed->Problems().size(), 1u);
  EXPECT_EQ(feed->Problems()[0],
            "SKIPPED " + fifo.string() + ": open: neither an image file nor a block device");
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

bool HaveZip() {
  static const bool have = std::system("command -v zip >/dev/null 2>&1") == 0;
  return have;
}

// Runs a shell command in `folder`; fails the test when it fails.
void Shell(const fs::path& folder, const std::string& command) {
  int status = -1;
  std::string output =
      testing::RunShell("cd '" + folder.string() + "' && " + command + " 2>&1", &status);
  ASSERT_EQ(status, 0) << command << "\n" << output;
}

TEST_F(FeedTest, PassesOverWhatCannotBeReadAndWhatWasCountedBefore) {
  if (!HaveZip()) {
    GTEST_SKIP() << "zip is not installed";
  }
  fs::path disks = folder.PathOf("disks");
  PutImage(disks / "a.img", "A");
  PutText(disks / "b.img", "no volume at all");
  PutImage(disks / "c.img", "A");  // the same bytes as a.img
  PutImage(disks / "set" / "D1.IMA", "D1");
  PutImage(disks / "set" / "D2.IMA", "D2");
  PutImage(disks / "lone.img", "LONE");
  Shell(disks, "zip -q -j d.zip set/D2.IMA set/D1.IMA && zip -q -j e.zip lone.img && rm lone.img");
  Shell(disks, "head -c 60 e.zip > f.zip && printf 'x' > text.txt && zip -q g.zip text.txt");

  std::unique_ptr<DisketteFeed> feed = Open(disks);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->Remaining(), 8u) << "d.zip stands for its two images";
  ASSERT_TRUE(feed->InsertNext());
  std::string problem;
  ASSERT_TRUE(feed->RecordCounted("DSK100- 1", problem)) << problem;
  // b.img is skipped and c.img is a.img again: D1 of d.zip comes next.
  ASSERT_TRUE(feed->InsertNext());
  DirectoryListing listing;
  ASSERT_EQ(feed->ReadRoot(listing), 0);
  EXPECT_EQ(listing.volume_label, "D1");
  EXPECT_EQ(feed->Describe(), "a feed with 4 images left, from " + disks.string());
  ASSERT_TRUE(feed->RecordCounted("DSK100- 2", problem)) << problem;
  EXPECT_EQ(Drain(*feed), "D2 LONE 71");
  const std::string sha1_a = Sums(disks / "a.img").substr(9);
  EXPECT_EQ(ReadText(log), "DSK100- 1\ta.img\t163840\t" + Sums(disks / "a.img") + "\n" +
                               "SKIPPED\tb.img\tnot a FAT volume: 16 bytes\n"
                               "DUPLICATE\tc.img\tDSK100- 1\n"
                               "DSK100- 2\td.zip!D1.IMA\t163840\t" +
                               Sums(disks / "set/D1.IMA") + "\n" +
                               "SKIPPED\tf.zip\tdamaged archive: Truncated ZIP file header\n"
                               "SKIPPED\tg.zip\tnot a FAT volume: 1 bytes\n")
      << "D2 and LONE were put in but not counted";
  std::vector<std::string> problems = feed->Problems();
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0], "SKIPPED " + (disks / "b.img").string() + ": not a FAT volume: 16 bytes");
  EXPECT_EQ(problems[1],
            "DUPLICATE " + (disks / "c.img").string() + ": the same image as DSK100- 1");

  // A list may name one member of an archive.
  PutText(folder.PathOf("members.txt"), "disks/d.zip!D2.IMA\n");
  std::unique_ptr<DisketteFeed> listed = Open(folder.PathOf("members.txt"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(Drain(*listed), "D2 71");

  // Started again: what was skipped is skipped again without a word; what was put in and
  // not counted comes again.
  std::unique_ptr<DisketteFeed> again = Open(disks);
  ASSERT_TRUE(again);
  EXPECT_EQ(Drain(*again), "D2 LONE 71");
  EXPECT_TRUE(again->Problems().empty());
}

// The partitions of one hard-disk image share the file's SHA-1 but are diskettes of their
// own: each is counted; the same partition named again is the duplicate.
TEST_F(FeedTest, TellsThePartitionsOfOneDiskImageApart) {
  if (!testing::HaveImageTools()) {
    GTEST_SKIP() << "mkfs.fat or sfdisk is not installed";
  }
  fs::path disks = folder.PathOf("disks");
  fs::create_directories(disks);
  testing::Tool("cd " + testing::Quote(disks) + " && truncate -s 8M disk.hdd && " +
                "printf 'start=2048, size=4096, type=1\\nstart=6144, size=4096, type=1\\n' | " +
                "sfdisk -q disk.hdd && mkfs.fat -n FIRST --offset 2048 disk.hdd 2048 >/dev/null" +
                " && mkfs.fat -n SECOND --offset 6144 disk.hdd 2048 >/dev/null");
  PutText(disks / "list.txt", "disk.hdd@1\ndisk.hdd@2\ndisk.hdd@2\n");
  std::unique_ptr<DisketteFeed> feed = Open(disks / "list.txt");
  ASSERT_TRUE(feed);
  std::string problem;
  std::string labels;
  for (const char* disk_id : {"DSK100- 1", "DSK100- 2"}) {
    ASSERT_TRUE(feed->InsertNext()) << disk_id;
    DirectoryListing listing;
    ASSERT_EQ(feed->ReadRoot(listing), 0);
    labels += listing.volume_label.value_or("?") + " ";
    std::unique_ptr<DisketteVolume> volume = feed->OpenVolume(problem);
    ASSERT_TRUE(volume) << problem;
    EXPECT_FALSE(volume->Facts().image_taken) << "the file's checksums are not the volume's";
    ASSERT_TRUE(feed->RecordCounted(disk_id, problem)) << problem;
  }
  EXPECT_EQ(labels, "FIRST SECOND ");
  EXPECT_FALSE(feed->InsertNext());
  std::vector<std::string> problems = feed->Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0],
            "DUPLICATE " + (disks / "disk.hdd@2").string() + ": the same image as DSK100- 2");
}

TEST_F(FeedTest, KnowsItsImagesInACopiedRunFolderAndByTheLinesOfOlderLogs) {
  fs::path run = folder.PathOf("run");
  for (const char* name : {"1", "2", "3"}) {
    PutImage(run / "disks" / (std::string(name) + ".img"), name);
  }
  fs::path run_log = run / "FEED.LOG";
  // An older log names the first image by its absolute path, with no checksums.
  PutText(run_log, "DSK100- 1\t" + (run / "disks/1.img").string() + "\r\n");
  std::string problem;
  std::unique_ptr<DisketteFeed> feed =
      DisketteFeed::Open((run / "disks").string(), problem, run_log.string());
  ASSERT_TRUE(feed) << problem;
  EXPECT_EQ(feed->Remaining(), 2u);
  ASSERT_TRUE(feed->InsertNext());
  ASSERT_TRUE(feed->RecordCounted("DSK100- 2", problem)) << problem;

  // The whole run folder copied elsewhere: the relative line still names 2.img; the old
  // absolute one names the first folder, so 1.img comes again.
  fs::path copy = folder.PathOf("copy");
  fs::copy(run, copy, fs::copy_options::recursive);
  std::unique_ptr<DisketteFeed> moved =
      DisketteFeed::Open((copy / "disks").string(), problem, (copy / "FEED.LOG").string());
  ASSERT_TRUE(moved) << problem;
  EXPECT_EQ(Drain(*moved), "1 3 71");
}

TEST_F(FeedTest, PassesOverNamesTheLogCannotHold) {
  fs::path disks = folder.PathOf("odd");
  PutImage(disks / "a\nb.img", "ODD");
  PutImage(disks / "tab\t.img", "TAB");
  PutImage(disks / "z.img", "Z");
  std::unique_ptr<DisketteFeed> feed = Open(disks);
  ASSERT_TRUE(feed);
  EXPECT_EQ(Drain(*feed), "Z 71");
  EXPECT_EQ(feed->Problems().size(), 2u);
  EXPECT_EQ(ReadText(log), "");
}

// Images read ahead of the drive leave the log, the listings and the notes as reading each
// when it goes in does: a duplicate is told by the images counted before it went in, even
// when it was read before they were counted.
TEST_F(FeedTest, ReadingAheadChangesNothingTheFeedSaysOrWrites) {
  if (!HaveZip()) {
    GTEST_SKIP() << "zip is not installed";
  }
  fs::path disks = folder.PathOf("ahead");
  for (int i = 0; i < 14; ++i) {
    PutImage(disks / ("d" + std::to_string(10 + i) + ".img"), "L" + std::to_string(i % 9));
  }
  PutText(disks / "d12.img", "cut short");
  PutText(disks / "d16.img", "");
  PutImage(disks / "set" / "M1.IMA", "M1");
  PutImage(disks / "set" / "M2.IMA", "L3");
  Shell(disks, "zip -q -j d15.zip set/M1.IMA set/M2.IMA && rm -r set");
  PutText(disks / "d17.zip", "PK\x03\x04 no more");
  std::string logs[2], said[2];
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead);
    const fs::path log_path = folder.PathOf(read_ahead ? "ahead.log" : "one-by-one.log");
    std::string problem;
    std::unique_ptr<DisketteFeed> feed =
        DisketteFeed::Open(disks.string(), problem, log_path.string(), read_ahead);
    ASSERT_TRUE(feed) << problem;
    for (int id = 1; feed->InsertNext(); ++id) {
      DirectoryListing listing;
      ASSERT_EQ(feed->ReadRoot(listing), 0);
      said[read_ahead] += listing.volume_label.value_or("?") + " ";
      ASSERT_TRUE(feed->RecordCounted("DSK100- " + std::to_string(id), problem)) << problem;
    }
    for (const std::string& note : feed->Problems()) said[read_ahead] += "\n" + note;
    logs[read_ahead] = ReadText(log_path);
  }
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(said[1], said[0]);
  EXPECT_NE(logs[1].find("DUPLICATE\td19.img\tDSK100- 1"), std::string::npos) << logs[1];
  EXPECT_NE(logs[1].find("DUPLICATE\td15.zip!M2.IMA\tDSK100- 3"), std::string::npos) << logs[1];
  EXPECT_NE(logs[1].find("SKIPPED\td12.img\t"), std::string::npos) << logs[1];
}

// A diskette is what its file held when it went in: a file changed after it was read ahead
// is read again, and one changed while its diskette is in the drive changes nothing of it.
TEST_F(FeedTest, ADisketteIsWhatItsFileHeldWhenItWentIn) {
  fs::path disks = folder.PathOf("disks");
  for (const char* name : {"1", "2", "3", "4"}) {
    PutImage(disks / (std::string(name) + ".img"), name);
  }
  const std::string first_sums = Sums(disks / "1.img");
  std::unique_ptr<DisketteFeed> feed = Open(disks);
  ASSERT_TRUE(feed);
  ASSERT_TRUE(feed->InsertNext());
  // Time to read the next ones ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  testing::TestImage bigger(testing::k360K);
  bigger.SetEntry(0, "NEW2", 0x08);
  testing::WriteBytes(disks / "2.img", bigger.bytes);  // rewritten where it is
  PutImage(disks / "new.img", "NEW3");
  fs::rename(disks / "new.img", disks / "3.img");  // replaced by another file
  PutImage(disks / "1.img", "GONE");

  std::string problem;
  std::unique_ptr<DisketteVolume> volume = feed->OpenVolume(problem);
  ASSERT_TRUE(volume) << problem;
  EXPECT_EQ(volume->Facts().label, "1");
  ChecksumPass pass;
  EXPECT_EQ(volume->ReadImage([&](std::span<const uint8_t> bytes) { pass.Add(bytes); }), "");
  const Checksums sums = pass.Finish();
  EXPECT_EQ(Crc32Hex(sums.crc32) + "\t" + HexOf(sums.sha1), first_sums);
  ASSERT_TRUE(feed->RecordCounted("DSK100- 1", problem)) << problem;
  EXPECT_EQ(ReadText(log), "DSK100- 1\t1.img\t163840\t" + first_sums + "\n");
  EXPECT_EQ(Drain(*feed), "NEW2 NEW3 4 71");
}

// An image too large to hold in memory is read from its file as it is asked for: its
// diskette goes in, but its volume carries no checksums, which the file could outdate.
TEST_F(FeedTest, ALargeImageIsReadFromItsFile) {
  fs::path disks = folder.PathOf("disks");
  PutImage(disks / "large.img", "LARGE");
  fs::resize_file(disks / "large.img", 65 << 20);  // a volume followed by holes
  std::unique_ptr<DisketteFeed> feed = Open(disks);
  ASSERT_TRUE(feed);
  ASSERT_TRUE(feed->InsertNext());
  std::string problem;
  std::unique_ptr<DisketteVolume> volume = feed->OpenVolume(problem);
  ASSERT_TRUE(volume) << problem;
  EXPECT_EQ(volume->Facts().label, "LARGE");
  EXPECT_FALSE(volume->Facts().image_taken);
  ASSERT_TRUE(feed->RecordCounted("DSK100- 1", problem)) << problem;
  EXPECT_EQ(ReadText(log), "DSK100- 1\tlarge.img\t68157440\t" + Sums(disks / "large.img") + "\n");
}

// The sample diskettes of `make run`: raw images, an IMD image, a zipped image and a FAT32
// stick, all fed in name order. The volume of each carries the size and checksums the feed
// took of its bytes, but the IMD's, whose file is not its volume's bytes.
TEST_F(FeedTest, FeedsTheSampleDiskettesOfEveryKind) {
  fs::path samples = folder.PathOf("samples");
  int status = -1;
  std::string output =
      testing::RunShell(std::string(DIZORUZ_SOURCE_DIR) + "/scripts/make-sample-images.sh '" +
                            samples.string() + "' 2>&1",
                        &status);
  if (status != 0) {
    GTEST_SKIP() << "the sample images cannot be made here: " << output;
  }
  std::unique_ptr<DisketteFeed> feed = Open(samples);
  ASSERT_TRUE(feed);
  std::string taken;
  while (feed->InsertNext()) {
    std::string problem;
    std::unique_ptr<DisketteVolume> volume = feed->OpenVolume(problem);
    ASSERT_TRUE(volume) << problem;
    const VolumeFacts& facts = volume->Facts();
    taken += facts.label.value_or("?") + (facts.image_taken ? "+ " : "- ");
    if (!facts.image_taken) continue;
    ChecksumPass pass;
    uint64_t size = 0;
    EXPECT_EQ(volume->ReadImage([&](std::span<const uint8_t> bytes) {
      pass.Add(bytes);
      size += bytes.size();
    }),
              "");
    const Checksums sums = pass.Finish();
    EXPECT_EQ(facts.image_taken->size, size) << *facts.label;
    EXPECT_EQ(facts.image_taken->checksums.crc32, sums.crc32) << *facts.label;
    EXPECT_EQ(facts.image_taken->checksums.md5, sums.md5) << *facts.label;
    EXPECT_EQ(facts.image_taken->checksums.sha1, sums.sha1) << *facts.label;
  }
  EXPECT_EQ(taken, "BUDGET+ GAMES+ LETTERS+ RECIPES+ TAXES- USBSTICK+ ");
  EXPECT_TRUE(feed->Problems().empty());
}
}  // namespace
}  // namespace dz
