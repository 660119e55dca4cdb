/*
 * Measures the emulated drive in this process, without starting the program. One diskette is made
 * with outside tools, stored in three formats and copied into two feeds; then the time to a
 * listing and the time per fed image are taken. The steps depend on each other: the copies are
 * made from the first image, and the listings and feeds need all the files in place. Problems
 * travel back as false with a text in `problem`, so the caller decides what follows.
 */
#include "bench/drive_a_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "drives/diskette_feed.h"
#include "drives/image_drive.h"

namespace dz::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFeedImages = 1000;
constexpr double kListingGoalSeconds = 0.020;
constexpr double kFeedGapGoalSeconds = 0.002;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The parentheses make the redirections cover the whole command line, and the export gives each
// command in it the same PATH. A tool that asks a question gets the end of input instead of
// waiting.
bool Shell(const std::string& command, std::string& problem) {
  std::string line = "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; (" + command +
                     ") </dev/null >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) {
    problem = "failed: " + command;
    return false;
  }
  return true;
}

// The path must not hold a single quote itself, as that would end the quoting.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// A 1.44 MB diskette with 40 files of text and a few of numbers, as a collection holds them.
bool MakeDiskette(const std::string& folder, std::string& problem) {
  const std::string files = folder + "/files";
  fs::create_directories(files);
  // The files grow from 100 to 490 lines. TimeListing expects exactly 40 entries, so the two
  // numbers have to change together.
  for (int i = 0; i < 40; ++i) {
    std::ofstream out(files + "/FILE" + std::to_string(i) + ".TXT", std::ios::binary);
    for (int line = 0; line < 100 + 10 * i; ++line) {
      out << "Line " << line << " of file " << i << ": " << (line * 7919 + i * 104729) % 1000003
          << " pounds, shillings and pence\r\n";
    }
  }
  const std::string image = folder + "/disk.img";
  // The second command runs after the first has succeeded and converts the same image, so all
  // three formats hold the same diskette. It works inside the folder, which lets zip store a bare
  // file name.
  return Shell("mkfs.fat -C -n BENCH " + Quote(image) + " 1440 && mcopy -i " + Quote(image) + " " +
                   Quote(files) + "/* ::",
               problem) &&
         Shell("cd " + Quote(folder) + " && dsktrans -itype raw -otype imd disk.img disk.imd" +
                   " && zip -q -9 disk.zip disk.img",
               problem);
}

// `count` copies of the diskette, each with a serial number of its own (so that none is a
// duplicate of another), raw in `raw` and each in its own zip in `zipped`.
bool MakeFeeds(const std::string& folder, const std::string& raw, const std::string& zipped,
               std::string& problem) {
  std::ifstream in(folder + "/disk.img", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  fs::create_directories(raw);
  fs::create_directories(zipped);
  for (int i = 0; i < kFeedImages; ++i) {
    // The low byte goes first: image 300 gets 44 and then 1, as 300 = 256 + 44. Two bytes keep up
    // to 65,536 images apart.
    bytes[39] = static_cast<char>(i);  // the volume serial number
    bytes[40] = static_cast<char>(i >> 8);
    char name[32];
    std::snprintf(name, sizeof name, "D%04d.IMG", i);
    // The temporary stream closes at the end of this statement, so the file is complete before zip
    // reads it.
    std::ofstream(raw + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
  }
  // Runs as many zips at once as there are processors. xargs ends the pipeline and reports a
  // failure if one of them fails. D0007.IMG becomes D0007.IMG.zip.
  return Shell("cd " + Quote(raw) + " && ls | xargs -P \"$(nproc)\" -I{} zip -q -9 " +
                   Quote(zipped) + "/{}.zip {}",
               problem);
}

// Seconds to reach the listing of `image` through drive A:, as DIR reads it.
bool TimeListing(const std::string& image, int runs, Figure& figure, std::string& problem) {
  for (int run = 0; run < runs; ++run) {
    // A new drive for each run, so that nothing an earlier one holds in memory shortens the
    // reading. Making it stays outside the measured time.
    ImageDrive drive(image);
    DirectoryListing listing;
    double start = Now();
    int error = drive.ReadRoot(listing);
    double seconds = Now() - start;
    if (error != 0 || listing.entries.size() != 40) {
      problem = "listing " + image + ": error " + std::to_string(error);
      return false;
    }
    figure.time.values.push_back(seconds);
  }
  return true;
}

// Seconds per image of a whole feed: every image put in, listed and counted.
bool TimeFeed(const std::string& folder, const std::string& log, int runs, Figure& figure,
              std::string& problem) {
  for (int run = 0; run < runs; ++run) {
    // Takes away the log of the run before, so that each run starts from the same state.
    fs::remove(log);
    double start = Now();
    // Opening the feed counts in the measured time and is spread over its images.
    std::unique_ptr<DisketteFeed> feed = DisketteFeed::Open(folder, problem, log);
    if (!feed) return false;
    int counted = 0;
    while (feed->InsertNext()) {
      DirectoryListing listing;
      // An image is recorded as counted after its listing has been read without error; the first
      // failure ends the whole measurement.
      if (feed->ReadRoot(listing) != 0 ||
          !feed->RecordCounted("DSK" + std::to_string(counted), problem)) {
        problem = "feed " + folder + ": image " + std::to_string(counted) + " " + problem;
        return false;
      }
      ++counted;
    }
    double seconds = Now() - start;
    // A feed that stops early would give a time for fewer images than the label says. The check
    // also keeps the division below from meeting a zero.
    if (counted != kFeedImages) {
      problem = "feed " + folder + ": " + std::to_string(counted) + " images counted";
      return false;
    }
    figure.time.values.push_back(seconds / counted);
  }
  return true;
}

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  return text;
}

}  // namespace

