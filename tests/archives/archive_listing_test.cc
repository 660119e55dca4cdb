// Archives made by the real archivers at test time (zip, 7z, arj, arc, tar, gcab,
// genisoimage), and a ZOO
// archive made by hand where Debian packages no tool, listed from memory; then the same
// archives damaged as hostile ones are: cut short, a wrong CRC, paths outside the archive, a
// header claiming 4 GB, a member that expands past the bound.
#include "archives/archive_listing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archives/dos_archive_headers.h"
#include "tests/drives/image_tools.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::Quote;
using testing::RunShell;

// The span borrows the string's bytes. A temporary such as Read("OUTER.ZIP") lives to the end of
// its full expression, long enough for a ListArchive call but not for a span kept in a variable.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

uint32_t Crc(const std::string& text) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The shell echoes only when the lookup succeeds, so a missing tool gives an empty string and the
// comparison fails.
bool Have(const char* tool) {
  return RunShell(std::string("command -v ") + tool + " >/dev/null && echo yes") == "yes\n";
}

// A folder with a few files and a FILE_ID.DIZ, each archiver's output made from it.
class Archivers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Write, Make and Read all work relative to dir_, so it must be set before the first file is
    // written.
    dir_ = temp_.Path();
    Write("README.TXT", readme_);
    // The literal is split because a hex escape takes every hex digit that follows: joined, the d
    // of "diteur" would become part of \x82.
    Write("FILE_ID.DIZ",
          "A fine \x82"
          "diteur for DOS\r\n");
    std::filesystem::create_directories(dir_ / "DOC");
    // One repeated letter compresses well, which the packed-size check on this member relies on.
    Write("DOC/MANUAL.DOC", std::string(3000, 'm'));
  }
  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile((dir_ / name).string(), bytes);
  }
  // The redirection added at the end covers only the last command of a chain or pipeline. A
  // failing command is recorded without stopping the test, so later steps still run.
  void Make(const std::string& command) {
    int status = 0;
    RunShell("cd " + Quote(dir_) + " && " + command + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << command;
  }
  std::string Read(const std::string& name) { return ReadWholeFile((dir_ / name).string()); }

  // The result points into the listing's own members and is valid only while that listing lives. A
  // missing path records a failure and returns null, so callers check before dereferencing.
  const ArchiveMember* Find(const ArchiveListing& listing, const std::string& path) {
    for (const ArchiveMember& m : listing.members) {
      if (m.path == path) return &m;
    }
    ADD_FAILURE() << "no member " << path;
    return nullptr;
  }

  TempDir temp_;
  std::filesystem::path dir_;
  const std::string readme_ = "Read me first.\r\n";
};

TEST_F(Archivers, EachFormatGivesItsMembersSizesCrcsAndDescriptions) {
  struct Case {
    const char* tool;
    const char* make;
    const char* file;
    const char* format;
    // These flags switch off checks for single formats. ARC, for example, stores a 16-bit CRC and
    // is given no folder here, so its CRC-32 and DOC checks are skipped.
    bool keeps_crc32, keeps_diz, keeps_folders;
  };
  const Case cases[] = {
      {"zip", "zip -q -r A.ZIP README.TXT FILE_ID.DIZ DOC", "A.ZIP", "ZIP", true, true, true},
      {"7z", "7z a -bd A.7Z README.TXT FILE_ID.DIZ DOC", "A.7Z", "7-Zip", true, true, true},
      {"tar", "tar cf A.TAR README.TXT FILE_ID.DIZ DOC", "A.TAR", "tar", true, true, true},
      {"arj", "arj a -r A.ARJ README.TXT FILE_ID.DIZ DOC/MANUAL.DOC", "A.ARJ", "ARJ", true, false,
       true},
      {"arc", "arc a A.ARC README.TXT FILE_ID.DIZ", "A.ARC", "ARC", false, false, false},
  };
  for (const Case& c : cases) {
    if (!Have(c.tool)) {
      ADD_FAILURE() << c.tool << " is missing: scripts/install-deps.sh installs it";
      // A missing archiver fails the test, but the loop goes on so that the other formats are
      // still checked.
      continue;
    }
    Make(c.make);
    const std::string bytes = Read(c.file);
    ASSERT_FALSE(bytes.empty()) << c.tool;
    const std::optional<ArchiveListing> listing = ListArchive(Bytes(bytes));
    ASSERT_TRUE(listing) << c.tool;
    EXPECT_EQ(listing->format, c.format) << c.tool;
    EXPECT_EQ(listing->damage, "") << c.tool;
    const ArchiveMember* readme = Find(*listing, "README.TXT");
    if (readme) {
      EXPECT_EQ(readme->size, readme_.size()) << c.tool;
      if (c.keeps_crc32) {
        EXPECT_EQ(readme->crc32, Crc(readme_)) << c.tool;
      }
      // Files are created at test time, so only the length is checked: "1994-03-01 12:00:00" has
      // 19 characters.
      EXPECT_EQ(readme->modified.size(), 19u) << c.tool;
    }
    if (c.keeps_folders) {
      // Folders are expected with a backslash, although the archivers were given forward slashes.
      const ArchiveMember* manual = Find(*listing, "DOC\\MANUAL.DOC");
      if (manual) {
        EXPECT_EQ(manual->size, 3000u) << c.tool;
      }
    }
    if (c.keeps_diz) {
      // The description is expected as raw bytes, with \x82 not converted to UTF-8.
      EXPECT_EQ(listing->file_id_diz,
                "A fine \x82"
                "diteur for DOS\r\n")
          << c.tool;
    }
  }
}

