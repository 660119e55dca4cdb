// The lines of the categories still to come, gathered in the report's first pass over the
// index so that every later category is printed without another pass: the printed columns
// of each line kept for its category, in blocks on an unnamed scratch file, with one
// partial block per category in memory. Each line is kept as a length byte and the columns
// from kFirstKept to kLastKept it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/dos_file_services.h"

namespace dz {

class CategoryBuckets {
 public:
  // The first column kept of a line: the columns before it hold only the category.
  static constexpr size_t kFirstKept = 15;
  // The last column the report prints; nothing after it is kept.
  static constexpr size_t kLastKept = 53;

  // Buckets for the categories 1 to `last`, in memory of about `memory` bytes. Not usable
  // (every category then takes a pass of its own) when the scratch file cannot be had.
  CategoryBuckets(DosFileServices& dos, size_t last, size_t memory);
  ~CategoryBuckets();
  CategoryBuckets(const CategoryBuckets&) = delete;
  CategoryBuckets& operator=(const CategoryBuckets&) = delete;

  bool Usable() const { return usable_; }
  size_t Last() const { return last_; }

  // Keeps `line` for `category` (1 to `last`). When the scratch file cannot take it (a full
  // disk), the buckets are no longer usable and what they held is dropped. Full blocks go to
  // the scratch file a few at a time, in writes of a fixed size at offsets of its multiples.
  void Keep(size_t category, std::string_view line);
  // Writes the full blocks not written yet; when the scratch file does not take them, the
  // buckets are no longer usable. Called once the lines are kept, before a block is read.
  void FinishKeeping();

  // The blocks of a category, each a run of lines; the last one is the partial block.
  size_t BlockCount(size_t category) const;
  // Block `block` of `category` into `bytes`, which stay valid until the next call; the
  // failure of the read, if any.
  DosError ReadBlock(size_t category, size_t block, std::string_view& bytes);
  // Calls `line(text)` for every line of a block as read, in the order kept. The text is the
  // line with blanks in the columns before kFirstKept, which the printed columns do not use.
  template <class Line>
  static void ForEachLine(std::string_view bytes, Line&& line);

 private:
  // A full block on the scratch file: its offset times 2^16 plus its size less one (a block
  // holds 1 to 2^16 bytes), so that a large index adds little memory for its blocks.
  using Extent = uint64_t;
  struct Bucket {
    std::vector<Extent> extents;
    uint32_t fill = 0;  // bytes of the partial block
  };
  // The partial block of a category, `block_size_` bytes of `room_`.
  char* Partial(size_t category) { return room_.get() + (category - 1) * block_size_; }
  // Puts `bytes` at the end of the scratch file; false when the file did not take them.
  bool Append(std::string_view bytes);
  void Drop();

  DosFileServices& dos_;
  size_t last_ = 0;
  DosHandle scratch_;
  bool usable_ = false;
  size_t block_size_ = 0;
  uint64_t scratch_end_ = 0;
  std::vector<Bucket> buckets_;
  std::unique_ptr<char[]> room_;  // the partial blocks, one after another
  std::unique_ptr<char[]> read_;  // a full block read back
  // The end of the scratch file not written yet: from `written_`, `staged_` bytes.
  std::unique_ptr<char[]> staging_;
  uint64_t written_ = 0;
  size_t staged_ = 0;
};

template <class Line>
void CategoryBuckets::ForEachLine(std::string_view bytes, Line&& line) {
  char text[kLastKept];
  std::memset(text, ' ', kFirstKept - 1);
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = static_cast<unsigned char>(bytes[at]);
    if (length == kLastKept - kFirstKept + 1) {
      std::memcpy(text + kFirstKept - 1, bytes.data() + at + 1, length);  // of fixed size
    } else if (length) {
      std::memcpy(text + kFirstKept - 1, bytes.data() + at + 1, length);
    }
    line(std::string_view(text, kFirstKept - 1 + length));
    at += 1 + length;
  }
}

}  // namespace dz
