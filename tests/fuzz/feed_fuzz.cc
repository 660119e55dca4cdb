// A diskette feed's list and its FEED.LOG over any bytes (the input's first NUL parts the
// list from the log): every log line that parses is written to a line that parses back to
// one written the same, and a feed opened over them either is a feed or says why not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drives/diskette_feed.h"
#include "drives/feed_log.h"
#include "tests/fuzz/fuzz_check.h"

using dz::fuzz::Check;
using dz::fuzz::Escaped;

namespace {

// A folder of the fuzzer's own for the list and the log, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "feed-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "a folder for the feed");
    return pattern;
  }();
  return folder;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = std::min(bytes.find('\0'), bytes.size());
  const std::string list = bytes.substr(0, nul);
  const std::string log = nul < bytes.size() ? bytes.substr(nul + 1) : std::string();

  for (size_t start = 0; start <= log.size();) {
    size_t end = std::min(log.find('\n', start), log.size());
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto parsed = dz::ParseFeedLogLine(line)) {
      // A line of another hand may hold a tab inside a field; once written, a line parses
      // back to one that is written the same.
      std::string written = dz::FormatFeedLogLine(*parsed);
      Check(!written.empty() && written.back() == '\n', "a written line ends with its line end");
      written.pop_back();
      const auto again = dz::ParseFeedLogLine(written);
      Check(again.has_value() && dz::FormatFeedLogLine(*again) == written + "\n",
            "a written line parses back to one written the same",
            Escaped(line) + "\n" + Escaped(written));
    }
    start = end + 1;
  }

  const std::string list_path = Folder() + "/feed.list";
  const std::string log_path = Folder() + "/FEED.LOG";
  Write(list_path, list);
  Write(log_path, log);
  std::string problem;
  const auto feed = dz::DisketteFeed::Open(list_path, problem, log_path);
  Check(feed != nullptr || !problem.empty(), "a feed that cannot be had says why", Escaped(list));
  return 0;
}
