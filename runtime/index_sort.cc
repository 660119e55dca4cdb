#include "runtime/index_sort.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/line_ends.h"
#include "runtime/huge_pages.h"
#include "runtime/line_order.h"
#include "runtime/work_share.h"

namespace dz {

namespace {

constexpr char kEndOfData = 26;
constexpr size_t kWriteBuffer = 1u << 20;
constexpr size_t kRunReadBuffer = 256u << 10;
constexpr size_t kCopyBlock = 1u << 20;
constexpr size_t kLargestChunk = 1u << 30;  // line offsets in a chunk are 32-bit
constexpr size_t kMergeWidth = 64;          // sources merged at once, most an open file
constexpr size_t kLikelyLineLength = 32;    // for the first guess of a chunk's line count
constexpr size_t kFetchAhead = 16;
constexpr size_t kPrefixBytes = 8;
constexpr size_t kMergeThreads = 8;  // key ranges of the last merge merged at once

// The file services of one sort, shared by the thread that reads the input, the one that
// writes the runs and those of the last merge. The first failure is kept, so that a comparison that
// has to read can report it through the merge.
class SortFiles {
 public:
  // File services that cannot take calls from several threads at once get one at a time.
  explicit SortFiles(DosFileServices& dos)
      : dos_(dos), one_at_a_time_(!dos.TakesCallsFromSeveralThreads()) {}

  DosError Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) {
    const auto lock = Turn();
    return dos_.Read(handle, buffer, size, got);
  }
  DosError ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                  size_t& got) {
    const auto lock = Turn();
    return dos_.ReadAt(handle, offset, buffer, size, got);
  }
  DosError Write(const DosHandle& handle, std::string_view bytes) {
    const auto lock = Turn();
    return dos_.Write(handle, bytes);
  }
  DosError WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) {
    const auto lock = Turn();
    return dos_.WriteAt(handle, offset, bytes);
  }
  DosError OpenScratch(DosHandle& handle) {
    const auto lock = Turn();
    return dos_.OpenScratch(handle);
  }
  void Close(DosHandle& handle) {
    const auto lock = Turn();
    dos_.Close(handle);
  }
  // Keeps `error` when it is the first.
  void Note(const DosError& error) {
    std::lock_guard lock(mutex_);
    if (error && !failure_) failure_ = error;
    failed_ = failed_ || error;
  }
  DosError Failure() {
    if (!failed_) return {};
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  std::unique_lock<std::mutex> Turn() {
    return one_at_a_time_ ? std::unique_lock(io_mutex_) : std::unique_lock<std::mutex>();
  }

  DosFileServices& dos_;
  const bool one_at_a_time_;
  std::mutex io_mutex_;
  std::mutex mutex_;
  DosError failure_;
  std::atomic<bool> failed_{false};
};

// A line's content: in memory, or (a line too long to be held) `length` bytes of `file` from
// `offset`.
struct LineText {
  std::string_view bytes;
  const DosHandle* file = nullptr;
  uint64_t offset = 0;
  uint64_t length = 0;

  bool InMemory() const { return file == nullptr; }
  uint64_t Size() const { return InMemory() ? bytes.size() : length; }
};

// Reads the bytes of a line's content from a position on, a block at a time.
class TextCursor {
 public:
  TextCursor(SortFiles& files, const LineText& text, uint64_t from, std::vector<char>& block)
      : files_(files), text_(text), at_(std::min(from, text.Size())), block_(block) {}

  // The next bytes, empty at the end of the content (or after a failed read, which is noted).
  std::string_view Next() {
    if (at_ >= text_.Size()) return {};
    if (text_.InMemory()) {
      std::string_view rest = text_.bytes.substr(at_);
      at_ = text_.Size();
      return rest;
    }
    block_.resize(kCopyBlock);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, text_.Size() - at_));
    size_t got = 0;
    DosError error = files_.ReadAt(*text_.file, text_.offset + at_, block_.data(), wanted, got);
    if (!error && got == 0) error = DosError{62, "read: the sort's scratch data ended early"};
    if (error) {
      files_.Note(error);
      at_ = text_.Size();
      return {};
    }
    at_ += got;
    return std::string_view(block_.data(), got);
  }

 private:
  SortFiles& files_;
  const LineText& text_;
  uint64_t at_;
  std::vector<char>& block_;
};

