/*
 * Measures the catalogue database in two ways: by recordings made in this process, and by queries
 * run as child processes. One nearly full image is recorded repeatedly into a small database; then
 * a large made-up catalogue is built, its file size taken and three queries timed over it. The
 * random generators have a fixed seed, so an added or removed draw changes the data made after it.
 * Medians are held against goals in the verdicts: a missed goal stops nothing, but a failed
 * recording or query ends the bench.
 */
#include "bench/database_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/child_run.h"
#include "bench/inside_files_bench.h"
#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "drives/image_drive.h"
#include "runtime/format.h"

namespace dz::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kImageFolders = 8;
constexpr int kImageFiles = 224;
constexpr int kDiskettes = 10000;
// Used for the texts alone; it has to agree with the loops of MadeUpVolume, 5 * (1 + 9) = 50.
constexpr int kEntries = 50;  // per diskette: 5 folders of 9 files each
constexpr double kRecordGoal = 0.010;
constexpr double kSizeGoalMib = 150;
constexpr double kFindGoal = 0.2;
constexpr double kDuplicatesGoal = 1.0;

// A 1.44 MB FAT12 image made by mkfs.fat and mtools: 224 files of about 5.9 KB in 8 folders,
// the disk nearly full.
std::string MakeFullImage(const std::string& data) {
  const std::string tree = data + "/image-tree";
  std::mt19937_64 random(1987);
  for (int f = 0; f < kImageFiles; ++f) {
    const std::string folder = tree + "/DIR" + std::to_string(f % kImageFolders);
    fs::create_directories(folder);
    // Between 5800 and 5999 bytes, which is 12 sectors of 512 bytes for each file. The 224 files
    // take 2688 sectors, close to what a 1.44 MB diskette can hold, so a larger size or count
    // could make mcopy fail.
    std::string bytes(5800 + random() % 200, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(folder + "/FILE" + std::to_string(f) + ".BIN", std::ios::binary) << bytes;
  }
  const std::string image = data + "/full.img";
  // mkfs.fat -C refuses to write over an existing file, so an image left by an earlier run has to
  // go first.
  fs::remove(image);
  Shell("mkfs.fat -C -n FULL '" + image + "' 1440 >/dev/null");
  for (int d = 0; d < kImageFolders; ++d) {
    Shell("mcopy -s -i '" + image + "' '" + tree + "/DIR" + std::to_string(d) + "' ::");
  }
  return image;
}

// A made-up diskette of 5 folders of 9 files, its contents a few hundred bytes each; one
// file in five has contents that other diskettes have too.
class MadeUpVolume : public DisketteVolume {
 public:
  // The generator is shared by reference, so each diskette carries on the sequence where the one
  // before stopped and gets contents of its own.
  MadeUpVolume(int diskette, std::mt19937_64& random) {
    facts_.source = "/images/disk" + std::to_string(diskette) + ".img";
    facts_.kind = SourceKind::kImage;
    facts_.file_system = "FAT12";
    facts_.label = "DISK" + std::to_string(diskette);
    facts_.serial = static_cast<uint32_t>(random());
    facts_.total_bytes = 1457664;
    facts_.free_bytes = random() % 1457664;
    static const char* kExtensions[] = {"EXE", "COM", "TXT", "BAS", "DOC", "ZIP", "DAT"};
    static const char* kFolders[] = {"UTILS", "GAMES", "DOCS", "SOURCE", "MISC"};
    for (int f = 0; f < 5; ++f) {
      VolumeEntry folder;
      folder.name = kFolders[f];
      folder.path = folder.name;
      folder.is_directory = true;
      folder.attributes = kAttrDirectory;
      entries_.push_back(folder);
      // A folder gets an empty string, which keeps contents_ parallel to entries_: ReadFile uses
      // one index for both.
      contents_.emplace_back();
      for (int i = 0; i < 9; ++i) {
        VolumeEntry file;
        file.name = "F" + std::to_string(random() % 1000000);
        file.extension = kExtensions[random() % 7];
        file.path = folder.path + "\\" + file.name + "." + file.extension;
        file.year = 1985 + static_cast<int>(random() % 15);
        file.month = 1 + static_cast<int>(random() % 12);
        file.day = 1 + static_cast<int>(random() % 28);
        file.attributes = kAttrArchive;
        // The id alone decides the bytes, so equal ids give equal files. One draw in five picks
        // among 5000 ids: of the 450,000 files about 90,000 share them, some 18 files to an id.
        // The others draw from the full 64 bits and hardly ever meet.
        const uint64_t id = random() % 5 == 0 ? random() % 5000 : random();
        std::string bytes = "contents " + std::to_string(id);
        // Always lengthens, as the text has at most 29 characters. Id 1234 gives "contents 1234"
        // filled up to 200 + 34 = 234 bytes with the byte 210, the low eight bits of the id.
        bytes.resize(200 + id % 400, static_cast<char>(id));
        file.size = bytes.size();
        entries_.push_back(file);
        contents_.push_back(bytes);
      }
    }
  }
  const VolumeFacts& Facts() const override { return facts_; }
  const std::vector<VolumeEntry>& Entries() const override { return entries_; }
  std::string ReadFile(size_t index, const ByteSink& sink) override {
    sink(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents_[index].data()),
                                  contents_[index].size()));
    return {};
  }
  // Passes the first file's contents off as the image: entry 0 is the folder UTILS, entry 1 its
  // first file.
  std::string ReadImage(const ByteSink& sink) override { return ReadFile(1, sink); }

 private:
  VolumeFacts facts_;
  std::vector<VolumeEntry> entries_;
  std::vector<std::string> contents_;
};

