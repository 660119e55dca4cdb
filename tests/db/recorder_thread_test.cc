// The recorder's own thread: a diskette is read and written while the caller goes on, Settle
// waits for it and lets go of the volume, a DiskId given again replaces its record in the
// order the diskettes came, and the news of it is heard on the caller's thread. The files
// hashed on several threads get the checksums outside tools give them, and an image its
// drive hashed already is not read again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "drives/directory_drive.h"
#include "tests/db/db_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace dz {
namespace {

using testing::MemoryVolume;
using testing::Rows;

// What the drive's volumes tell the test: a read begun, a volume let go.
struct VolumeWatch {
  std::atomic<bool> reading{false};
  std::atomic<int> closed{0};
  std::promise<void> gate;  // the first read waits for it, for ten seconds at most
  std::shared_future<void> opened_gate = gate.get_future().share();
};

class WatchedVolume : public MemoryVolume {
 public:
  WatchedVolume(int files, VolumeWatch& watch, bool gated)
      : MemoryVolume(files, 100), watch_(watch), gated_(gated) {}
  ~WatchedVolume() override { ++watch_.closed; }
  std::string ReadFile(size_t index, const ByteSink& sink) override {
    watch_.reading = true;
    if (gated_) watch_.opened_gate.wait_for(std::chrono::seconds(10));
    return MemoryVolume::ReadFile(index, sink);
  }

 private:
  VolumeWatch& watch_;
  bool gated_;
};

// Drive A: with a diskette of `files` files; its volume reads only when the gate is open.
class WatchedDrive : public DriveA {
 public:
  WatchedDrive(int files, VolumeWatch& watch, bool gated)
      : files_(files), watch_(watch), gated_(gated) {}
  int ReadRoot(DirectoryListing& listing) override {
    listing = {};
    return 0;
  }
  std::string Describe() const override { return "watched"; }
  std::unique_ptr<DisketteVolume> OpenVolume(std::string&) override {
    return std::make_unique<WatchedVolume>(files_, watch_, gated_);
  }

 private:
  int files_;
  VolumeWatch& watch_;
  bool gated_;
};

TEST(RecorderThread, RecordsWhileTheCallerGoesOnAndSettlesBeforeTheDisketteChanges) {
  TempDir dir;
  std::vector<std::thread::id> heard_on;
  std::vector<std::string> replaced;
  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"), [&](const std::string& disk_id) {
    heard_on.push_back(std::this_thread::get_id());
    replaced.push_back(disk_id);
  });
  VolumeWatch first;
  WatchedDrive gated(3, first, true);
  // Listed returns while the diskette is still being read.
  recorder.DisketteListed("DSK100- 1", gated);
  EXPECT_TRUE(testing::WaitUntil([&] { return first.reading.load(); }));
  EXPECT_EQ(first.closed, 0);
  first.gate.set_value();
  recorder.Settle();
  EXPECT_EQ(first.closed, 1) << "the volume is let go before the diskette may change";

  // The same DiskId again (a run abandoned before its counter advanced), then the next one,
  // without a Settle between: each waits for the one before, so the later record wins.
  VolumeWatch second;
  WatchedDrive small(2, second, false);
  WatchedDrive big(7, second, false);
  recorder.DisketteListed("DSK100- 1", small);
  recorder.DisketteListed("DSK100- 2", big);
  EXPECT_TRUE(recorder.Problems().empty()) << recorder.Problems().front();
  EXPECT_EQ(second.closed, 2);
  EXPECT_EQ(replaced, std::vector<std::string>{"DSK100- 1"});
  EXPECT_EQ(heard_on, std::vector<std::thread::id>{std::this_thread::get_id()});

  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  ASSERT_TRUE(db);
  EXPECT_EQ(Rows(*db,
                 "SELECT disk_id, (SELECT count(*) FROM entry e WHERE e.diskette = d.id "
                 "AND NOT e.directory) FROM diskette d ORDER BY disk_id"),
            (std::vector<std::string>{"DSK100- 1|2", "DSK100- 2|7"}));
}

