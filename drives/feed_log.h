// FEED.LOG, the record a feed of diskette images keeps of what it did with each image, one
// line per image, fields separated by tabs:
//   DiskId  image  size  crc32  sha1     an image counted under DiskId (older logs hold
//                                        only the first two fields)
//   SKIPPED  image  reason               an image that could not be read
//   DUPLICATE  image  DiskId             an image whose SHA-1 a counted image already had
//   REPLACED  image  DiskId              an image whose diskette took a DiskId given before
//                                        (a run abandoned before its counter advanced), so
//                                        its record in the catalogue database replaced the
//                                        earlier one
// Image names inside the feed's folder are relative to it; others are absolute. This module
// is the one reader and writer of that form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

struct FeedLogLine {
  enum class Kind { kCounted, kSkipped, kDuplicate, kReplaced };
  Kind kind = Kind::kCounted;
  std::string image;
  // kCounted: the DiskId the image was counted under; kDuplicate: the DiskId of the image
  // counted first with the same contents; kReplaced: the DiskId whose record it replaced.
  std::string disk_id;
  std::string reason;  // kSkipped
  // kCounted, when the line has them: the image's size in bytes, its CRC-32 (8 lower-case
  // hexadecimal digits) and SHA-1 (40).
  std::optional<uint64_t> size;
  std::string crc32;
  std::string sha1;

  bool operator==(const FeedLogLine&) const = default;
};

// The line without its line end ("\n" or "\r\n" already taken off); nothing for a line that
// is none of the forms above (blank, or without a tab). A counted line whose size or
// checksums are malformed keeps its DiskId and image and drops them.
std::optional<FeedLogLine> ParseFeedLogLine(std::string_view line);

// The line with its "\n". Tabs and line ends inside the fields (a reason that quotes odd
// bytes) are written as blanks, so that the line always parses back.
std::string FormatFeedLogLine(const FeedLogLine& line);

// The lines of the log at `path`, in order, those that do not parse left out. A log that
// does not exist is empty, and so is one that is no regular file (a device would never
// end). False, with `problem` set, when the log exists and cannot be read.
bool ReadFeedLog(const std::string& path, std::vector<FeedLogLine>& lines, std::string& problem);

// Appends `line` in one write, creating the log; a line cut short (a full disk) is taken
// back, so that the next line does not run on from it. False, with `problem` set, when it
// cannot be written.
bool AppendFeedLog(const std::string& path, const FeedLogLine& line, std::string& problem);

}  // namespace dz
