// Chooses what stands for drive A: from the source named by --drive-a or DIZORUZ_DRIVE_A.
#pragma once

#include <memory>
#include <string>

#include "pc/drive_a.h"

namespace dz {

// A source that IsImageSource (drives/image_drive.h) calls an image, an existing path that is
// not a directory or a missing one named like an image or under /dev/, is read as a diskette
// image or device; anything else, an existing directory or another missing path, is a
// directory drive, which answers "not ready" (71) until a folder appears there.
std::unique_ptr<DriveA> MakeDriveA(const std::string& source);

}  // namespace dz
