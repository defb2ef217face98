/*
 * Guesses the encoding of a block of bytes by trying tests from the most to the least conclusive:
 * byte order mark, UTF-8, NUL bytes, UTF-7, and last the Japanese encodings. The first test that
 * matches decides, so their order is part of the result. UTF-8 is checked with vector code where
 * the processor has it, and a byte loop settles what that rejects. Shift-JIS and EUC-JP are told
 * apart by walking the text under both rules and comparing how many bytes formed multi-byte
 * characters.
 */
#include "encoding/Detect.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qarvin {

namespace {

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// True when none of the eight bytes has the high bit set or equals ESC.
inline bool PlainAscii8(std::uint64_t v) {
  // The xor turns an ESC byte into zero, and the subtract-and-mask test is non-zero exactly when
  // some byte is zero: 0x1B becomes 0x00, minus 1 gives 0xFF, and its high bit survives the mask.
  // A borrow may mark a higher byte wrongly, but only when a real zero lies below it.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t esc = v ^ (kOnes * 0x1B);
  const std::uint64_t escZero = (esc - kOnes) & ~esc & kHigh;
  return ((v & kHigh) | escZero) == 0;
}

inline bool IsBase64(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
         b == '/';
}

// Any byte other than the letters, digits and '+' comes out as 63, so the caller has to check
// IsBase64 first.
inline int Base64Value(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  return b == '+' ? 62 : 63;
}

}  // namespace

int TestByteOrderMark(const unsigned char* d, std::size_t size) {
  if (size < 2) return 0;
  // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark, so the longer one has to be ruled
  // out before 1200 is returned.
  if (d[0] == 0xFF && d[1] == 0xFE) return (size >= 4 && d[2] == 0 && d[3] == 0) ? 12000 : 1200;
  if (d[0] == 0xFE && d[1] == 0xFF) return 1201;
  if (size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return 65002;
  if (size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF) return 12001;
  return 0;
}

namespace {

// Well-formed UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF, no sequence cut at the end)
// sixteen bytes at a time: each byte is classed by table look-ups on its own high nibble and on both
// nibbles of the byte before it, and the classes must agree; the bytes two and three places back say
// where a continuation must follow.
struct TUtf8Check {
  __m128i Error, Prev, Incomplete, High;
};

// Each bit is one kind of fault, and a fault is real only if all three look-ups set its bit.
// kTooLarge1000 and kOverlong4 can share a bit because they belong to different low nibbles of the
// lead: 5 and up for the first, 0 for the second. kCarry holds the faults that do not depend on
// that low nibble, so it is in every entry of that table.
constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
               kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6,
               kTwoConts = static_cast<char>(1 << 7), kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"), always_inline)) inline void Utf8Block(TUtf8Check& c, __m128i in) {
  const __m128i zero = _mm_setzero_si128();
  // With sixteen ASCII bytes the only possible fault is a sequence left open by the block before,
  // which Incomplete records as non-zero bytes.
  if (_mm_movemask_epi8(in) == 0) {
    c.Error = _mm_or_si128(c.Error, c.Incomplete);
    c.Incomplete = zero;
    c.Prev = in;
    return;
  }
  // By the high nibble of the byte before.
  const __m128i byte1High = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // ASCII
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // continuation
      kTooShort | kOverlong2, kTooShort,                                               // two-byte lead
      kTooShort | kOverlong3 | kSurrogate,                                             // three-byte lead
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);                             // four-byte lead
  // By the low nibble of the byte before.
  const __m128i byte1Low = _mm_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000);
  // By the high nibble of the byte itself.
  constexpr char cont80 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  // Second bytes 90..9F are too large after F4: for F4 90 the three look-ups share only kTooLarge,
  // whereas F4 8F, which is U+10FFFF at most, shares nothing.
  constexpr char cont90 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  // Second bytes A0..BF after ED would encode surrogates: ED A0 leaves kSurrogate set, while ED 9F
  // leaves no bit.
  constexpr char contA0 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m128i byte2High = _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                          kTooShort, kTooShort, cont80, cont90, contA0, contA0, kTooShort,
                                          kTooShort, kTooShort, kTooShort);
  // A lead in the last places of a block needs the next block.
  const __m128i maxComplete = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
  // The shift works on 16-bit units and drags in bits of the neighbouring byte, so the mask is
  // needed to get a table index of 0..15.
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // Saturating subtraction of these values leaves the high bit set only for leads of at least E0
  // or F0: E0 - 60 = 80, but DF - 60 = 7F.
  const __m128i third = _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)), fourth = _mm_set1_epi8(static_cast<char>(0xF0 - 0x80));
  c.High = _mm_or_si128(c.High, in);
  // Joins the last byte of the previous block to the first fifteen of this one, so that each byte
  // lines up with its predecessor across the block border.
  const __m128i prev1 = _mm_alignr_epi8(in, c.Prev, 15);
  const __m128i classes = _mm_and_si128(
      _mm_and_si128(_mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                    _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, nibble))),
      _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(in, 4), nibble)));
  const __m128i must23 = _mm_or_si128(_mm_subs_epu8(_mm_alignr_epi8(in, c.Prev, 14), third),
                                      _mm_subs_epu8(_mm_alignr_epi8(in, c.Prev, 13), fourth));
  // A continuation after a continuation sets kTwoConts, 0x80, which is right exactly where a lead
  // stands two or three places back. The xor cancels the two: in E3 81 82 the last byte has 0x80
  // on both sides and gives 0. A missing or a surplus continuation leaves the bit standing.
  c.Error = _mm_or_si128(c.Error, _mm_xor_si128(_mm_and_si128(must23, _mm_set1_epi8(static_cast<char>(0x80))), classes));
  // Non-zero if the last byte is C0 or more, the one before it E0 or more, or the third from the
  // end F0 or more: such a lead still waits for bytes of the next block.
  c.Incomplete = _mm_subs_epu8(in, maxComplete);
  c.Prev = in;
}

