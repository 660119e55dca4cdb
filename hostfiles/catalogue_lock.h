// One program at a time per catalogue folder: the indexing and printing program holds an
// advisory lock on a file of the folder for its whole life, so a second one started on the
// same folder learns which process has it instead of splicing lines into the same files.
// The query commands only read and take no lock.
#pragma once

#include <string>

namespace dz {

class CatalogueLock {
 public:
  // The lock of `directory`. When another process holds it, `Held()` is false and
  // `Problem()` says which ("the catalogue in /x is in use by process 4242").
  explicit CatalogueLock(const std::string& directory);
  ~CatalogueLock();
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

  bool Held() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  // The lock file's name in the folder: hidden from DIR, from deletions and from listings.
  static constexpr const char* kFileName = ".dizoruz.lock";

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace dz
