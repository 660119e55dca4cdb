/*
 * Delivers a file's bytes from a block buffer as lines or as items. Both readers ask HasByte
 * before each access; it calls Fill when the block is used up, so a line or item may span blocks.
 * Peek is valid only after HasByte returned true.
 */
#include "platform/text_reader.h"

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
  // Once the end was met, the file is not read again, even if bytes follow a 26.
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
  if (const void* stop = std::memchr(buffer_.data(), kEndOfData, got)) {
    // The block is cut at the 26: with 100 bytes read and a 26 at index 40, 40 remain to be
    // delivered. At index 0 none do, and Fill returns false.
    end_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_.data());
    data_ended_ = true;
  }
  return end_ > 0;
}

bool TextReader::AtEnd() { return !HasByte(); }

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
  // At the limit the rest stays for the next call: 300 characters before a CR come as 255 and then
  // 45.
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
    // Testing the collected line also catches an LF that ended the previous block. The bytes a,
    // LF, CR, b, CR give one line of four characters.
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
  // An empty line that had its CR has already returned, so an empty result here means there was no
  // data.
  if (line.empty()) RaiseError(62, "read(" + handle_.name + "): past the end of the data");
}

std::string TextReader::ReadItem() {
  while (HasByte() && Peek() == ' ') ++position_;
  if (!HasByte()) RaiseError(62, "read(" + handle_.name + "): past the end of the data");
  std::string item;
  if (Peek() == '"') {
    ++position_;
    // Commas and line ends inside the quotes are ordinary text. Without a closing quote the item
    // ends at 255 characters or at the end of the data.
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
    // The comma is consumed with its item, so "12,,34" gives "12", an empty item and "34".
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
