#include "db/diskette_recording.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "base/checksums.h"
#include "db/inside_files.h"
#include "pc/cp437.h"

namespace dz {
namespace {

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  for (const char byte : cp437) text.append(Cp437Utf8(static_cast<uint8_t>(byte)));
  return text;
}

std::string DateTimeText(const VolumeEntry& entry) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", entry.year, entry.month,
                entry.day, entry.hour, entry.minute, entry.second);
  return text;
}

// Contents up to this size are read into memory and hashed on the crew's threads while the
// next are read; larger ones (a hard-disk image, a large file of a folder) are hashed as they
// are read. No more than this is read ahead of the hashing of files.
constexpr uint64_t kInMemory = 64u << 20;
// A file smaller than this is hashed at once, where it was read: handing it over would cost
// about as much. One at least this large gets a thread for each of its three checksums, and
// so does an image; a smaller image is hashed where it was read.
constexpr size_t kInlineFile = 4u << 10;
constexpr size_t kSplitFile = 64u << 10;
// What is kept for the next diskette: the buffers of a diskette's files up to this many bytes
// in all (a 2.88 MB diskette's), and up to this many of them.
constexpr size_t kKeptBytes = 4u << 20;
constexpr size_t kKeptBuffers = 1024;

constexpr ChecksumKind kChecksumKinds[] = {ChecksumKind::kCrc32, ChecksumKind::kMd5,
                                           ChecksumKind::kSha1};

// Binds the size and checksums of an image from parameter `at` on; nothing when it has none.
Statement& BindImage(Statement& statement, int at, uint64_t size,
                     const std::optional<Checksums>& image) {
  if (!image) return statement;
  return statement.Bind(at, static_cast<int64_t>(size))
      .Bind(at + 1, static_cast<int64_t>(image->crc32))
      .Bind(at + 2, image->md5)
      .Bind(at + 3, image->sha1);
}

}  // namespace

// Everything of a diskette read, and the checksums as the threads take them. The threads
// write into it and read the hashing's buffers: they end before it goes.
class DisketteHashing::Gathering {
 public:
  Gathering(DisketteHashing& hashing, const std::vector<VolumeEntry>& entries)
      : inside(entries), hashing_(hashing) {}
  ~Gathering() {
    hashing_.crew_.WaitQuietly();
    hashing_.image_crew_.WaitQuietly();
    hashing_.Trim();
  }
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  // One per entry; none for a directory or a file that could not be read.
  const std::vector<std::optional<Checksums>>& Files() {
    hashing_.crew_.Wait();
    return files_;
  }
  // None for a folder or an image that could not be read.
  const std::optional<Checksums>& Image() {
    hashing_.image_crew_.Wait();
    return image_;
  }
  // Whether the image's checksums are being taken still.
  bool ImageLater() const { return image_later_; }

  uint64_t image_size = 0;
  InsideFiles inside;

 private:
  friend class DisketteHashing;
  DisketteHashing& hashing_;
  std::optional<Checksums> image_;
  bool image_later_ = false;
  std::vector<std::optional<Checksums>> files_;
};

DisketteHashing::DisketteHashing()
    : crew_(WorkCrew::HelpersForCores(3)),
      image_crew_(std::min<size_t>(2, WorkCrew::HelpersForCores(3))) {}

std::vector<uint8_t>& DisketteHashing::Buffer(size_t slot) {
  if (slot >= buffers_.size()) buffers_.resize(slot + 1);
  buffers_[slot].clear();
  return buffers_[slot];
}

void DisketteHashing::HashImage(DisketteVolume& volume, Gathering& gathering,
                                RecordOutcome& outcome) {
  const VolumeFacts& facts = volume.Facts();
  if (facts.kind == SourceKind::kFolder) return;
  if (facts.image_taken) {
    gathering.image_ = facts.image_taken->checksums;
    gathering.image_size = facts.image_taken->size;
    return;
  }
  image_.clear();
  std::optional<ChecksumPass> direct;
  const std::string problem = volume.ReadImage([&](std::span<const uint8_t> piece) {
    gathering.image_size += piece.size();
    if (!direct && image_.size() + piece.size() <= kInMemory) {
      image_.insert(image_.end(), piece.begin(), piece.end());
      return;
    }
    if (!direct) {
      direct.emplace();
      direct->Add(image_);
      std::vector<uint8_t>().swap(image_);
    }
    direct->Add(piece);
  });
  if (!problem.empty()) {
    outcome.unread.push_back("the image: " + problem);
    return;
  }
  if (direct || image_.size() < kSplitFile) {
    if (!direct) direct.emplace().Add(image_);
    gathering.image_ = direct->Finish();
    return;
  }
  Checksums& into = gathering.image_.emplace();
  gathering.image_later_ = true;
  for (const ChecksumKind kind : kChecksumKinds) {
    image_crew_.Add([this, kind, &into] { TakeChecksum(kind, image_, into); });
  }
}