// AnyHigh tells whether a byte >= 0x80 was seen.
__attribute__((target("ssse3"))) bool WellFormedUtf8Ssse3(const unsigned char* d, std::size_t n, bool& AnyHigh) {
  const __m128i zero = _mm_setzero_si128();
  TUtf8Check c{zero, zero, zero, zero};
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(d + i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), e = _mm_loadu_si128(p + 2),
                  f = _mm_loadu_si128(p + 3);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(e, f))) == 0) {
      // Same shortcut as in Utf8Block, for four vectors at once. Only the first of them could have
      // completed an open sequence, and only the last matters to the next round.
      c.Error = _mm_or_si128(c.Error, c.Incomplete);
      c.Incomplete = zero;
      c.Prev = f;
      continue;
    }
    Utf8Block(c, a);
    Utf8Block(c, b);
    Utf8Block(c, e);
    Utf8Block(c, f);
    // Errors accumulate, so one look per 64 bytes is enough to leave early. AnyHigh is not written
    // on this path.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(c.Error, zero)) != 0xFFFF) return false;
  }
  for (; n - i >= 16; i += 16) Utf8Block(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
  if (i < n) {
    // The copy avoids reading past the end, and its zero padding counts as ASCII, so a sequence
    // cut off by the end shows up as too short.
    alignas(16) unsigned char tail[16] = {};
    std::memcpy(tail, d + i, n - i);
    Utf8Block(c, _mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
  }
  // When the length is a multiple of sixteen no padded block follows, and a lead in the last bytes
  // is caught only here.
  c.Error = _mm_or_si128(c.Error, c.Incomplete);
  AnyHigh = _mm_movemask_epi8(c.High) != 0;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(c.Error, zero)) == 0xFFFF;
}

// The same thirty-two bytes at a time.
struct TUtf8Check32 {
  __m256i Error, Prev, Incomplete, High;
};

__attribute__((target("avx2"), always_inline)) inline void Utf8Block32(TUtf8Check32& c, __m256i in) {
  // The byte shuffle looks up within each 128-bit lane, so the sixteen entries of each table are
  // written twice.
  const __m256i byte1High = _mm256_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
      kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  constexpr char large = kCarry | kTooLarge | kTooLarge1000;
  const __m256i byte1Low = _mm256_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge, large,
      large, large, large, large, large, large, large, large | kSurrogate, large, large,
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge, large,
      large, large, large, large, large, large, large, large | kSurrogate, large, large);
  constexpr char cont80 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  constexpr char cont90 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr char contA0 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m256i byte2High = _mm256_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, cont80, cont90,
      contA0, contA0, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooShort, kTooShort, kTooShort, kTooShort, cont80, cont90, contA0, contA0, kTooShort, kTooShort, kTooShort,
      kTooShort);
  // Only the last three of the 32 bytes can leave a sequence open towards the next block; the
  // lower lane therefore has no limits.
  const __m256i maxComplete = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                               static_cast<char>(0xDF), static_cast<char>(0xBF));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i third = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourth = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  c.High = _mm256_or_si256(c.High, in);
  // The bytes before each byte: the shifts work within 128-bit lanes, so the lane before is put beside.
  const __m256i before = _mm256_permute2x128_si256(c.Prev, in, 0x21);
  // `before` holds the upper lane of the previous block and the lower lane of this one, so each
  // lane of `in` is shifted against the sixteen bytes that really precede it.
  const __m256i prev1 = _mm256_alignr_epi8(in, before, 15);
  const __m256i classes = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                       _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble))),
      _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
  const __m256i must23 = _mm256_or_si256(_mm256_subs_epu8(_mm256_alignr_epi8(in, before, 14), third),
                                         _mm256_subs_epu8(_mm256_alignr_epi8(in, before, 13), fourth));
  c.Error = _mm256_or_si256(
      c.Error, _mm256_xor_si256(_mm256_and_si256(must23, _mm256_set1_epi8(static_cast<char>(0x80))), classes));
  c.Incomplete = _mm256_subs_epu8(in, maxComplete);
  c.Prev = in;
}