// A recorder that ends with a diskette in flight (the program ends during its questions)
// records it whole before it goes.
TEST(RecorderThread, EndsOnlyOnceTheDisketteInFlightIsRecorded) {
  TempDir dir;
  VolumeWatch watch;
  {
    CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
    WatchedDrive drive(120, watch, true);
    recorder.DisketteListed("DSK100- 1", drive);
    EXPECT_TRUE(testing::WaitUntil([&] { return watch.reading.load(); }));
    watch.gate.set_value();
  }
  EXPECT_EQ(watch.closed, 1);
  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  ASSERT_TRUE(db);
  EXPECT_EQ(Rows(*db, "SELECT count(*) FROM entry WHERE NOT directory"),
            std::vector<std::string>{"120"});
}

// Files of every size around the point where a file's three checksums go to three threads,
// and more of them than the threads: each gets what sha1sum, md5sum and gzip's CRC-32 say.
TEST(RecorderThread, FilesHashedOnSeveralThreadsGetTheirOwnChecksums) {
  TempDir dir;
  const std::string disk = dir.PathOf("disk");
  std::filesystem::create_directories(disk + "/SUB");
  std::mt19937 random(1987);
  const size_t sizes[] = {0, 1, 4095, 262143, 262144, 1048579, 70000, 3, 200000, 65536};
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string bytes(sizes[i], '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    names.push_back((i % 2 ? "SUB/F" : "F") + std::to_string(i) + ".BIN");
    WriteWholeFile(disk + "/" + names.back(), bytes);
  }
  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  DirectoryDrive drive(disk);
  recorder.DisketteListed("DSK100- 1", drive);
  ASSERT_TRUE(recorder.Problems().empty()) << recorder.Problems().front();
  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  ASSERT_TRUE(db);
  for (std::string name : names) {
    const std::string file = "'" + disk + "/" + name + "'";
    // gzip's trailer holds the CRC-32 of the data, low byte first.
    std::istringstream crc(testing::RunShell("gzip -c " + file + " | tail -c 8 | od -An -tu4"));
    std::string crc32;
    crc >> crc32;
    const std::string expected = crc32 + "|" + testing::RunShell("md5sum " + file).substr(0, 32) +
                                 "|" + testing::RunShell("sha1sum " + file).substr(0, 40);
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_EQ(
        Rows(*db, "SELECT crc32, lower(hex(md5)), lower(hex(sha1)) FROM entry WHERE path = '" +
                      name + "'"),
        std::vector<std::string>{expected})
        << name;
  }
}

// A feed's image comes with the size and checksums its drive took: they are recorded as
// they are, and the image is not read a second time.
TEST(RecorderThread, AnImageItsDriveHashedIsNotReadAgain) {
  class TakenVolume : public MemoryVolume {
   public:
    TakenVolume() : MemoryVolume(2, 10) {
      facts_.image_taken = VolumeFacts::TakenImage{1474560, {}};
      facts_.image_taken->checksums.crc32 = 0x12345678;
      facts_.image_taken->checksums.sha1.fill(0xAB);
    }
    std::string ReadImage(const ByteSink&) override {
      ++image_reads;
      return {};
    }
    int image_reads = 0;
  };
  TempDir dir;
  auto db = OpenCatalogForWriting(dir.PathOf("DIZORUZ.DB"));
  TakenVolume volume;
  RecordVolume(*db, "DSK100- 1", volume, "2026-12-24 20:00:00");
  EXPECT_EQ(volume.image_reads, 0);
  EXPECT_EQ(Rows(*db,
                 "SELECT image_size, image_crc32, lower(hex(image_md5)), "
                 "substr(lower(hex(image_sha1)), 1, 6) FROM diskette"),
            std::vector<std::string>{"1474560|305419896|" + std::string(32, '0') + "|ababab"});
}

}  // namespace
}  // namespace dz
