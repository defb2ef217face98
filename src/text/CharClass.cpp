/*
 * Sorts UTF-16 code units into classes and uses them to find word edges, links and the piece of a
 * line under an index. One set of tables, built once, holds class, kind, separator flag and upper
 * case, so a character lookup is an array read or two. The whole-word tests compare the classes at
 * both edges of a match with those of its neighbours. The selection parser walks a line from its
 * start, trying a link scheme first and a plain run second, until a piece covers the index.
 */
#include "text/CharClass.h"

#include <clocale>
#include <initializer_list>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace qarvin {

namespace {

struct TRange {
  char16_t First, Last;
};

// Every range is one class of its own.
constexpr TRange kBlocks[] = {
    {0x0080, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x024F}, {0x0250, 0x02AF}, {0x02B0, 0x02FF}, {0x0300, 0x036F},
    {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x0500, 0x052F}, {0x0530, 0x058F}, {0x0590, 0x05FF}, {0x0600, 0x06FF},
    {0x0700, 0x074F}, {0x0750, 0x077F}, {0x0780, 0x07BF}, {0x0900, 0x097F}, {0x0980, 0x09FF}, {0x0A00, 0x0A7F},
    {0x0A80, 0x0AFF}, {0x0B00, 0x0B7F}, {0x0B80, 0x0BFF}, {0x0C00, 0x0C7F}, {0x0C80, 0x0CFF}, {0x0D00, 0x0D7F},
    {0x0D80, 0x0DFF}, {0x0E00, 0x0E7F}, {0x0E80, 0x0EFF}, {0x0F00, 0x0FFF}, {0x1000, 0x109F}, {0x10A0, 0x10FF},
    {0x1100, 0x11FF}, {0x1200, 0x137F}, {0x1380, 0x139F}, {0x13A0, 0x13FF}, {0x1400, 0x167F}, {0x1680, 0x169F},
    {0x16A0, 0x16FF}, {0x1700, 0x171F}, {0x1720, 0x173F}, {0x1740, 0x175F}, {0x1760, 0x177F}, {0x1780, 0x17FF},
    {0x1800, 0x18AF}, {0x1900, 0x194F}, {0x1950, 0x197F}, {0x1980, 0x19DF}, {0x19E0, 0x19FF}, {0x1A00, 0x1A1F},
    {0x1D00, 0x1D7F}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF}, {0x2000, 0x206F}, {0x2070, 0x209F}, {0x20A0, 0x20CF},
    {0x20D0, 0x20FF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x2300, 0x23FF},
    {0x2400, 0x243F}, {0x2440, 0x245F}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF},
    {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x27C0, 0x27EF}, {0x27F0, 0x27FF}, {0x2800, 0x28FF}, {0x2900, 0x297F},
    {0x2980, 0x29FF}, {0x2A00, 0x2AFF}, {0x2B00, 0x2BFF}, {0x2C00, 0x2C5F}, {0x2C80, 0x2CFF}, {0x2D00, 0x2D2F},
    {0x2D30, 0x2D7F}, {0x2D80, 0x2DDF}, {0x2E00, 0x2E7F}, {0x2E80, 0x2EFF}, {0x2F00, 0x2FDF}, {0x2FF0, 0x2FFF},
    {0x3100, 0x312F}, {0x3130, 0x318F}, {0x3190, 0x319F}, {0x31A0, 0x31BF}, {0x31C0, 0x31EF}, {0x31F0, 0x31FF},
    {0x3200, 0x32FF}, {0x3300, 0x33FF}, {0x3400, 0x4DBF}, {0x4DC0, 0x4DFF}, {0xA000, 0xA48F}, {0xA490, 0xA4CF},
    {0xA700, 0xA71F}, {0xA800, 0xA82F}, {0xAC00, 0xD7AF}, {0xD800, 0xDBFF}, {0xDC00, 0xDFFF}, {0xE000, 0xF8FF},
    {0xFB00, 0xFB4F}, {0xFB50, 0xFDFF}, {0xFE00, 0xFE0F}, {0xFE10, 0xFE1F}, {0xFE20, 0xFE2F}, {0xFE30, 0xFE4F},
    {0xFE50, 0xFE6F}, {0xFE70, 0xFEFF},
};

