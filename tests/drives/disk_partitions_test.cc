#include "drives/disk_partitions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "drives/drive_source.h"
#include "drives/image_drive.h"
#include "tests/drives/image_tools.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::Quote;
using testing::Tool;

bool HaveSfdisk() {
  static const bool have =
      testing::HaveImageTools() && std::system((std::string(testing::kToolEnvironment) +
                                                "sh -c 'command -v sfdisk' >/dev/null 2>&1")
                                                   .c_str()) == 0;
  return have;
}

// A disk named as the user names it for drive A:, partition and all: what the drive
// answers, and the reason the image drive gives.
std::string Answer(const std::string& name) {
  std::unique_ptr<DriveA> drive = MakeDriveA(name);
  DirectoryListing listing;
  const int error = drive->ReadRoot(listing);
  if (error == 0) {
    return "0 " + listing.volume_label.value_or("(none)");
  }
  std::string problem;
  ImageDrive(name).OpenVolume(problem);
  return std::to_string(error) + " " + problem;
}

// A disk partitioned by sfdisk, cut short after its first partition was made a FAT volume:
// the second runs past the end, to the last sector sfdisk lists for it.
TEST(DiskPartitions, NamesTheSectorsOfAPartitionPastTheEndAndRefusesPartitionZero) {
  if (!HaveSfdisk()) {
    GTEST_SKIP() << "mkfs.fat, mtools or sfdisk is not installed";
  }
  TempDir folder;
  const std::string disk = folder.PathOf("disk.hdd");
  Tool("truncate -s 8M " + Quote(disk) + " && printf 'label: dos\\n" +
       "start=2048, size=4096, type=6\\nstart=6144, size=8192, type=6\\n' | sfdisk -q " +
       Quote(disk) + " && mkfs.fat -n FIRST --offset 2048 " + Quote(disk) +
       " 2048 >/dev/null && truncate -s 6M " + Quote(disk));
  std::string end = Tool("sfdisk -q -l -o End " + Quote(disk));
  end.erase(0, end.find_last_of('\n', end.size() - 2) + 1);
  end.erase(end.find_last_not_of(" \n") + 1);
  ASSERT_EQ(end, "14335");

  struct Case {
    const char* suffix;
    std::string answer;  // "@" stands for the name
  };
  const Case cases[] = {
      {"@1", "0 FIRST"},
      {"", "0 FIRST"},
      {"@2", "72 read(@): partition 2 runs past the end of the disk: sectors 6144 to " + end +
                 " of 12288"},
      {"@0", "72 read(@): no partition 0: partitions are numbered from 1"},
      {"@3", "72 read(@): no partition 3"},
  };
  for (const Case& c : cases) {
    const std::string name = disk + c.suffix;
    SCOPED_TRACE(name);
    std::string answer = c.answer;
    if (size_t at = answer.find('@'); at != std::string::npos) {
      answer.replace(at, 1, name);
    }
    EXPECT_EQ(Answer(name), answer);
  }
}

}  // namespace
}  // namespace dz
