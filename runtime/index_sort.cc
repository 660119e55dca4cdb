#include "runtime/index_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/huge_pages.h"
#include "runtime/line_order.h"

namespace dz {

namespace {

constexpr char kEndOfData = 26;
constexpr size_t kWriteBuffer = 1u << 20;
constexpr size_t kRunReadBuffer = 64u << 10;
constexpr size_t kLargestChunk = 1u << 30;  // line offsets in a chunk are 32-bit
constexpr size_t kMergeWidth = 16;          // runs merged at once, each an open file
constexpr size_t kLikelyLineLength = 32;    // for the first guess of a chunk's line count
constexpr size_t kFetchAhead = 16;

// The bytes of a line's content that take part in the order.
std::string_view KeyOf(std::string_view content, size_t column) {
  return content.substr(std::min(column - 1, content.size()));
}

int CompareKeys(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  if (int c = common ? std::memcmp(a.data(), b.data(), common) : 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Output through a large buffer, each flush one write.
class LineWriter {
 public:
  LineWriter(DosFileServices& dos, const DosHandle& handle) : dos_(dos), handle_(handle) {
    buffer_.reserve(kWriteBuffer);
  }
  DosError Put(std::string_view content) {
    if (buffer_.size() + content.size() + 2 > kWriteBuffer) {
      if (DosError error = Flush()) return error;
    }
    buffer_.append(content);
    buffer_.append("\r\n");
    return {};
  }
  DosError Flush() {
    DosError error = buffer_.empty() ? DosError{} : dos_.Write(handle_, buffer_);
    buffer_.clear();
    return error;
  }

 private:
  DosFileServices& dos_;
  const DosHandle& handle_;
  std::string buffer_;
};

// Splits `data` into lines and orders them.
std::vector<LineRef> SortChunk(std::string_view data, size_t column) {
  std::vector<LineRef> lines;
  lines.reserve(data.size() / kLikelyLineLength + 1);  // pages untouched stay free
  AdviseHugePages(lines.data(), lines.capacity() * sizeof(LineRef));
  size_t start = 0;
  while (start < data.size()) {
    const void* found = std::memchr(data.data() + start, '\n', data.size() - start);
    size_t end =
        found ? static_cast<size_t>(static_cast<const char*>(found) - data.data()) : data.size();
    size_t next = found ? end + 1 : end;
    if (end > start && data[end - 1] == '\r') --end;  // CR LF, or a CR at the very end
    lines.push_back(LineRef{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
    start = next;
  }
  OrderLines(data, column, lines);
  return lines;
}

DosError WriteChunk(DosFileServices& dos, const DosHandle& output, std::string_view data,
                    const std::vector<LineRef>& lines) {
  LineWriter writer(dos, output);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The lines lie scattered over the chunk: their bytes are asked for ahead.
    if (i + kFetchAhead < lines.size()) {
      const LineRef& ahead = lines[i + kFetchAhead];
      __builtin_prefetch(data.data() + ahead.offset);
      __builtin_prefetch(data.data() + ahead.offset + ahead.length);
    }
    if (DosError error = writer.Put(data.substr(lines[i].offset, lines[i].length))) return error;
  }
  return writer.Flush();
}

// One sorted run on a scratch file, read back line by line for the merge.
class RunReader {
 public:
  RunReader(DosFileServices& dos, DosHandle handle) : dos_(dos), handle_(std::move(handle)) {}
  ~RunReader() { dos_.Close(handle_); }
  DosHandle& Handle() { return handle_; }

  // Moves to the next line; false at the end of the run.
  DosError Advance(bool& has_line) {
    for (;;) {
      const char* from = buffer_.get() + begin_;
      const void* lf = end_ > begin_ ? std::memchr(from, '\n', end_ - begin_) : nullptr;
      if (lf) {
        size_t length = static_cast<size_t>(static_cast<const char*>(lf) - from);
        line_ = std::string_view(from, length ? length - 1 : 0);  // run lines end in CR LF
        begin_ += length + 1;
        has_line = true;
        return {};
      }
      if (ended_) {
        has_line = false;
        return {};
      }
      // Keeps the start of a line and reads on behind it; a line longer than the buffer
      // makes it grow.
      size_t kept = end_ - begin_;
      if (kept == capacity_ || !buffer_) {
        size_t capacity = std::max(kRunReadBuffer, 2 * capacity_);
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        if (kept) std::memcpy(larger.get(), from, kept);
        buffer_ = std::move(larger);
        capacity_ = capacity;
      } else if (kept) {
        std::memmove(buffer_.get(), from, kept);
      }
      begin_ = 0;
      end_ = kept;
      size_t got = 0;
      DosError error = dos_.ReadAt(handle_, offset_, buffer_.get() + end_, capacity_ - end_, got);
      end_ += got;
      offset_ += got;
      if (error) return error;
      if (got == 0) ended_ = true;
    }
  }
  std::string_view Line() const { return line_; }

 private:
  DosFileServices& dos_;
  DosHandle handle_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  bool ended_ = false;
  std::string_view line_;
};

DosError MergeRuns(DosFileServices& dos, const std::vector<std::unique_ptr<RunReader>>& runs,
                   const DosHandle& output, size_t column) {
  std::vector<RunReader*> live;
  for (auto& run : runs) {
    bool has_line = false;
    if (DosError error = run->Advance(has_line)) return error;
    if (has_line) live.push_back(run.get());
  }
  LineWriter writer(dos, output);
  while (!live.empty()) {
    // The earliest run wins a tie: its lines came first in the input.
    size_t best = 0;
    for (size_t i = 1; i < live.size(); ++i) {
      if (CompareKeys(KeyOf(live[i]->Line(), column), KeyOf(live[best]->Line(), column)) < 0) {
        best = i;
      }
    }
    if (DosError error = writer.Put(live[best]->Line())) return error;
    bool has_line = false;
    if (DosError error = live[best]->Advance(has_line)) return error;
    if (!has_line) live.erase(live.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return writer.Flush();
}

using Runs = std::vector<std::unique_ptr<RunReader>>;

// Runs are merged sixteen at a time into one run of the next level, so that few files are
// open at once however large the input. Lines of a higher level came earlier in the input.
class RunLevels {
 public:
  RunLevels(DosFileServices& dos, size_t column) : dos_(dos), column_(column) {}

  DosError Add(std::unique_ptr<RunReader> run, size_t level = 0) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    levels_[level].push_back(std::move(run));
    if (levels_[level].size() < kMergeWidth) return {};
    DosHandle scratch;
    if (DosError error = dos_.OpenScratch(scratch)) return error;
    auto merged = std::make_unique<RunReader>(dos_, scratch);
    if (DosError error = MergeRuns(dos_, levels_[level], merged->Handle(), column_)) {
      return error;
    }
    levels_[level].clear();
    return Add(std::move(merged), level + 1);
  }

  bool Empty() const { return levels_.empty(); }

  // Merges what is left into `output`, the earliest lines' runs first.
  DosError MergeInto(const DosHandle& output) {
    Runs all;
    for (size_t level = levels_.size(); level-- > 0;) {
      for (auto& run : levels_[level]) all.push_back(std::move(run));
    }
    levels_.clear();
    return MergeRuns(dos_, all, output, column_);
  }

 private:
  DosFileServices& dos_;
  size_t column_;
  std::vector<Runs> levels_;
};

}  // namespace

DosError SortLines(DosFileServices& dos, const DosHandle& input, const DosHandle& output,
                   size_t column, size_t memory_limit) {
  column = std::max<size_t>(column, 1);
  size_t chunk_limit = std::clamp<size_t>(memory_limit, 16, kLargestChunk);
  // A small input needs no buffer of the whole limit: one byte more than its length shows
  // that its end was reached.
  uint64_t length = 0;
  if (!dos.Length(input, length) && length < chunk_limit) {
    chunk_limit = std::max<size_t>(static_cast<size_t>(length) + 1, 16);
  }
  // The chunk's bytes, read without filling the buffer first; an unfinished line at its end
  // is kept for the next chunk.
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t kept = 0;
  RunLevels runs(dos, column);
  bool input_ended = false;
  while (!input_ended) {
    size_t wanted = std::max(chunk_limit, kept + 1);
    if (wanted > capacity) {
      size_t larger_capacity = std::max(wanted, std::min(2 * capacity, kLargestChunk));
      auto larger = std::make_unique_for_overwrite<char[]>(larger_capacity);
      AdviseHugePages(larger.get(), larger_capacity);
      if (kept) std::memcpy(larger.get(), buffer.get(), kept);
      buffer = std::move(larger);
      capacity = larger_capacity;
    }
    size_t got = 0;
    DosError error = dos.Read(input, buffer.get() + kept, wanted - kept, got);
    if (error) return error;
    if (const void* stop = std::memchr(buffer.get() + kept, kEndOfData, got)) {
      got = static_cast<size_t>(static_cast<const char*>(stop) - (buffer.get() + kept));
      input_ended = true;
    }
    if (kept + got < wanted) input_ended = true;
    std::string_view data(buffer.get(), kept + got);

    size_t complete = data.size();
    if (!input_ended) {
      size_t last_lf = data.rfind('\n');
      if (last_lf == std::string_view::npos) {
        // One line longer than the chunk: the chunk grows until the line fits.
        chunk_limit = std::min(2 * chunk_limit, kLargestChunk);
        kept = data.size();
        continue;
      }
      complete = last_lf + 1;
    }
    std::string_view chunk = data.substr(0, complete);
    std::vector<LineRef> lines = SortChunk(chunk, column);
    if (input_ended && runs.Empty()) return WriteChunk(dos, output, chunk, lines);

    DosHandle scratch;
    if (DosError open_error = dos.OpenScratch(scratch)) return open_error;
    auto run = std::make_unique<RunReader>(dos, scratch);
    if (DosError write_error = WriteChunk(dos, run->Handle(), chunk, lines)) return write_error;
    if (DosError merge_error = runs.Add(std::move(run))) return merge_error;
    kept = data.size() - complete;
    std::memmove(buffer.get(), buffer.get() + complete, kept);
  }
  return runs.MergeInto(output);
}

}  // namespace dz
