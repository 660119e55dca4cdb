#include "platform/text_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/run_error.h"

namespace dz {

namespace {

// DOS read 128 bytes at a time; a larger block reads the same data with fewer calls.
constexpr size_t kBlockSize = 64 * 1024;
constexpr char kEndOfData = 26;

}  // namespace

TextReader::TextReader(DosFiles& dos, const DosHandle& handle)
    : dos_(dos), handle_(handle), buffer_(kBlockSize) {
  Fill();
}

bool TextReader::Fill() {
  if (data_ended_) return false;
  position_ = 0;
  end_ = 0;
  cr_bits_ready_ = false;
  size_t got = 0;
  if (DosError error = dos_.Read(handle_, buffer_.data(), buffer_.size(), got)) {
    RaiseError(error.number, error.detail);
  }
  if (got == 0) {
    data_ended_ = true;
    return false;
  }
  end_ = got;
  if (const void* stop = std::memchr(buffer_.data(), kEndOfData, got)) {
    end_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_.data());
    data_ended_ = true;
  }
  return end_ > 0;
}

bool TextReader::AtEnd() { return !HasByte(); }

namespace {

// The marks of one byte value over 64 bytes at a time: bit k of word w for byte 64 w + k.
// Only whole words; the caller marks the rest. Gives the count of bytes marked.
size_t MarkBytesPortable(const char* data, size_t size, char value, uint64_t* words) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(value);
  const auto mask = [&](size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<uint64_t>(
        static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))));
  };
  for (; i + 64 <= size; i += 64) {
    words[i / 64] = mask(i) | mask(i + 16) << 16 | mask(i + 32) << 32 | mask(i + 48) << 48;
  }
#else
  (void)data, (void)value, (void)words;
#endif
  return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t MarkBytesAvx2(const char* data, size_t size, char value,
                                                     uint64_t* words) {
  const __m256i wanted = _mm256_set1_epi8(value);
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const uint32_t low_marks =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const uint32_t high_marks =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    words[i / 64] = low_marks | uint64_t{high_marks} << 32;
  }
  return i;
}
#endif

size_t MarkBytes(const char* data, size_t size, char value, uint64_t* words) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return MarkBytesAvx2(data, size, value, words);
#endif
  return MarkBytesPortable(data, size, value, words);
}

}  // namespace

void TextReader::MarkCarriageReturns() {
  const size_t words = (end_ + 63) / 64;
  cr_bits_.resize(words);
  const char* data = buffer_.data();
  size_t i = MarkBytes(data, end_, '\r', cr_bits_.data());
  if (i < end_) {
    uint64_t crs = 0;
    for (size_t k = i; k < end_; ++k) crs |= uint64_t{data[k] == '\r'} << (k - i);
    cr_bits_[i / 64] = crs;
  }
  cr_bits_ready_ = true;
}

void TextReader::SkipLineFeeds() {
  while (HasByte() && Peek() == '\n') ++position_;
}

void TextReader::SkipItemLineEnd() {
  if (!HasByte()) return;
  if (Peek() == '\r') {
    ++position_;
  } else if (Peek() == '\n') {
    ++position_;
    if (HasByte() && (Peek() == '\r' || Peek() == '\n')) ++position_;
  } else {
    return;
  }
  SkipLineFeeds();
}

std::string TextReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void TextReader::ReadLine(std::string& line) {
  line.clear();
  while (line.size() < kMaxText && HasByte()) {
    const char* from = buffer_.data() + position_;
    size_t available = std::min(end_ - position_, kMaxText - line.size());
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', available));
    if (!cr) {
      line.append(from, available);
      position_ += available;
      continue;
    }
    size_t before = static_cast<size_t>(cr - from);
    line.append(from, before);
    position_ += before;
    if (!line.empty() && line.back() == '\n') {
      // A CR right after an LF of the line belongs to the line.
      if (line.size() == kMaxText) return;
      line.push_back('\r');
      ++position_;
      continue;
    }
    ++position_;
    SkipLineFeeds();
    return;
  }
  if (line.empty()) RaiseError(62, "read(" + handle_.name + "): past the end of the data");
}

std::string TextReader::ReadItem() {
  while (HasByte() && Peek() == ' ') ++position_;
  if (!HasByte()) RaiseError(62, "read(" + handle_.name + "): past the end of the data");
  std::string item;
  if (Peek() == '"') {
    ++position_;
    while (item.size() < kMaxText && HasByte()) {
      char c = Peek();
      ++position_;
      if (c == '"') {
        while (HasByte() && (Peek() == ' ' || Peek() == '\t')) ++position_;
        if (HasByte() && Peek() == ',') {
          ++position_;
        } else {
          SkipItemLineEnd();
        }
        return item;
      }
      item.push_back(c);
    }
    return item;
  }
  while (item.size() < kMaxText && HasByte()) {
    char c = Peek();
    if (c == ',') {
      ++position_;
      return item;
    }
    if (c == '\r' || c == '\n') {
      SkipItemLineEnd();
      return item;
    }
    item.push_back(c);
    ++position_;
  }
  return item;
}

}  // namespace dz
