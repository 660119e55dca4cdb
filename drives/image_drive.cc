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
  if (name.file != source && stat(name.file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return true;
  }
  return HasImageExtension(source) || source.starts_with("/dev/");
}

ImageDrive::ImageDrive(std::string path) : path_(std::move(path)) {}

int ImageDrive::ReadRoot(DirectoryListing& listing) {
  listing = DirectoryListing{};
  std::unique_ptr<ImageSource> source;
  std::string problem;
  int error = ImageSource::Open(path_, source, problem);
  if (error == 0) {
    FatReadResult result = ReadFatRoot(source->Volume(), listing);
    if (result.error != 0) {
      problem = "read(" + path_ + "): " + result.problem;
    }
    error = result.error;
  }
  if (error != 0 && std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) {
    problems_.push_back(problem);
  }
  listing.free_bytes = std::min(listing.free_bytes, DirectoryDrive::kMaxFreeBytes);
  return error;
}

std::unique_ptr<DisketteVolume> ImageDrive::OpenVolume(std::string& problem) {
  std::unique_ptr<ImageSource> source;
  if (ImageSource::Open(path_, source, problem) != 0) return nullptr;
  VolumeFacts facts;
  facts.source = path_;
  struct stat st {};
  facts.kind = stat(path_.c_str(), &st) == 0 && S_ISBLK(st.st_mode) ? SourceKind::kDevice
                                                                    : SourceKind::kImage;
  std::unique_ptr<DisketteVolume> volume = OpenFatTree(std::move(source), facts, problem);
  if (!volume) problem = "read(" + path_ + "): " + problem;
  return volume;
}

}  // namespace dz