// Compares the contents byte by byte (unsigned) from `from` on; a beginning of the other
// comes first.
int CompareTexts(SortFiles& files, const LineText& a, const LineText& b, uint64_t from,
                 std::vector<char>& block_a, std::vector<char>& block_b) {
  if (a.InMemory() && b.InMemory()) {
    std::string_view ka = a.bytes.substr(std::min<uint64_t>(from, a.bytes.size()));
    std::string_view kb = b.bytes.substr(std::min<uint64_t>(from, b.bytes.size()));
    size_t common = std::min(ka.size(), kb.size());
    if (int c = common ? std::memcmp(ka.data(), kb.data(), common) : 0) return c;
    return ka.size() < kb.size() ? -1 : (ka.size() > kb.size() ? 1 : 0);
  }
  TextCursor ca(files, a, from, block_a), cb(files, b, from, block_b);
  std::string_view sa = ca.Next(), sb = cb.Next();
  for (;;) {
    if (sa.empty() || sb.empty()) return sa.empty() ? (sb.empty() ? 0 : -1) : 1;
    size_t n = std::min(sa.size(), sb.size());
    if (int c = std::memcmp(sa.data(), sb.data(), n)) return c;
    sa.remove_prefix(n);
    sb.remove_prefix(n);
    if (sa.empty()) sa = ca.Next();
    if (sb.empty()) sb = cb.Next();
  }
}

// Output through a large buffer, each flush one write; a line held in a file is copied a
// block at a time. With `at`, the bytes go to the file from that offset on, whatever its
// position.
class LineWriter {
 public:
  LineWriter(SortFiles& files, const DosHandle& handle, std::optional<uint64_t> at = {})
      : files_(files), handle_(handle), at_(at) {
    buffer_.reserve(kWriteBuffer);
  }
  DosError Put(std::string_view content) {
    if (buffer_.size() + content.size() + 2 > kWriteBuffer) {
      if (DosError error = Flush()) return error;
      if (content.size() + 2 > kWriteBuffer) {
        if (DosError error = Out(content)) return error;
        content = {};
      }
    }
    buffer_.append(content);
    buffer_.append("\r\n");
    return {};
  }
  DosError Put(const LineText& text, std::vector<char>& block) {
    if (text.InMemory()) return Put(text.bytes);
    if (DosError error = Flush()) return error;
    TextCursor cursor(files_, text, 0, block);
    for (std::string_view part = cursor.Next(); !part.empty(); part = cursor.Next()) {
      if (DosError error = Out(part)) return error;
    }
    if (DosError error = files_.Failure()) return error;
    return Put(std::string_view());
  }
  DosError Flush() {
    DosError error = buffer_.empty() ? DosError{} : Out(buffer_);
    buffer_.clear();
    return error;
  }
  // The bytes put so far, flushed or not.
  uint64_t Written() const { return written_ + buffer_.size(); }

 private:
  DosError Out(std::string_view bytes) {
    DosError error =
        at_ ? files_.WriteAt(handle_, *at_ + written_, bytes) : files_.Write(handle_, bytes);
    written_ += bytes.size();
    return error;
  }

  SortFiles& files_;
  const DosHandle& handle_;
  const std::optional<uint64_t> at_;
  uint64_t written_ = 0;
  std::string buffer_;
};

// Line ends (base/line_ends.h). An LF, a CR LF and a CR alone each end a line, so that an
// index whose line ends a tool changed (LF alone, or CR alone) sorts as its CR LF original; a
// line's content never holds a CR or an LF. Every line is written with CR LF, whatever ended
// it in the input: an LF line, a CR line and a last line without any line end alike, so the
// sorted index has the program's own line ends throughout.

// The length of the complete lines at the start of `data`, which more bytes follow: through
// its last line end, where a CR as the last byte does not count (an LF may follow it); 0
// when it holds none.
size_t CompleteLines(std::string_view data) {
  if (data.empty()) return 0;
  const auto after = [&](const void* found) {
    return found ? static_cast<size_t>(static_cast<const char*>(found) - data.data()) + 1 : 0;
  };
  return std::max(after(::memrchr(data.data(), '\n', data.size())),
                  after(::memrchr(data.data(), '\r', data.size() - 1)));
}

// The references to a chunk's lines and the room for ordering them, kept from chunk to
// chunk so that their memory is taken (and cleared by the system) once.
struct ChunkLines {
  std::vector<LineRef> lines;
  std::vector<LineRef> spare;
};

// Whether a line starts at `at` of `data`: at its start, or after a line end (an LF, or a
// CR that no LF follows).
bool LineStartsAt(std::string_view data, size_t at) {
  if (at == 0) return true;
  const char before = data[at - 1];
  return before == '\n' || (before == '\r' && (at == data.size() || data[at] != '\n'));
}

// Calls `line(start, end)` for the content of every line that starts from `from` to before
// `to` (both where lines start, or the end of `data`).
template <class Line>
void ForEachLineIn(std::string_view data, size_t from, size_t to, const Line& line) {
  for (size_t start = from; start < to;) {
    const size_t end = start + FindCrOrLf(data.data() + start, data.size() - start);
    line(start, end);
    start = end + LineEndSize(data.data() + end, data.size() - end);
  }
}

