// Checksums of contents given in pieces: CRC-32 (the polynomial of zip and PNG), MD5 and
// SHA-1, all three taken in one pass, so a file or an image is read only once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dz {

struct Checksums {
  uint32_t crc32 = 0;
  std::array<uint8_t, 16> md5{};
  std::array<uint8_t, 20> sha1{};
};

class ChecksumPass {
 public:
  ChecksumPass();
  ~ChecksumPass();
  ChecksumPass(const ChecksumPass&) = delete;
  ChecksumPass& operator=(const ChecksumPass&) = delete;

  void Add(std::span<const uint8_t> bytes);
  // The checksums of everything added since the pass began or was last finished; the pass
  // then begins afresh.
  Checksums Finish();

 private:
  struct Digests;
  std::unique_ptr<Digests> digests_;
  uint32_t crc32_ = 0;
};

// One of the three checksums of contents whole in memory, put in its place in `sums`: the
// three of a large piece can so be taken on three threads at once.
enum class ChecksumKind { kCrc32, kMd5, kSha1 };
void TakeChecksum(ChecksumKind kind, std::span<const uint8_t> bytes, Checksums& sums);

// Lower-case hexadecimal digits of bytes ("da39a3ee...") and of a CRC-32 (eight digits).
std::string HexOf(std::span<const uint8_t> bytes);
std::string Crc32Hex(uint32_t crc32);

}  // namespace dz
