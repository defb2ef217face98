#include "encoding/Unicode.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/Buffer.h"
#include "text/Utf16.h"

namespace qarvin {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Base64 value of a UTF-7 byte, -1 when it is not a base64 character.
constexpr signed char kBase64Value[128] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 62,
    -1, -1, -1, 63, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, -1, -1, -1, -1, -1, -1, -1, 0,
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, -1, -1, -1, -1, -1, -1, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, -1, -1, -1, -1, -1};

constexpr char kBase64Chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline int Base64Value(unsigned char b) { return b < 128 ? kBase64Value[b] : -1; }

// Characters the encoder writes as themselves: RFC 2152 set D, set O and the white space it
// allows. '+' is written as "+-".
bool IsUtf7Direct(char16_t c) {
  if (c >= 128) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\r': case '\n':
    case '!': case '"': case '#': case '$': case '%': case '&': case '*': case ';': case '<':
    case '=': case '>': case '@': case '[': case ']': case '^': case '_': case '`': case '{':
    case '|': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

void DecodeUtf8(const unsigned char* data, std::size_t size, std::u16string& out) {
  const std::size_t base = out.size();
  detail::GrowForWrite(out, base + size);
  char16_t* w = out.data() + base;
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
#if defined(__SSE2__)
      // ASCII runs go sixteen bytes at a time; the chunk where a run ends is widened whole (the units
      // past the run are rewritten next), and the run's part of it kept.
      const __m128i zero = _mm_setzero_si128();
      while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
        const int high = _mm_movemask_epi8(v);
        const int ascii = high ? __builtin_ctz(static_cast<unsigned>(high)) : 16;
        w += ascii;
        p += ascii;
        if (high) break;
      }
#endif
      // ASCII runs go eight bytes at a time.
      while (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (chunk & 0x8080808080808080ull) break;
        for (int i = 0; i < 8; ++i) w[i] = p[i];
        w += 8;
        p += 8;
      }
      while (p < end && *p < 0x80) *w++ = *p++;
      continue;
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    // The common three-byte form first (Japanese text), without the special leads E0 and ED.
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && left >= 3 && IsCont(p[1]) && IsCont(p[2])) {
      *w++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && IsCont(p[1])) {
      *w++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF && left >= 3 && IsCont(p[1]) && IsCont(p[2]) &&
               !(b == 0xE0 && p[1] < 0xA0) && !(b == 0xED && p[1] > 0x9F)) {
      *w++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && left >= 4 && IsCont(p[1]) && IsCont(p[2]) &&
               IsCont(p[3]) && !(b == 0xF0 && p[1] < 0x90) && !(b == 0xF4 && p[1] > 0x8F)) {
      const char32_t cp = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                          (p[3] & 0x3F);
      *w++ = static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800);
      *w++ = static_cast<char16_t>(((cp - 0x10000) & 0x3FF) + 0xDC00);
      p += 4;
    } else {
      *w++ = kReplacement;
      ++p;
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

namespace {

#if defined(__SSE2__)
inline __m128i Load8(const char16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A bit per unit of the sixteen at P (bit i for P[i]), set where (unit & Mask) == Value.
inline unsigned Match16(const char16_t* p, short mask, short value) {
  const __m128i m = _mm_set1_epi16(mask), v = _mm_set1_epi16(value);
  const __m128i a = _mm_cmpeq_epi16(_mm_and_si128(Load8(p), m), v);
  const __m128i b = _mm_cmpeq_epi16(_mm_and_si128(Load8(p + 8), m), v);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
}
inline unsigned Ascii16(const char16_t* p) { return Match16(p, static_cast<short>(0xFF80), 0); }
#endif

// The ASCII units at the start of [P, End), skipped sixteen at a time; stops with fewer than sixteen
// left, so the caller finishes unit by unit.
inline const char16_t* SkipAscii(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned ascii = Ascii16(p);
    if (ascii != 0xFFFF) return p + std::countr_one(ascii);
    p += 16;
  }
#endif
  return p;
}

}  // namespace

std::size_t Utf8Length(std::u16string_view text) {
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = begin;
  std::size_t n = 0;
  while (p < end) {
    const char16_t c = *p;
    if (c < 0x80) {
      // Only where ASCII begins: Japanese text would pay for a block test at every character.
      const char16_t* q = SkipAscii(p, end);
      if (q == p) ++q;
      n += static_cast<std::size_t>(q - p);
      p = q;
      continue;
    }
    ++p;
    if (c < 0x800) n += 2;
    else if (IsHighSurrogate(c) && p < end && IsLowSurrogate(*p)) {
      n += 4;
      ++p;
    } else n += 3;
  }
  return n;
}

std::size_t EncodeUtf8To(std::u16string_view text, char* out, bool* lone) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  char* w = out;
  while (p < end) {
#if defined(__SSE2__)
    // ASCII, most of a program's text, goes sixteen units at a time. All sixteen bytes are stored even
    // when fewer are ASCII: the sixteen units left need at least sixteen bytes of room, and the bytes
    // past the ASCII ones are overwritten next.
    while (end - p >= 16) {
      const unsigned ascii = Ascii16(p);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(Load8(p), Load8(p + 8)));
      if (ascii != 0xFFFF) {
        const int n = std::countr_one(ascii);
        p += n;
        w += n;
        break;
      }
      p += 16;
      w += 16;
    }
#endif
    // The other characters one by one, up to the next ASCII run long enough for the loop above.
    while (p < end) {
      const char16_t c = *p;
      if (c < 0x80) {
#if defined(__SSE2__)
        if (end - p >= 16) break;
#endif
        *w++ = static_cast<char>(c);
        ++p;
        continue;
      }
      ++p;
      if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (IsHighSurrogate(c) && p < end && IsLowSurrogate(*p)) {
        const char32_t cp = ((c - 0xD800) << 10) + (*p++ - 0xDC00) + 0x10000;
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        // A surrogate without its partner has no UTF-8 form: U+FFFD (the same three bytes) stands in,
        // so that what we write is UTF-8 every other program reads.
        char16_t u = c;
        if (IsSurrogate(c)) {
          u = kReplacement;
          if (lone) *lone = true;
        }
        *w++ = static_cast<char>(0xE0 | (u >> 12));
        *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
  }
  return static_cast<std::size_t>(w - out);
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  detail::GrowForWrite(out, Utf8Length(text));
  EncodeUtf8To(text, out.data());
  return out;
}

bool HasLoneSurrogate(std::u16string_view text) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    // Surrogates are rare: sixteen units at a time up to the next one.
    while (end - p >= 16) {
      const unsigned found = Match16(p, static_cast<short>(0xF800), static_cast<short>(0xD800));
      if (found) {
        p += std::countr_zero(found);
        break;
      }
      p += 16;
    }
    if (p == end) break;
#endif
    const char16_t c = *p++;
    if (!IsSurrogate(c)) continue;
    if (IsHighSurrogate(c) && p < end && IsLowSurrogate(*p)) ++p;
    else return true;
  }
  return false;
}

