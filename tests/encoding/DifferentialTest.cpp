// Our converters against glibc's iconv on this machine, an independent implementation. Where the
// two flavours differ, the differences are listed here.
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "encoding/Jis.h"
#include "encoding/JisTables.h"
#include "encoding/Unicode.h"

namespace qarvin {
namespace {

using testing::FromUtf16Le;
using testing::Iconv;
using testing::kJapanese;
using testing::ToUtf16Le;

// Decodes one byte sequence with iconv; 0 when iconv refuses it or yields more than one unit.
char16_t IconvUnit(const std::string& bytes, const char* from) {
  bool ok = false;
  const std::u16string s = FromUtf16Le(Iconv(bytes, from, "UTF-16LE", &ok));
  return ok && s.size() == 1 ? s[0] : 0;
}

TEST(Differential, ShiftJisDoubleBytesMatchGlibcCp932) {
  // glibc's CP932 leaves these cells of the IBM extension rows' duplicates and the
  // user-defined area as we do; the one known difference is listed.
  std::map<unsigned, std::pair<char16_t, char16_t>> diffs;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const char16_t ours = Cp932DoubleToUnicode[(lead - 0x81) * 189 + trail - 0x40];
      const char16_t theirs = IconvUnit(bytes, "CP932");
      if (ours != theirs) diffs[lead << 8 | trail] = {ours, theirs};
    }
  }
  for (const auto& [code, pair] : diffs)
    ADD_FAILURE() << std::hex << "0x" << code << ": ours U+" << int(pair.first) << ", glibc U+"
                  << int(pair.second);
}

// Cells where glibc's EUC-JP-MS differs from our code-page-932 flavour: it puts the user-defined
// area (U+E000..U+E757) on JIS X 0208 rows 0x75..0x7E, where we have the NEC-selected IBM rows
// 0x79..0x7C (reached by code page 932's arithmetic) and nothing else, and on JIS X 0212 rows
// 0x75..0x7E; it puts the IBM extensions on JIS X 0212 rows 0x73..0x74, which we leave empty.
bool KnownEucJpMsDifference(bool plane0212, unsigned j1, char16_t ours, char16_t theirs) {
  if (theirs >= 0xE000 && theirs <= 0xE757 && j1 >= 0x75)
    return ours == 0 || (!plane0212 && j1 >= 0x79 && j1 <= 0x7C);
  return plane0212 && ours == 0 && (j1 == 0x73 || j1 == 0x74);
}

TEST(Differential, EucJpMatchesGlibcEucJpMs) {
  // EUC-JP-MS is glibc's code-page-932 flavour of EUC-JP; it agrees on JIS X 0208 with the NEC
  // row 13 and the NEC-selected IBM rows 89..92.
  int known = 0;
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      const std::string bytes{static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      const char16_t ours = JisToUnicode0208[(j1 - 0x21) * 94 + j2 - 0x21];
      const char16_t theirs = IconvUnit(bytes, "EUC-JP-MS");
      if (ours == theirs) continue;
      if (KnownEucJpMsDifference(false, j1, ours, theirs)) ++known;
      else ADD_FAILURE() << std::hex << "0208 0x" << (j1 << 8 | j2) << ": ours U+" << int(ours)
                         << ", glibc U+" << int(theirs);
    }
  EXPECT_EQ(known, 10 * 94);  // rows 0x75..0x7E, and nothing else
}

TEST(Differential, Jis0212AgreesWithGlibcExceptTheKnownCells) {
  // Besides the extra rows, glibc's EUC-JP-MS gives two JIS X 0212 symbols their code-page-932
  // look-alikes; our 0212 plane keeps the standard ones.
  const std::map<unsigned, std::pair<char16_t, char16_t>> known = {
      {0x2237, {0x007E, 0xFF5E}}, {0x2243, {0x00A6, 0xFFE4}},
  };
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      const std::string bytes{'\x8F', static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      const char16_t ours = JisToUnicode0212[(j1 - 0x21) * 94 + j2 - 0x21];
      const char16_t theirs = IconvUnit(bytes, "EUC-JP-MS");
      if (ours == theirs || KnownEucJpMsDifference(true, j1, ours, theirs)) continue;
      const auto k = known.find(j1 << 8 | j2);
      if (k == known.end() || k->second != std::make_pair(ours, theirs))
        ADD_FAILURE() << std::hex << "0212 0x" << (j1 << 8 | j2) << ": ours U+" << int(ours)
                      << ", glibc U+" << int(theirs);
    }
}

TEST(Differential, RealJapaneseTextBothWays) {
  const std::string utf16 = ToUtf16Le(kJapanese);
  const struct { const char* iconvName; std::u16string (*decode)(std::string_view);
                 std::string (*encode)(std::u16string_view); } cases[] = {
      {"CP932", [](std::string_view b) { return DecodeShiftJis(b); },
       [](std::u16string_view t) { return EncodeShiftJis(t); }},
      {"EUC-JP-MS", [](std::string_view b) { return DecodeEucJp(b); },
       [](std::u16string_view t) { return EncodeEucJp(t); }},
      // ISO-2022-JP is the standard flavour: the sample avoids the symbols whose mappings
      // differ (U+FF5E/U+301C, U+2225/U+2016, U+FF0D/U+2212, U+FFE0..U+FFE2/U+00A2, U+00A3, U+00AC).
      {"ISO-2022-JP", [](std::string_view b) { return DecodeJis(b); },
       [](std::u16string_view t) { return EncodeJis(t); }},
  };
  for (const auto& c : cases) {
    bool ok = false;
    const std::string bytes = Iconv(utf16, "UTF-16LE", c.iconvName, &ok);
    ASSERT_TRUE(ok) << c.iconvName;
    EXPECT_EQ(c.decode(bytes), kJapanese) << c.iconvName;
    const std::u16string back = FromUtf16Le(Iconv(c.encode(kJapanese), c.iconvName, "UTF-16LE", &ok));
    EXPECT_TRUE(ok) << c.iconvName;
    EXPECT_EQ(back, kJapanese) << c.iconvName;
  }
  // UTF-8 and UTF-7 against iconv too.
  bool ok = false;
  EXPECT_EQ(DecodeUtf8(Iconv(utf16, "UTF-16LE", "UTF-8", &ok)), kJapanese);
  const std::string utf7 = EncodeUtf7(kJapanese);
  EXPECT_EQ(FromUtf16Le(Iconv(utf7, "UTF-7", "UTF-16LE", &ok)), kJapanese);
  EXPECT_TRUE(ok);
  const std::string theirs7 = Iconv(utf16, "UTF-16LE", "UTF-7", &ok);
  EXPECT_EQ(DecodeUtf7(reinterpret_cast<const unsigned char*>(theirs7.data()), theirs7.size()), kJapanese);
}

TEST(Differential, HalfWidthKatakanaInEucJp) {
  const std::u16string kana = u"ｱｲｳｴｵｶﾞﾊﾟ｡｢｣､･ｦｰﾞﾟ";
  bool ok = false;
  const std::string theirs = Iconv(ToUtf16Le(kana), "UTF-16LE", "EUC-JP-MS", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(EncodeEucJp(kana), theirs);
  EXPECT_EQ(DecodeEucJp(theirs), kana);
}

}  // namespace
}  // namespace qarvin
