/*
 * Converts between bytes and UTF-16 for Shift-JIS, EUC-JP and JIS, and turns half-width katakana
 * into full-width. The decoders append to the caller's string: they grow it to an upper bound or
 * an exact count, write through a raw pointer, then cut it to what was written, so no step may
 * write more units than were counted. The encoders look units up in the reverse tables, where 0
 * means no code, and write '?' for those. JIS output is built from the code-page-932 code
 * rearranged into JIS bytes, while EUC-JP has a reverse table of its own. Only the JIS functions
 * carry a state from one character to the next.
 */
#include "encoding/Jis.h"

#include <cstring>

#include "encoding/Buffer.h"

#include "encoding/JisTables.h"

namespace qarvin {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The gap from 0xA0 to 0xDF holds single bytes, half-width katakana among them, so it must not
// start a pair.
inline bool IsSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Both bytes must already be 7-bit and at least 0x21, with j2 at most 0x7E, since nothing is
// checked here. Rows hold 94 cells: 0x24 0x22 gives 3 * 94 + 1 = 283. A result of 0 means no
// character.
inline std::uint16_t Lookup0208(unsigned j1, unsigned j2) {
  return JisToUnicode0208[(j1 - 0x21) * 94 + (j2 - 0x21)];
}
inline std::uint16_t Lookup0212(unsigned j1, unsigned j2) {
  return JisToUnicode0212[(j1 - 0x21) * 94 + (j2 - 0x21)];
}

// A byte without a table entry keeps its own number as the code unit, so one byte always gives one
// unit and never a 0 for a nonzero byte.
inline char16_t SingleByte(unsigned char b) {
  const std::uint16_t u = Jis0201ToUnicode[b];
  return u ? u : b;
}

// Copies a run of ASCII bytes (no zero byte check: callers that stop at zero trim first) and
// returns how many were taken.
inline std::size_t CopyAscii(const unsigned char* p, std::size_t left, char16_t* w) {
  // n never exceeds left, so the subtraction below cannot wrap. When the first byte is ASCII the
  // result is at least 1, which the callers rely on to move forward.
  std::size_t n = 0;
  while (left - n >= 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, p + n, 8);
    // One byte of 0x80 or above among the eight ends the wide steps; the loop below then takes the
    // ASCII bytes in front of it.
    if (chunk & 0x8080808080808080ull) break;
    for (int i = 0; i < 8; ++i) w[n + i] = p[n + i];
    n += 8;
  }
  while (n < left && p[n] < 0x80) {
    w[n] = p[n];
    ++n;
  }
  return n;
}

// Shift-JIS pair to JIS X 0208 bytes (rows above 0x7E for leads from 0xF0).
inline void SjisToJis(unsigned lead, unsigned trail, unsigned char& j1, unsigned char& j2) {
  // Two JIS rows share one lead byte, and the trail byte tells which: from 0x9F on it is the even
  // row, below that the odd row before it. 0x82 0xA0 gives 0x24 0x22; 0x83 0x41 gives 0x26 - 1 =
  // 0x25 and 0x22.
  unsigned first = (lead < 0xA0 ? 2 * lead - 0xE0 : 2 * lead - 0x160) & 0xFF;
  unsigned second;
  if (trail < 0x9F) {
    first = (first - 1) & 0xFF;
    // Trail bytes skip 0x7F, so those from 0x80 on move down one more: 0x7E gives 0x5F and 0x80
    // gives 0x60.
    second = trail >= 0x80 ? trail - 0x20 : trail - 0x1F;
  } else {
    second = trail - 0x7E;
  }
  j1 = static_cast<unsigned char>(first);
  j2 = static_cast<unsigned char>(second);
}

}  // namespace

// ---- Shift-JIS (code page 932) ----

