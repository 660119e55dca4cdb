#include "runtime/line_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/huge_pages.h"
#include "runtime/work_share.h"

namespace dz {

namespace {

constexpr size_t kPieceBytes = 8;
// A group this small is ordered by insertion, which beats the passes' fixed costs.
constexpr size_t kInsertionLimit = 32;
// A group this large is first split by its most significant byte.
constexpr size_t kSplitFirstLimit = 1u << 14;
// The parts of a split of this many lines and more are shared out to this many threads.
constexpr size_t kShareLimit = 1u << 17;
constexpr unsigned kThreads = 8;
// Groups of tied lines nest this deep at most; lines still tied then are ordered by
// comparison, however long their equal keys are.
constexpr int kNestingLimit = 8;
// The digits of one piece: the count of its key bytes that are real (0 to 8, so that a key
// that ends inside the piece comes before a longer one padded with the same zero bytes),
// then its eight bytes from the last to the first.
constexpr size_t kDigits = 1 + kPieceBytes;

class Keys {
 public:
  Keys(std::string_view chunk, size_t column) : chunk_(chunk), skip_(column - 1) {}

  std::string_view Of(const LineRef& line) const {
    size_t skip = std::min<size_t>(skip_, line.length);
    return chunk_.substr(line.offset + skip, line.length - skip);
  }
  size_t LengthOf(const LineRef& line) const {
    return line.length - std::min<size_t>(skip_, line.length);
  }