// A chunk this large is split into lines by several threads, each over a part of it.
constexpr size_t kSplitShared = 8u << 20;
constexpr unsigned kSplitThreads = 8;
// The threads that write the parts of a chunk sorted in memory.
constexpr unsigned kWriteThreads = 4;

// Splits `data` into lines and orders them. A large chunk is split in parts that start where
// lines start, the lines of each part counted and then put in their places by the part's
// thread: the lines, in the order, of one split from the start (sort_test sorts inputs this
// large, with all three line ends, against a plain stable sort).
const std::vector<LineRef>& SortChunk(std::string_view data, size_t column, ChunkLines& room) {
  std::vector<LineRef>& lines = room.lines;
  lines.clear();
  const auto ref = [](size_t start, size_t end) {
    return LineRef{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
  };
  const unsigned threads = data.size() >= kSplitShared ? WorkThreads(kSplitThreads) : 1;
  if (threads == 1) {
    if (lines.capacity() == 0) {
      lines.reserve(data.size() / kLikelyLineLength + 1);  // pages untouched stay free
      AdviseHugePages(lines.data(), lines.capacity() * sizeof(LineRef));
    }
    ForEachLineIn(data, 0, data.size(),
                  [&](size_t start, size_t end) { lines.push_back(ref(start, end)); });
  } else {
    std::vector<size_t> starts(threads + 1, data.size());
    for (size_t k = 0; k < threads; ++k) {
      size_t at = std::max(k * (data.size() / threads), k ? starts[k - 1] : 0);
      while (at < data.size() && !LineStartsAt(data, at)) ++at;
      starts[k] = at;
    }
    std::vector<size_t> counts(threads + 1, 0);
    ForEachPart(threads, threads, [&](size_t k) {
      size_t count = 0;
      ForEachLineIn(data, starts[k], starts[k + 1], [&](size_t, size_t) { ++count; });
      counts[k + 1] = count;
    });
    for (size_t k = 1; k <= threads; ++k) counts[k] += counts[k - 1];
    if (lines.capacity() < counts[threads]) {
      lines = std::vector<LineRef>();
      lines.reserve(counts[threads]);
      AdviseHugePages(lines.data(), lines.capacity() * sizeof(LineRef));
    }
    lines.resize(counts[threads]);
    ForEachPart(threads, threads, [&](size_t k) {
      LineRef* at = lines.data() + counts[k];
      ForEachLineIn(data, starts[k], starts[k + 1],
                    [&](size_t start, size_t end) { *at++ = ref(start, end); });
    });
  }
  OrderLines(data, column, lines, room.spare);
  return lines;
}

// A line of a run, every kSampleEvery-th: its key and where the line starts in the run.
struct RunSample {
  std::string key;
  uint64_t offset = 0;
};
constexpr size_t kSampleEvery = 4096;
constexpr size_t kLongestSampledKey = 512;  // a run with a longer one is not sampled

// The samples of a run, for a merge split by key ranges; `complete` false when some line
// could not be sampled.
struct RunSamples {
  std::vector<RunSample> samples;
  uint64_t size = 0;
  bool complete = false;
};

// Puts lines `begin` to before `end` of a chunk to `writer`.
DosError PutLines(LineWriter& writer, std::string_view data, const std::vector<LineRef>& lines,
                  size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    // The lines lie scattered over the chunk: their bytes are asked for ahead.
    if (i + kFetchAhead < end) {
      const LineRef& ahead = lines[i + kFetchAhead];
      __builtin_prefetch(data.data() + ahead.offset);
      __builtin_prefetch(data.data() + ahead.offset + ahead.length);
    }
    if (DosError error = writer.Put(data.substr(lines[i].offset, lines[i].length))) return error;
  }
  return {};
}

DosError WriteChunk(SortFiles& files, const DosHandle& output, std::string_view data,
                    const std::vector<LineRef>& lines) {
  LineWriter writer(files, output);
  if (DosError error = PutLines(writer, data, lines, 0, lines.size())) return error;
  return writer.Flush();
}

// The samples of a run written from a chunk's lines (each with its CR LF), for a merge split
// by key ranges.
void TakeSamples(std::string_view data, const std::vector<LineRef>& lines, size_t column,
                 RunSamples& samples) {
  samples.complete = true;
  uint64_t at = 0;  // where line i starts in the run
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i % kSampleEvery == 0 && samples.complete) {
      const std::string_view content = data.substr(lines[i].offset, lines[i].length);
      const std::string_view key = content.substr(std::min(column - 1, content.size()));
      if (key.size() > kLongestSampledKey) {
        samples.complete = false;
      } else {
        samples.samples.push_back({std::string(key), at});
      }
    }
    at += lines[i].length + 2;
  }
  samples.size = at;
}

