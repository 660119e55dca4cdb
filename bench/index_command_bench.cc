/*
 * Measures whole runs of the index command on feeds of 100, 1,000 and 10,000 images. One diskette
 * is built with shell tools, copied once for each image of the largest feed with its serial number
 * changed, and named in a list file per size. Each run starts in an empty work folder and is
 * counted only when its exit status and the line counts of both index files fit. The medians per
 * diskette then decide two verdicts: the time for 1,000 and the growth from 100 to 10,000.
 */
#include "bench/index_command_bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/child_run.h"

namespace dz::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 30;
// Keep these ascending: the last one sets how many images are made, and the verdicts pick their
// sizes by position, 0 for 100, 1 for 1,000 and 2 for 10,000.
constexpr int kSizes[] = {100, 1000, 10000};
constexpr double kThousandGoalSeconds = 5.0;
constexpr double kFlatGoal = 1.5;  // per diskette at 10,000 against 100, at most

// Twenty rules as a collector writes them: most never match these diskettes, so that every
// file is tried against many before the one that takes it.
constexpr char kRules[] =
    "# twenty rules\n"
    "*.COM = Programs\n"
    "*.SYS = System\n"
    "CONFIG.* = System\n"
    "AUTOEXEC.* = System\n"
    "*.PAS = Pascal sources\n"
    "*.C = C sources\n"
    "*.H = C sources\n"
    "*.ASM = Assembler\n"
    "*.ZIP = Archives\n"
    "*.ARC = Archives\n"
    "*.LZH = Archives\n"
    "*.PCX = Pictures\n"
    "*.GIF = Pictures\n"
    "image:ARCADE* = Games\n"
    "README.* = Documents\n"
    "*.DOC = Documents\n"
    "GAME*.EXE = Games\n"
    "*.EXE = Programs\n"
    "*.BAS = Basic programs\n"
    "*.TXT = Texts\n";

// Adds the sbin folders, where mkfs.fat often lives outside an ordinary user's PATH. The
// parentheses make the redirections cover a whole `&&` chain, and with input from /dev/null no
// tool can wait for an answer. The tools' own output is dropped, so `problem` names only the
// command.
bool Shell(const std::string& command, std::string& problem) {
  const std::string line = "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; (" +
                           command + ") </dev/null >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) {
    problem = "failed: " + command;
    return false;
  }
  return true;
}

// A 1.44 MB diskette of 30 files: programs, Basic, texts and data.
bool MakeDiskette(const std::string& folder, std::string& problem) {
  const std::string files = folder + "/files";
  fs::create_directories(files);
  const char* const kinds[] = {"GAME%d.EXE", "PROG%d.BAS", "NOTE%d.TXT", "DATA%d.DAT"};
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    // The kind goes round by `i % 4` and the number keeps names apart: file 5 is PROG5.BAS, file
    // 29 is PROG29.BAS. Lengths differ too, from 20 lines in file 0 to 107 in file 29.
    std::snprintf(name, sizeof name, kinds[i % 4], i);
    std::ofstream out(files + "/" + name, std::ios::binary);
    for (int line = 0; line < 20 + 3 * i; ++line)
      out << "Line " << line << " of " << name << "\r\n";
  }
  const std::string image = folder + "/disk.img";
  return Shell(
      "mkfs.fat -C -n BENCH '" + image + "' 1440 && mcopy -i '" + image + "' '" + files + "'/* ::",
      problem);
}

// `bytes` as a file whose blocks of zeros are holes.
bool WriteSparse(const std::string& path, const std::vector<char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  constexpr size_t kBlock = 4096;
  bool ok = true;
  // Skipped blocks leave holes because every write names its own offset; the file position plays
  // no part. A write of fewer bytes than asked counts as a failure.
  for (size_t at = 0; at < bytes.size() && ok; at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::all_of(begin, begin + static_cast<std::ptrdiff_t>(n), [](char c) { return c == 0; })) {
      continue;
    }
    ok = pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }
  // Sets the full length. When the image ends in zeros no write has reached its end, and the file
  // would otherwise be too short.
  ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  // `close` stands first so that it runs even after a failed write, and its own error makes the
  // result false as well.
  return close(fd) == 0 && ok;
}