namespace {

// The double-byte table widened to 256 trail bytes per lead (0 outside the trail range), so that
// the hot loop needs no range test before the look-up.
struct TSjisWideTable {
  // Zero stands both for a byte that cannot be a trail and for a pair without a character; the
  // decoder tells the two apart afterwards by the range of the trail byte.
  std::uint16_t Cells[256][256] = {};
  TSjisWideTable() {
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      // The skipped leads still count in the source index, which runs from 0x81 with 189 trail
      // bytes (0x40 to 0xFC) per lead.
      if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
        Cells[lead][trail] = Cp932DoubleToUnicode[(lead - 0x81) * 189 + (trail - 0x40)];
    }
  }
};

const TSjisWideTable& SjisWide() {
  // Built on the first call and shared from then on; the language makes this initialization safe
  // when threads race to it.
  static const TSjisWideTable table;
  return table;
}

// The units the decoder below writes for these bytes, exactly: it steps over them as the decoder does.
// Sizing the output for the worst case (a unit per byte) would have every page of that reservation
// zeroed, and so held, while the file's image is still held beside it.
std::size_t SjisUnits(const unsigned char* data, std::size_t size) {
  // Any change to how DecodeShiftJis steps must be made here too: a count that is too low would
  // let it write past the end of the string. The bytes 41 82 A0 count as two units.
  const auto& wide = SjisWide().Cells;
  std::size_t units = 0, i = 0;
  while (i < size) {
    // ASCII eight bytes at a time.
    if (size - i >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, data + i, 8);
      if ((eight & 0x8080808080808080ull) == 0) {
        i += 8;
        units += 8;
        continue;
      }
    }
    const unsigned char b = data[i];
    // Whatever starts here, a single byte, a valid pair or a broken one, yields exactly one unit;
    // the rest only decides how many bytes it takes.
    ++units;
    if (!IsSjisLead(b)) {
      ++i;
      continue;
    }
    if (i + 1 < size && wide[b][data[i + 1]]) {
      i += 2;
      continue;
    }
    const unsigned char t = i + 1 < size ? data[i + 1] : 0;
    i += (t >= 0x40 && t <= 0xFC && t != 0x7F) ? 2 : 1;
  }
  return units;
}

}  // namespace

bool DecodeShiftJis(const unsigned char* data, std::size_t size, std::u16string& out) {
  if (const void* zero = std::memchr(data, 0, size))
    size = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data);
  // The cut at the first zero byte has to come before the counting, so that SjisUnits and the loop
  // below see the same range. Text already in the string stays in front.
  const std::size_t base = out.size();
  detail::GrowForWrite(out, base + SjisUnits(data, size));
  const auto& wide = SjisWide().Cells;
  char16_t* w = out.data() + base;
  std::size_t i = 0;
  bool ok = true;
  while (i < size) {
    const unsigned char b = data[i];
    if (b < 0x80) {
      if (size - i >= 8) {
        const std::size_t n = CopyAscii(data + i, size - i, w);
        i += n;
        w += n;
      } else {
        *w++ = b;
        ++i;
      }
      continue;
    }
    if (IsSjisLead(b) && i + 1 < size) {
      // The trail byte needs no range test, because the wide table has a cell for all 256 values.
      const std::uint16_t u = wide[b][data[i + 1]];
      if (u) {
        *w++ = u;
        i += 2;
        continue;
      }
    }
    if (!IsSjisLead(b)) {
      *w++ = SingleByte(b);
      ++i;
      continue;
    }
    // An undefined pair is taken whole; a lead byte without a trail byte stands alone.
    const unsigned char t = i + 1 < size ? data[i + 1] : 0;
    *w++ = kReplacement;
    ok = false;
    // A byte outside the trail range is left for the next round: 0x81 0x0A gives U+FFFD and still
    // keeps the line feed. The 0 used for a missing trail byte falls outside the range as well.
    i += (t >= 0x40 && t <= 0xFC && t != 0x7F) ? 2 : 1;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return ok;
}