// Writes a chunk's lines as WriteChunk does, into an output written from its first byte: in
// parts of the lines, each part's bytes put together and written at their offset by a thread
// of its own.
DosError WriteChunkAtStart(SortFiles& files, const DosHandle& output, std::string_view data,
                           const std::vector<LineRef>& lines) {
  const unsigned threads = data.size() >= kSplitShared ? WorkThreads(kWriteThreads) : 1;
  if (threads == 1) return WriteChunk(files, output, data, lines);
  const size_t parts = threads;
  const auto begin = [&](size_t k) { return k * lines.size() / parts; };
  std::vector<uint64_t> starts(parts + 1, 0);
  ForEachPart(parts, threads, [&](size_t k) {
    uint64_t bytes = 0;
    for (size_t i = begin(k); i < begin(k + 1); ++i) bytes += lines[i].length + 2;
    starts[k + 1] = bytes;
  });
  for (size_t k = 1; k <= parts; ++k) starts[k] += starts[k - 1];
  std::vector<DosError> errors(parts);
  ForEachPart(parts, threads, [&](size_t k) {
    LineWriter writer(files, output, starts[k]);
    errors[k] = PutLines(writer, data, lines, begin(k), begin(k + 1));
    if (!errors[k]) errors[k] = writer.Flush();
  });
  for (DosError& error : errors) {
    if (error) return error;
  }
  return {};
}

// Where the merge takes lines from: a sorted run on a scratch file, or one line of the input
// too long to be held.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Moves to the next line; `has_line` false at the end.
  virtual DosError Advance(bool& has_line) = 0;
  const LineText& Line() const { return line_; }

 protected:
  LineText line_;
};

// A sorted run on a scratch file, read back line by line. Its lines end in CR LF. A line
// longer than `line_limit` is not held: it is passed over, and given by its place in the file.
class RunReader : public LineSource {
 public:
  // The whole run on `handle`, which it closes at its end.
  RunReader(SortFiles& files, DosHandle handle, size_t line_limit)
      : files_(files), handle_(std::move(handle)), file_(&handle_), line_limit_(line_limit) {}
  // The lines of another reader's run from `begin` to `end`, both at the start of a line.
  RunReader(SortFiles& files, const RunReader& run, uint64_t begin, uint64_t end)
      : files_(files),
        file_(run.file_),
        line_limit_(run.line_limit_),
        offset_(begin),
        end_offset_(end) {}
  ~RunReader() override {
    if (file_ == &handle_) files_.Close(handle_);
  }
  DosHandle& Handle() { return handle_; }
  RunSamples& Samples() { return samples_; }

  DosError Advance(bool& has_line) override {
    for (;;) {
      const char* from = buffer_.get() + begin_;
      const void* lf = end_ > begin_ ? std::memchr(from, '\n', end_ - begin_) : nullptr;
      if (lf) {
        size_t length = static_cast<size_t>(static_cast<const char*>(lf) - from);
        line_ = LineText{std::string_view(from, length ? length - 1 : 0)};
        begin_ += length + 1;
        has_line = true;
        return {};
      }
      if (ended_) {
        has_line = false;
        return {};
      }
      size_t kept = end_ - begin_;
      if (kept == capacity_ && capacity_ >= line_limit_) return PassLongLine(has_line);
      // Keeps the start of a line and reads on behind it; a line longer than the buffer
      // makes it grow, up to the limit.
      if (kept == capacity_ || !buffer_) {
        size_t capacity = std::max(std::min(kRunReadBuffer, line_limit_), 2 * capacity_);
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        if (kept) std::memcpy(larger.get(), from, kept);
        buffer_ = std::move(larger);
        capacity_ = capacity;
      } else if (kept) {
        std::memmove(buffer_.get(), from, kept);
      }
      begin_ = 0;
      end_ = kept;
      if (DosError error = ReadMore()) return error;
    }
  }

 private:
  DosError ReadMore() {
    size_t got = 0;
    const size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(capacity_ - end_, end_offset_ - offset_));
    DosError error =
        wanted ? files_.ReadAt(*file_, offset_, buffer_.get() + end_, wanted, got) : DosError{};
    end_ += got;
    offset_ += got;
    if (got == 0) ended_ = true;
    return error;
  }

  // The buffer holds the start of a line and no line end: reads on to the line's end,
  // keeping only what follows it.
  DosError PassLongLine(bool& has_line) {
    const uint64_t start = offset_ - (end_ - begin_);
    for (;;) {
      begin_ = 0;
      end_ = 0;
      if (DosError error = ReadMore()) return error;
      if (ended_) {
        return DosError{62, "read: a run of the sort ends inside a line"};
      }
      if (const void* lf = std::memchr(buffer_.get(), '\n', end_)) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.get());
        const uint64_t lf_offset = offset_ - end_ + at;
        line_ = LineText{{}, file_, start, lf_offset - 1 - start};  // before its CR LF
        begin_ = at + 1;
        has_line = true;
        return {};
      }
    }
  }

  SortFiles& files_;
  DosHandle handle_;       // owned, when it reads a whole run
  const DosHandle* file_;  // the run's file
  size_t line_limit_;
  RunSamples samples_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  uint64_t end_offset_ = UINT64_MAX;
  bool ended_ = false;
};

