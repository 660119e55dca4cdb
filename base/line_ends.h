// Where a line of a text file ends: an LF, a CR LF and a CR alone each end one, so a file
// whose line ends a tool changed (LF alone, or CR alone) reads as its CR LF original. The
// index's readers and its sort share this rule; both run it over every byte, so it is inline.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dz {

// The offset of the first CR or LF of the `size` bytes at `data`; `size` when none.
inline size_t FindCrOrLf(const char* data, size_t size) {
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; at + 16 <= size; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const int ends =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (ends != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == '\r' || data[at] == '\n') break;
  }
  return at;
}

// The bytes of the line end at `end` (`size` bytes from there on, the data's last): 2 for a CR
// LF, 1 for an LF or a CR alone, 0 at the end of the data. A CR as the last byte of a piece
// that more bytes follow may be the first half of a CR LF: the caller looks at the next.
inline size_t LineEndSize(const char* end, size_t size) {
  if (size == 0) return 0;
  return end[0] == '\r' && size > 1 && end[1] == '\n' ? 2 : 1;
}

}  // namespace dz