void DisketteHashing::HashFiles(DisketteVolume& volume, Gathering& gathering,
                                RecordOutcome& outcome) {
  const std::vector<VolumeEntry>& entries = volume.Entries();
  std::vector<std::optional<Checksums>>& files = gathering.files_;
  files.resize(entries.size());
  // For the files hashed here: too large to be read whole, or too small to hand over.
  std::optional<ChecksumPass> stream;
  uint64_t in_flight = 0;
  size_t slot = 0;
  // Files of middling size go to a thread together, some 64 KiB at a time, so that a thread
  // is woken for each piece of work worth it rather than for every file.
  struct Piece {
    std::span<const uint8_t> contents;
    Checksums* into;
  };
  std::vector<Piece> group;
  size_t group_bytes = 0;
  const auto hand_over = [&] {
    if (group.empty()) return;
    crew_.Add([pieces = std::move(group)] {
      ChecksumPass pass;
      for (const Piece& piece : pieces) {
        pass.Add(piece.contents);
        *piece.into = pass.Finish();
      }
    });
    group.clear();
    group_bytes = 0;
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_directory) continue;
    const bool whole = entries[i].size <= kInMemory;
    if (whole && in_flight + entries[i].size > kInMemory) {
      hand_over();
      crew_.Wait();
      in_flight = 0;
      slot = 0;
    }
    std::vector<uint8_t>* buffer = whole ? &Buffer(slot++) : nullptr;
    if (!whole && !stream) stream.emplace();
    // The contents of an archive or a description are kept for a look inside.
    std::vector<uint8_t> kept;
    size_t head = 0;
    bool read = false, keep = false;
    const std::string problem = volume.ReadFile(i, [&](std::span<const uint8_t> bytes) {
      if (!read) {
        head = bytes.size();
        if (!whole) keep = gathering.inside.Wanted(i, bytes);
      }
      read = true;
      if (whole) {
        buffer->insert(buffer->end(), bytes.begin(), bytes.end());
        return;
      }
      if (keep) kept.insert(kept.end(), bytes.begin(), bytes.end());
      stream->Add(bytes);
    });
    if (!whole) {
      const Checksums sums = stream->Finish();
      if (problem.empty()) {
        files[i] = sums;
        if (keep) gathering.inside.Take(i, kept);
      }
    }
    if (!problem.empty()) {
      outcome.unread.push_back(Utf8Of(entries[i].path) + ": " + problem);
      continue;
    }
    ++outcome.files;
    if (!whole) continue;
    const std::span<const uint8_t> contents(*buffer);
    in_flight += contents.size();
    if (read && gathering.inside.Wanted(i, contents.first(head))) {
      gathering.inside.Take(i, contents);
    }
    Checksums& into = files[i].emplace();
    if (contents.size() < kInlineFile) {
      ChecksumPass& pass = stream ? *stream : stream.emplace();
      pass.Add(contents);
      into = pass.Finish();
      continue;
    }
    if (contents.size() < kSplitFile) {
      group.push_back({contents, &into});
      group_bytes += contents.size();
      if (group_bytes >= kSplitFile) hand_over();
      continue;
    }
    for (const ChecksumKind kind : kChecksumKinds) {
      crew_.Add([kind, contents, &into] { TakeChecksum(kind, contents, into); });
    }
  }
  hand_over();
}

void DisketteHashing::Trim() {
  if (image_.capacity() > kKeptBytes) std::vector<uint8_t>().swap(image_);
  if (buffers_.size() > kKeptBuffers) buffers_.resize(kKeptBuffers);
  size_t kept = 0;
  for (std::vector<uint8_t>& buffer : buffers_) {
    kept += buffer.capacity();
    if (kept > kKeptBytes) {
      kept -= buffer.capacity();
      std::vector<uint8_t>().swap(buffer);
    }
  }
}