// One line of the input that was too long for a chunk, read from the input when written.
class LongInputLine : public LineSource {
 public:
  LongInputLine(const DosHandle& input, uint64_t offset, uint64_t length) {
    line_ = LineText{{}, &input, offset, length};
  }
  DosError Advance(bool& has_line) override {
    has_line = !given_;
    given_ = true;
    return {};
  }

 private:
  bool given_ = false;
};

using Sources = std::vector<std::unique_ptr<LineSource>>;

// Merges sources whose lines are each in order: a loser tree over their current lines, each
// compared first by the eight key bytes after `column` - 1 as one number; lines equal there
// are compared in full, and of equal lines the earlier source's goes first, as its lines
// came earlier in the input.
class Merge {
 public:
  Merge(SortFiles& files, const Sources& sources, size_t column)
      : files_(files), skip_(column - 1), k_(sources.size()), heads_(k_), tree_(k_) {
    for (size_t i = 0; i < k_; ++i) heads_[i].source = sources[i].get();
  }

  // Into `output` at its position, or from the offset `at`.
  DosError Into(const DosHandle& output, std::optional<uint64_t> at = {}) {
    for (size_t i = 0; i < k_; ++i) {
      if (DosError error = Fetch(i)) return error;
    }
    if (k_ == 0) return {};
    Build();
    LineWriter writer(files_, output, at);
    for (;;) {
      const size_t winner = tree_[0];
      Head& head = heads_[winner];
      if (!head.live) break;
      if (DosError error = writer.Put(head.source->Line(), block_a_)) return error;
      if (DosError error = Fetch(winner)) return error;
      Replay(winner);
    }
    if (DosError error = files_.Failure()) return error;
    return writer.Flush();
  }

 private:
  struct Head {
    LineSource* source = nullptr;
    bool live = false;
    uint64_t prefix = 0;  // the first eight key bytes, big-endian, zero-padded
    uint8_t real = 0;     // how many of them the key has
  };

  DosError Fetch(size_t i) {
    Head& head = heads_[i];
    bool has_line = false;
    if (DosError error = head.source->Advance(has_line)) return error;
    head.live = has_line;
    if (!has_line) return {};
    const LineText& text = head.source->Line();
    const uint64_t key_size = text.Size() > skip_ ? text.Size() - skip_ : 0;
    head.real = static_cast<uint8_t>(std::min<uint64_t>(key_size, kPrefixBytes));
    unsigned char bytes[kPrefixBytes] = {};
    if (text.InMemory()) {
      if (head.real) std::memcpy(bytes, text.bytes.data() + skip_, head.real);
    } else {
      TextCursor cursor(files_, text, skip_, block_a_);
      std::string_view first = cursor.Next();
      if (!first.empty())
        std::memcpy(bytes, first.data(), std::min<size_t>(first.size(), head.real));
    }
    uint64_t prefix = 0;
    for (unsigned char byte : bytes) prefix = (prefix << 8) | byte;
    head.prefix = prefix;
    return files_.Failure();
  }

  // True when the line of source `a` goes before that of source `b`.
  bool Less(size_t a, size_t b) {
    const Head& x = heads_[a];
    const Head& y = heads_[b];
    if (!x.live || !y.live) return x.live;
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (x.real != y.real) return x.real < y.real;
    if (x.real == kPrefixBytes) {
      const int c = CompareTexts(files_, x.source->Line(), y.source->Line(), skip_ + kPrefixBytes,
                                 block_a_, block_b_);
      if (c != 0) return c < 0;
    }
    return a < b;
  }

  // tree_[0] is the winner; tree_[n], for 1 <= n < k, the loser of the match at node n,
  // whose children are the nodes 2n and 2n + 1, node k + i standing for source i.
  void Build() {
    std::vector<size_t> winners(2 * k_);
    for (size_t i = 0; i < k_; ++i) winners[k_ + i] = i;
    for (size_t n = k_ - 1; n >= 1; --n) {
      const size_t a = winners[2 * n], b = winners[2 * n + 1];
      const bool a_wins = Less(a, b);
      winners[n] = a_wins ? a : b;
      tree_[n] = a_wins ? b : a;
    }
    tree_[0] = k_ == 1 ? 0 : winners[1];
  }

  // Source `i` has a new line: it plays its way up from its leaf.
  void Replay(size_t i) {
    size_t winner = i;
    for (size_t n = (k_ + i) / 2; n >= 1; n /= 2) {
      if (Less(tree_[n], winner)) std::swap(tree_[n], winner);
    }
    tree_[0] = winner;
  }