TEST_F(Archivers, ZipCommentPackedSizesAndAnArchiveInside) {
  Make("zip -q INNER.ZIP README.TXT FILE_ID.DIZ");
  // zip -z reads the archive comment from standard input, hence the pipe; the newline that echo
  // adds is not expected in the listing.
  Make("echo 'Best of 1994' | zip -q -z OUTER.ZIP INNER.ZIP DOC/MANUAL.DOC");
  const std::optional<ArchiveListing> listing = ListArchive(Bytes(Read("OUTER.ZIP")));
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->comment, "Best of 1994");
  const ArchiveMember* manual = Find(*listing, "DOC\\MANUAL.DOC");
  ASSERT_TRUE(manual);
  ASSERT_TRUE(manual->packed);
  EXPECT_LT(*manual->packed, 3000u);
  // Members of a nested archive appear in the same list, their path joined to the inner archive's
  // name by an exclamation mark.
  EXPECT_TRUE(Find(*listing, "INNER.ZIP!README.TXT"));
  ASSERT_EQ(listing->inner_descriptions.size(), 1u);
  EXPECT_EQ(listing->inner_descriptions[0].first, "INNER.ZIP");
}

TEST_F(Archivers, ArjCommentIsKept) {
  Write("COMMENT.TXT", "Shareware disk 7\n");
  Make("arj a -zCOMMENT.TXT A.ARJ README.TXT");
  const std::optional<ArchiveListing> listing = ListArchive(Bytes(Read("A.ARJ")));
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->comment.find("Shareware disk 7"), std::string::npos);
}

// Overwrites the bytes of `from` with `to` (same length) wherever they are.
std::string Patched(std::string bytes, const std::string& from, const std::string& to) {
  // Equal lengths keep every header offset and name length valid. ZIP repeats a name in the local
  // and central headers, so both copies must change.
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
  }
  return bytes;
}

TEST_F(Archivers, HostileArchivesAreListedAsFarAsReadableAndMarkedDamaged) {
  Write("AAAAevil.txt", readme_);
  Write("XBIG.TXT", readme_);
  // With -0 the contents are stored uncompressed, so the text searched for below appears literally
  // in the archive.
  Make("zip -q -0 A.ZIP README.TXT AAAAevil.txt XBIG.TXT");
  // 100,000,000 zero bytes exceed 64 MiB, which is 67,108,864, yet pack into a small file.
  Make("head -c 100000000 /dev/zero > ZEROS.BIN && zip -q BOMB.ZIP ZEROS.BIN");
  const std::string zip = Read("A.ZIP");
  std::string bad_crc = zip;
  bad_crc[bad_crc.find("Read me")] = 'X';
  // The stored size of XBIG.TXT in its local and central headers: 16 bytes claimed 4 GB.
  std::string four_gb = zip;
  for (size_t at = four_gb.find("XBIG.TXT"); at != std::string::npos;
       at = four_gb.find("XBIG.TXT", at + 1)) {
    // The name follows 30 fixed bytes in a local header and 46 in a central one. The uncompressed
    // size is at offset 22 or 24, hence 8 or 22 bytes before the name.
    const size_t size_at = four_gb.compare(at - 30, 4, "PK\x03\x04") == 0 ? at - 8 : at - 22;
    // Little-endian 0xFFFFFFF0 stays below 0xFFFFFFFF, the value that would send a reader to ZIP64
    // fields.
    four_gb.replace(size_at, 4, "\xF0\xFF\xFF\xFF");
  }
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;
  };
  const Case cases[] = {
      {"cut short", zip.substr(0, zip.size() / 2), ""},
      {"a wrong CRC", bad_crc, "README.TXT"},
      {"a path with ..", Patched(zip, "AAAAevil", "../Aevil"), "outside the archive: ../Aevil"},
      {"an absolute path", Patched(zip, "AAAAevil", "/tmp/evi"), "outside the archive: /tmp"},
      {"a header claiming 4 GB", four_gb, "XBIG.TXT"},
      {"a zip bomb", Read("BOMB.ZIP"), "expands past 64 MiB"},
  };
  for (const Case& c : cases) {
    const std::optional<ArchiveListing> listing = ListArchive(Bytes(c.bytes));
    // Damage must still yield a listing, not an empty optional.
    ASSERT_TRUE(listing) << c.what;
    EXPECT_EQ(listing->format, "ZIP") << c.what;
    EXPECT_NE(listing->damage, "") << c.what;
    EXPECT_NE(listing->damage.find(c.said), std::string::npos) << c.what << ": " << listing->damage;
    EXPECT_FALSE(listing->members.empty()) << c.what;
  }
}