// 10,000 copies, each with a serial number of its own (no copy is a duplicate of another),
// and a list of the first N for every size measured.
bool MakeFeeds(const std::string& folder, std::string& problem) {
  std::ifstream in(folder + "/disk.img", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string images = folder + "/images";
  fs::create_directories(images);
  std::vector<std::string> names;
  for (int i = 0; i < kSizes[std::size(kSizes) - 1]; ++i) {
    // The two low bytes of the serial are enough, as the highest number, 9,999, fits in 16 bits.
    // Image 300 (0x012C) gets 0x2C and 0x01.
    bytes[39] = static_cast<char>(i);  // the volume serial number
    bytes[40] = static_cast<char>(i >> 8);
    char name[32];
    std::snprintf(name, sizeof name, "D%05d.IMG", i);
    if (!WriteSparse(images + "/" + name, bytes)) {
      problem = "cannot write " + images + "/" + name;
      return false;
    }
    names.push_back(name);
  }
  // Each list is the beginning of the next larger one, so the feeds share their first images. The
  // names are relative to the folder that holds the list.
  for (const int size : kSizes) {
    std::ofstream list(folder + "/list-" + std::to_string(size) + ".txt");
    for (int i = 0; i < size; ++i) list << "images/" << names[static_cast<size_t>(i)] << "\n";
  }
  return true;
}

// A file that cannot be opened counts as 0 lines, so a missing index fails the comparison of
// counts.
size_t CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace

bool IndexCommandFigures(const std::string& binary, const std::string& data, int runs,
                         Results& results, std::string& problem) {
  const std::string folder = data + "/index-command";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::fprintf(stderr, "bench: index: making 10,000 images\n");
  // The feeds are copies of the disk.img that MakeDiskette leaves, so the order matters; the `||`
  // stops at the first failure with `problem` already set.
  if (!MakeDiskette(folder, problem) || !MakeFeeds(folder, problem)) return false;
  const std::string rules = folder + "/rules.txt";
  // The unnamed stream is closed at the end of this statement, so the rules are on disk before any
  // run reads them.
  std::ofstream(rules) << kRules;

  double per_diskette[std::size(kSizes)] = {};
  for (size_t s = 0; s < std::size(kSizes); ++s) {
    const int size = kSizes[s];
    Figure figure{"index_" + std::to_string(size),
                  "index: " + std::to_string(size) + " raw images of 30 files, 20 rules",
                  Unit::kSeconds,
                  {},
                  {}};
    // The largest feed runs once: it takes as long as all the others together.
    const int these_runs = size >= 10000 ? 1 : runs;
    for (int run = 0; run < these_runs; ++run) {
      std::fprintf(stderr, "bench: index: %d images, run %d\n", size, run + 1);
      const std::string work = folder + "/work";
      // Whatever the run before wrote is removed, so that each run indexes into an empty folder
      // and both line counts are its own.
      fs::remove_all(work);
      fs::create_directories(work);
      const ChildRun r =
          RunMeasured({{binary, "-C", work, "index", "--feed",
                        folder + "/list-" + std::to_string(size) + ".txt", "--rules", rules},
                       "",
                       "",
                       ""},
                      folder + "/time.out");
      const size_t lines = CountLines(work + "/DISK1.IDX");
      // Every file of every image must give one line in each index: 3,000 lines for 100 images,
      // 300,000 for 10,000. A run that stopped short would otherwise pass for a fast one.
      if (r.status != 0 || lines != static_cast<size_t>(size * kFiles) ||
          CountLines(work + "/DISK2.IDX") != lines) {
        problem = "index of " + std::to_string(size) + " images: status " +
                  std::to_string(r.status) + ", " + std::to_string(lines) + " lines";
        return false;
      }
      figure.time.values.push_back(r.seconds);
      figure.peak_kib.values.push_back(static_cast<double>(r.peak_kib));
    }
    // Taken before the figure is moved into the results, since its values are gone afterwards.
    per_diskette[s] = figure.time.Median() / size;
    results.figures.push_back(std::move(figure));
  }
  const double thousand = per_diskette[1] * 1000;
  results.verdicts.push_back({"index_1000_goal",
                              "index: 1,000 raw images of 30 files with 20 rules in " +
                                  Seconds(thousand) + " (goal < 5 s)",
                              thousand, kThousandGoalSeconds, thousand < kThousandGoalSeconds});
  // For example, 100 diskettes in 0.4 s are 4 ms each and 10,000 in 50 s are 5 ms each: 1.25,
  // which meets the goal of 1.5.
  const double flat = per_diskette[2] / per_diskette[0];
  char text[128];
  std::snprintf(text, sizeof text,
                "index: time per diskette at 10,000 diskettes / at 100: %.2f x (goal <= %.1f x)",
                flat, kFlatGoal);
  results.verdicts.push_back({"index_flat", text, flat, kFlatGoal, flat <= kFlatGoal});
  results.notes.push_back(
      "index: copies of a 1.44 MB diskette of 30 files, each its own serial, with the catalogue "
      "database");
  // Reached only on success; after a failure the images and the last work folder stay for a look,
  // until the next call removes them at its start.
  fs::remove_all(folder);
  return true;
}

}  // namespace dz::bench