  SortFiles& files_;
  const uint64_t skip_;
  const size_t k_;
  std::vector<Head> heads_;
  std::vector<size_t> tree_;
  std::vector<char> block_a_, block_b_;
};

// Sources are merged up to kMergeWidth at a time into one run of the next level, so that
// few files are open at once however large the input. Sources of a higher level came earlier
// in the input.
class SourceLevels {
 public:
  SourceLevels(SortFiles& files, size_t column, size_t line_limit)
      : files_(files), column_(column), line_limit_(line_limit) {}

  DosError Add(std::unique_ptr<LineSource> source, size_t level = 0) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    levels_[level].push_back(std::move(source));
    if (levels_[level].size() < kMergeWidth) return {};
    DosHandle scratch;
    if (DosError error = files_.OpenScratch(scratch)) return error;
    auto merged = std::make_unique<RunReader>(files_, scratch, line_limit_);
    if (DosError error = Merge(files_, levels_[level], column_).Into(merged->Handle())) {
      return error;
    }
    levels_[level].clear();
    return Add(std::move(merged), level + 1);
  }

  bool Empty() const { return levels_.empty(); }

  // Merges what is left into `output`, the earliest lines' sources first. With
  // `output_at_start` (a new output, written from its first byte, never appended to), runs
  // that all have their samples are merged in key ranges by several threads at once.
  DosError MergeInto(const DosHandle& output, bool output_at_start) {
    Sources all;
    for (size_t level = levels_.size(); level-- > 0;) {
      for (auto& source : levels_[level]) all.push_back(std::move(source));
    }
    levels_.clear();
    if (output_at_start) {
      if (std::optional<DosError> done = MergeInRanges(all, output)) return *done;
    }
    return Merge(files_, all, column_).Into(output);
  }

 private:
  // The start of the first line of `run` whose key is not below `splitter`; nothing when a
  // line on the way is too long to be held.
  std::optional<uint64_t> FirstNotBelow(RunReader& run, const std::string& splitter) {
    const std::vector<RunSample>& samples = run.Samples().samples;
    const auto after = std::lower_bound(
        samples.begin(), samples.end(), splitter,
        [](const RunSample& sample, const std::string& key) { return sample.key < key; });
    const uint64_t start = after == samples.begin() ? 0 : std::prev(after)->offset;
    const uint64_t limit = after == samples.end() ? run.Samples().size : after->offset;
    RunReader part(files_, run, start, limit);
    uint64_t at = start;
    for (;;) {
      bool has_line = false;
      if (DosError error = part.Advance(has_line)) return std::nullopt;
      if (!has_line) return limit;
      const LineText& line = part.Line();
      if (!line.InMemory()) return std::nullopt;
      const std::string_view key = line.bytes.substr(std::min(column_ - 1, line.bytes.size()));
      if (key.compare(splitter) >= 0) return at;
      at += line.bytes.size() + 2;
    }
  }

  // The merge split by key ranges: splitters taken from the runs' samples, each range's
  // lines found in every run and merged by a thread of its own into its place in the output
  // (the runs' bytes are the output's, line for line). Lines of equal keys fall into one
  // range, where the earlier run's go first, as in one merge of all. Nothing when the runs
  // do not allow it; the merge's outcome otherwise.
  std::optional<DosError> MergeInRanges(const Sources& sources, const DosHandle& output) {
    const size_t parts = std::min<size_t>(kMergeThreads, std::thread::hardware_concurrency());
    std::vector<RunReader*> runs;
    std::vector<std::string> keys;
    for (const auto& source : sources) {
      auto* run = dynamic_cast<RunReader*>(source.get());
      if (run == nullptr || !run->Samples().complete) return std::nullopt;
      runs.push_back(run);
      for (const RunSample& sample : run->Samples().samples) keys.push_back(sample.key);
    }
    if (parts < 2 || runs.size() < 2 || keys.size() < parts) return std::nullopt;
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> splitters;
    for (size_t p = 1; p < parts; ++p) splitters.push_back(keys[p * keys.size() / parts]);
    // bounds[r][p]: where range p begins in run r; the last, the run's end.
    std::vector<std::vector<uint64_t>> bounds(runs.size());
    std::vector<uint64_t> starts(parts + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r) {
      bounds[r].push_back(0);
      for (const std::string& splitter : splitters) {
        std::optional<uint64_t> at = FirstNotBelow(*runs[r], splitter);
        if (!at) return std::nullopt;
        bounds[r].push_back(std::max(*at, bounds[r].back()));
      }
      bounds[r].push_back(runs[r]->Samples().size);
      for (size_t p = 0; p < parts; ++p) starts[p + 1] += bounds[r][p + 1];
    }
    std::vector<DosError> errors(parts);
    const auto merge_part = [&](size_t p) {
      Sources part;
      for (size_t r = 0; r < runs.size(); ++r) {
        part.push_back(
            std::make_unique<RunReader>(files_, *runs[r], bounds[r][p], bounds[r][p + 1]));
      }
      errors[p] = Merge(files_, part, column_).Into(output, starts[p]);
    };
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p) {
      try {
        threads.emplace_back(merge_part, p);
      } catch (const std::system_error&) {
        merge_part(p);  // no thread to be had: merged here
      }
    }
    merge_part(0);
    for (std::thread& thread : threads) thread.join();
    for (DosError& error : errors) {
      if (error) return error;
    }
    return DosError{};
  }

  SortFiles& files_;
  size_t column_;
  size_t line_limit_;
  std::vector<Sources> levels_;
};