std::unique_ptr<DisketteHashing::Gathering> DisketteHashing::Begin(DisketteVolume& volume,
                                                                   RecordOutcome& outcome) {
  auto gathering = std::make_unique<Gathering>(*this, volume.Entries());
  HashImage(volume, *gathering, outcome);
  HashFiles(volume, *gathering, outcome);
  return gathering;
}

const char* SourceKindName(SourceKind kind) {
  switch (kind) {
    case SourceKind::kFolder:
      return "folder";
    case SourceKind::kImage:
      return "image";
    case SourceKind::kDevice:
      return "device";
  }
  return "folder";
}

std::string TimeNowText() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

RecordOutcome RecordVolume(SqliteDb& db, const std::string& disk_id, DisketteVolume& volume,
                           const std::string& recorded) {
  DisketteHashing hashing;
  return DisketteWriter(db).Record(disk_id, volume, recorded, hashing);
}

DisketteWriter::DisketteWriter(SqliteDb& db)
    : db_(db),
      remove_(db, "DELETE FROM diskette WHERE disk_id = ?1"),
      diskette_(db,
                "INSERT INTO diskette(disk_id, source, kind, image_size, image_crc32, "
                "image_md5, image_sha1, file_system, label, serial, free_bytes, total_bytes, "
                "recorded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"),
      image_(db,
             "UPDATE diskette SET image_size = ?1, image_crc32 = ?2, image_md5 = ?3, "
             "image_sha1 = ?4 WHERE id = ?5"),
      entry_(db,
             "INSERT INTO entry(diskette, seq, path, name, extension, directory, size, "
             "modified, attributes, crc32, md5, sha1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
             "?9, ?10, ?11, ?12)") {}

RecordOutcome DisketteWriter::Record(const std::string& disk_id, DisketteVolume& volume,
                                     const std::string& recorded, DisketteHashing& hashing) {
  // A use that failed half-way may have left a statement stepped or bound.
  for (Statement* statement : {&remove_, &diskette_, &image_, &entry_}) statement->Reset();
  RecordOutcome outcome;
  // Declared first, so that it goes last: the transaction is rolled back before the hashing is
  // waited for.
  const std::unique_ptr<DisketteHashing::Gathering> gathered = hashing.Begin(volume, outcome);
  const VolumeFacts& facts = volume.Facts();
  const std::vector<VolumeEntry>& entries = volume.Entries();

  // Everything is read: the record is written as the checksums come in.
  Transaction transaction(db_);
  remove_.Bind(1, disk_id).Run();
  outcome.replaced = db_.Changes() > 0;

  diskette_.Bind(1, disk_id).Bind(2, facts.source).Bind(3, SourceKindName(facts.kind));
  if (!gathered->ImageLater()) BindImage(diskette_, 4, gathered->image_size, gathered->Image());
  diskette_.Bind(8, facts.file_system);
  if (facts.label) diskette_.Bind(9, Utf8Of(*facts.label));
  if (facts.serial) diskette_.Bind(10, static_cast<int64_t>(*facts.serial));
  diskette_.Bind(11, static_cast<int64_t>(facts.free_bytes))
      .Bind(12, static_cast<int64_t>(facts.total_bytes))
      .Bind(13, recorded)
      .Run();
  const int64_t id = db_.LastRowId();
  const std::vector<std::optional<Checksums>>& files = gathered->Files();
  for (size_t i = 0; i < entries.size(); ++i) {
    const VolumeEntry& e = entries[i];
    entry_.Bind(1, id)
        .Bind(2, static_cast<int64_t>(i))
        .Bind(3, Utf8Of(e.path))
        .Bind(4, Utf8Of(e.name))
        .Bind(5, Utf8Of(e.extension))
        .Bind(6, int64_t{e.is_directory})
        .Bind(7, static_cast<int64_t>(e.size))
        .Bind(8, DateTimeText(e))
        .Bind(9, int64_t{e.attributes});
    if (const std::optional<Checksums>& sums = files[i]) {
      entry_.Bind(10, static_cast<int64_t>(sums->crc32)).Bind(11, sums->md5).Bind(12, sums->sha1);
    }
    entry_.Run();
  }
  gathered->inside.Write(db_, id);
  if (gathered->ImageLater()) {
    BindImage(image_, 1, gathered->image_size, gathered->Image()).Bind(5, id).Run();
  }
  transaction.Commit();
  return outcome;
}

}  // namespace dz