__attribute__((target("avx2"))) bool WellFormedUtf8Avx2(const unsigned char* d, std::size_t n, bool& AnyHigh) {
  const __m256i zero = _mm256_setzero_si256();
  TUtf8Check32 c{zero, zero, zero, zero};
  auto clean = [&c, zero]() __attribute__((target("avx2"))) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(c.Error, zero)) == -1;
  };
  // An ASCII block only has to close what the block before it left open.
  auto step = [&c, zero](__m256i in) __attribute__((target("avx2"))) {
    if (_mm256_movemask_epi8(in) == 0) {
      c.Error = _mm256_or_si256(c.Error, c.Incomplete);
      c.Incomplete = zero;
      c.Prev = in;
    } else {
      Utf8Block32(c, in);
    }
  };
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      c.Error = _mm256_or_si256(c.Error, c.Incomplete);
      c.Incomplete = zero;
      c.Prev = b;
      continue;
    }
    step(a);
    step(b);
    if (!clean()) return false;
  }
  if (i < n) {
    alignas(32) unsigned char tail[64] = {};
    std::memcpy(tail, d + i, n - i);
    // Runs once or twice depending on the rest: 10 bytes take one step, 40 bytes take two, the
    // second padded with zeros.
    for (std::size_t k = 0; k < n - i; k += 32) {
      step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail + k)));
    }
  }
  c.Error = _mm256_or_si256(c.Error, c.Incomplete);
  AnyHigh = _mm256_movemask_epi8(c.High) != 0;
  return clean();
}

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace

// Width 0 picks the widest variant the processor supports; 16 or 32 asks for that one. If it is
// not available the answer is false with AnyHigh false, which looks the same as malformed text, so
// false alone does not prove the text bad. IsUtf8Text therefore goes on to its byte loop.
bool WellFormedUtf8(const unsigned char* d, std::size_t n, bool& AnyHigh, int Width) {
  if (Width == 0) Width = HaveAvx2() ? 32 : HaveSsse3() ? 16 : -1;
  if (Width == 32 && HaveAvx2()) return WellFormedUtf8Avx2(d, n, AnyHigh);
  if (Width == 16 && HaveSsse3()) return WellFormedUtf8Ssse3(d, n, AnyHigh);
  AnyHigh = false;
  return false;
}