std::u16string DecodeShiftJis(std::string_view bytes) {
  std::u16string out;
  DecodeShiftJis(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

namespace {

// False for a lone surrogate and for a high half at the end of the text, so callers never skip a
// unit that is not part of the pair.
inline bool IsPair(std::u16string_view text, std::size_t i) {
  return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

}  // namespace

std::string EncodeShiftJis(std::u16string_view text, bool* usedDefault) {
  std::string out;
  // Two bytes per unit is the most the loop writes.
  detail::GrowForWrite(out, text.size() * 2);
  char* w = out.data();
  bool missing = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      continue;
    }
    const std::uint16_t v = UnicodeToCp932[c];
    if (v == 0) {
      *w++ = '?';
      missing = true;
      // A surrogate pair is one character and so becomes one '?', not two.
      if (IsPair(text, i)) ++i;
    } else if (v < 0x100) {
      *w++ = static_cast<char>(v);
    } else {
      *w++ = static_cast<char>(v >> 8);
      *w++ = static_cast<char>(v & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  if (usedDefault) *usedDefault = missing;
  return out;
}

// Testing unit by unit is enough: a surrogate pair fails as soon as one half has no code.
bool CanEncodeShiftJis(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80 && UnicodeToCp932[c] == 0) return false;
  return true;
}

// Must follow EncodeShiftJis step for step, because EncodedSize reports this count without
// encoding.
std::size_t ShiftJisLength(std::u16string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const std::uint16_t v = c < 0x80 ? c : UnicodeToCp932[c];
    // U+0000 also has the value 0 but is a real one-byte character, hence the test of c.
    if (v == 0 && c != 0 && IsPair(text, i)) ++i;
    n += v >= 0x100 ? 2 : 1;
  }
  return n;
}

// ---- EUC-JP ----

void DecodeEucJp(const unsigned char* data, std::size_t size, std::u16string& out) {
  const std::size_t base = out.size();
  // One unit per byte is enough, as no branch writes more units than it consumes bytes.
  detail::GrowForWrite(out, base + size);
  char16_t* w = out.data() + base;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char b = data[i];
    if (b < 0x80) {
      if (size - i >= 8) {
        const std::size_t n = CopyAscii(data + i, size - i, w);
        i += n;
        w += n;
      } else {
        *w++ = b;
        ++i;
      }
      continue;
    }
    const std::size_t left = size - i;
    // The common case first: a JIS X 0208 pair.
    if (b >= 0xA1 && b <= 0xFE && left >= 2 && data[i + 1] >= 0xA1 && data[i + 1] <= 0xFE) {
      // Clearing the high bits turns the EUC pair into JIS bytes: 0xA4 0xA2 becomes 0x24 0x22.
      const std::uint16_t u = Lookup0208(b & 0x7F, data[i + 1] & 0x7F);
      if (u) {
        *w++ = u;
        i += 2;
      } else {
        // Only the first byte of an unassigned pair is dropped; the second is tried again as the
        // start of a character.
        ++i;
      }
      continue;
    }
    if (b == 0x8E) {
      if (left >= 2 && data[i + 1] >= 0xA1 && data[i + 1] <= 0xDF) {
        *w++ = Jis0201ToUnicode[data[i + 1]];
        i += 2;
      } else {
        ++i;  // a stray single-shift is dropped
      }
      continue;
    }
    if (b == 0x8F) {
      if (left >= 3 && data[i + 1] >= 0xA1 && data[i + 1] <= 0xFE && data[i + 2] >= 0xA1 &&
          data[i + 2] <= 0xFE) {
        const std::uint16_t u = Lookup0212(data[i + 1] & 0x7F, data[i + 2] & 0x7F);
        if (u) {
          *w++ = u;
          i += 3;
          continue;
        }
      }
      // Only the 0x8F goes. Two bytes in range after it are then read as a JIS X 0208 pair.
      ++i;
      continue;
    }
    *w++ = b;
    // Other high bytes keep their number as a code unit, including a lead whose trail byte is out
    // of range, so an ASCII byte after it survives.
    ++i;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::u16string DecodeEucJp(std::string_view bytes) {
  std::u16string out;
  DecodeEucJp(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

std::string EncodeEucJp(std::u16string_view text) {
  std::string out;
  // Three bytes per unit covers the longest form, 0x8F and a JIS X 0212 pair.
  detail::GrowForWrite(out, text.size() * 3);
  char* w = out.data();
  for (const char16_t c : text) {
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      continue;
    }
    // The range of the value names the character set: 0xA1 to 0xDF is katakana after 0x8E, 0x2121
    // to 0x7E7E is JIS X 0208, and a lead with its high bit set is JIS X 0212. So 0x2422 is
    // written A4 A2, and 0xB021 is written 8F B0 A1.
    const std::uint16_t v = UnicodeToJis[c];
    if ((c >= 0xE000 && c <= 0xE757) || v == 0) {
      *w++ = '?';
    } else if (v >= 0x00A1 && v <= 0x00DF) {
      *w++ = static_cast<char>(0x8E);
      *w++ = static_cast<char>(v);
    } else if (v >= 0x2121 && v <= 0x7E7E) {
      *w++ = static_cast<char>((v >> 8) | 0x80);
      *w++ = static_cast<char>((v & 0xFF) | 0x80);
    } else if (v >= 0xA121 && v <= 0xFE7E) {
      *w++ = static_cast<char>(0x8F);
      *w++ = static_cast<char>(v >> 8);
      *w++ = static_cast<char>((v & 0xFF) | 0x80);
    } else {
      // Codes EUC-JP cannot carry (rows above 0x7E) never reach a file as stray bytes.
      *w++ = '?';
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

// Looks only for a missing table code; CanEncode turns away U+E000 to U+E757 before it calls this,
// since the encoder writes those as '?' whatever the table holds.
bool CanEncodeEucJp(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0x7F && UnicodeToJis[c] == 0) return false;
  return true;
}

// ---- JIS (ISO-2022-JP) ----

void DecodeJis(const unsigned char* data, std::size_t size, std::u16string& out) {
  // SoKana and Kana read bytes alike but end differently: SI leaves only the one entered by SO,
  // while the one entered by an escape sequence needs another escape.
  enum { Ascii, Kanji, SoKana, Kana, Jis0212 } state = Ascii;
  const std::size_t base = out.size();
  detail::GrowForWrite(out, base + size);
  char16_t* w = out.data() + base;
  std::size_t i = 0;
  while (i < size) {
    // Each state runs until the byte that may change it: ESC always, SO in ASCII, SI in SO-katakana.
    switch (state) {
      case Ascii:
        while (i < size) {
          const unsigned char b = data[i];
          if (b == 0x1B || b == 0x0E) break;
          *w++ = SingleByte(b);
          ++i;
        }
        break;
      case Kanji:
      case Jis0212: {
        // The Kanji table goes on past 0x7E to row 0x98, the row SjisToJis gives for lead 0xFC, so
        // what EncodeJis writes for the high leads can be read back.
        const unsigned lastLead = state == Kanji ? 0x98 : 0x7E;
        const std::uint16_t* table = state == Kanji ? JisToUnicode0208 : JisToUnicode0212;
        while (i < size) {
          const unsigned char b = data[i];
          if (b == 0x1B) break;
          // Bytes that form no pair, such as a line feed, pass through as they are and leave the
          // state unchanged.
          if (b >= 0x21 && b <= lastLead && i + 1 < size && data[i + 1] >= 0x21 && data[i + 1] <= 0x7E) {
            const std::uint16_t u = table[(b - 0x21) * 94 + (data[i + 1] - 0x21)];
            if (u) {
              *w++ = u;
              i += 2;
            } else {
              ++i;  // no character: only the first byte is dropped
            }
          } else {
            *w++ = b;
            ++i;
          }
        }
        break;
      }
      case SoKana:
      case Kana:
        while (i < size) {
          const unsigned char b = data[i];
          if (b == 0x1B || (b == 0x0F && state == SoKana)) break;
          *w++ = (b >= 0x21 && b <= 0x5F) ? JisKatakanaToUnicode[b - 0x20] : b;
          ++i;
        }
        break;
    }
    if (i >= size) break;
    const unsigned char b = data[i];
    if (b == 0x0E) {  // only ASCII stops here
      state = SoKana;
      ++i;
      continue;
    }
    if (b == 0x0F) {  // only SO-katakana stops here
      state = Ascii;
      ++i;
      continue;
    }
    // ESC: a known sequence switches state and produces nothing; any other stands for itself.
    const std::size_t left = size - i;
    // The length tests keep a sequence cut off by the end of the data from being read beyond it.
    if (left >= 3) {
      const unsigned char b1 = data[i + 1], b2 = data[i + 2];
      if (b1 == 0x24 && (b2 == 0x42 || b2 == 0x40)) { state = Kanji; i += 3; continue; }
      if (b1 == 0x28 && (b2 == 0x42 || b2 == 0x4A)) { state = Ascii; i += 3; continue; }
      if (b1 == 0x28 && b2 == 0x49) { state = Kana; i += 3; continue; }
      if (b1 == 0x24 && b2 == 0x28 && left >= 4 && data[i + 3] == 0x44) {
        state = Jis0212;
        i += 4;
        continue;
      }
    }
    *w++ = 0x1B;
    // Just the ESC is consumed, so the bytes after it are decoded in the state that was already
    // active.
    ++i;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::u16string DecodeJis(std::string_view bytes) {
  std::u16string out;
  DecodeJis(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

std::string EncodeJis(std::u16string_view text) {
  enum { Ascii, Kanji, Kana } mode = Ascii;
  std::string out;
  out.reserve(text.size() * 2 + 8);
  // Writes an escape sequence only when the set changes, so it must run before the bytes of each
  // character.
  auto enter = [&](decltype(mode) m) {
    if (mode == m) return;
    if (m == Kanji) out.append("\x1B$B", 3);
    else if (m == Kana) out.append("\x1B(I", 3);
    else out.append("\x1B(B", 3);
    mode = m;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    std::uint16_t v;
    if (c < 0x80) v = c;
    else if (c >= 0xF8F0 && c <= 0xF8F3) v = '?';
    else v = UnicodeToCp932[c];
    if (v == 0 && c != 0) {
      v = '?';
      if (IsPair(text, i)) ++i;
    }
    if (v >= 0x100) {
      enter(Kanji);
      unsigned char j1, j2;
      // The value is a two-byte code here. U+3042 has 0x82A0, so it is written as 24 22 after the
      // switch to Kanji.
      SjisToJis(v >> 8, v & 0xFF, j1, j2);
      out.push_back(static_cast<char>(j1));
      out.push_back(static_cast<char>(j2));
    } else if (v >= 0xA1 && v <= 0xDF) {
      // Half-width katakana that did not go through HanKanaToZenKana: the JIS X 0201 katakana set.
      enter(Kana);
      out.push_back(static_cast<char>(v - 0x80));
    } else {
      enter(Ascii);
      out.push_back(static_cast<char>(v < 0x80 ? v : '?'));
    }
  }
  // The output must end in ASCII, so that whatever follows is not read as kanji. "A" and U+3042
  // together give 41, 1B 24 42, 24 22, 1B 28 42.
  enter(Ascii);
  return out;
}

// ---- Half-width katakana ----

std::u16string HanKanaToZenKana(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0xFF61 || c > 0xFF9F) {
      out.push_back(c);
      continue;
    }
    // The table is three blocks of 63, one entry per unit from U+FF61 to U+FF9F: plain, voiced,
    // semi-voiced. U+FF76 followed by U+FF9E reads entry 63 + 21 = 84, and the mark is consumed
    // with it.
    const int k = c - 0xFF61;
    const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
    if (next == 0xFF9E && ((c >= 0xFF76 && c <= 0xFF84) || (c >= 0xFF8A && c <= 0xFF8E))) {
      out.push_back(HalfKanaTable[63 + k]);
      ++i;
    } else if (next == 0xFF9F && c >= 0xFF8A && c <= 0xFF8E) {
      out.push_back(HalfKanaTable[126 + k]);
      ++i;
    } else {
      // A mark after a letter that cannot carry it is converted on its own in the next round, so
      // nothing is lost.
      out.push_back(HalfKanaTable[k]);
    }
  }
  return out;
}

}  // namespace qarvin