// Only First is compared, and it must equal the First of an entry in kBlocks; a range starting
// elsewhere would get no Hangul kind.
constexpr TRange kHangul[] = {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xAC00, 0xD7AF}};

// JIS symbols that behave like full-width symbols whatever their block.
constexpr TRange kJisSymbols[] = {
    {0x00A7, 0x00A8}, {0x00B0, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B6}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x0391, 0x03A1}, {0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x2010, 0x2010}, {0x2015, 0x2015},
    {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2021}, {0x2025, 0x2026}, {0x2030, 0x2030}, {0x2032, 0x2033},
    {0x203B, 0x203B}, {0x2103, 0x2103}, {0x2116, 0x2116}, {0x2121, 0x2121}, {0x212B, 0x212B}, {0x2160, 0x2169},
    {0x2170, 0x2179}, {0x2190, 0x2193}, {0x21D2, 0x21D2}, {0x21D4, 0x21D4}, {0x2200, 0x2200}, {0x2202, 0x2203},
    {0x2207, 0x2208}, {0x220B, 0x220B}, {0x2211, 0x2211}, {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2225, 0x2225},
    {0x2227, 0x222C}, {0x222E, 0x222E}, {0x2234, 0x2235}, {0x223D, 0x223D}, {0x2252, 0x2252}, {0x2260, 0x2261},
    {0x2266, 0x2267}, {0x226A, 0x226B}, {0x2282, 0x2283}, {0x2286, 0x2287}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF},
    {0x2312, 0x2312}, {0x2460, 0x2473}, {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD}, {0x25C6, 0x25C7},
    {0x25CB, 0x25CB}, {0x25CE, 0x25CF}, {0x25EF, 0x25EF}, {0x2605, 0x2606}, {0x2640, 0x2640}, {0x2642, 0x2642},
    {0x266A, 0x266A}, {0x266D, 0x266D}, {0x266F, 0x266F}, {0x3231, 0x3232}, {0x3239, 0x3239}, {0x32A4, 0x32A8},
    {0x3303, 0x3303}, {0x330D, 0x330D}, {0x3314, 0x3314}, {0x3318, 0x3318}, {0x3322, 0x3323}, {0x3326, 0x3327},
    {0x332B, 0x332B}, {0x3336, 0x3336}, {0x333B, 0x333B}, {0x3349, 0x334A}, {0x334D, 0x334D}, {0x3351, 0x3351},
    {0x3357, 0x3357}, {0x337B, 0x337E}, {0x338E, 0x338F}, {0x339C, 0x339E}, {0x33A1, 0x33A1}, {0x33C4, 0x33C4},
    {0x33CD, 0x33CD},
};

struct TTables {
  uint8_t Class[65536];
  uint16_t Kind[256];
  bool Separator[256];
  char16_t Upper[65536];

