// Reading a text file line by line or item by item: the data ends at the physical end of the
// file or at its first byte 26 (Ctrl-Z), and nothing behind a 26 is ever delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/dos_file_services.h"

namespace dz {

class TextReader {
 public:
  // The bytes read at once. DOS read 128 bytes at a time; a larger block reads the same
  // data with fewer calls.
  static constexpr size_t kBlockSize = 256 * 1024;

  // Reads the first block at once, as DOS filled the file's buffer at opening; a failure
  // of that read is raised.
  TextReader(DosFileServices& dos, const DosHandle& handle);

  // The next line without its line end (a CR and the LFs right after it); an LF is an
  // ordinary character, and a CR right after an LF of the line is collected too. At most
  // 255 characters. Error 62 when the data ends before the first byte of the line.
  std::string ReadLine();
  // The same line into `line`, whose storage is reused.
  void ReadLine(std::string& line);
  // The next item: blanks skipped; a quoted item runs to the next quote, any other to the
  // first comma, CR or LF. Error 62 when the data ends before the item's first character.
  std::string ReadItem();
  // True when no byte of the data remains.
  bool AtEnd();
  // Passes over the lines, as ReadLine gives them, for which `skip(line)` is true: stops
  // before the first other line, at the end of the data, or before a line that does not
  // lie whole in the block read so far (ReadLine reads that one). Gives the count passed
  // over. The CRs are found once per block; a line passed over costs a look at its first
  // bytes and no copy, for readers of large files that want few of the lines.
  template <class Skip>
  size_t SkipLines(Skip&& skip);

 private:
  static constexpr size_t kMaxText = 255;

  // Makes at least one byte available; false at the end of the data.
  bool Fill();
  bool HasByte() { return position_ < end_ || Fill(); }
  char Peek() const { return buffer_[position_]; }
  // Consumes the line end that ends an item, when one is next: a CR and the LFs after it,
  // or an LF, one CR or LF after it and the LFs after that.
  void SkipItemLineEnd();
  void SkipLineFeeds();
  // For a block just read: ends the data at its first byte 26, marks its CRs in `cr_bits_`,
  // 64 bytes to a word, and finds whether it is plain: an LF right after every CR and
  // nowhere else (a CR may end it). One pass over the block.
  void MarkBlock();
  // SkipLines within the marked block from `start`: gives where it stopped, the block's
  // end when every line up to it was passed over.
  template <class Skip>
  size_t SkipInBlock(size_t start, Skip& skip, size_t& count) const;

  DosFileServices& dos_;
  DosHandle handle_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool data_ended_ = false;        // the physical end or a byte 26 was met
  std::vector<uint64_t> cr_bits_;  // bit k: byte k of the block is a CR
  bool plain_block_ = false;       // see MarkBlock
};

template <class Skip>
size_t TextReader::SkipLines(Skip&& skip) {
  size_t count = 0;
  while (HasByte()) {
    position_ = SkipInBlock(position_, skip, count);
    if (position_ < end_) break;
  }
  return count;
}

// Kept out of line, so that the loop has the processor's registers to itself.
template <class Skip>
[[gnu::noinline]] size_t TextReader::SkipInBlock(size_t start, Skip& skip, size_t& count) const {
  // The CRs are taken from the marks one after another, so that finding a line's end does
  // not wait for the checks of the line before it.
  const char* data = buffer_.data();
  const uint64_t* marks = cr_bits_.data();
  const size_t words = cr_bits_.size();
  const size_t end = end_;
  size_t word = start / 64;
  uint64_t bits = marks[word] & (~uint64_t{0} << (start % 64));
  for (;;) {
    while (bits == 0) {
      if (++word == words) return start;  // the last line goes on in the next block
      bits = marks[word];
    }
    const size_t cr = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    if (cr - start >= kMaxText) return start;  // ReadLine cuts it after 255 bytes
    size_t after = cr + 2;
    if (!plain_block_ || after >= end) {
      if (cr > start && data[cr - 1] == '\n') return start;  // a CR after an LF of the line
      after = cr + 1;
      while (after < end && data[after] == '\n') ++after;
      if (after == end && !data_ended_) return start;  // more LFs may follow in the next block
    }
    if (!skip(std::string_view(data + start, cr - start))) return start;
    ++count;
    start = after;
    if (start == end) return start;
  }
}

}  // namespace dz
