// DOS file services in memory, for tests: a working directory no disk holds, under the
// name rules of the real one, with host failures a test arms ahead ("the next write fails
// with ENOSPC") to see how the program meets a full disk, a read error or a refused open.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "hostfiles/dos_file_services.h"
#include "hostfiles/dos_files.h"

namespace dz {

// The calls a test can make fail.
enum class DosOp { kOpen, kRead, kWrite, kClose, kRemove };

class MemoryDosFiles final : public DosFileServices {
 public:
  // ---- what a test sets up and looks at, by host name ----

  // A file with these bytes; the directories on its way are made as well.
  void Put(const std::string& name, std::string_view bytes) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      directories_.insert(name.substr(0, slash));
    }
    files_[name] = std::make_shared<std::string>(bytes);
    stamps_[files_[name].get()] = ++writes_;
  }
  void MakeDirectory(const std::string& name) { directories_.insert(name); }
  void MakeReadOnly(const std::string& name) { read_only_.insert(name); }
  bool Has(const std::string& name) const { return files_.count(name) != 0; }
  // The names of all the files, in byte order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : files_) names.push_back(entry.first);
    return names;
  }
  // The bytes of a file, "" when there is none.
  std::string Contents(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? std::string() : *it->second;
  }
  // The next `times` calls of `op` fail with `errno_value`, doing nothing.
  void InjectFault(DosOp op, int errno_value, int times = 1) {
    faults_.push_back(Fault{op, errno_value, times});
  }
  size_t OpenCount() const { return open_.size(); }

  // ---- the file services ----

  std::string HostName(std::string_view name) const override {
    return HostNameOf(name, [this](const std::string& made, std::string_view part) {
      return MatchPart(made.empty() ? made : made.substr(0, made.size() - 1), part);
    });
  }

  DosError Open(std::string_view name, DosOpen how, DosHandle& handle) override {
    handle = DosHandle{-1, HostName(name)};
    if (int error = TakeFault(DosOp::kOpen)) return HostFailure("open", handle.name, error);
    if (directories_.count(handle.name)) return HostFailure("open", handle.name, EISDIR);
    const size_t slash = handle.name.rfind('/');
    if (slash != std::string::npos && !directories_.count(handle.name.substr(0, slash))) {
      return HostFailure("open", handle.name, ENOTDIR);
    }
    if (how == DosOpen::kCreateFresh) {
      files_.erase(handle.name);
      read_only_.erase(handle.name);
    }
    auto it = files_.find(handle.name);
    if (it == files_.end()) {
      if (how == DosOpen::kReadExisting) return HostFailure("open", handle.name, ENOENT);
      it = files_.emplace(handle.name, std::make_shared<std::string>()).first;
      stamps_[it->second.get()] = ++writes_;
    }
    if (how != DosOpen::kReadExisting && read_only_.count(handle.name)) {
      return HostFailure("open", handle.name, EACCES);
    }
    if (how == DosOpen::kWriteTruncate) it->second->clear();
    const bool write_only =
        how == DosOpen::kWriteTruncate || how == DosOpen::kAppend || how == DosOpen::kCreateFresh;
    OpenFile file{it->second, 0, !write_only, how != DosOpen::kReadExisting,
                  how == DosOpen::kAppend};
    if (how == DosOpen::kAppend) file.position = file.bytes->size();
    handle.fd = next_fd_++;
    open_[handle.fd] = std::move(file);
    return {};
  }

  DosError OpenScratch(DosHandle& handle) override {
    handle = DosHandle{-1, "(scratch)"};
    if (int error = TakeFault(DosOp::kOpen)) return HostFailure("open", handle.name, error);
    handle.fd = next_fd_++;
    open_[handle.fd] = OpenFile{std::make_shared<std::string>(), 0, true, true};
    return {};
  }

  DosError Close(DosHandle& handle) override {
    const int fd = std::exchange(handle.fd, -1);
    const bool was_open = open_.erase(fd) != 0;
    if (int error = TakeFault(DosOp::kClose)) return HostFailure("close", handle.name, error);
    if (!was_open) return HostFailure("close", handle.name, EBADF);
    return {};
  }

  DosError Read(const DosHandle& handle, char* buffer, size_t size, size_t& got) override {
    got = 0;
    OpenFile* file = Find(handle);
    if (int error = TakeFault(DosOp::kRead)) return HostFailure("read", handle.name, error);
    if (!file || !file->readable) return HostFailure("read", handle.name, EBADF);
    got = CopyOut(*file->bytes, file->position, buffer, size);
    file->position += got;
    return {};
  }

  DosError ReadAt(const DosHandle& handle, uint64_t offset, char* buffer, size_t size,
                  size_t& got) override {
    got = 0;
    OpenFile* file = Find(handle);
    if (int error = TakeFault(DosOp::kRead)) return HostFailure("read", handle.name, error);
    if (!file || !file->readable) return HostFailure("read", handle.name, EBADF);
    got = CopyOut(*file->bytes, offset, buffer, size);
    return {};
  }

  DosError Write(const DosHandle& handle, std::string_view bytes) override {
    OpenFile* file = Find(handle);
    if (DosError error = WriteWhole(handle, file, file ? file->position : 0, bytes)) return error;
    file->position = file->append ? file->bytes->size() : file->position + bytes.size();
    return {};
  }

  DosError WriteAt(const DosHandle& handle, uint64_t offset, std::string_view bytes) override {
    return WriteWhole(handle, Find(handle), offset, bytes);
  }

  DosError Length(const DosHandle& handle, uint64_t& length) const override {
    auto it = open_.find(handle.fd);
    if (it == open_.end()) return HostFailure("fstat", handle.name, EBADF);
    length = it->second.bytes->size();
    return {};
  }

  // Times are a count of the writes: a file written later is newer.
  DosError Status(std::string_view name, DosStatus& status) const override {
    status = DosStatus{};
    auto it = files_.find(HostName(name));
    if (it == files_.end()) return {};
    auto stamp = stamps_.find(it->second.get());
    status = DosStatus{true, it->second->size(), stamp == stamps_.end() ? 0 : stamp->second};
    return {};
  }

  DosError List(std::string_view directory_part, std::vector<DosEntry>& entries) const override {
    entries.clear();
    std::string host = directory_part.empty() ? std::string() : HostName(directory_part);
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.empty() && !directories_.count(host)) {
      return HostFailure("opendir", host, files_.count(host) ? ENOTDIR : ENOENT);
    }
    for (const auto& [child, is_file] : Children(host)) {
      if (child[0] == '.') continue;
      entries.push_back(DosEntry{host.empty() ? child : host + "/" + child, is_file});
    }
    return {};
  }

  DosError Remove(const std::string& host_name) override {
    if (int error = TakeFault(DosOp::kRemove)) return HostFailure("unlink", host_name, error);
    if (directories_.count(host_name)) return HostFailure("unlink", host_name, EISDIR);
    if (!files_.count(host_name)) return HostFailure("unlink", host_name, ENOENT);
    if (read_only_.count(host_name)) return HostFailure("unlink", host_name, EACCES);
    files_.erase(host_name);
    return {};
  }

  DosError Rename(const std::string& from_host_name, const std::string& to_host_name) override {
    auto it = files_.find(from_host_name);
    if (it == files_.end()) return HostFailure("rename", from_host_name, ENOENT);
    std::shared_ptr<std::string> bytes = it->second;
    files_.erase(it);
    files_[to_host_name] = std::move(bytes);
    return {};
  }

 private:
  struct OpenFile {
    std::shared_ptr<std::string> bytes;  // shared with the name, kept when it is removed
    uint64_t position = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;  // every write lands at the end, as with O_APPEND
  };
  struct Fault {
    DosOp op;
    int errno_value;
    int times;
  };

  // The errno of an armed failure of `op`, taken, or 0.
  int TakeFault(DosOp op) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->op != op) continue;
      const int error = it->errno_value;
      if (--it->times <= 0) faults_.erase(it);
      return error;
    }
    return 0;
  }

  OpenFile* Find(const DosHandle& handle) {
    auto it = open_.find(handle.fd);
    return it == open_.end() ? nullptr : &it->second;
  }

  static size_t CopyOut(const std::string& bytes, uint64_t offset, char* buffer, size_t size) {
    if (offset >= bytes.size()) return 0;
    const size_t count = std::min<size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, count);
    return count;
  }

  DosError WriteWhole(const DosHandle& handle, OpenFile* file, uint64_t offset,
                      std::string_view bytes) {
    if (int error = TakeFault(DosOp::kWrite)) return HostFailure("write", handle.name, error);
    if (!file || !file->writable) return HostFailure("write", handle.name, EBADF);
    std::string& data = *file->bytes;
    if (file->append) offset = data.size();
    if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), '\0');
    data.replace(offset, bytes.size(), bytes);
    stamps_[file->bytes.get()] = ++writes_;
    return {};
  }

  // The names directly in directory `host` ("" for the top), in byte order, each with
  // whether it is a file.
  std::map<std::string, bool> Children(const std::string& host) const {
    const std::string prefix = host.empty() ? host : host + "/";
    std::map<std::string, bool> children;
    auto add = [&](const std::string& name, bool is_file) {
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return;
      const std::string rest = name.substr(prefix.size());
      if (rest.find('/') == std::string::npos) children[rest] = is_file;
    };
    for (const auto& entry : files_) add(entry.first, true);
    for (const std::string& directory : directories_) add(directory, false);
    return children;
  }

  // The entry of directory `host` equal to `part` without regard to case: an exact match
  // first, then the first in byte order; the upper-case part when there is none.
  std::string MatchPart(const std::string& host, std::string_view part) const {
    const std::map<std::string, bool> children = Children(host);
    if (children.count(std::string(part))) return std::string(part);
    for (const auto& entry : children) {
      if (SameIgnoringAsciiCase(entry.first, part)) return entry.first;
    }
    return UpperAsciiText(part);
  }

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> directories_;
  std::set<std::string> read_only_;
  std::map<int, OpenFile> open_;
  std::vector<Fault> faults_;
  int next_fd_ = 3;
  std::map<const std::string*, int64_t> stamps_;  // by the bytes of a file: its last write
  int64_t writes_ = 0;
};

}  // namespace dz
