#include "encoding/Detect.h"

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
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t esc = v ^ (kOnes * 0x1B);
  const std::uint64_t escZero = (esc - kOnes) & ~esc & kHigh;
  return ((v & kHigh) | escZero) == 0;
}

inline bool IsBase64(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
         b == '/';
}

inline int Base64Value(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  return b == '+' ? 62 : 63;
}

}  // namespace

int TestByteOrderMark(const unsigned char* d, std::size_t size) {
  if (size < 2) return 0;
  if (d[0] == 0xFF && d[1] == 0xFE) return (size >= 4 && d[2] == 0 && d[3] == 0) ? 12000 : 1200;
  if (d[0] == 0xFE && d[1] == 0xFF) return 1201;
  if (size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return 65002;
  if (size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF) return 12001;
  return 0;
}

bool IsUtf8Text(const unsigned char* d, std::size_t size, std::size_t range) {
  bool multi = false;
  std::size_t i = 0;
  while (i < range) {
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
    if (b <= 0xC1 || b >= 0xF8) return false;
    if (b <= 0xDF) {
      len = 2;
      if (left < 2 || !IsCont(d[i + 1])) return false;
    } else if (b <= 0xEF) {
      len = 3;
      if (left < 3) return false;
      const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      if (d[i + 1] < lo || d[i + 1] > hi || !IsCont(d[i + 2])) return false;
    } else {
      len = 4;
      if (left < 4) return false;
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
      if (d[i + 1] < lo || d[i + 1] > hi || !IsCont(d[i + 2]) || !IsCont(d[i + 3])) return false;
    }
    multi = true;
    i += len;
  }
  return multi;
}

bool HasNulByte(const unsigned char* d, std::size_t range) {
  return range > 0 && std::memchr(d, 0, range) != nullptr;
}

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
      if (nbits >= 16) nbits -= 16;
      ++digits;
      ++i;
    }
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
      Kind[b] = (b <= 0x80 || (b >= 0xA0 && b <= 0xDF)) ? 0 : b >= 0xFD ? 2 : 1;
      Trail[b] = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    }
  }
};
constexpr TSjisClasses kSjis;

inline bool IsEucByte(unsigned char t) { return t >= 0xA1 && t <= 0xFE; }

struct TCheck {
  bool Alive = true;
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
      c.Alive = false;
      break;
    }
  }
  return c;
}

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
  int answer = (sjis.Alive || high) ? 932 : -1;
  if (euc.Alive && euc.Count > sjis.Count) answer = 51932;
  return answer;
}

int DetectCodePage(const unsigned char* data, std::size_t size, std::size_t limit) {
  if (size == 0) return 932;
  if (const int bom = TestByteOrderMark(data, size)) return bom;
  const std::size_t range = limit > 0 ? std::min(limit, size) : size;
  if (IsUtf8Text(data, size, range)) return 65001;
  if (HasNulByte(data, range)) return -2;
  std::size_t utf7Size = size;
  if (const void* zero = std::memchr(data, 0, size))
    utf7Size = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data);
  if (IsUtf7Text(data, utf7Size)) return 65000;
  return GuessJapaneseCodePage(data, range);
}

}  // namespace qarvin
