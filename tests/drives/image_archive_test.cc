#include "drives/image_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/drives/fat_image_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::Quote;
using testing::Tool;

bool HaveZip() {
  static const bool have =
      std::system("sh -c 'command -v zip && command -v gzip' >/dev/null 2>&1") == 0;
  return have;
}

// What reading `member` of `archive` gives: the problem, or the number of bytes read.
std::string ReadOutcome(const std::string& archive, const std::string& member,
                        uint64_t limit = kMaxArchiveMemberBytes) {
  std::vector<uint8_t> bytes;
  std::string problem;
  int error = ReadArchiveMember(archive, member, bytes, problem, {}, limit);
  return error != 0 ? std::to_string(error) + " " + problem
                    : std::to_string(bytes.size()) + " bytes";
}

// A member of a zip whose directory states more than the limit is refused before it is
// decompressed: the message names the stated size, which only the directory tells. The
// member is 1 GiB and a byte of zeros (a sparse file), and its zip some 4 MB.
TEST(ImageArchive, RefusesAMemberWhoseStatedSizeIsOverTheLimit) {
  if (!HaveZip()) {
    GTEST_SKIP() << "zip or gzip is not installed";
  }
  TempDir folder;
  const std::string d = Quote(folder.Path());
  Tool("cd " + d + " && truncate -s 1073741825 huge.img && zip -q -1 huge.zip huge.img" +
       " && rm huge.img");
  EXPECT_EQ(ReadOutcome(folder.PathOf("huge.zip"), "huge.img"),
            "72 archive member huge.img of 1073741825 bytes is larger than 1073741824 bytes");
}

// Where no size is stated (gzip) or the stated one lies (a zip whose sizes were lowered),
// reading still stops at the limit; a member at the limit is read whole.
TEST(ImageArchive, StopsAtTheLimitWhenTheSizeIsNotStatedOrLies) {
  if (!HaveZip()) {
    GTEST_SKIP() << "zip or gzip is not installed";
  }
  TempDir folder;
  const std::string d = Quote(folder.Path());
  Tool("cd " + d + " && truncate -s 300000 big.img && truncate -s 200000 fits.img" +
       " && gzip -k big.img && zip -q big.zip big.img && zip -q fits.zip fits.img");
  // The zip's local header and its directory both state the uncompressed size; each is
  // lowered to 1000 bytes.
  std::vector<uint8_t> zip = testing::ReadBytes(folder.PathOf("big.zip"));
  auto set_size = [&](size_t at) {
    zip[at] = 1000 & 0xFF;
    zip[at + 1] = 1000 >> 8;
    zip[at + 2] = zip[at + 3] = 0;
  };
  ASSERT_EQ(std::string(zip.begin(), zip.begin() + 4), "PK\x03\x04");
  set_size(22);
  const std::string text(zip.begin(), zip.end());
  const size_t directory = text.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  set_size(directory + 24);
  testing::WriteBytes(folder.PathOf("lies.zip"), zip);

  const uint64_t limit = 250000;
  struct Case {
    const char* archive;
    const char* member;
    std::string outcome;
  };
  const Case cases[] = {
      {"big.img.gz", "big.img", "72 archive member big.img larger than 250000 bytes"},
      {"lies.zip", "big.img", "72 archive member big.img larger than 250000 bytes"},
      {"big.zip", "big.img",
       "72 archive member big.img of 300000 bytes is larger than 250000 bytes"},
      {"fits.zip", "fits.img", "200000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(ReadOutcome(folder.PathOf(c.archive), c.member, limit), c.outcome);
  }
}

}  // namespace
}  // namespace dz