// A chunk's lines sorted and written to a run of their own, on a thread of its own while the
// next chunk is read.
class RunMaker {
 public:
  RunMaker(SortFiles& files, size_t column, size_t line_limit)
      : files_(files), column_(column), line_limit_(line_limit) {}
  ~RunMaker() { Join(); }

  void Start(std::string_view chunk) {
    run_.reset();
    error_ = files_.OpenScratch(scratch_);
    if (error_) return;
    run_ = std::make_unique<RunReader>(files_, scratch_, line_limit_);
    const auto work = [this, chunk] {
      // A run is a new scratch file, written from its start.
      const std::vector<LineRef>& lines = SortChunk(chunk, column_, room_);
      error_ = WriteChunkAtStart(files_, run_->Handle(), chunk, lines);
      if (!error_) TakeSamples(chunk, lines, column_, run_->Samples());
    };
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();  // no thread to be had: the run is made here
    }
  }

  bool Idle() const { return !run_ && !error_; }
  // The room of the chunks' lines, for a chunk sorted elsewhere while no run is under way.
  ChunkLines& Room() { return room_; }

  // Waits for the run under way, if any, and hands it to `levels`.
  DosError Finish(SourceLevels& levels) {
    Join();
    if (!run_ && !error_) return {};
    if (error_) {
      run_.reset();
      return std::exchange(error_, DosError{});
    }
    return levels.Add(std::move(run_));
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  SortFiles& files_;
  size_t column_;
  size_t line_limit_;
  DosHandle scratch_;
  std::unique_ptr<RunReader> run_;
  DosError error_;
  ChunkLines room_;
  std::thread thread_;
};

// A chunk buffer of `capacity` bytes.
std::unique_ptr<char[]> ChunkBuffer(size_t capacity) {
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  AdviseHugePages(buffer.get(), capacity);
  return buffer;
}

// Reads on in `input` past a line too long for a chunk, whose first `seen` bytes fill
// `buffer` (of `capacity` bytes), the room for reading; they hold no line end but perhaps a
// CR as their last byte, which the next byte makes a CR LF or a CR alone. Gives the line's
// content length, `consumed` the bytes from its start through its line end, and in `kept` the
// bytes after it left at the start of `buffer`; `more` false when the input holds no data
// after those.
DosError PassLongInputLine(SortFiles& files, const DosHandle& input, char* buffer, size_t capacity,
                           uint64_t seen, uint64_t& length, uint64_t& consumed, size_t& kept,
                           bool& more) {
  bool cr_before = buffer[capacity - 1] == '\r';  // the last byte seen, a line end
  for (;;) {
    size_t got = 0;
    if (DosError error = files.Read(input, buffer, capacity, got)) return error;
    size_t data = got;
    if (const void* stop = std::memchr(buffer, kEndOfData, got)) {
      data = static_cast<size_t>(static_cast<const char*>(stop) - buffer);
      more = false;
    }
    if (got < capacity) more = false;
    size_t used = 0;  // of this block's bytes, by the line and its end
    if (cr_before) {
      length = seen - 1;
      used = data > 0 && buffer[0] == '\n' ? 1 : 0;
    } else {
      const size_t at = FindCrOrLf(buffer, data);
      if (at == data || (at + 1 == data && more && buffer[at] == '\r')) {
        // No line end yet, or a CR whose LF may come in the next block.
        cr_before = at < data;
        seen += data;
        if (more) continue;
        length = seen;
        consumed = seen;
        kept = 0;
        return {};
      }
      length = seen + at;
      used = at + LineEndSize(buffer + at, data - at);
    }
    consumed = seen + used;
    kept = data - used;
    std::memmove(buffer, buffer + used, kept);
    return {};
  }
}

// The threads that read the parts of an input that fits in memory.
constexpr unsigned kReadThreads = 4;

