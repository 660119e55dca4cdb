// A diskette's whole volume as the catalogue database records it: what the volume says of
// itself, every entry of every directory, and the contents of each file and of the image.
// Drive A: gives one for the diskette in it; the root listing of DIR stays DriveA's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/checksums.h"

namespace dz {

// The attribute bits of a DOS directory entry.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

struct VolumeEntry {
  std::string path;       // the full DOS path from the root, "UTILS\PKZIP.EXE", code page 437
  std::string name;       // up to 8 characters
  std::string extension;  // up to 3 characters
  uint64_t size = 0;      // 0 for a directory
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint8_t attributes = 0;
  bool is_directory = false;
};

enum class SourceKind { kFolder, kImage, kDevice };

struct VolumeFacts {
  std::string source;  // the folder, image or device path
  SourceKind kind = SourceKind::kFolder;
  std::string file_system;           // "FAT12", "FAT16", "FAT32", or "folder" for a host folder
  std::optional<std::string> label;  // code page 437
  std::optional<uint32_t> serial;
  uint64_t free_bytes = 0;
  uint64_t total_bytes = 0;
  // The size and checksums of the bytes ReadImage gives, when the drive has taken them
  // already (a feed fingerprints every image it inserts): the database then takes these
  // instead of reading and hashing the image a second time.
  struct TakenImage {
    uint64_t size = 0;
    Checksums checksums;
  };
  std::optional<TakenImage> image_taken;
};

// Receives contents piece by piece.
using ByteSink = std::function<void(std::span<const uint8_t>)>;

class DisketteVolume {
 public:
  virtual ~DisketteVolume() = default;
  virtual const VolumeFacts& Facts() const = 0;
  // Every entry below the root, a directory before what it holds, each directory's entries
  // in its own order; deleted entries, ".", ".." and long-name entries are left out.
  virtual const std::vector<VolumeEntry>& Entries() const = 0;
  // Passes the contents of file entry `index` of Entries() to `sink`. Empty, or why the
  // contents could not be read.
  virtual std::string ReadFile(size_t index, const ByteSink& sink) = 0;
  // Passes the bytes of the image or device to `sink`; a folder has none and passes
  // nothing. Empty, or why they could not be read.
  virtual std::string ReadImage(const ByteSink& sink) = 0;
};

}  // namespace dz
