/*
 * Takes CRC-32 with zlib and MD5 and SHA-1 with OpenSSL, either piece by piece through
 * ChecksumPass or one at a time over whole contents through TakeChecksum. A pass holds running
 * state: the constructor starts it, Add feeds the same bytes to all three sums, and Finish reads
 * them out and starts it again.
 */
#include "base/checksums.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace dz {

// One digest context per algorithm, made once and started again for every pass.
struct ChecksumPass::Digests {
  EVP_MD_CTX* md5 = EVP_MD_CTX_new();
  EVP_MD_CTX* sha1 = EVP_MD_CTX_new();
  ~Digests() {
    EVP_MD_CTX_free(md5);
    EVP_MD_CTX_free(sha1);
  }
  void Start() {
    if (EVP_DigestInit_ex(md5, EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(sha1, EVP_sha1(), nullptr) != 1) {
      throw std::bad_alloc();
    }
  }
};

ChecksumPass::ChecksumPass() : digests_(std::make_unique<Digests>()) {
  // When only one context could be made, the throw still frees it: digests_ is already built, and
  // EVP_MD_CTX_free takes a null.
  if (digests_->md5 == nullptr || digests_->sha1 == nullptr) throw std::bad_alloc();
  digests_->Start();
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
}

// Defined here because unique_ptr needs the complete Digests to delete it, and the header only
// declares that type.
ChecksumPass::~ChecksumPass() = default;

namespace {

uint32_t Crc32Add(uint32_t crc, std::span<const uint8_t> bytes) {
  // zlib takes lengths of 32 bits; the digests any length.
  constexpr size_t kPiece = 1u << 30;
  // 2.5 GiB go in as 1, 1 and 0.5 GiB. Empty input never reaches zlib, which answers a null
  // pointer with the start value and would lose the sum so far.
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t length = std::min(kPiece, bytes.size() - at);
    crc = static_cast<uint32_t>(::crc32(crc, bytes.data() + at, static_cast<uInt>(length)));
  }
  return crc;
}

template <size_t N>
void DigestOf(const EVP_MD* md, std::span<const uint8_t> bytes, std::array<uint8_t, N>& digest) {
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr) != 1) {
    throw std::bad_alloc();
  }
}

}  // namespace

void ChecksumPass::Add(std::span<const uint8_t> bytes) {
  crc32_ = Crc32Add(crc32_, bytes);
  EVP_DigestUpdate(digests_->md5, bytes.data(), bytes.size());
  EVP_DigestUpdate(digests_->sha1, bytes.data(), bytes.size());
}

Checksums ChecksumPass::Finish() {
  Checksums sums;
  sums.crc32 = crc32_;
  unsigned int length = 0;
  EVP_DigestFinal_ex(digests_->md5, sums.md5.data(), &length);
  EVP_DigestFinal_ex(digests_->sha1, sums.sha1.data(), &length);
  // A finished context takes no more bytes until it is initialised again.
  digests_->Start();
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  return sums;
}

// Each kind writes just its own field of sums, so calls for different kinds can share one
// Checksums without a lock.
void TakeChecksum(ChecksumKind kind, std::span<const uint8_t> bytes, Checksums& sums) {
  switch (kind) {
    case ChecksumKind::kCrc32:
      sums.crc32 = Crc32Add(static_cast<uint32_t>(::crc32(0L, Z_NULL, 0)), bytes);
      return;
    case ChecksumKind::kMd5:
      DigestOf(EVP_md5(), bytes, sums.md5);
      return;
    case ChecksumKind::kSha1:
      DigestOf(EVP_sha1(), bytes, sums.sha1);
      return;
  }
}

std::string HexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

std::string Crc32Hex(uint32_t crc32) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay: 0x1A gives 0000001a.
  for (int i = 7; i >= 0; --i, crc32 >>= 4) text[static_cast<size_t>(i)] = kDigits[crc32 & 15];
  return text;
}

}  // namespace dz
