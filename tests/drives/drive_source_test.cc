#include "drives/drive_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/drives/fat_image_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

namespace fs = std::filesystem;

// What the drive shows: the error, or the label and the first entry.
std::string Shown(DriveA& drive) {
  DirectoryListing listing;
  int error = drive.ReadRoot(listing);
  if (error != 0) {
    return std::to_string(error);
  }
  return listing.volume_label.value_or("-") + " " +
         (listing.entries.empty() ? "-" : listing.entries[0].name);
}

void PutImage(const fs::path& path) {
  testing::TestImage image(testing::k360K);
  image.SetEntry(0, "IMAGE", 0x08);
  image.SetEntry(1, "INSIDE  TXT", 0x20, 1);
  testing::WriteBytes(path, image.bytes);
}

void PutFolder(const fs::path& path) {
  fs::create_directories(path);
  testing::WriteBytes(path / "FOLDER.TXT", {'x'});
}

// Each source is looked at before anything is there and again after its diskette (a folder
// or an image) has appeared: the drive chosen at the start must read what appears.
TEST(DriveSource, ChoosesTheDriveThatReadsWhatTheSourceIs) {
  TempDir folder;
  struct Case {
    const char* name;
    void (*put)(const fs::path&);
    bool exists_at_start;
    const char* shown;
  };
  const Case cases[] = {
      {"mounted", PutFolder, true, "- FOLDER"},
      {"mounted.img", PutFolder, true, "- FOLDER"},  // a folder, whatever its name
      {"disk.img", PutImage, true, "IMAGE INSIDE"},
      {"disk.bin", PutImage, true, "IMAGE INSIDE"},  // a file is read as an image
      {"later", PutFolder, false, "- FOLDER"},
      {"later.VFD", PutImage, false, "IMAGE INSIDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path source = folder.PathOf(c.name);
    if (c.exists_at_start) {
      c.put(source);
    }
    std::unique_ptr<DriveA> drive = MakeDriveA(source.string());
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->Describe(), source.string());
    if (!c.exists_at_start) {
      EXPECT_EQ(Shown(*drive), "71");
      c.put(source);
    }
    EXPECT_EQ(Shown(*drive), c.shown);
  }
}

}  // namespace
}  // namespace dz