bool IsUtf8Text(const unsigned char* d, std::size_t size, std::size_t range) {
  // Well-formed UTF-8 is also accepted below (which further lets F5..F7 lead four bytes), so the
  // vector test answers for nearly every text and the byte loop decides the rest. It looks up to
  // three bytes past the range, where a sequence begun inside may end.
  if (range > 0 && range <= size) {
    const std::size_t n = std::min(size, range + 3);
    bool anyHigh = false;
    if (WellFormedUtf8(d, n, anyHigh)) {
      // The high byte may lie in the up to three extra bytes, which do not count. With a range of
      // 10 and the first high byte at index 11, the scan below finds nothing and the answer is
      // false.
      if (!anyHigh || n == range) return anyHigh;
      for (std::size_t i = 0; i < range; ++i)
        if (d[i] >= 0x80) return true;
      return false;
    }
  }
  bool multi = false;
  std::size_t i = 0;
  while (i < range) {
    // Source text is mostly ASCII: skip it sixteen bytes at a time, then eight.
    while (range - i >= 16) {
      const unsigned high = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i))));
      if (high) {
        // The lowest set bit of the mask is the index of the first non-ASCII byte among the
        // sixteen.
        i += static_cast<std::size_t>(__builtin_ctz(high));
        break;
      }
      i += 16;
    }
    while (range - i >= 8 && (Load8(d + i) & 0x8080808080808080ull) == 0) i += 8;
    if (i >= range) break;
    const unsigned char b = d[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Continuation bytes may come from beyond the examined range, never beyond the block.
    const std::size_t left = size - i;
    // The common three-byte case first (Japanese text), without the special leads E0 and ED.
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && left >= 3 && IsCont(d[i + 1]) && IsCont(d[i + 2])) {
      multi = true;
      i += 3;
      continue;
    }
    std::size_t len;
    // Rejects stray continuations 80..BF, the leads C0 and C1 that could only start overlong
    // forms, and F8 upwards.
    if (b <= 0xC1 || b >= 0xF8) return false;
    if (b <= 0xDF) {
      len = 2;
      if (left < 2 || !IsCont(d[i + 1])) return false;
    } else if (b <= 0xEF) {
      len = 3;
      if (left < 3) return false;
      // After E0 a second byte below A0 would be overlong, and after ED one above 9F would be a
      // surrogate.
      const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      if (d[i + 1] < lo || d[i + 1] > hi || !IsCont(d[i + 2])) return false;
    } else {
      len = 4;
      if (left < 4) return false;
      // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would pass
      // U+10FFFF.
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
      if (d[i + 1] < lo || d[i + 1] > hi || !IsCont(d[i + 2]) || !IsCont(d[i + 3])) return false;
    }
    multi = true;
    i += len;
  }
  // Pure ASCII gives false, which leaves the choice to the later tests.
  return multi;
}

bool HasNulByte(const unsigned char* d, std::size_t range) {
  return range > 0 && std::memchr(d, 0, range) != nullptr;
}

// Accepts 7-bit text in which each '+' either starts the literal "+-" or a base64 run made of
// whole UTF-16 units, and demands at least one '+'. Ordinary text such as "a+b" fails, because a
// single digit carries just six bits.
bool IsUtf7Text(const unsigned char* d, std::size_t size) {
  bool shifted = false;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char b = d[i];
    if (b >= 0x80) return false;
    ++i;
    if (b != '+') continue;
    shifted = true;
    if (i < size && d[i] == '-') {
      ++i;
      continue;
    }
    std::uint32_t bits = 0;
    int nbits = 0;
    std::size_t digits = 0;
    while (i < size && IsBase64(d[i])) {
      bits = ((bits << 6) | static_cast<std::uint32_t>(Base64Value(d[i]))) & 0xFFFFFF;
      nbits += 6;
      // Sixteen bits complete one unit, so nbits holds only what is left over after the last whole
      // one.
      if (nbits >= 16) nbits -= 16;
      ++digits;
      ++i;
    }
    // The leftover must be padding: fewer than six bits, all zero. "+MEI-" has 18 bits, one unit
    // and two zero bits, and passes; two digits leave 12 bits and fail.
    if (digits == 0 || nbits >= 6 || (bits & ((1u << nbits) - 1)) != 0) return false;
    if (i < size && d[i] == '-') ++i;
  }
  return shifted;
}