// The catalogue of 10,000 recorded diskettes: DIZORUZ.DB, and DISK1.IDX with a line for
// every root folder (they hold every file) in FILTYPS.DAT's categories.
std::string MakeLargeCatalogue(const std::string& data) {
  const std::string folder = data + "/database";
  fs::remove_all(folder);
  fs::create_directories(folder);
  WriteCategoryFile(folder + "/FILTYPS.DAT", 150, kDiskettes);
  auto db = OpenCatalogForWriting(folder + "/" + kCatalogDbName);
  // Made for measuring, not kept: no waiting for the disk at every diskette.
  db->Exec("PRAGMA synchronous = OFF");
  std::mt19937_64 random(1987);
  std::ofstream index(folder + "/DISK1.IDX", std::ios::binary);
  for (int d = 1; d <= kDiskettes; ++d) {
    MadeUpVolume volume(d, random);
    const std::string disk_id = "DSK100-" + NumberText(d);
    RecordVolume(*db, disk_id, volume, "2026-12-24 12:00:00");
    for (const VolumeEntry& entry : volume.Entries()) {
      if (!entry.is_directory) continue;
      // The category runs from 1 to 150 and comes round again: diskette 149 gets 150, diskette 150
      // gets 1. It has to stay within the 150 asked of WriteCategoryFile above.
      std::string line = NumberForm(1 + d % 150);
      // Pads to the next multiple of 14, and adds a whole 14 when the length is one already, so a
      // blank always follows. A number form of 3 characters grows to 14; the 23 of the folder
      // entry make 37, and the second padding brings the line to 42, where the disk id starts.
      line.append(14 - line.size() % 14, ' ');
      std::string dir_entry = entry.name;
      dir_entry.resize(13, ' ');
      dir_entry += "    <DIR> ";
      line += dir_entry;
      line.append(14 - line.size() % 14, ' ');
      index << line << disk_id << "\r\n";
    }
  }
  // The index stream closes on return, so the queries started later find the file complete.
  return folder;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

void DatabaseFigures(const BenchOptions& options, const std::string& data,
                     const std::string& scratch, Results& results) {
  // Recording one full image, in process: what the indexing run adds to its diskette.
  Say("recording a full 1.44 MB image");
  const std::string image = MakeFullImage(data);
  const std::string record_db = data + "/record.db";
  fs::remove(record_db);
  CatalogRecorder recorder(record_db);
  ImageDrive drive(image);
  Figure record{"db_record_image",
                "record a 1.44 MB image, " + std::to_string(kImageFiles) + " files in folders",
                Unit::kSeconds,
                {},
                {}};
  // Twice the usual number of runs, all under the same disk id and into the same file. With 5 runs
  // that is 10 recordings, of which the first alone meets a new database.
  for (int run = 0; run < 2 * options.runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    recorder.DisketteListed("DSK100- 1", drive);
    recorder.Settle();  // the recording runs on a thread of its own until here
    record.time.values.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  // Looked at once, after the last run; a recording that went wrong would otherwise leave a time
  // that looks valid.
  if (!recorder.Problems().empty()) Fail("recording the image: " + recorder.Problems().front());
  // Taken before the figure is moved into the results, since its values are gone from here
  // afterwards.
  const double record_median = record.time.Median();
  results.figures.push_back(std::move(record));
  char text[160];
  std::snprintf(text, sizeof text,
                "recording a full image adds %.1f ms to its diskette (goal: < %.0f ms)",
                record_median * 1e3, kRecordGoal * 1e3);
  results.verdicts.push_back(
      {"db_record_image", text, record_median, kRecordGoal, record_median < kRecordGoal});

  Say("making a database of 10,000 diskettes x 50 entries");
  const std::string catalogue = MakeLargeCatalogue(data);
  // Counts DIZORUZ.DB alone, without DISK1.IDX or the category file beside it.
  const double mib = static_cast<double>(fs::file_size(catalogue + "/" + kCatalogDbName)) / 1048576;
  std::snprintf(text, sizeof text,
                "DIZORUZ.DB of %d diskettes x %d entries: %.1f MiB (goal: < %.0f MiB)", kDiskettes,
                kEntries, mib, kSizeGoalMib);
  results.verdicts.push_back({"db_size_mib", text, mib, kSizeGoalMib, mib < kSizeGoalMib});

  struct Query {
    const char* key;
    std::string label;
    std::vector<std::string> args;
    double goal;
  };
  // These arguments pass through no shell, so the backslash and the star reach the program as
  // written. The label serves as progress line, as name of the figure and as start of the verdict.
  const Query queries[] = {
      {"db_find_path",
       "find 'UTILS\\*.EXE' over 500,000 entries",
       {"find", "--format", "csv", "UTILS\\*.EXE"},
       kFindGoal},
      {"db_find_name",
       "find '*.BAS' at any depth",
       {"find", "--format", "csv", "*.BAS"},
       kFindGoal},
      {"db_duplicates",
       "duplicates --by content",
       {"duplicates", "--by", "content"},
       kDuplicatesGoal},
  };
  for (const Query& query : queries) {
    Say(query.label);
    Figure figure{query.key, query.label, Unit::kSeconds, {}, {}};
    std::vector<std::string> argv = {options.binary, "-C", catalogue};
    argv.insert(argv.end(), query.args.begin(), query.args.end());
    for (int run = 0; run < options.runs; ++run) {
      const ChildRun r = RunMeasured({argv, "", "", ""}, scratch);
      // Checked before the values are stored, so the time of a failed query never enters a median.
      // A program ended by a signal stops the bench here too, as its status is then 128 or more.
      if (r.status != 0) Fail(query.label + ": exit status " + std::to_string(r.status));
      figure.time.values.push_back(r.seconds);
      figure.peak_kib.values.push_back(static_cast<double>(r.peak_kib));
    }
    const double median = figure.time.Median();
    results.figures.push_back(std::move(figure));
    std::snprintf(text, sizeof text, "%s: %.3f s (goal: < %.1f s)", query.label.c_str(), median,
                  query.goal);
    results.verdicts.push_back({query.key, text, median, query.goal, median < query.goal});
  }
  InsideFilesFigures(options, data, scratch, catalogue, results);
  results.notes.push_back("database: " + std::to_string(kDiskettes) + " made-up diskettes of " +
                          std::to_string(kEntries) +
                          " entries (5 folders of 9 files, one file in five of shared contents); "
                          "the image: mkfs.fat and mcopy, " +
                          std::to_string(kImageFiles) + " files of about 5.9 KB in " +
                          std::to_string(kImageFolders) + " folders");
}

}  // namespace dz::bench