  TTables() {
    // The counter must be wider than 16 bits: a char16_t can never exceed 0xFFFF, so the first
    // fill would not end.
    auto fill = [this](unsigned first, unsigned last, uint8_t c) {
      for (unsigned ch = first; ch <= last; ++ch) Class[ch] = c;
    };
    // Later fills overwrite earlier ones, so their order matters: everything starts as ccOther,
    // and tab, LF and CR are taken back out of the control range. ASCII punctuation is not named
    // below and stays ccOther.
    fill(0, 0xFFFF, ccOther);
    fill(0x0000, 0x0000, ccNull);
    fill(0x0001, 0x001F, ccControl);
    fill(0x0009, 0x0009, ccTab);
    fill(0x000A, 0x000A, ccLF);
    fill(0x000D, 0x000D, ccCR);
    fill(0x007F, 0x007F, ccControl);
    fill('0', '9', ccDigit);
    fill('A', 'Z', ccLetter);
    fill('a', 'z', ccLetter);
    fill('_', '_', ccLetter);
    fill(' ', ' ', ccSpace);
    fill(0x3040, 0x309F, ccHiragana);
    fill(0x30A0, 0x30FF, ccKatakana);
    fill(0x4E00, 0x9FFF, ccKanji);
    fill(0xF900, 0xFAFF, ccKanji);
    fill(0xFF10, 0xFF19, ccWideDigit);
    fill(0xFF21, 0xFF3A, ccWideLetter);
    fill(0xFF41, 0xFF5A, ccWideLetter);
    for (TRange r : {TRange{0x3001, 0x303F}, TRange{0xFF00, 0xFF0F}, TRange{0xFF1A, 0xFF20}, TRange{0xFF3B, 0xFF40},
                     TRange{0xFF5B, 0xFF5E}, TRange{0xFFE0, 0xFFEF}})
      fill(r.First, r.Last, ccWideSymbol);
    fill(0xFF5F, 0xFF65, ccHalfKanaPunct);
    fill(0xFF66, 0xFF9F, ccHalfKatakana);
    fill(0x3000, 0x3000, ccWideSpace);
    fill(0xFFF0, 0xFFFF, ccSpecials);

    for (auto& k : Kind) k = rkUnassigned;
    // Numbers up to 16 are named classes, so the blocks count from 17. The 110 entries take 17 to
    // 126; 0xAC00 opens the 99th and gets 115. One more block would meet ccSpecials and be moved
    // on to 129, because a shared number would merge two classes.
    uint8_t next = 17;
    for (TRange r : kBlocks) {
      if (next == ccSpecials) next = ccOther + 1;
      fill(r.First, r.Last, next);
      for (TRange h : kHangul)
        if (h.First == r.First) Kind[next] = rkHangul;
      ++next;
    }
    // Has to follow the block loop, which would overwrite these symbols: 0x00D7 leaves the loop as
    // class 17 and becomes ccWideSymbol here.
    for (TRange r : kJisSymbols) fill(r.First, r.Last, ccWideSymbol);

    Kind[ccNull] = rkNone;
    Kind[ccTab] = rkTab;
    Kind[ccDigit] = rkDigit;
    Kind[ccLetter] = rkLetter;
    Kind[ccSpace] = rkSpace;
    Kind[ccHiragana] = rkHiragana;
    Kind[ccKatakana] = rkKatakana;
    Kind[ccKanji] = rkKanji;
    Kind[ccWideDigit] = rkWideDigit;
    Kind[ccWideLetter] = rkWideLetter;
    Kind[ccWideSymbol] = rkWideSymbol;
    Kind[ccHalfKanaPunct] = rkHalfKanaPunct;
    Kind[ccHalfKatakana] = rkHalfKatakana;
    Kind[ccWideSpace] = rkWideSpace;
    Kind[ccControl] = rkOtherUnicode;
    Kind[ccSpecials] = rkOtherUnicode;
    Kind[ccOther] = rkSymbol;

    for (auto& s : Separator) s = false;
    // ccNull is listed because WordTest uses it for both ends of the text. The block classes are
    // absent, so a neighbour from a block counts only by differing in class.
    for (uint8_t c : {ccNull, ccTab, ccLF, ccCR, ccSpace, ccWideSymbol, ccWideSpace, ccOther}) Separator[c] = true;

    // Upper case through the C library's UTF-8 locale, which knows all of Unicode whatever the user's
    // locale is; without it only ASCII is folded.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Below 0x80 only a to z change, by subtracting 0x20 (0x61 becomes 0x41). Surrogates keep
    // their value, as half a pair has no case of its own.
    for (unsigned ch = 0; ch < 0x10000; ++ch) {
      unsigned up = ch;
      if (ch >= 'a' && ch <= 'z')
        up = ch - 0x20;
      else if (loc && ch >= 0x80 && (ch < 0xD800 || ch > 0xDFFF))
        up = static_cast<unsigned>(towupper_l(static_cast<wint_t>(ch), loc));
      Upper[ch] = static_cast<char16_t>(up < 0x10000 ? up : ch);
    }
    if (loc) freelocale(loc);
  }
};

// The local static is built by whichever call comes first, so a static initialiser in another
// source file can use the lookups even before gTablesAtStart is set.
const TTables& Tables() {
  static const TTables tables;
  return tables;
}

// Built at start-up, before any thread could race on the first use.
const TTables& gTablesAtStart = Tables();

}  // namespace

uint8_t CharClass(char16_t Ch) { return Tables().Class[Ch]; }
uint16_t CharKind(char16_t Ch) { return Tables().Kind[Tables().Class[Ch]]; }
bool IsSeparatorClass(uint8_t Class) { return Tables().Separator[Class]; }
char16_t UpperChar(char16_t Ch) { return Tables().Upper[Ch]; }

