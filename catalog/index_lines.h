// The lines of DISK1.IDX as the queries read them while the program may be appending: CR LF,
// LF and CR line ends alike (an index that went through a tool that changed its line ends
// reads the same), the data ending at the first byte 26 as DOS's did, and a last piece
// without a line end at the end of the file left out, as a line still being written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfiles/dos_file_services.h"

namespace dz {

class IndexLines {
 public:
  // Reads `handle` from its first byte, whatever its position.
  IndexLines(DosFileServices& dos, const DosHandle& handle);

  // The next line, without its line end, into `line`; false at the end of the data or when
  // a read failed (`Error()`). A line longer than 4,096 bytes gives its first 4,096.
  bool Next(std::string& line);
  // Passes over the rest of the data a block at a time, without taking its lines apart:
  // after it, what is known of a byte 26 is what reading every line would have found.
  void ReadToEnd();

  const DosError& Error() const { return error_; }
  // Where a byte 26 ended the data: its offset, and the bytes after it that were not read.
  bool EndedByByte26() const { return byte26_at_ >= 0; }
  uint64_t Byte26Offset() const { return static_cast<uint64_t>(byte26_at_); }
  uint64_t BytesAfterByte26() const { return bytes_after_26_; }
  // The bytes of a last piece without a line end at the end of the file, left out.
  uint64_t UnfinishedBytes() const { return unfinished_; }

  static constexpr size_t kMaxLine = 4096;

 private:
  bool Fill();  // more bytes into the block; false at the end of the data

  DosFileServices& dos_;
  const DosHandle& handle_;
  std::vector<char> block_;
  size_t at_ = 0, have_ = 0;
  uint64_t offset_ = 0;  // of the block's first byte in the file
  bool ended_ = false;
  int64_t byte26_at_ = -1;
  uint64_t bytes_after_26_ = 0;
  uint64_t unfinished_ = 0;
  DosError error_;
};

// One line for standard error about what a reader of `file` left out, or "" when nothing:
// "DISK1.IDX: a byte 26 (Ctrl-Z) at byte 5300 ends the data; the 212 bytes after it were
// not read".
std::string LeftOutNote(const std::string& file, const IndexLines& lines);

// The same note for a file that a reader takes only up to its first byte 26 (the sort, the
// report's reading of disk2.idx): "" when the file has none or cannot be read.
std::string Byte26Note(DosFileServices& dos, const std::string& file);

}  // namespace dz
