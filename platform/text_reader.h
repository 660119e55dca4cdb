// Reading a text file line by line or item by item: the data ends at the physical end of the
// file or at its first byte 26 (Ctrl-Z), and nothing behind a 26 is ever delivered.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/dos_files.h"

namespace dz {

class TextReader {
 public:
  // Reads the first block at once, as DOS filled the file's buffer at opening; a failure
  // of that read is raised.
  TextReader(DosFiles& dos, const DosHandle& handle);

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

  DosFiles& dos_;
  DosHandle handle_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool data_ended_ = false;  // the physical end or a byte 26 was met
};

}  // namespace dz