namespace {

inline std::size_t SkipAscii(const unsigned char* d, std::size_t i, std::size_t range) {
  while (range - i >= 8 && (Load8(d + i) & 0x8080808080808080ull) == 0) i += 8;
  while (i < range && d[i] < 0x80) ++i;
  return i;
}

// Byte classes of the Shift-JIS checker: 0 one character, 1 lead byte, 2 failure.
struct TSjisClasses {
  unsigned char Kind[256];
  bool Trail[256];
  constexpr TSjisClasses() : Kind(), Trail() {
    for (int b = 0; b < 256; ++b) {
      // Leads are 81..9F and E0..FC. A0..DF, the half-width kana range, stand alone, as does 80.
      Kind[b] = (b <= 0x80 || (b >= 0xA0 && b <= 0xDF)) ? 0 : b >= 0xFD ? 2 : 1;
      // 7F is left out of the trail bytes, and trails may lie in the ASCII range from 40 on.
      Trail[b] = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    }
  }
};
constexpr TSjisClasses kSjis;

inline bool IsEucByte(unsigned char t) { return t >= 0xA1 && t <= 0xFE; }

struct TCheck {
  bool Alive = true;
  // Compared between the two checkers to choose the likelier encoding; single-byte characters add
  // nothing.
  std::size_t Count = 0;  // pair bytes seen while alive
};

// The checkers do not influence each other, so each runs over the range on its own, as a tight
// loop; only their outcomes (alive or not, pair bytes counted) decide the answer.
TCheck CheckShiftJis(const unsigned char* d, std::size_t range) {
  TCheck c;
  std::size_t i = 0;
  while (i < range) {
    const unsigned char b = d[i];
    if (b < 0x80 && range - i >= 8) {
      i = SkipAscii(d, i, range);
      continue;
    }
    const unsigned char kind = kSjis.Kind[b];
    if (kind == 0) {
      ++i;
    } else if (kind == 1 && i + 1 < range && kSjis.Trail[d[i + 1]]) {
      c.Count += 2;
      i += 2;
    } else {
      // A lead in the last place of the range ends here as well, since no trail is looked for
      // beyond the range. Count keeps its value for the comparison.
      c.Alive = false;
      break;
    }
  }
  return c;
}

// Walks the range as EUC-JP: pairs of A1..FE, 8E with one kana byte, or 8F with two more bytes.
// Count grows by the full length of each, so a three-byte character adds 3.
TCheck CheckEucJp(const unsigned char* d, std::size_t range) {
  TCheck c;
  std::size_t i = 0;
  while (i < range) {
    const unsigned char b = d[i];
    if (b < 0x80) {
      i = range - i >= 8 ? SkipAscii(d, i, range) : i + 1;
      continue;
    }
    if (b >= 0xA1 && i + 1 < range && IsEucByte(d[i + 1])) {
      c.Count += 2;
      i += 2;
    } else if (b == 0x8E && i + 1 < range && d[i + 1] >= 0xA1 && d[i + 1] <= 0xDF) {
      c.Count += 2;
      i += 2;
    } else if (b == 0x8F && i + 2 < range && IsEucByte(d[i + 1]) && IsEucByte(d[i + 2])) {
      c.Count += 3;
      i += 3;
    } else {
      c.Alive = false;
      break;
    }
  }
  return c;
}

}  // namespace

int GuessJapaneseCodePage(const unsigned char* d, std::size_t range) {
  // The escape scan runs only up to the first byte >= 0x80, which also sets the high-byte flag.
  std::size_t firstHigh = 0;
  for (;;) {
    while (range - firstHigh >= 8 && PlainAscii8(Load8(d + firstHigh))) firstHigh += 8;
    if (firstHigh >= range || d[firstHigh] >= 0x80) break;
    if (d[firstHigh] == 0x1B && range - firstHigh >= 3) {
      const unsigned char b1 = d[firstHigh + 1], b2 = d[firstHigh + 2];
      if ((b1 == 0x24 && (b2 == 0x28 || b2 == 0x40 || b2 == 0x42)) ||
          (b1 == 0x28 && (b2 == 0x42 || b2 == 0x49 || b2 == 0x4A)))
        return 50220;
    }
    ++firstHigh;
  }
  const bool high = firstHigh < range;
  const TCheck euc = CheckEucJp(d, range);
  const TCheck sjis = CheckShiftJis(d, range);
  // Both failed after the high byte: the scan stops with the counts they had when they failed.
  if (high && !sjis.Alive && !euc.Alive) return euc.Count > sjis.Count ? 51932 : -1;
  // Without a high byte both checkers survive with a count of zero, so plain ASCII becomes 932.
  int answer = (sjis.Alive || high) ? 932 : -1;
  // EUC-JP must win outright; a tie stays 932. The bytes A4 A2 are one EUC-JP pair but two single
  // kana in Shift-JIS, so the counts are 2 to 0 and the answer is 51932.
  if (euc.Alive && euc.Count > sjis.Count) answer = 51932;
  return answer;
}

// Returns a code page id, -2 for data with NUL bytes, or -1 if nothing fits. A limit of 0 means
// the whole block is examined. Empty data counts as 932.
int DetectCodePage(const unsigned char* data, std::size_t size, std::size_t limit) {
  if (size == 0) return 932;
  if (const int bom = TestByteOrderMark(data, size)) return bom;
  const std::size_t range = limit > 0 ? std::min(limit, size) : size;
  // Runs before the NUL test, so text with valid multi-byte UTF-8 is reported as 65001 even if it
  // contains NUL bytes. The full size goes along because a sequence begun inside the range may end
  // after it.
  if (IsUtf8Text(data, size, range)) return 65001;
  if (HasNulByte(data, range)) return -2;
  // The UTF-7 test ignores the limit and reads up to the first NUL of the whole block, which can
  // still lie beyond the range tested above.
  std::size_t utf7Size = size;
  if (const void* zero = std::memchr(data, 0, size))
    utf7Size = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data);
  if (IsUtf7Text(data, utf7Size)) return 65000;
  return GuessJapaneseCodePage(data, range);
}

}  // namespace qarvin
