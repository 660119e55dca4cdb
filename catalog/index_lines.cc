#include "catalog/index_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/line_ends.h"

namespace dz {
namespace {

constexpr size_t kBlock = 256 * 1024;

}  // namespace

IndexLines::IndexLines(DosFileServices& dos, const DosHandle& handle)
    : dos_(dos), handle_(handle), block_(kBlock) {}

bool IndexLines::Fill() {
  if (ended_) return false;
  offset_ += at_;
  at_ = 0;
  size_t got = 0;
  if (DosError failed = dos_.ReadAt(handle_, offset_, block_.data(), block_.size(), got)) {
    error_ = std::move(failed);
    ended_ = true;
    have_ = 0;
    return false;
  }
  have_ = got;
  if (const void* z = std::memchr(block_.data(), 26, have_)) {
    const size_t cut = static_cast<size_t>(static_cast<const char*>(z) - block_.data());
    byte26_at_ = static_cast<int64_t>(offset_ + cut);
    uint64_t length = 0;
    if (!dos_.Length(handle_, length) && length > offset_ + cut) {
      bytes_after_26_ = length - (offset_ + cut) - 1;
    }
    have_ = cut;
    ended_ = true;
  } else if (got < block_.size()) {
    ended_ = true;
  }
  return have_ > 0;
}

void IndexLines::ReadToEnd() {
  for (;;) {
    at_ = have_;
    if (!Fill()) return;
  }
}

bool IndexLines::Next(std::string& line) {
  line.clear();
  uint64_t piece = 0;  // bytes of this line seen so far
  for (;;) {
    if (at_ == have_ && !Fill()) {
      // The data ended inside a line: before a byte 26 it is the last line, as DOS read it;
      // at the end of the file it may be a line still being written.
      if (piece == 0 || error_) return false;
      if (EndedByByte26()) return true;
      unfinished_ = piece;
      return false;
    }
    const char* from = block_.data() + at_;
    const size_t left = have_ - at_;
    const size_t count = FindCrOrLf(from, left);
    if (line.size() < kMaxLine) line.append(from, std::min(count, kMaxLine - line.size()));
    piece += count;
    at_ += count;
    if (count == left) continue;
    const size_t end = LineEndSize(from + count, left - count);
    const bool cr_alone = end == 1 && from[count] == '\r';
    at_ += end;
    // A CR LF is one line end, also where the LF comes in the next block.
    if (cr_alone && at_ == have_ && Fill() && block_[at_] == '\n') ++at_;
    return true;
  }
}

namespace {

// What a byte 26 at `at` left out, `after` bytes behind it; nothing when none are.
std::string Byte26Text(const std::string& file, uint64_t at, uint64_t after) {
  if (after == 0) return {};
  return file + ": a byte 26 (Ctrl-Z) at byte " + std::to_string(at) + " ends the data; the " +
         std::to_string(after) + " bytes after it were not read";
}

std::string Byte26Text(const std::string& file, const IndexLines& lines) {
  if (!lines.EndedByByte26()) return {};
  return Byte26Text(file, lines.Byte26Offset(), lines.BytesAfterByte26());
}

}  // namespace

std::string LeftOutNote(const std::string& file, const IndexLines& lines) {
  std::string note = Byte26Text(file, lines);
  if (lines.UnfinishedBytes() > 0) {
    if (!note.empty()) note += "; ";
    note += file + ": the last " + std::to_string(lines.UnfinishedBytes()) +
            " bytes have no line end (a line being written?) and were not read";
  }
  return note;
}

std::string Byte26Note(DosFileServices& dos, const std::string& file) {
  DosHandle handle;
  if (dos.Open(file, DosOpen::kReadExisting, handle)) return {};
  bool found = false;
  uint64_t at = 0, length = 0;
  const bool known =
      !dos.FindFirstByte(handle, 26, found, at) && found && !dos.Length(handle, length);
  dos.Close(handle);
  if (!known || length <= at) return {};
  return Byte26Text(file, at, length - at - 1);
}

}  // namespace dz
