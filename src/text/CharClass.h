#pragma once

#include <cstddef>
#include <cstdint>

namespace qarvin {

// Character classes: one small number per UTF-16 code unit. Only equality and the named classes matter;
// a "word" is a run of one class, so a change from kanji to hiragana is a word boundary without spaces.
enum : uint8_t {
  ccNull = 0,
  ccTab = 1,
  ccLF = 2,
  ccCR = 3,
  ccDigit = 4,
  ccLetter = 5,
  ccSpace = 6,
  ccHiragana = 7,
  ccKatakana = 8,
  ccKanji = 9,
  ccWideDigit = 10,
  ccWideLetter = 11,
  ccWideSymbol = 12,
  ccHalfKanaPunct = 13,
  ccHalfKatakana = 14,
  ccWideSpace = 15,
  ccControl = 16,
  ccSpecials = 127,
  ccOther = 128,
};

// Run kinds of the syntax parser that the character classes map to.
enum : uint16_t {
  rkNone = 0,
  rkSymbol = 1,
  rkDigit = 5,
  rkBracketClosed = 10,
  rkComment1 = 11,
  rkReserved = 15,
  rkKeyword = 16,
  rkTab = 17,
  rkLetter = 18,
  rkWideSymbol = 22,
  rkWideDigit = 26,
  rkWideLetter = 30,
  rkHiragana = 34,
  rkKatakana = 38,
  rkKanji = 42,
  rkHalfKanaPunct = 46,
  rkHalfKatakana = 50,
  rkUrl = 54,
  rkMail = 55,
  rkHex1 = 56,
  rkQuote1 = 60,
  rkSpace = 64,
  rkWideSpace = 65,
  rkTagStart = 68,
  rkTagEnd = 69,
  rkTagElement = 70,
  rkTagAttr = 71,
  rkTagChar = 72,
  rkTagValue = 73,
  rkBin1 = 74,
  rkOct1 = 78,
  rkSearchMatch = 82,
  rkOtherUnicode = 83,
  rkDec1 = 84,
  rkHangul = 88,
  rkBracket = 93,
  rkUnassigned = 255,
};

uint8_t CharClass(char16_t Ch);
uint16_t CharKind(char16_t Ch);
bool IsSeparatorClass(uint8_t Class);

bool IsUrlChar(char16_t Ch);
bool IsMailChar(char16_t Ch);
bool IsHostChar(char16_t Ch);

// The Unicode upper case of one code unit (code units whose upper case lies outside the BMP or needs more
// than one unit are left alone).
char16_t UpperChar(char16_t Ch);

// Does Text[Pos .. Pos+Len-1] stand as a whole word? TextLen is the end of the searched range, so the end
// of a searched selection counts as a boundary.
bool IsWholeWordAt(const char16_t* Text, ptrdiff_t TextLen, ptrdiff_t Len, ptrdiff_t Pos);
// The same for reserved words: a letter run followed by a digit is one identifier, so it does not end there.
bool IsKeywordEndAt(const char16_t* Text, ptrdiff_t TextLen, ptrdiff_t Len, ptrdiff_t Pos);

// Length of the scheme ("ftp://", "http://", "https://" or "mailto:") of a link starting at Text[Pos], or 0.
// The scheme counts only when a URL character follows it (after "mailto:" a host character when
// MailNeedsHostChar, as colouring wants, else a URL character, as word selection wants); Limit is the end
// of the readable text. Kind receives 54 for a URL, 55 for a mail address.
ptrdiff_t LinkSchemeAt(const char16_t* Text, ptrdiff_t Limit, ptrdiff_t Pos, bool MailNeedsHostChar, uint16_t& Kind);

// Length of the plain run that starts at Text[Pos] by the word rules shared by double-click and colouring:
// ASCII letters and digits run together, full-width digits, letters, hiragana (with U+30FC), katakana (with
// U+3099..U+309C), kanji, half-width katakana and Hangul syllables run over their own kind; anything else
// is one character. ForSelection: digits and letters form one run whichever comes first, and tabs and
// spaces form one run (word selection); otherwise a run that starts with a digit takes only digits
// (colouring).
ptrdiff_t PlainRunLength(const char16_t* Text, ptrdiff_t Limit, ptrdiff_t Pos, bool ForSelection);

// Finds the word under a character of one logical line, for double-click selection and link detection.
class TSelectParser {
 public:
  TSelectParser(const char16_t* Text, ptrdiff_t Length, ptrdiff_t Index);

  ptrdiff_t WordStart() const { return FWordStart; }
  ptrdiff_t WordLength() const { return FWordLength; }
  ptrdiff_t PrevWordStart() const { return FPrevWordStart; }
  // 54 when the word is a URL, 55 when it is a mail address, else 0.
  uint16_t LinkKind() const { return FLinkKind; }

 private:
  const char16_t* FText;
  ptrdiff_t FPos = 0;
  ptrdiff_t FLimit = 0;
  uint16_t FLinkKind = 0;
  ptrdiff_t FWordStart = 0;
  ptrdiff_t FWordLength = 0;
  ptrdiff_t FPrevWordStart = 0;
};

}  // namespace qarvin
