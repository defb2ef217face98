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

inline bool IsSjisTrail(unsigned char t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC); }
inline bool IsEucByte(unsigned char t) { return t >= 0xA1 && t <= 0xFE; }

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

// The rest of the scan once only the Shift-JIS checker is alive (the escape scan is off): its
// answer when it fails too, or the end-of-range answer.
int FinishShiftJis(const unsigned char* d, std::size_t i, std::size_t range, std::size_t sjisCount,
                   std::size_t eucCount) {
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
      sjisCount += 2;
      i += 2;
    } else {
      return eucCount > sjisCount ? 51932 : -1;
    }
  }
  return 932;
}

int FinishEucJp(const unsigned char* d, std::size_t i, std::size_t range, std::size_t sjisCount,
                std::size_t eucCount) {
  while ((i = SkipAscii(d, i, range)) < range) {
    const unsigned char b = d[i];
    if (b == 0x8E && i + 1 < range && d[i + 1] >= 0xA1 && d[i + 1] <= 0xDF) {
      eucCount += 2;
      i += 2;
    } else if (b == 0x8F && i + 2 < range && IsEucByte(d[i + 1]) && IsEucByte(d[i + 2])) {
      eucCount += 3;
      i += 3;
    } else if (b >= 0xA1 && i + 1 < range && IsEucByte(d[i + 1])) {
      eucCount += 2;
      i += 2;
    } else {
      return eucCount > sjisCount ? 51932 : -1;
    }
  }
  // The high-byte flag is set, so the answer starts as 932.
  return eucCount > sjisCount ? 51932 : 932;
}

}  // namespace

int GuessJapaneseCodePage(const unsigned char* d, std::size_t range) {
  bool escapes = true, high = false;
  bool sjisAlive = true, eucAlive = true;
  std::size_t sjisPos = 0, eucPos = 0, sjisCount = 0, eucCount = 0;
  std::size_t i = 0;
  while (i < range) {
    // Once one checker has failed and the escape scan is off, the survivor runs on its own.
    if (high && !escapes) {
      if (!eucAlive && sjisAlive && sjisPos >= i) return FinishShiftJis(d, sjisPos, range, sjisCount, eucCount);
      if (!sjisAlive && eucAlive && eucPos >= i) return FinishEucJp(d, eucPos, range, sjisCount, eucCount);
    }
    // Plain ASCII while both checkers stand at this byte: nothing can change, skip the run.
    if ((!sjisAlive || sjisPos == i) && (!eucAlive || eucPos == i)) {
      std::size_t j = i;
      while (range - j >= 8 && PlainAscii8(Load8(d + j))) j += 8;
      while (j < range && d[j] < 0x80 && d[j] != 0x1B) ++j;
      if (j != i) {
        i = j;
        sjisPos = eucPos = j;
        continue;
      }
    }
    const unsigned char b = d[i];
    if (escapes) {
      if (b >= 0x80) {
        escapes = false;
        high = true;
      } else if (b == 0x1B && range - i >= 3) {
        const unsigned char b1 = d[i + 1], b2 = d[i + 2];
        if ((b1 == 0x24 && (b2 == 0x28 || b2 == 0x40 || b2 == 0x42)) ||
            (b1 == 0x28 && (b2 == 0x42 || b2 == 0x49 || b2 == 0x4A)))
          return 50220;
      }
    }
    if (sjisAlive && sjisPos == i) {
      if (b <= 0x80 || (b >= 0xA0 && b <= 0xDF)) {
        sjisPos = i + 1;
      } else if (b >= 0xFD) {
        sjisAlive = false;
      } else if (i + 1 < range && IsSjisTrail(d[i + 1])) {
        sjisCount += 2;
        sjisPos = i + 2;
      } else {
        sjisAlive = false;
      }
    }
    if (eucAlive && eucPos == i) {
      auto inA1Fe = [&](std::size_t k) { return k < range && IsEucByte(d[k]); };
      if (b < 0x80) {
        eucPos = i + 1;
      } else if (b == 0x8E) {
        if (i + 1 < range && d[i + 1] >= 0xA1 && d[i + 1] <= 0xDF) {
          eucCount += 2;
          eucPos = i + 2;
        } else {
          eucAlive = false;
        }
      } else if (b == 0x8F) {
        if (inA1Fe(i + 1) && inA1Fe(i + 2)) {
          eucCount += 3;
          eucPos = i + 3;
        } else {
          eucAlive = false;
        }
      } else if (b >= 0xA1) {
        if (inA1Fe(i + 1)) {
          eucCount += 2;
          eucPos = i + 2;
        } else {
          eucAlive = false;
        }
      } else {
        eucAlive = false;
      }
    }
    if (high && !sjisAlive && !eucAlive) return eucCount > sjisCount ? 51932 : -1;
    ++i;
  }
  int answer = (sjisAlive || high) ? 932 : -1;
  if (eucAlive && eucCount > sjisCount) answer = 51932;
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
