/*
 * Finds CRs in UTF-16 text, eight units at a time with SSE2, and uses that search to shrink line
 * ends to LF within the same string.
 */
#include "text/LineEnds.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qarvin {

std::size_t FindCr(const char16_t* S, std::size_t From, std::size_t To) {
  std::size_t i = From;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi16(u'\r');
  for (; i + 8 <= To; i += 8) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i)), cr));
    // Each unit gives two mask bits, hence the halving: a CR in lane 3 sets bits 6 and 7, and 6 >>
    // 1 is 3.
    if (mask) return i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
  }
#endif
  for (; i < To; ++i)
    if (S[i] == u'\r') return i;
  return To;
}

void ConvertToLfInPlace(std::u16string& Text) {
  char16_t* s = Text.data();
  const std::size_t n = Text.size();
  std::size_t i = FindCr(s, 0, n);
  if (i == n) return;
  std::size_t o = i;
  while (i < n) {
    s[o++] = u'\n';  // s[i] is a CR
    i = (i + 1 < n && s[i + 1] == u'\n') ? i + 2 : i + 1;
    const std::size_t j = FindCr(s, i, n);
    // Source and target may overlap, which memcpy does not allow.
    std::memmove(s + o, s + i, sizeof(char16_t) * (j - i));
    o += j - i;
    i = j;
  }
  Text.resize(o);
}

}  // namespace qarvin
