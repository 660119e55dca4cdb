// Chooses what stands for drive A: from the source named by --drive-a or DIZORUZ_DRIVE_A.
#pragma once

#include <memory>
#include <string>

#include "host/drive_a.h"

namespace dz {

// A diskette image or a block device (IsImageSource in host/image_drive.h: an existing path
// that is not a directory, or a missing one named like an image or under /dev/) is read as
// an image; anything else, an existing directory or a missing path, is a directory drive,
// which answers "not ready" (71) until a folder appears there.
std::unique_ptr<DriveA> MakeDriveA(const std::string& source);

// Drive A: over a host directory (host/directory_drive.cc).
std::unique_ptr<DriveA> MakeDirectoryDrive(const std::string& path);

}  // namespace dz
