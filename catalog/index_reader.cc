#include "catalog/index_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "catalog/dos_pattern.h"

namespace dz {
namespace {

constexpr size_t kZone = 14;
constexpr size_t kDirEntryLength = 23;
constexpr char kCtrlZ = 26;

std::string_view Columns(std::string_view line, size_t offset, size_t count) {
  if (offset >= line.size()) return {};
  return line.substr(offset, count);
}

std::string_view TrimRight(std::string_view text, std::string_view padding = " ") {
  const size_t last = text.find_last_not_of(padding);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The offset at which the zone move after `count` written characters leaves the line: the
// next multiple of 14 above it.
size_t NextZone(size_t count) { return (count / kZone + 1) * kZone; }

// The existing entry of `directory` equal to `name` without regard to ASCII case, the first
// in byte order; empty when there is none.
std::string FindEntry(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (SameIgnoringAsciiCase(candidate, name) && (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  closedir(dir);
  return found;
}

std::string Failure(const char* operation, std::string_view name, int errno_value) {
  return std::string(operation) + "(" + std::string(name) + "): " + std::strerror(errno_value);
}

}  // namespace

IndexEntry ParseIndexLine(std::string_view line) {
  IndexEntry entry;
  entry.category = FloorOf(TextValue(line.substr(0, kZone)));
  // The number form is its sign position, its characters and one blank.
  const size_t form_blank = line.find(' ', 1);
  const size_t form_length = form_blank == std::string_view::npos ? line.size() : form_blank + 1;
  const size_t dir_entry = NextZone(form_length);
  entry.name = TrimRight(Columns(line, dir_entry, 8));
  entry.extension = TrimRight(Columns(line, dir_entry + 9, 3));
  entry.size = Trim(Columns(line, dir_entry + 12, 10));
  entry.disk_id =
      TrimRight(Columns(line, NextZone(dir_entry + kDirEntryLength), std::string_view::npos));
  return entry;
}

int OpenCatalogFile(const std::string& directory, std::string_view dos_name, std::string& error,
                    bool* missing) {
  std::string host_name = UpperOf(dos_name);
  int fd = open((directory + "/" + host_name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const std::string other = FindEntry(directory, dos_name);
    if (!other.empty()) {
      host_name = other;
      fd = open((directory + "/" + host_name).c_str(), O_RDONLY | O_CLOEXEC);
    } else {
      errno = ENOENT;
    }
  }
  if (missing != nullptr) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) error = Failure("open", host_name, errno);
  return fd;
}

IndexLineReader::IndexLineReader(int fd, size_t block_size) : fd_(fd), buffer_(block_size) {
  assert(block_size > 0);
}

IndexLineReader::~IndexLineReader() {
  if (fd_ >= 0) close(fd_);
}

bool IndexLineReader::Fill() {
  position_ = 0;
  end_ = 0;
  if (data_ended_) return false;
  ssize_t got;
  do {
    got = read(fd_, buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    if (got < 0) error_ = Failure("read", name_, errno);
    data_ended_ = true;
    return false;
  }
  end_ = static_cast<size_t>(got);
  if (const void* ctrl_z = std::memchr(buffer_.data(), kCtrlZ, end_)) {
    end_ = static_cast<size_t>(static_cast<const char*>(ctrl_z) - buffer_.data());
    data_ended_ = true;
  }
  return end_ > 0;
}

void IndexLineReader::Collect(const char* from, size_t count) {
  if (line_length_ < kMaxLine) {
    carry_.append(from, std::min(count, kMaxLine - line_length_));
  }
  line_length_ += count;
}

bool IndexLineReader::Next(std::string_view& line) {
  carry_.clear();
  line_length_ = 0;
  bool after_line_feed = false;  // the byte before, in this line, was an LF
  for (;;) {
    if (position_ == end_ && !Fill()) break;
    const char* const data = buffer_.data();
    if (skip_line_feeds_) {
      while (position_ < end_ && data[position_] == '\n') ++position_;
      if (position_ == end_) continue;
      skip_line_feeds_ = false;
    }
    const size_t start = position_;
    for (;;) {
      const void* found = std::memchr(data + position_, '\r', end_ - position_);
      if (found == nullptr) {
        after_line_feed = data[end_ - 1] == '\n';
        position_ = end_;
        Collect(data + start, end_ - start);
        break;
      }
      const size_t cr = static_cast<size_t>(static_cast<const char*>(found) - data);
      if (cr > start) after_line_feed = data[cr - 1] == '\n';
      if (after_line_feed) {  // collected as an ordinary character
        after_line_feed = false;
        position_ = cr + 1;
        if (position_ == end_) {
          Collect(data + start, end_ - start);
          break;
        }
        continue;
      }
      position_ = cr + 1;
      skip_line_feeds_ = true;
      if (line_length_ == 0) {  // the whole line lies in this block
        line = std::string_view(data + start, std::min(cr - start, kMaxLine));
      } else {
        Collect(data + start, cr - start);
        line = carry_;
      }
      return true;
    }
  }
  line = carry_;
  return line_length_ > 0;
}

bool CategoryNames::Load(const std::string& directory, std::string& error) {
  names_.clear();
  disk_counter_ = 0;
  bool missing = false;
  const int fd = OpenCatalogFile(directory, "FILTYPS.DAT", error, &missing);
  if (fd < 0) {
    if (missing) error.clear();
    return missing;
  }
  constexpr size_t kRecord = 30;
  constexpr size_t kName = 20;
  char records[kMaxCategories * kRecord];
  size_t have = 0;
  while (have < sizeof records) {
    const ssize_t got = read(fd, records + have, sizeof records - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = Failure("read", "FILTYPS.DAT", errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  close(fd);
  // A short record 1 reads as if NULs filled it, and NULs end the number.
  if (have > kName)
    disk_counter_ = TextValue(std::string_view(records + kName, std::min(have, kRecord) - kName));
  const std::string_view padding(" \0", 2);
  for (size_t at = 0; at + kRecord <= have; at += kRecord) {
    names_.emplace_back(TrimRight(std::string_view(records + at, kName), padding));
  }
  return true;
}

std::string_view CategoryNames::NameOf(Extended category) const {
  if (!(category >= 1 && category <= Count())) return {};
  const auto k = static_cast<size_t>(category);
  if (static_cast<Extended>(k) != category) return {};
  return names_[k - 1];
}

}  // namespace dz