std::u16string DecodeUtf7(const unsigned char* data, std::size_t size, bool* valid) {
  std::u16string out;
  out.reserve(size);
  bool ok = true;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char b = data[i];
    if (b >= 0x80) {
      ok = false;
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (b != '+') {
      out.push_back(b);
      ++i;
      continue;
    }
    ++i;
    if (i < size && data[i] == '-') {
      out.push_back(u'+');
      ++i;
      continue;
    }
    // A shifted run: 16 bits make one code unit.
    std::uint32_t bits = 0;
    int nbits = 0;
    std::size_t digits = 0;
    while (i < size && Base64Value(data[i]) >= 0) {
      bits = (bits << 6) | static_cast<std::uint32_t>(Base64Value(data[i]));
      nbits += 6;
      ++digits;
      ++i;
      if (nbits >= 16) {
        nbits -= 16;
        out.push_back(static_cast<char16_t>((bits >> nbits) & 0xFFFF));
      }
    }
    if (digits == 0) ok = false;                            // '+' then neither base64 nor '-'
    if (nbits >= 6 || (bits & ((1u << nbits) - 1)) != 0) ok = false;  // ragged tail
    if (i < size && data[i] == '-') ++i;                    // the explicit end of the run
  }
  if (valid) *valid = ok;
  return out;
}

