/*
 * Decides whether a drive source is an image, and reads such a source as a FAT volume. ReadRoot
 * and OpenVolume each open the source anew through ImageSource; ReadRoot drops it after listing
 * the root, while OpenVolume hands it to OpenImageVolume, whose volume keeps it open through a
 * shared pointer. The drive itself remembers only its path and the distinct failures of ReadRoot.
 */
#include "drives/image_drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "drives/directory_drive.h"
#include "drives/fat_tree.h"
#include "drives/fat_volume.h"

namespace dz {

bool IsImageSource(const std::string& source) {
  struct stat st {};
  if (stat(source.c_str(), &st) == 0) {
    return !S_ISDIR(st.st_mode);
  }
  ImageName name = ParseImageName(source);
  // A file name that differs from the source had a member or partition taken off it: "disk.hdd@1"
  // counts when "disk.hdd" exists.
  if (name.file != source && stat(name.file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return true;
  }
  return HasImageExtension(source) || source.starts_with("/dev/");
}

namespace {

// A reader of an image that others may read too.
class SharedImage : public ByteReader {
 public:
  explicit SharedImage(std::shared_ptr<ImageSource> source) : source_(std::move(source)) {}
  uint64_t Size() const override { return source_->Size(); }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    return source_->Read(offset, out, problem);
  }

 private:
  std::shared_ptr<ImageSource> source_;
};

}  // namespace

std::unique_ptr<DisketteVolume> OpenImageVolume(std::shared_ptr<ImageSource> source,
                                                const std::string& path,
                                                const std::optional<VolumeFacts::TakenImage>& taken,
                                                std::string& problem) {
  VolumeFacts facts;
  facts.source = path;
  facts.kind = source->FromDevice() ? SourceKind::kDevice : SourceKind::kImage;
  facts.image_taken = taken;
  // `facts` is filled before this, because the call moves `source` away.
  std::unique_ptr<DisketteVolume> volume =
      OpenFatTree(std::make_unique<SharedImage>(std::move(source)), facts, problem);
  if (!volume) problem = "read(" + path + "): " + problem;
  return volume;
}

ImageDrive::ImageDrive(std::string path) : path_(std::move(path)) {}

int ImageDrive::ReadRoot(DirectoryListing& listing) {
  listing = DirectoryListing{};
  std::unique_ptr<ImageSource> source;
  std::string problem;
  int error = ImageSource::Open(path_, source, problem);
  if (error == 0) {
    FatReadResult result = ReadFatRoot(source->Volume(), listing);
    // ImageSource::Open puts the name into its own messages, so only this one needs the path
    // added.
    if (result.error != 0) {
      problem = "read(" + path_ + "): " + result.problem;
    }
    error = result.error;
  }
  // Compared by text, so a drive listed again and again without a diskette adds one entry, not one
  // per listing.
  if (error != 0 && std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) {
    problems_.push_back(problem);
  }
  listing.free_bytes = std::min(listing.free_bytes, DirectoryDrive::kMaxFreeBytes);
  return error;
}

std::unique_ptr<DisketteVolume> ImageDrive::OpenVolume(std::string& problem) {
  std::unique_ptr<ImageSource> source;
  if (ImageSource::Open(path_, source, problem) != 0) return nullptr;
  return OpenImageVolume(std::move(source), path_, std::nullopt, problem);
}

}  // namespace dz