 private:
  std::string_view chunk_;
  size_t skip_;
};

// The eight key bytes from `depth` as one number, big-endian, padded with zero bytes.
uint64_t PieceAt(std::string_view key, size_t depth) {
  if (key.size() >= depth + kPieceBytes) {
    uint64_t piece;
    std::memcpy(&piece, key.data() + depth, kPieceBytes);
    return __builtin_bswap64(piece);
  }
  uint64_t piece = 0;
  for (size_t i = 0; i < kPieceBytes; ++i) {
    size_t at = depth + i;
    piece = (piece << 8) | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
  }
  return piece;
}

int CompareFrom(std::string_view a, std::string_view b, size_t depth) {
  a.remove_prefix(std::min(depth, a.size()));
  b.remove_prefix(std::min(depth, b.size()));
  size_t common = std::min(a.size(), b.size());
  if (int c = common ? std::memcmp(a.data(), b.data(), common) : 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// How many bytes from `depth` on all the keys share.
size_t CommonPart(const Keys& keys, const LineRef* first, size_t n, size_t depth) {
  std::string_view model = keys.Of(first[0]).substr(depth);
  size_t common = model.size();
  for (size_t k = 1; k < n && common > 0; ++k) {
    std::string_view key = keys.Of(first[k]).substr(depth);
    size_t limit = std::min(common, key.size());
    size_t i = 0;
    while (i < limit && key[i] == model[i]) ++i;
    common = i;
  }
  return common;
}

class RadixOrder {
 public:
  RadixOrder(const Keys& keys, std::vector<LineRef>& spare, size_t lines)
      : keys_(keys), spare_(spare) {
    if (spare_.capacity() < lines) {
      spare_ = std::vector<LineRef>();
      spare_.reserve(lines);
      AdviseHugePages(spare_.data(), lines * sizeof(LineRef));
    }
    spare_.resize(lines);
  }

  void All(LineRef* first, size_t n) {
    const unsigned threads = n >= kShareLimit ? WorkThreads(kThreads) : 1;
    if (threads > 1) return SharedTop(first, n, threads);
    Group(first, n, spare_.data(), 0, 0, true);
  }

 private:
  // What Group and Order do first with a large group at depth 0 (the bytes all keys share
  // passed over, the pieces set, the lines split by the first byte of their pieces), done by
  // several threads, each over a slice of the lines: the same order, as the split is stable
  // (each slice's lines go to a part in their order, the slices one after another). The parts
  // are then ordered as Order orders them (line_order_test compares with a plain stable sort
  // on inputs large enough for this).
  void SharedTop(LineRef* first, size_t n, unsigned threads) {
    LineRef* const spare = spare_.data();
    const size_t slices = threads;
    const auto slice = [&](size_t k) { return std::pair(k * n / slices, (k + 1) * n / slices); };
    std::vector<size_t> commons(slices);
    const std::string_view model = keys_.Of(first[0]);
    ForEachPart(slices, threads, [&](size_t k) {
      size_t common = model.size();
      for (auto [i, end] = slice(k); i < end && common > 0; ++i) {
        const std::string_view key = keys_.Of(first[i]);
        const size_t limit = std::min(common, key.size());
        size_t same = 0;
        while (same < limit && key[same] == model[same]) ++same;
        common = same;
      }
      commons[k] = common;
    });
    const size_t depth = *std::min_element(commons.begin(), commons.end());
    std::vector<std::array<uint32_t, 256>> counts(slices);
    ForEachPart(slices, threads, [&](size_t k) {
      counts[k].fill(0);
      for (auto [i, end] = slice(k); i < end; ++i) {
        first[i].piece = PieceAt(keys_.Of(first[i]), depth);
        ++counts[k][Digit(first[i], depth, kDigits - 1)];
      }
    });
    std::array<uint32_t, 257> bounds{};
    uint32_t position = 0;
    for (size_t b = 0; b < 256; ++b) {
      bounds[b] = position;
      for (size_t k = 0; k < slices; ++k) position += std::exchange(counts[k][b], position);
    }
    bounds[256] = position;
    ForEachPart(slices, threads, [&](size_t k) {
      std::array<uint32_t, 256>& at = counts[k];
      for (auto [i, end] = slice(k); i < end; ++i) {
        spare[at[Digit(first[i], depth, kDigits - 1)]++] = first[i];
      }
    });
    ForEachPart(slices, threads, [&](size_t k) {
      const auto [i, end] = slice(k);
      std::copy(spare + i, spare + end, first + i);
    });
    ForEachPart(256, threads, [&](size_t b) {
      Order(first + bounds[b], bounds[b + 1] - bounds[b], spare + bounds[b], depth, kDigits - 1, 0,
            false);
    });
  }

  // Orders `n` lines whose keys agree on their first `depth` bytes, all of them that long;
  // `spare` is room for as many lines, for this group alone. The bytes the lines all share
  // after those decide nothing and are passed over.
  void Group(LineRef* first, size_t n, LineRef* spare, size_t depth, int nesting, bool share) {
    if (n <= kInsertionLimit) return Insertion(first, n, depth);
    if (nesting == kNestingLimit) {
      std::stable_sort(first, first + n, [&](const LineRef& a, const LineRef& b) {
        return CompareFrom(keys_.Of(a), keys_.Of(b), depth) < 0;
      });
      return;
    }
    depth += CommonPart(keys_, first, n, depth);
    for (size_t i = 0; i < n; ++i) first[i].piece = PieceAt(keys_.Of(first[i]), depth);
    Order(first, n, spare, depth, kDigits, nesting, share);
  }

  // The value of digit `digit` (see kDigits) of a line whose piece is set.
  size_t Digit(const LineRef& line, size_t depth, size_t digit) const {
    return digit == 0 ? RealBytes(line, depth) : (line.piece >> (8 * (digit - 1))) & 255;
  }

  // Orders lines whose pieces are set by their digits below `digits`, then the lines tied
  // in the whole piece by the key bytes after it. A large group is first split by its most
  // significant byte, so that the passes over each part stay within the processor's caches;
  // with `share`, the parts are ordered by several threads at once.
  void Order(LineRef* first, size_t n, LineRef* spare, size_t depth, size_t digits, int nesting,
             bool share) {
    if (n <= kInsertionLimit) return Insertion(first, n, depth);
    if (digits == kDigits && n >= kSplitFirstLimit) {
      std::array<uint32_t, 257> count{};
      for (size_t i = 0; i < n; ++i) ++count[1 + Digit(first[i], depth, kDigits - 1)];
      for (size_t b = 1; b <= 256; ++b) count[b] += count[b - 1];
      const std::array<uint32_t, 257> bounds = count;
      for (size_t i = 0; i < n; ++i) {
        spare[count[Digit(first[i], depth, kDigits - 1)]++] = first[i];
      }
      std::copy(spare, spare + n, first);
      ForEachPart(256, share && n >= kShareLimit ? WorkThreads(kThreads) : 1, [&](size_t b) {
        Order(first + bounds[b], bounds[b + 1] - bounds[b], spare + bounds[b], depth, kDigits - 1,
              nesting, false);
      });
      return;
    }
    std::array<std::array<uint32_t, 256>, kDigits> counts;
    for (size_t digit = 0; digit < digits; ++digit) counts[digit].fill(0);
    for (size_t i = 0; i < n; ++i) {
      for (size_t digit = 0; digit < digits; ++digit) {
        ++counts[digit][Digit(first[i], depth, digit)];
      }
    }
    // Least significant digit first; each pass is stable, so the order of earlier passes,
    // and at last the input order, decides among equal digits.
    LineRef* from = first;
    LineRef* to = spare;
    for (size_t digit = 0; digit < digits; ++digit) {
      std::array<uint32_t, 256>& count = counts[digit];
      if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // one value
      uint32_t position = 0;
      for (uint32_t& c : count) position += std::exchange(c, position);
      for (size_t i = 0; i < n; ++i) to[count[Digit(from[i], depth, digit)]++] = from[i];
      std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);

    // Lines equal in this piece, with all eight bytes real, go on to the next piece.
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && first[j].piece == first[i].piece &&
             RealBytes(first[j], depth) == RealBytes(first[i], depth)) {
        ++j;
      }
      if (j - i > 1 && RealBytes(first[i], depth) == kPieceBytes) {
        Group(first + i, j - i, spare + i, depth + kPieceBytes, nesting + 1, false);
      }
      i = j;
    }
  }

  size_t RealBytes(const LineRef& line, size_t depth) const {
    return std::min(keys_.LengthOf(line) - depth, kPieceBytes);
  }

  void Insertion(LineRef* first, size_t n, size_t depth) {
    for (size_t i = 1; i < n; ++i) {
      LineRef line = first[i];
      std::string_view key = keys_.Of(line);
      size_t j = i;
      while (j > 0 && CompareFrom(key, keys_.Of(first[j - 1]), depth) < 0) {
        first[j] = first[j - 1];
        --j;
      }
      first[j] = line;
    }
  }

  const Keys& keys_;
  std::vector<LineRef>& spare_;
};

}  // namespace

void OrderLines(std::string_view chunk, size_t column, std::vector<LineRef>& lines,
                std::vector<LineRef>& spare) {
  if (lines.size() < 2) return;
  Keys keys(chunk, std::max<size_t>(column, 1));
  RadixOrder order(keys, spare, lines.size());
  order.All(lines.data(), lines.size());
}

void OrderLines(std::string_view chunk, size_t column, std::vector<LineRef>& lines) {
  std::vector<LineRef> spare;
  OrderLines(chunk, column, lines, spare);
}

}  // namespace dz
