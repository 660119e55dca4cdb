#include "report/category_buckets.h"

#include <algorithm>

namespace dz {

namespace {

constexpr size_t kSmallestBlock = 512;
constexpr size_t kLargestBlock = 64u << 10;
constexpr size_t kKeptColumns = CategoryBuckets::kLastKept - CategoryBuckets::kFirstKept + 1;

}  // namespace

CategoryBuckets::CategoryBuckets(DosFileServices& dos, size_t last, size_t memory)
    : dos_(dos),
      last_(last),
      block_size_(
          std::clamp<size_t>(memory / std::max<size_t>(last, 1), kSmallestBlock, kLargestBlock)),
      buckets_(last + 1) {
  usable_ = !dos_.OpenScratch(scratch_);
}

CategoryBuckets::~CategoryBuckets() {
  if (scratch_.fd >= 0) dos_.Close(scratch_);
}

void CategoryBuckets::Keep(size_t category, std::string_view line) {
  if (!usable_) return;
  Bucket& bucket = buckets_[category];
  const std::string_view kept =
      line.size() < kFirstKept ? std::string_view() : line.substr(kFirstKept - 1, kKeptColumns);
  if (bucket.partial.size() + 1 + kept.size() > block_size_) {
    if (DosError error = dos_.Write(scratch_, bucket.partial)) return Drop();
    bucket.extents.push_back({scratch_end_, static_cast<uint32_t>(bucket.partial.size())});
    scratch_end_ += bucket.partial.size();
    bucket.partial.clear();
  }
  if (bucket.partial.capacity() < block_size_) bucket.partial.reserve(block_size_);
  bucket.partial.push_back(static_cast<char>(kept.size()));
  bucket.partial.append(kept);
}

size_t CategoryBuckets::BlockCount(size_t category) const {
  return buckets_[category].extents.size() + 1;
}

DosError CategoryBuckets::ReadBlock(size_t category, size_t block, std::string& bytes) {
  Bucket& bucket = buckets_[category];
  if (block == bucket.extents.size()) {
    bytes = bucket.partial;
    return {};
  }
  const Extent& extent = bucket.extents[block];
  bytes.resize(extent.size);
  size_t got = 0;
  DosError error = dos_.ReadAt(scratch_, extent.offset, bytes.data(), extent.size, got);
  if (!error && got != extent.size) {
    error = DosError{57, "read(scratch): the report's scratch file ended early"};
  }
  return error;
}

void CategoryBuckets::Drop() {
  usable_ = false;
  buckets_.clear();
  buckets_.shrink_to_fit();
}

}  // namespace dz
