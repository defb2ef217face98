// The conversions of a selection: letter case, character width, hiragana and katakana, and
// half-width katakana to full width. Each runs over UTF-16 text in one pass with tables of its own,
// so that the result does not depend on the locale the program runs in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qarvin {

enum class TConversion : uint8_t {
  LowerCase,   // upper-case letters to lower case (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic, full-width)
  UpperCase,   // the reverse
  NarrowCase,  // full-width forms to half-width: ASCII, the ideographic space, yen and the like, katakana
               // (a voiced katakana becomes two units, ガ to ｶﾞ)
  WideCase,    // the reverse; a half-width katakana followed by its voiced mark becomes one unit (ｶﾞ to ガ)
  Hiragana,    // katakana to hiragana
  Katakana,    // hiragana to katakana
  Zenkana,     // half-width katakana to full width exactly as the encoding's HanKanaToZenKana does
};

// Converts Text into Out (whose old content is dropped) and returns whether the result differs from
// Text: when it does not, the command has nothing to do. Characters a conversion does not know,
// surrogate pairs among them, are copied as they are.
bool ConvertText(TConversion Kind, std::u16string_view Text, std::u16string& Out);
std::u16string ConvertText(TConversion Kind, std::u16string_view Text);

}  // namespace qarvin
