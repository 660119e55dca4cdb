#include "runtime/text_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "base/run_error.h"

namespace dz {

namespace {

constexpr char kEndOfData = 26;

}  // namespace

TextReader::TextReader(DosFileServices& dos, const DosHandle& handle)
    : dos_(dos), handle_(handle), buffer_(kBlockSize) {
  Fill();
}

bool TextReader::Fill() {
  if (data_ended_) return false;
  position_ = 0;
  end_ = 0;
  size_t got = 0;
  if (DosError error = dos_.Read(handle_, buffer_.data(), buffer_.size(), got)) {
    RaiseError(error.number, error.detail);
  }
  if (got == 0) {
    data_ended_ = true;
    return false;
  }
  end_ = got;
  MarkBlock();
  return end_ > 0;
}

bool TextReader::AtEnd() { return !HasByte(); }

namespace {

// The CRs and LFs of a block, 64 bytes to a word (bit k of word w for byte 64 w + k),
// noted word after word: the CRs are kept, and `odd` collects the LFs that do not follow a
// CR and the CRs that no LF follows (but one that ends the block).
struct LineEndMarks {
  uint64_t* crs;
  uint64_t odd = 0;
  uint64_t carry = 0;  // a CR in the last byte noted

  // `valid` bits of the word hold bytes of the block.
  void Note(size_t word, uint64_t cr, uint64_t lf, unsigned valid = 64) {
    crs[word] = cr;
    uint64_t lf_wanted = cr << 1 | carry;
    if (valid < 64) lf_wanted &= (uint64_t{1} << valid) - 1;
    odd |= lf_wanted ^ lf;
    carry = cr >> 63;
  }
};

// Notes the whole words of `data` up to the first that holds a byte 26; gives the count of
// bytes noted. The marks are worked on in a copy, which can stay in registers.
size_t NoteWords(const char* data, size_t size, LineEndMarks& noted) {
  LineEndMarks marks = noted;
  size_t i = 0;
#if defined(__SSE2__)
  const auto mask = [&](size_t at, char value) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<uint64_t>(
        static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(value)))));
  };
  const auto word = [&](size_t at, char value) {
    return mask(at, value) | mask(at + 16, value) << 16 | mask(at + 32, value) << 32 |
           mask(at + 48, value) << 48;
  };
  for (; i + 64 <= size; i += 64) {
    if (word(i, kEndOfData) != 0) break;
    marks.Note(i / 64, word(i, '\r'), word(i, '\n'));
  }
#else
  (void)data, (void)size;
#endif
  noted = marks;
  return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t NoteWordsAvx2(const char* data, size_t size,
                                                     LineEndMarks& noted) {
  LineEndMarks marks = noted;
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i end_of_data = _mm256_set1_epi8(kEndOfData);
  const auto word = [](int low_mask, int high_mask) {
    return uint64_t{static_cast<uint32_t>(low_mask)} | uint64_t{static_cast<uint32_t>(high_mask)}
                                                           << 32;
  };
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, end_of_data), _mm256_cmpeq_epi8(high, end_of_data));
    if (!_mm256_testz_si256(ends, ends)) break;
    marks.Note(i / 64,
               word(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)),
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr))),
               word(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)),
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf))));
  }
  noted = marks;
  return i;
}
#endif

}  // namespace

void TextReader::MarkBlock() {
  cr_bits_.resize((end_ + 63) / 64);
  const char* data = buffer_.data();
  LineEndMarks marks{cr_bits_.data()};
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  size_t i = avx2 ? NoteWordsAvx2(data, end_, marks) : NoteWords(data, end_, marks);
#else
  size_t i = NoteWords(data, end_, marks);
#endif
  // The rest byte by byte: the last part of a word, or the word with a byte 26.
  for (; i < end_; i += 64) {
    const size_t limit = std::min<size_t>(64, end_ - i);
    uint64_t cr = 0, lf = 0;
    unsigned valid = 0;
    for (; valid < limit && data[i + valid] != kEndOfData; ++valid) {
      cr |= uint64_t{data[i + valid] == '\r'} << valid;
      lf |= uint64_t{data[i + valid] == '\n'} << valid;
    }
    marks.Note(i / 64, cr, lf, valid);
    if (valid < limit) {
      end_ = i + valid;
      data_ended_ = true;
      cr_bits_.resize((end_ + 63) / 64);
      break;
    }
  }
  plain_block_ = marks.odd == 0;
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