// Reads up to `size` bytes from the start of `input` into `buffer`, a part at a time by
// several threads, each part into its place; `got` is the count of bytes from the start up to
// the first part that came short (the end of the input), as one read of `size` bytes gives.
DosError ReadInParts(SortFiles& files, const DosHandle& input, char* buffer, size_t size,
                     unsigned threads, size_t& got) {
  const size_t parts = threads;
  std::vector<size_t> part_got(parts, 0);
  std::vector<DosError> errors(parts);
  const auto begin = [&](size_t k) { return k * size / parts; };
  ForEachPart(parts, threads, [&](size_t k) {
    const size_t from = begin(k), wanted = begin(k + 1) - from;
    size_t& have = part_got[k];
    while (have < wanted && !errors[k]) {
      size_t n = 0;
      errors[k] = files.ReadAt(input, from + have, buffer + from + have, wanted - have, n);
      if (n == 0) break;
      have += n;
    }
  });
  got = 0;
  for (size_t k = 0; k < parts; ++k) {
    if (errors[k]) return errors[k];
    got += part_got[k];
    if (part_got[k] < begin(k + 1) - begin(k)) break;
  }
  return {};
}

}  // namespace

DosError SortLines(DosFileServices& dos, const DosHandle& input, const DosHandle& output,
                   size_t column, size_t memory_limit, bool output_at_start) {
  column = std::max<size_t>(column, 1);
  SortFiles files(dos);
  const size_t limit = std::clamp<size_t>(memory_limit, 32, kLargestChunk);
  // An input that fits the limit is sorted in one chunk, in a buffer one byte longer than
  // the input (which shows that its end was reached). A larger one is read in chunks of half
  // the limit, each sorted and written as a run while the next one is read into the other
  // half.
  uint64_t length = 0;
  const bool fits = !dos.Length(input, length) && length < limit;
  const size_t capacity = fits ? std::max<size_t>(static_cast<size_t>(length) + 1, 16) : limit / 2;
  // A run's line longer than this is not held while merging.
  const size_t line_limit = std::clamp<size_t>(limit / 64, 16, 1u << 20);
  std::unique_ptr<char[]> buffers[2] = {ChunkBuffer(capacity), nullptr};
  int current = 0;
  SourceLevels levels(files, column, line_limit);
  RunMaker maker(files, column, line_limit);
  uint64_t input_offset = 0;  // of the first byte of the current buffer
  size_t kept = 0;            // bytes of an unfinished line at the buffer's start
  bool more = true;           // the input may hold data not read yet
  // A large input that fits is read by several threads at once. Where that read reaches its
  // end (the input did not grow since its length was taken), it stands for the first read.
  std::optional<size_t> first_read;
  if (const unsigned threads = WorkThreads(kReadThreads);
      fits && length >= kSplitShared && threads > 1) {
    size_t got = 0;
    if (DosError error = ReadInParts(files, input, buffers[0].get(), capacity, threads, got)) {
      return error;
    }
    if (got < capacity) first_read = got;
  }
  for (;;) {
    char* buffer = buffers[current].get();
    size_t got = 0;
    if (more) {
      if (first_read) {
        got = *std::exchange(first_read, std::nullopt);
      } else if (DosError error = files.Read(input, buffer + kept, capacity - kept, got)) {
        return error;
      }
      if (const void* stop = std::memchr(buffer + kept, kEndOfData, got)) {
        got = static_cast<size_t>(static_cast<const char*>(stop) - (buffer + kept));
        more = false;
      }
      if (kept + got < capacity) more = false;
    }
    std::string_view data(buffer, kept + got);

    size_t complete = data.size();
    if (more) {
      complete = CompleteLines(data);
      if (complete == 0) {
        // A line longer than a chunk: it is merged from the input itself, after the runs of
        // the lines before it. Each byte of it is read once and never copied.
        uint64_t line_length = 0, consumed = 0;
        if (DosError error = PassLongInputLine(files, input, buffer, capacity, data.size(),
                                               line_length, consumed, kept, more)) {
          return error;
        }
        if (DosError error = maker.Finish(levels)) return error;
        if (DosError error =
                levels.Add(std::make_unique<LongInputLine>(input, input_offset, line_length))) {
          return error;
        }
        input_offset += consumed;
        continue;
      }
    }
    std::string_view chunk = data.substr(0, complete);
    if (!more && levels.Empty() && maker.Idle()) {
      const std::vector<LineRef>& lines = SortChunk(chunk, column, maker.Room());
      return output_at_start ? WriteChunkAtStart(files, output, chunk, lines)
                             : WriteChunk(files, output, chunk, lines);
    }
    if (DosError error = maker.Finish(levels)) return error;
    const int next = 1 - current;
    if (!buffers[next]) buffers[next] = ChunkBuffer(capacity);
    kept = data.size() - complete;
    std::memcpy(buffers[next].get(), buffer + complete, kept);
    input_offset += complete;
    if (!chunk.empty()) maker.Start(chunk);
    current = next;
    if (!more && kept == 0) break;
  }
  if (DosError error = maker.Finish(levels)) return error;
  buffers[0].reset();
  buffers[1].reset();
  return levels.MergeInto(output, output_at_start);
}

}  // namespace dz
