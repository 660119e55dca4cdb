// Little-endian fields read from bytes in memory at a moving position: a read past the end
// gives zeros and marks the reader, so that a header reader checks once, after its fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace dz {

class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> bytes, size_t at) : bytes_(bytes), at_(at) {}

  bool Has(size_t count) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= count; }
  bool overrun() const { return overrun_; }
  size_t at() const { return at_; }
  void Seek(size_t at) { at_ = at; }

  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  void Skip(size_t count) {
    if (!Has(count)) {
      overrun_ = true;
      at_ = bytes_.size();
      return;
    }
    at_ += count;
  }
  // `count` bytes as a string (fewer at the end of the bytes).
  std::string Text(size_t count) {
    const size_t available = Has(count) ? count : (at_ < bytes_.size() ? bytes_.size() - at_ : 0);
    std::string text(reinterpret_cast<const char*>(bytes_.data()) + std::min(at_, bytes_.size()),
                     available);
    Skip(count);
    return text;
  }

 private:
  uint64_t Take(size_t count) {
    if (!Has(count)) {
      overrun_ = true;
      at_ = bytes_.size();
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += count;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t at_;
  bool overrun_ = false;
};

}  // namespace dz
