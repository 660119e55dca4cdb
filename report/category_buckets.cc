#include "report/category_buckets.h"

#include <algorithm>
#include <cstring>

namespace dz {

namespace {

constexpr size_t kSmallestBlock = 512;
constexpr size_t kLargestBlock = 64u << 10;  // an extent holds the size less one in 16 bits
// Full blocks are gathered and written this many bytes at a time.
constexpr size_t kStaging = 256u << 10;
constexpr size_t kKeptColumns = CategoryBuckets::kLastKept - CategoryBuckets::kFirstKept + 1;

}  // namespace

CategoryBuckets::CategoryBuckets(DosFileServices& dos, size_t last, size_t memory)
    : dos_(dos),
      last_(last),
      block_size_(
          std::clamp<size_t>(memory / std::max<size_t>(last, 1), kSmallestBlock, kLargestBlock)),
      buckets_(last + 1) {
  usable_ = !dos_.OpenScratch(scratch_);
  if (usable_) {
    // Pages of the room that no line reaches are never touched, and take no memory.
    room_ = std::make_unique_for_overwrite<char[]>(std::max<size_t>(last, 1) * block_size_);
    read_ = std::make_unique_for_overwrite<char[]>(block_size_);
    staging_ = std::make_unique_for_overwrite<char[]>(kStaging);
  }
}

CategoryBuckets::~CategoryBuckets() {
  if (scratch_.fd >= 0) dos_.Close(scratch_);
}

void CategoryBuckets::Keep(size_t category, std::string_view line) {
  if (!usable_) return;
  Bucket& bucket = buckets_[category];
  const size_t size =
      line.size() < kFirstKept ? 0 : std::min(line.size() - (kFirstKept - 1), kKeptColumns);
  char* const partial = Partial(category);
  if (bucket.fill + 1 + size > block_size_) {
    // The scratch file is written from its start on, one block after another.
    if (scratch_end_ >> 48) return Drop();  // beyond what an extent holds
    if (!Append({partial, bucket.fill})) return Drop();
    bucket.extents.push_back(scratch_end_ << 16 | (bucket.fill - 1));
    scratch_end_ += bucket.fill;
    bucket.fill = 0;
  }
  char* const at = partial + bucket.fill;
  at[0] = static_cast<char>(size);
  if (size == kKeptColumns) {
    std::memcpy(at + 1, line.data() + kFirstKept - 1, kKeptColumns);  // a copy of fixed size
  } else if (size) {
    std::memcpy(at + 1, line.data() + kFirstKept - 1, size);
  }
  bucket.fill += static_cast<uint32_t>(1 + size);
}

bool CategoryBuckets::Append(std::string_view bytes) {
  // The staging room is filled to its end and written whole: the file system takes aligned
  // writes of this size at a fraction of the cost of a block's unaligned one.
  while (!bytes.empty()) {
    const size_t part = std::min(bytes.size(), kStaging - staged_);
    std::memcpy(staging_.get() + staged_, bytes.data(), part);
    staged_ += part;
    bytes.remove_prefix(part);
    if (staged_ == kStaging) {
      if (DosError error = dos_.WriteAt(scratch_, written_, {staging_.get(), staged_})) {
        return false;
      }
      written_ += staged_;
      staged_ = 0;
    }
  }
  return true;
}

void CategoryBuckets::FinishKeeping() {
  if (!usable_ || staged_ == 0) return;
  if (DosError error = dos_.WriteAt(scratch_, written_, {staging_.get(), staged_})) return Drop();
  written_ += staged_;
  staged_ = 0;
}

size_t CategoryBuckets::BlockCount(size_t category) const {
  return buckets_[category].extents.size() + 1;
}

DosError CategoryBuckets::ReadBlock(size_t category, size_t block, std::string_view& bytes) {
  Bucket& bucket = buckets_[category];
  if (block == bucket.extents.size()) {
    bytes = std::string_view(Partial(category), bucket.fill);
    return {};
  }
  const Extent extent = bucket.extents[block];
  const size_t size = static_cast<size_t>(extent & 0xFFFF) + 1;
  size_t got = 0;
  DosError error = dos_.ReadAt(scratch_, extent >> 16, read_.get(), size, got);
  if (!error && got != size) {
    error = DosError{57, "read(scratch): the report's scratch file ended early"};
  }
  bytes = std::string_view(read_.get(), error ? 0 : size);
  return error;
}

void CategoryBuckets::Drop() {
  usable_ = false;
  buckets_.clear();
  buckets_.shrink_to_fit();
  room_.reset();
  read_.reset();
  staging_.reset();
}

}  // namespace dz
