#include "runtime/line_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "catalog/index_layout.h"

namespace dz {
namespace {

// The chunk of `lines` (each followed by CR LF) and the references OrderLines takes.
struct Chunk {
  std::string bytes;
  std::vector<LineRef> refs;
};

Chunk MakeChunk(const std::vector<std::string>& lines) {
  Chunk chunk;
  for (const std::string& line : lines) {
    chunk.refs.push_back(
        {static_cast<uint32_t>(chunk.bytes.size()), static_cast<uint32_t>(line.size())});
    chunk.bytes += line + "\r\n";
  }
  return chunk;
}

// The order OrderLines must give: a stable sort by the unsigned bytes from `column` on.
std::vector<uint32_t> ExpectedOffsets(const Chunk& chunk, size_t column) {
  std::vector<LineRef> refs = chunk.refs;
  auto key = [&](const LineRef& r) {
    std::string line = chunk.bytes.substr(r.offset, r.length);
    return line.substr(std::min(column - 1, line.size()));
  };
  std::stable_sort(refs.begin(), refs.end(), [&](const LineRef& a, const LineRef& b) {
    const std::string ka = key(a), kb = key(b);
    int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
    return c != 0 ? c < 0 : ka.size() < kb.size();
  });
  std::vector<uint32_t> offsets;
  for (const LineRef& r : refs) offsets.push_back(r.offset);
  return offsets;
}

std::vector<uint32_t> OrderedOffsets(Chunk chunk, size_t column) {
  OrderLines(chunk.bytes, column, chunk.refs);
  std::vector<uint32_t> offsets;
  for (const LineRef& r : chunk.refs) offsets.push_back(r.offset);
  return offsets;
}

// Lines of few distinct bytes (NUL, 1, 'A', 0x80, 0xFF) and lengths, so that keys tie in
// pieces, end inside a piece, and one is the beginning of another with zero bytes after.
std::string RandomLine(std::mt19937& random, size_t length) {
  static constexpr char kBytes[] = {'\0', '\1', 'A', '\x80', '\xff'};
  std::string line;
  for (size_t i = 0; i < length; ++i) line.push_back(kBytes[random() % 5]);
  return line;
}

TEST(LineOrder, GivesTheStableOrderOfTheKeyBytes) {
  struct Case {
    const char* name;
    size_t column;
    std::vector<std::string> lines;
  };
  std::mt19937 random(11);
  std::vector<Case> cases;
  {
    // Many lines, few bytes: large groups split by their first byte and ordered by several
    // threads, ties at every depth.
    Case c{"200000 short lines of five bytes", 3, {}};
    for (int i = 0; i < 200000; ++i) c.lines.push_back(RandomLine(random, random() % 14));
    cases.push_back(std::move(c));
  }
  {
    // Groups of lines equal in 8, 16, ... 120 bytes, each tied group inside the one before:
    // deeper than the passes nest.
    Case c{"long equal beginnings", 13, {}};
    for (int i = 0; i < 3000; ++i) {
      c.lines.push_back(std::string(12 + 8 * (random() % 16), 'A') +
                        RandomLine(random, random() % 6));
    }
    cases.push_back(std::move(c));
  }
  {
    Case c{"index lines with equal entries on many diskettes", 13, {}};
    for (int i = 0; i < 20000; ++i) {
      const Extended category = static_cast<Extended>(1 + random() % 150);
      const std::string name =
          (random() % 2 ? "README      " : "A" + std::to_string(random() % 50) + "         ")
              .substr(0, 12);
      const std::string line = IndexLineText(category, name + "      2048  ",
                                             DiskIdOf(static_cast<Extended>(random() % 2000)));
      c.lines.push_back(line.substr(0, line.size() - 2));  // without its CR LF
    }
    cases.push_back(std::move(c));
  }
  cases.push_back(
      {"all lines equal keep their order", 1, std::vector<std::string>(5000, "same key")});
  cases.push_back(
      {"keys shorter than the column", 20, {"b", "", "a", "xxxxxxxxxxxxxxxxxxxxz", "c"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Chunk chunk = MakeChunk(c.lines);
    EXPECT_TRUE(OrderedOffsets(chunk, c.column) == ExpectedOffsets(chunk, c.column));
  }
}

}  // namespace
}  // namespace dz
