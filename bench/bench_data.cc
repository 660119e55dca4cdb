/*
 * Makes the input the benchmarks run on: an index file, a category file and a folder of diskette
 * files. The random values of a call come from one seeded generator, so the order of the draws is
 * part of the result: adding, dropping or moving a draw changes everything made after it. Output
 * text collects in a FileWriter's buffer and reaches the disk in pieces, the last one when the
 * writer goes out of scope. LineChannel lets PutIndexLine write straight into that buffer. A
 * failed write ends the process with status 1.
 */
#include "bench/bench_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "catalog/index_layout.h"
#include "pc/drive_a.h"
#include "runtime/dir_listing.h"
#include "runtime/format.h"

namespace dz::bench {
namespace {

constexpr size_t kFlushAt = 1u << 20;

// splitmix64: the same collection on every machine for a seed.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must be above 0, since the remainder by zero is undefined.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // The top 53 bits fit a double exactly, so the result is at least 0 and never reaches 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

// Files found on many diskettes of a collection, each in a few versions of fixed size, so
// that equal directory entries on different diskettes are common.
struct KnownFile {
  const char* name;
  const char* extension;
  uint32_t size;
};
constexpr KnownFile kKnownFiles[] = {
    {"COMMAND", "COM", 25307}, {"COMMAND", "COM", 23791}, {"AUTOEXEC", "BAT", 128},
    {"CONFIG", "SYS", 96},     {"README", "", 2048},      {"README", "TXT", 4711},
    {"READ", "ME", 1530},      {"INSTALL", "EXE", 31240}, {"INSTALL", "BAT", 412},
    {"SETUP", "EXE", 48112},   {"ANSI", "SYS", 1651},     {"MODE", "COM", 15440},
    {"FORMAT", "COM", 11616},  {"SYS", "COM", 4766},      {"CHKDSK", "COM", 9850},
    {"PKUNZIP", "EXE", 23528}, {"PKZIP", "EXE", 42166},   {"ARC", "EXE", 32051},
    {"LIST", "COM", 8843},     {"BASICA", "COM", 36285},  {"GWBASIC", "EXE", 80608},
    {"ORDER", "FRM", 2670},    {"REGISTER", "TXT", 1830}, {"FILE_ID", "DIZ", 440},
    {"VENDOR", "DOC", 3220},   {"WHATSNEW", "TXT", 6150}, {"MANUAL", "DOC", 98304},
    {"DEMO", "EXE", 151234},   {"GAME", "EXE", 5000},     {"LETTER", "TXT", 1234},
};

// Repeats are weights: TXT, EXE, COM, DOC and DAT stand here twice and are drawn in 2 of 40 cases,
// the others in 1 of 40. The empty one gives a name without extension.
constexpr const char* kExtensions[] = {
    "EXE", "COM", "BAS", "TXT", "DOC", "DAT", "BAT", "SYS", "OVL", "PAS",
    "C",   "H",   "ASM", "OBJ", "LIB", "WKS", "WK1", "DBF", "NDX", "PIC",
    "GIF", "PCX", "ARC", "ZIP", "LZH", "BAK", "HLP", "INI", "CFG", "FNT",
    "DRV", "PRN", "MAC", "LST", "",    "TXT", "EXE", "COM", "DOC", "DAT",
};

constexpr const char* kCategoryNames[] = {
    "Games",          "Utilities",    "Word Processing", "Spreadsheets",    "Databases",
    "Communications", "Graphics",     "Music",           "Education",       "Programming",
    "Business",       "Accounting",   "Letters",         "Basic Programs",  "Pascal Sources",
    "C Sources",      "Assembler",    "Fonts",           "Printer Drivers", "Disk Tools",
    "Archives",       "Backups",      "Pictures",        "Shareware",       "Public Domain",
    "Demos",          "System Files", "Batch Files",     "Help Files",      "Manuals",
    "Address Lists",  "Recipes",      "Genealogy",       "Astronomy",       "Chess",
    "Adventure",      "Arcade",       "Simulation",      "Statistics",      "Engineering",
    "Electronics",    "Ham Radio",    "Bulletin Boards", "Mail Lists",      "Taxes",
    "Home Budget",    "Inventory",    "Calendars",       "Clip Art",        "Animation",
};

// Writes to a file in large pieces; failures end the benchmark, there is no partial data.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path)
      : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) Fail();
    // The room above the flush limit lets the line that crosses the limit be appended without the
    // buffer growing.
    buffer_.reserve(kFlushAt + 4096);
  }
  // Writes what is left below the flush limit. The result of fclose counts too, because stdio may
  // hold back bytes until then and a full disk can show only here.
  ~FileWriter() {
    Flush();
    if (std::fclose(file_) != 0) Fail();
  }
  // Callers append here directly; nothing is written until MaybeFlush or the destructor runs.
  std::string& Buffer() { return buffer_; }
  void MaybeFlush() {
    if (buffer_.size() >= kFlushAt) Flush();
  }

 private:
  void Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      Fail();
    }
    buffer_.clear();
  }
  [[noreturn]] void Fail() {
    std::perror(("dizoruz_bench: write(" + path_ + ")").c_str());
    std::exit(1);
  }

  std::string path_;
  std::FILE* file_;
  std::string buffer_;
};

