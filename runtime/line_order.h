// The order of the lines of one sort chunk: a stable sort of references to the lines by the
// bytes of their keys, in radix passes over eight key bytes at a time; a large chunk is
// split by its first key byte and the parts ordered by a few threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dz {

struct LineRef {
  uint32_t offset = 0;  // of the line's content in the chunk
  uint32_t length = 0;  // of the content, without its line end
  uint64_t piece = 0;   // working value of the ordering
};

// Orders `lines` (references into `chunk`) by the bytes of each content from `column`
// (1-based) to its end, compared unsigned; a content shorter than that has an empty key; a
// key that is the beginning of another comes first; equal keys keep their order.
void OrderLines(std::string_view chunk, size_t column, std::vector<LineRef>& lines);
// The same with `spare` as the working room, kept for the next call so that a sort of many
// chunks takes its memory once.
void OrderLines(std::string_view chunk, size_t column, std::vector<LineRef>& lines,
                std::vector<LineRef>& spare);

}  // namespace dz