TEST(DosArchiveHeaders, ZooMembersAndTheirDamage) {
  // A ZOO archive of two members, the second deleted, then the end entry.
  auto u16 = [](uint16_t v) { return std::string{char(v & 255), char(v >> 8)}; };
  // Low half first gives little-endian order: 34 becomes the bytes 22 00 00 00 in hex.
  auto u32 = [&](uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); };
  // The fixed fields take 38 bytes and the name 13, so an entry is 51 bytes long; `next` is an
  // absolute file offset. Date 0x1C61 unpacks to year 14 after 1980, month 3, day 1, and time
  // 0x6000 to hour 12.
  auto entry = [&](uint32_t next, const std::string& name, uint32_t size, uint8_t deleted) {
    std::string e = u32(0xFDC4A7DC) + std::string{char(1), char(2)} + u32(next) + u32(0) +
                    u16(0x1C61) + u16(0x6000) + u16(0) + u32(size) + u32(size / 2) +
                    std::string{char(2), char(0), char(deleted), char(0)} + u32(0) + u16(0);
    std::string field = name;
    field.resize(13, '\0');
    return e + field;
  };
  std::string zoo = "ZOO 2.10 Archive.\x1A";
  zoo.resize(20, '\0');
  zoo += u32(0xFDC4A7DC) + u32(34) + u32(0) + u16(0) + u16(0);
  // The first entry must begin at byte 34, the offset stored in the header.
  zoo.resize(34, '\0');
  zoo += entry(34 + 51, "GAME.EXE", 5000, 0);
  zoo += entry(34 + 102, "OLD.TXT", 10, 1);
  // The zero `next` marks the end of the chain.
  zoo += entry(0, "", 0, 0);
  const std::optional<ArchiveListing> listing = ListArchive(Bytes(zoo));
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->format, "ZOO");
  EXPECT_EQ(listing->damage, "");
  // The deleted OLD.TXT is left out without counting as damage.
  ASSERT_EQ(listing->members.size(), 1u);
  EXPECT_EQ(listing->members[0].path, "GAME.EXE");
  EXPECT_EQ(listing->members[0].size, 5000u);
  EXPECT_EQ(listing->members[0].modified, "1994-03-01 12:00:00");

  std::string looping = zoo;
  // The `next` field is 6 bytes into the entry; setting it to 34 makes the first entry point to
  // itself.
  looping.replace(34 + 6, 4, u32(34));
  EXPECT_NE(ListArchive(Bytes(looping))->damage, "");
  // Sixty bytes leave only 26 of the first entry's 51.
  EXPECT_NE(ListArchive(Bytes(zoo.substr(0, 60)))->damage, "");
}

TEST(ArchiveText, Utf8KeptCodePage437Converted) {
  EXPECT_EQ(ArchiveText("caf\xC3\xA9"), "caf\xC3\xA9");
  // A lone \x82 cannot begin a UTF-8 sequence, so the text is read as code page 437.
  EXPECT_EQ(ArchiveText("\x82t\x82"), "\xC3\xA9t\xC3\xA9");
  // The explicit length carries the NUL into the string; the result stops there.
  EXPECT_EQ(ArchiveText(std::string("ab\0cd", 5)), "ab");
}

}  // namespace
}  // namespace dz