// The file channel's view of one line: no width, items appended as they come.
class LineChannel : public OutputChannel {
 public:
  // Keeps a reference, so the string must outlive the channel.
  explicit LineChannel(std::string& out) : out_(out) {}
  int ColumnCount() const override { return column_; }
  int Width() const override { return 0; }
  void Emit(std::string_view bytes) override {
    out_.append(bytes);
    column_ += static_cast<int>(bytes.size());
  }
  void LineEnd() override {
    out_.append("\r\n");
    column_ = 0;
  }

 private:
  std::string& out_;
  int column_ = 0;
};

std::string MadeUpName(Random& random, int min_length, int max_length) {
  static constexpr char kFirst[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The letters stand twice, so that digits and the underscore are rarer: 52 of the 63 characters
  // are letters.
  static constexpr char kOther[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  int length = min_length + random.Below(max_length - min_length + 1);
  std::string name(1, kFirst[random.Below(26)]);
  while (static_cast<int>(name.size()) < length)
    name.push_back(kOther[random.Below(sizeof kOther - 1)]);
  return name;
}

// Mostly small files, some large, none beyond what a 360 KB diskette holds.
uint32_t MadeUpSize(Random& random) {
  // Spreads the sizes evenly over their logarithm: a draw of 0 gives 1 byte, 0.5 gives 602, the
  // square root of the limit, so about half of the files are smaller than that.
  return static_cast<uint32_t>(std::exp(random.Unit() * std::log(362496.0)));
}

DirectoryEntry MadeUpEntry(Random& random) {
  DirectoryEntry entry;
  // Out of 100 draws, 0 to 14 give a known file, 15 to 17 a directory, which keeps the default
  // extension and size, and the rest a made-up file.
  int kind = random.Below(100);
  if (kind < 15) {
    const KnownFile& known = kKnownFiles[random.Below(std::size(kKnownFiles))];
    entry.name = known.name;
    entry.extension = known.extension;
    entry.size = known.size;
  } else if (kind < 18) {
    entry.name = MadeUpName(random, 3, 8);
    entry.is_directory = true;
  } else {
    entry.name = MadeUpName(random, 1, 8);
    entry.extension = kExtensions[random.Below(std::size(kExtensions))];
    entry.size = MadeUpSize(random);
  }
  entry.year = 1983 + random.Below(12);
  entry.month = 1 + random.Below(12);
  // Stops at 28 so that the day exists in every month, February included.
  entry.day = 1 + random.Below(28);
  entry.hour = random.Below(24);
  entry.minute = random.Below(60);
  return entry;
}

// Users make their first categories first and file most under them.
int MadeUpCategory(Random& random, int categories) {
  double u = random.Unit();
  // Squaring the draw favours low numbers: with 150 categories a draw of 0.5 gives 37.5, cut to
  // 37, so category 38, and half of the files fall in the first 38. The min keeps the result
  // within the last category.
  return 1 + std::min(categories - 1, static_cast<int>(categories * u * u));
}

}  // namespace

int WriteIndexFile(const std::string& path, size_t lines, int categories, uint64_t seed) {
  Random random(seed);
  FileWriter out(path);
  size_t written = 0;
  int diskette = 0;
  while (written < lines) {
    ++diskette;
    const std::string disk_id = DiskIdOf(diskette);
    const int files = 8 + random.Below(105);
    std::set<std::string> names;  // a directory holds a name once
    // Testing the line count here as well ends the last diskette early, so that exactly the
    // requested number of lines is written; that diskette still counts in the result.
    for (int k = 0; k < files && written < lines; ++k) {
      DirectoryEntry entry = MadeUpEntry(random);
      // A repeated name uses up its turn without writing a line, so a diskette can end up with
      // fewer files than were drawn for it.
      if (!names.insert(entry.name + "." + entry.extension).second) continue;
      const std::string dir_entry = DirEntryLine(entry).substr(0, index_layout::kDirEntryLength);
      LineChannel channel(out.Buffer());
      PutIndexLine(channel, MadeUpCategory(random, categories), dir_entry, disk_id);
      out.MaybeFlush();
      ++written;
    }
  }
  return diskette;
}

void WriteCategoryFile(const std::string& path, int categories, int diskettes) {
  FileWriter out(path);
  for (int n = 1; n <= categories; ++n) {
    // With 50 base names, category 1 is "Games", 51 is "Games II" and 150 is "Animation III";
    // names repeat from 201 on.
    const size_t base = static_cast<size_t>(n - 1) % std::size(kCategoryNames);
    const size_t round = static_cast<size_t>(n - 1) / std::size(kCategoryNames);
    static constexpr const char* kRounds[] = {"", " II", " III", " IV"};
    std::string name = std::string(kCategoryNames[base]) + kRounds[round % std::size(kRounds)];
    // Pads to the fixed width of the field. The longest name has 15 characters and the longest
    // suffix 4, so nothing is cut off.
    name.resize(20, ' ');
    std::string second = n == 1 ? NumberText(diskettes) : std::string();
    second.resize(10, ' ');
    out.Buffer() += name + second;
  }
}

std::vector<std::string> PutDisketteFiles(const std::string& folder, int files, uint64_t seed) {
  Random random(seed);
  std::filesystem::create_directories(folder);
  std::set<std::string> names;
  // Counts distinct names, not attempts, so a duplicate is drawn again. Files already in the
  // folder under other names stay there and are missing from the returned list.
  while (static_cast<int>(names.size()) < files) {
    std::string name = MadeUpName(random, 3, 8);
    std::string extension = kExtensions[random.Below(std::size(kExtensions))];
    const std::string host = extension.empty() ? name : name + "." + extension;
    if (!names.insert(host).second) continue;
    const std::string path = folder + "/" + host;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate sets the length without writing data, which keeps the file sparse.
    if (fd < 0 || ftruncate(fd, MadeUpSize(random)) != 0 || close(fd) != 0) {
      std::perror(("dizoruz_bench: create(" + path + ")").c_str());
      std::exit(1);
    }
  }
  std::vector<std::string> shown;
  for (const std::string& host : names) {  // DIR lists by host name
    // Made-up names hold no dot of their own, so the first one is the separator; without one,
    // substr takes the whole name.
    const size_t dot = host.find('.');
    DirectoryEntry entry;
    entry.name = host.substr(0, dot);
    entry.extension = dot == std::string::npos ? "" : host.substr(dot + 1);
    // Size and date can stay at their defaults, as the cut drops them.
    shown.push_back(DirEntryLine(entry).substr(0, 12));
  }
  return shown;
}

}  // namespace dz::bench
