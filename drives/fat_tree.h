// The whole tree of a FAT volume as the catalogue database records it: every directory
// entered from the root, every file's contents by its cluster chain, and the image's bytes,
// all read through the project's FAT reader (drives/fat_volume.h).
#pragma once

#include <memory>
#include <string>

#include "drives/fat_volume.h"
#include "pc/diskette_volume.h"

namespace dz {

// Reads the tree of the FAT volume in `bytes`, whose source and kind `facts` gives; the
// volume's own facts (file system, label, serial, free and total bytes) are filled in.
// Nothing, with `problem` set, when the volume or one of its directories cannot be read.
std::unique_ptr<DisketteVolume> OpenFatTree(std::unique_ptr<ByteReader> bytes, VolumeFacts facts,
                                            std::string& problem);

}  // namespace dz
