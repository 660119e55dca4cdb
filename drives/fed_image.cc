#include "drives/fed_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "drives/background_checksum.h"

namespace dz {

namespace {

// Contents read from their file are hashed in pieces of this many bytes.
constexpr uint64_t kHashPiece = 256 * 1024;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The size and checksums of the image as stored: from what `checksum` saw while the image
// was opened, from its bytes in memory, or else from reading its contents now. False, with
// `problem`, when they cannot be read.
bool Fingerprint(ImageSource& source, BackgroundChecksum& checksum,
                 const std::atomic<bool>* abandoned, FedImage& image, std::string& problem) {
  if (source.ContentsObserved()) {
    image.sums = checksum.Finish(image.size);
    return true;
  }
  ChecksumPass pass;
  if (std::optional<std::span<const uint8_t>> bytes = source.ContentsInMemory()) {
    pass.Add(*bytes);
    image.size = bytes->size();
    image.sums = pass.Finish();
    return true;
  }
  ByteReader& contents = source.Contents();
  std::vector<uint8_t> piece(std::min(kHashPiece, contents.Size()));
  for (uint64_t at = 0; at < contents.Size(); at += piece.size()) {
    if (abandoned != nullptr && *abandoned) {
      problem = "abandoned";
      return false;
    }
    size_t length = static_cast<size_t>(std::min<uint64_t>(piece.size(), contents.Size() - at));
    if (contents.Read(at, std::span<uint8_t>(piece.data(), length), problem) != 0) {
      return false;
    }
    pass.Add(std::span<const uint8_t>(piece.data(), length));
  }
  image.size = contents.Size();
  image.sums = pass.Finish();
  return true;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed) &&
         regular == other.regular;
}

std::optional<FileStamp> StampOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 && stat(ParseImageName(name).file.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, S_ISREG(st.st_mode)};
}

uint64_t FedImage::HeldBytes() const {
  if (!source) return 0;
  std::optional<std::span<const uint8_t>> bytes = source->ContentsInMemory();
  return bytes ? bytes->size() : 0;
}

std::optional<VolumeFacts::TakenImage> FedImage::Taken() const {
  if (!volume_fingerprinted) return std::nullopt;
  return VolumeFacts::TakenImage{size, sums};
}

FedImage ReadFedImage(const std::string& name, uint64_t hold_up_to,
                      const std::atomic<bool>* abandoned) {
  FedImage image;
  image.stamp = StampOf(name);
  std::unique_ptr<ImageSource> source;
  // What Open reads whole (an archive member as it is decompressed) is hashed on a thread
  // of its own meanwhile.
  BackgroundChecksum checksum;
  image.error = ImageSource::Open(
      name, source, image.problem, [&](std::span<const uint8_t> bytes) { checksum.Add(bytes); },
      hold_up_to);
  if (image.error != 0) return image;
  if (FatReadResult result = ReadFatRoot(*source, image.listing); result.error != 0) {
    image.error = result.error;
    image.problem = "read(" + name + "): " + result.problem;
    return image;
  }
  std::string problem;
  if (!Fingerprint(*source, checksum, abandoned, image, problem)) {
    image.error = kErrMediaFailure;
    image.problem = "read(" + name + "): " + problem;
    return image;
  }
  image.volume_fingerprinted = source->VolumeIsContents() && source->ContentsInMemory();
  image.source = std::move(source);
  return image;
}

}  // namespace dz
