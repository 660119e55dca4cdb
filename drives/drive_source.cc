/*
 * Turns a source string into drive A, letting IsImageSource decide between an image and a
 * directory.
 */
#include "drives/drive_source.h"

#include "drives/directory_drive.h"
#include "drives/image_drive.h"

namespace dz {

std::unique_ptr<DriveA> MakeDriveA(const std::string& source) {
  if (IsImageSource(source)) {
    return std::make_unique<ImageDrive>(source);
  }
  return std::make_unique<DirectoryDrive>(source);
}

}  // namespace dz