// Any earlier data is cleared first. On failure the folder stays on the disk, and figures already
// added stay in `results`.
bool DriveAFigures(const std::string& data, int runs, Results& results, std::string& problem) {
  const std::string folder = data + "/drive-a";
  const std::string raw = folder + "/raw", zipped = folder + "/zipped";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::fprintf(stderr, "bench: drive A: making images\n");
  if (!MakeDiskette(folder, problem) || !MakeFeeds(folder, raw, zipped, problem)) return false;

  struct Listing {
    const char* key;
    const char* label;
    const char* file;
  };
  const Listing listings[] = {
      {"listing_raw", "drive A: 1.44 MB raw image to its listing", "disk.img"},
      {"listing_imd", "drive A: 1.44 MB IMD image to its listing", "disk.imd"},
      {"listing_zip", "drive A: 1.44 MB zipped image to its listing", "disk.zip"},
  };
  for (const Listing& l : listings) {
    Figure figure{l.key, l.label, Unit::kMicroseconds, {}, {}};
    // A single listing is short, so it is repeated four times as often: 5 runs give 20 values.
    if (!TimeListing(folder + "/" + l.file, 4 * runs, figure, problem)) return false;
    // Compares the text, not the pointers. The raw image gets a figure but no goal.
    if (l.file != std::string("disk.img")) {
      double median = figure.time.Median();
      results.verdicts.push_back(
          {std::string(l.key) + "_goal",
           std::string(l.label) + ": " + Milliseconds(median) + " (goal < 20 ms)", median,
           kListingGoalSeconds, median < kListingGoalSeconds});
    }
    results.figures.push_back(std::move(figure));
  }

  const int feed_runs = runs;
  Figure raw_feed{"feed_raw", "feed of 1,000 raw images, per image", Unit::kMicroseconds, {}, {}};
  Figure zip_feed{
      "feed_zip", "feed of 1,000 zipped images, per image", Unit::kMicroseconds, {}, {}};
  std::fprintf(stderr, "bench: drive A: feeds\n");
  // The logs lie beside the two fed folders, not in them, so a feed does not find them among its
  // images.
  if (!TimeFeed(raw, folder + "/FEED-raw.LOG", feed_runs, raw_feed, problem) ||
      !TimeFeed(zipped, folder + "/FEED-zip.LOG", feed_runs, zip_feed, problem)) {
    return false;
  }
  // The difference of the two medians, per image: 1.50 ms zipped and 0.40 ms raw give 1.10 ms,
  // within the goal. It is negative when the zipped feed is faster, which meets the goal as well.
  double gap = zip_feed.time.Median() - raw_feed.time.Median();
  results.verdicts.push_back(
      {"feed_zip_gap",
       "zipped feed slower per image than raw by " + Milliseconds(gap) + " (goal <= 2 ms)", gap,
       kFeedGapGoalSeconds, gap <= kFeedGapGoalSeconds});
  results.figures.push_back(std::move(raw_feed));
  results.figures.push_back(std::move(zip_feed));
  results.notes.push_back(
      "drive A: a 1.44 MB diskette of 40 text files; feeds of 1,000 copies, each its own serial");
  fs::remove_all(folder);
  return true;
}

}  // namespace dz::bench