std::string EncodeUtf7(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'+') {
      out += "+-";
      ++i;
      continue;
    }
    if (IsUtf7Direct(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    out.push_back('+');
    std::uint32_t bits = 0;
    int nbits = 0;
    while (i < text.size() && !IsUtf7Direct(text[i]) && text[i] != u'+') {
      bits = (bits << 16) | text[i];
      nbits += 16;
      while (nbits >= 6) {
        nbits -= 6;
        out.push_back(kBase64Chars[(bits >> nbits) & 0x3F]);
      }
      ++i;
    }
    if (nbits > 0) out.push_back(kBase64Chars[(bits << (6 - nbits)) & 0x3F]);
    out.push_back('-');
  }
  return out;
}

void DecodeUtf16(const unsigned char* data, std::size_t size, bool bigEndian, std::u16string& out,
                 bool* damaged) {
  const std::size_t units = size / 2;
  const std::size_t base = out.size();
  detail::GrowForWrite(out, base + units + (size & 1));
  char16_t* w = out.data() + base;
  std::memcpy(w, data, units * 2);
  const bool swap = bigEndian == (std::endian::native == std::endian::little);
  bool cut = (size & 1) != 0;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = w[i];
    if (swap) c = static_cast<char16_t>((c >> 8) | (c << 8));
    if (c == 0) {
      c = u' ';
      cut = true;
    }
    w[i] = c;
  }
  if (size & 1) w[units] = kReplacement;
  if (cut && damaged) *damaged = true;
}

void DecodeUtf32(const unsigned char* data, std::size_t size, bool bigEndian, std::u16string& out,
                 bool* damaged) {
  const std::size_t units = size / 4;
  const std::size_t base = out.size();
  detail::GrowForWrite(out, base + units * 2 + 1);
  char16_t* w = out.data() + base;
  bool cut = (size & 3) != 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned char* q = data + i * 4;
    const char32_t cp = bigEndian ? (char32_t(q[0]) << 24 | char32_t(q[1]) << 16 |
                                     char32_t(q[2]) << 8 | q[3])
                                  : (char32_t(q[3]) << 24 | char32_t(q[2]) << 16 |
                                     char32_t(q[1]) << 8 | q[0]);
    if (cp == 0) {
      *w++ = u' ';
      cut = true;
    } else if (cp <= 0xFFFF) {
      *w++ = static_cast<char16_t>(cp);
    } else if (cp <= 0x10FFFF) {
      *w++ = static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800);
      *w++ = static_cast<char16_t>(((cp - 0x10000) & 0x3FF) + 0xDC00);
    } else {
      *w++ = kReplacement;
      cut = true;
    }
  }
  if (size & 3) *w++ = kReplacement;
  out.resize(static_cast<std::size_t>(w - out.data()));
  if (cut && damaged) *damaged = true;
}

std::string EncodeUtf16(std::u16string_view text, bool bigEndian, bool mark) {
  std::string out;
  detail::GrowForWrite(out, (text.size() + (mark ? 1 : 0)) * 2);
  char* w = out.data();
  auto put = [&](char16_t c) {
    if (bigEndian) {
      *w++ = static_cast<char>(c >> 8);
      *w++ = static_cast<char>(c & 0xFF);
    } else {
      *w++ = static_cast<char>(c & 0xFF);
      *w++ = static_cast<char>(c >> 8);
    }
  };
  if (mark) put(0xFEFF);
  for (char16_t c : text) put(c);
  return out;
}

std::string EncodeUtf32(std::u16string_view text, bool bigEndian, bool mark) {
  std::string out;
  out.reserve((text.size() + 1) * 4);
  auto put = [&](char32_t cp) {
    const char b[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                       static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
    if (bigEndian) {
      out.push_back(b[3]); out.push_back(b[2]); out.push_back(b[1]); out.push_back(b[0]);
    } else {
      out.append(b, 4);
    }
  };
  if (mark) put(0xFEFF);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put((char32_t(c) - 0xD800) * 0x400 + (text[i + 1] - 0xDC00) + 0x10000);
      ++i;
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace qarvin
