/*
 * Turns lines of the log into FeedLogLine values and back, and does the file work around that.
 * Reading passes the file line by line through ParseFeedLogLine and keeps what parses; appending
 * formats one entry and hands it to the system in one write. Parsing and formatting have to agree
 * on the field order and on the three marker words, so a change to one needs the same change in
 * the other. No state is kept between calls: the file is opened and closed within each.
 */
#include "drives/feed_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace dz {

namespace {

constexpr std::string_view kSkipped = "SKIPPED";
constexpr std::string_view kDuplicate = "DUPLICATE";
constexpr std::string_view kReplaced = "REPLACED";

// Empty fields are kept, so two tabs in a row yield an empty one, and an empty line yields one
// field. The views point into `line`, which has to outlive them.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

bool IsLowerHex(std::string_view text, size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string Field(std::string_view text) {
  std::string field(text);
  std::replace_if(
      field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return field;
}

}  // namespace

std::optional<FeedLogLine> ParseFeedLogLine(std::string_view line) {
  size_t tab = line.find('\t');
  if (tab == std::string_view::npos || tab == 0) {
    return std::nullopt;
  }
  FeedLogLine parsed;
  std::string_view first = line.substr(0, tab);
  std::string_view rest = line.substr(tab + 1);
  if (first == kSkipped || first == kDuplicate || first == kReplaced) {
    // Only the next tab splits here: further tabs stay in the last field, and without one the
    // image takes all of `rest` and the last field is empty.
    size_t second = rest.find('\t');
    parsed.kind = first == kSkipped     ? FeedLogLine::Kind::kSkipped
                  : first == kDuplicate ? FeedLogLine::Kind::kDuplicate
                                        : FeedLogLine::Kind::kReplaced;
    parsed.image = rest.substr(0, second);
    std::string_view last = second == std::string_view::npos ? "" : rest.substr(second + 1);
    (first == kSkipped ? parsed.reason : parsed.disk_id) = std::string(last);
    return parsed.image.empty() ? std::nullopt : std::optional(parsed);
  }
  parsed.disk_id = first;
  std::vector<std::string_view> fields = SplitTabs(rest);
  uint64_t size = 0;
  // The DiskId is off already, so four fields here are the five of a full line.
  if (fields.size() == 4) {
    std::string_view size_text = fields[1];
    // from_chars stops at the first character that is no digit and reports overflow, so "1440K"
    // fails on `end` and a number past 64 bits on `error`.
    auto [end, error] = std::from_chars(size_text.begin(), size_text.end(), size);
    if (error == std::errc() && end == size_text.end() && !size_text.empty() &&
        IsLowerHex(fields[2], 8) && IsLowerHex(fields[3], 40)) {
      parsed.image = fields[0];
      parsed.size = size;
      parsed.crc32 = fields[2];
      parsed.sha1 = fields[3];
      return parsed;
    }
    parsed.image = fields[0];
  } else {
    // An older line: the image is all that follows the DiskId.
    parsed.image = rest;
  }
  return parsed.image.empty() ? std::nullopt : std::optional(parsed);
}

std::string FormatFeedLogLine(const FeedLogLine& line) {
  switch (line.kind) {
    case FeedLogLine::Kind::kSkipped:
      return std::string(kSkipped) + "\t" + Field(line.image) + "\t" + Field(line.reason) + "\n";
    case FeedLogLine::Kind::kDuplicate:
      return std::string(kDuplicate) + "\t" + Field(line.image) + "\t" + Field(line.disk_id) + "\n";
    case FeedLogLine::Kind::kReplaced:
      return std::string(kReplaced) + "\t" + Field(line.image) + "\t" + Field(line.disk_id) + "\n";
    case FeedLogLine::Kind::kCounted:
      break;
  }
  std::string text = Field(line.disk_id) + "\t" + Field(line.image);
  // The size decides for all three: without it the checksums are not written, and the line has the
  // older two-field form.
  if (line.size) {
    text += "\t" + std::to_string(*line.size) + "\t" + Field(line.crc32) + "\t" + Field(line.sha1);
  }
  return text + "\n";
}

bool ReadFeedLog(const std::string& path, std::vector<FeedLogLine>& lines, std::string& problem) {
  lines.clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    problem = "stat(" + path + "): " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    return true;
  }
  std::ifstream log(path, std::ios::binary);
  if (!log) {
    problem = "open(" + path + "): " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::optional<FeedLogLine> parsed = ParseFeedLogLine(line)) {
      lines.push_back(std::move(*parsed));
    }
  }
  // Reaching the end also stops the loop but does not set bad(), which is left for real read
  // errors. `lines` then still holds what was read before.
  if (log.bad()) {
    problem = "read(" + path + "): " + std::strerror(errno);
    return false;
  }
  return true;
}

bool AppendFeedLog(const std::string& path, const FeedLogLine& entry, std::string& problem) {
  std::string line = FormatFeedLogLine(entry);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = "open(" + path + "): " + std::strerror(errno);
    return false;
  }
  // The length to go back to if the write is cut short: with 20 of 50 bytes written, the file is
  // truncated to this size.
  struct stat before {};
  fstat(fd, &before);
  ssize_t written = write(fd, line.data(), line.size());
  // Kept at once, since ftruncate and close may change errno.
  int error = errno;
  if (written > 0 && written != static_cast<ssize_t>(line.size()) &&
      ftruncate(fd, before.st_size) != 0) {
    error = errno;
  }
  close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    problem = "write(" + path + "): " + (written < 0 ? std::strerror(error) : "disk full");
    return false;
  }
  return true;
}

}  // namespace dz