// Blanks, quotes, brackets and anything above 0x7E are left out, so a link in parentheses ends
// before the closing one. Full stop and comma are accepted and, directly after a link, become part
// of it.
bool IsUrlChar(char16_t Ch) {
  return (Ch >= 0x23 && Ch <= 0x26) || (Ch >= 0x2B && Ch <= 0x3B) || Ch == 0x3D || (Ch >= 0x3F && Ch <= 0x5A) ||
         Ch == 0x5C || Ch == 0x5F || (Ch >= 0x61 && Ch <= 0x7A) || Ch == 0x7E;
}

bool IsMailChar(char16_t Ch) {
  return (Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z') || Ch == '.' ||
         Ch == '-' || Ch == '@' || Ch == ':' || Ch == '_';
}

bool IsHostChar(char16_t Ch) { return Ch != '@' && IsMailChar(Ch); }

namespace {

// Looks at the first and last unit of the match and at the unit on either side, where an end of
// the text counts as a separator. At least one side must be a separator; the other may be one too
// or merely differ in class from the edge it touches. An empty span, or one that leaves the text,
// is no word.
bool WordTest(const char16_t* Text, ptrdiff_t TextLen, ptrdiff_t Len, ptrdiff_t Pos, bool KeywordRule) {
  if (Len <= 0 || Pos < 0 || Pos + Len > TextLen) return false;
  const auto& t = Tables();
  uint8_t first = t.Class[Text[Pos]];
  uint8_t last = t.Class[Text[Pos + Len - 1]];
  uint8_t before = Pos == 0 ? uint8_t(ccNull) : t.Class[Text[Pos - 1]];
  uint8_t after = Pos + Len == TextLen ? uint8_t(ccNull) : t.Class[Text[Pos + Len]];
  // For "ab" in "ab12" the letter and the following digit differ in class, so the plain rule
  // accepts the match. Here the digit is read as a letter, the classes agree and the match is
  // refused.
  if (KeywordRule && last == ccLetter && after == ccDigit) after = ccLetter;
  if (t.Separator[before]) return t.Separator[after] || last != after;
  return t.Separator[after] && first != before;
}

// Compares case-sensitively and tests the limit before each read, so a prefix cut off by the end
// of the text fails without reading past it.
bool HasPrefix(const char16_t* Text, ptrdiff_t Limit, ptrdiff_t Pos, const char* Prefix) {
  for (ptrdiff_t i = 0; Prefix[i]; ++i)
    if (Pos + i >= Limit || Text[Pos + i] != static_cast<char16_t>(Prefix[i])) return false;
  return true;
}

}  // namespace

bool IsWholeWordAt(const char16_t* Text, ptrdiff_t TextLen, ptrdiff_t Len, ptrdiff_t Pos) {
  return WordTest(Text, TextLen, Len, Pos, false);
}

bool IsKeywordEndAt(const char16_t* Text, ptrdiff_t TextLen, ptrdiff_t Len, ptrdiff_t Pos) {
  return WordTest(Text, TextLen, Len, Pos, true);
}

// Kind is written only when the result is above 0; otherwise the caller's value stays. Pos must
// not be negative.
ptrdiff_t LinkSchemeAt(const char16_t* Text, ptrdiff_t Limit, ptrdiff_t Pos, bool MailNeedsHostChar, uint16_t& Kind) {
  if (Pos >= Limit) return 0;
  ptrdiff_t n = 0;
  bool mail = false;
  switch (Text[Pos]) {
    case 'f':
      if (HasPrefix(Text, Limit, Pos, "ftp://")) n = 6;
      break;
    case 'h':
      if (HasPrefix(Text, Limit, Pos, "http://"))
        n = 7;
      else if (HasPrefix(Text, Limit, Pos, "https://"))
        n = 8;
      break;
    case 'm':
      if (HasPrefix(Text, Limit, Pos, "mailto:")) n = 7, mail = true;
      break;
    default:
      break;
  }
  if (n == 0 || Pos + n >= Limit) return 0;
  char16_t next = Text[Pos + n];
  // An at sign right after "mailto:" shows the difference: IsHostChar refuses it, IsUrlChar lets
  // it through.
  bool ok = mail && MailNeedsHostChar ? IsHostChar(next) : IsUrlChar(next);
  if (!ok) return 0;
  Kind = mail ? rkMail : rkUrl;
  return n;
}

// The first unit is counted untested, so the result is at least 1 whenever Pos lies before Limit;
// TSelectParser relies on that to move forward.
ptrdiff_t PlainRunLength(const char16_t* Text, ptrdiff_t Limit, ptrdiff_t Pos, bool ForSelection) {
  if (Pos >= Limit) return 0;
  char16_t c = Text[Pos];
  uint8_t cls = CharClass(c);
  ptrdiff_t p = Pos + 1;
  auto runWhile = [&](auto pred) {
    while (p < Limit && pred(Text[p])) ++p;
  };
  switch (cls) {
    case ccDigit:
      // From the start of "12ab" selection takes 4 units and colouring 2, while "ab12" gives 4
      // either way.
      if (ForSelection)
        runWhile([](char16_t x) { uint8_t k = CharClass(x); return k == ccDigit || k == ccLetter; });
      else
        runWhile([](char16_t x) { return x >= '0' && x <= '9'; });
      break;
    case ccLetter:
      runWhile([](char16_t x) { uint8_t k = CharClass(x); return k == ccDigit || k == ccLetter; });
      break;
    case ccTab:
    case ccSpace:
      if (ForSelection) runWhile([](char16_t x) { return x == ' ' || x == '\t'; });
      break;
    case ccWideDigit:
      runWhile([](char16_t x) { return x >= 0xFF10 && x <= 0xFF19; });
      break;
    case ccWideLetter:
      runWhile([](char16_t x) { return (x >= 0xFF21 && x <= 0xFF3A) || (x >= 0xFF41 && x <= 0xFF5A); });
      break;
    case ccHiragana:
      // The tables file 0x30FC under katakana, so without the extra test it would cut a hiragana
      // run in two.
      runWhile([](char16_t x) { return CharClass(x) == ccHiragana || x == 0x30FC; });
      break;
    case ccKatakana:
      runWhile([](char16_t x) { return CharClass(x) == ccKatakana || (x >= 0x3099 && x <= 0x309C); });
      break;
    case ccKanji:
      runWhile([](char16_t x) { return CharClass(x) == ccKanji; });
      break;
    case ccHalfKatakana:
      runWhile([](char16_t x) { return x >= 0xFF66 && x <= 0xFF9F; });
      break;
    default:
      // Hangul has no named class, only a number that depends on the order of kBlocks, so the
      // syllables are tested by code range.
      if (c >= 0xAC00 && c <= 0xD7A3) runWhile([](char16_t x) { return x >= 0xAC00 && x <= 0xD7A3; });
      break;
  }
  return p - Pos;
}

// Starts at the beginning of the line because a link is recognised only at its first character.
// For "ab  cd" and index 4 the pieces begin at 0, 2 and 4, and the loop ends with word start 4,
// length 2 and previous start 2. A Length of 0 or less leaves these results at zero.
TSelectParser::TSelectParser(const char16_t* Text, ptrdiff_t Length, ptrdiff_t Index) : FText(Text) {
  if (Length <= 0) return;
  if (Index < 0) Index = 0;
  // An index at or past the end is drawn back to the last unit and so yields the last piece.
  FLimit = Index < Length - 1 ? Index : Length - 1;
  FPos = 0;
  while (FPos <= FLimit) {
    ptrdiff_t start = FPos;
    uint16_t kind = 0;
    // Asked only where a piece begins, so a scheme directly behind other letters is swallowed by
    // their run.
    ptrdiff_t scheme = LinkSchemeAt(Text, Length, FPos, false, kind);
    ptrdiff_t len;
    if (scheme > 0) {
      ptrdiff_t p = FPos + scheme;
      if (kind == rkMail)
        while (p < Length && IsMailChar(Text[p])) ++p;
      else
        while (p < Length && IsUrlChar(Text[p])) ++p;
      len = p - FPos;
    } else {
      kind = 0;
      len = PlainRunLength(Text, Length, FPos, true);
    }
    FPrevWordStart = FWordStart;
    FWordStart = start;
    FWordLength = len;
    FLinkKind = kind;
    FPos += len;
  }
}

}  // namespace qarvin
