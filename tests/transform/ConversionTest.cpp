#include <gtest/gtest.h>

#include "encoding/Jis.h"
#include "transform/Conversion.h"

namespace qarvin {
namespace {

struct TCase {
  TConversion Kind;
  std::u16string In, Out;
};

TEST(Conversion, MixedTextThroughEachConversion) {
  const std::u16string mixed = u"abc ｶﾞ ひら ＡＢ";
  const TCase cases[] = {
      {TConversion::UpperCase, mixed, u"ABC ｶﾞ ひら ＡＢ"},
      {TConversion::LowerCase, mixed, u"abc ｶﾞ ひら ａｂ"},
      {TConversion::WideCase, mixed, u"ａｂｃ　ガ　ひら　ＡＢ"},
      {TConversion::NarrowCase, mixed, u"abc ｶﾞ ひら AB"},
      {TConversion::Katakana, mixed, u"abc ｶﾞ ヒラ ＡＢ"},
      {TConversion::Hiragana, u"abc ガ ヒラ ＡＢ", u"abc が ひら ＡＢ"},
      {TConversion::Zenkana, mixed, u"abc ガ ひら ＡＢ"},
  };
  for (const TCase& c : cases) {
    std::u16string out;
    EXPECT_TRUE(ConvertText(c.Kind, c.In, out)) << static_cast<int>(c.Kind);
    EXPECT_EQ(out, c.Out) << static_cast<int>(c.Kind);
  }
}

TEST(Conversion, HalfWidthKatakanaWithTheirMarks) {
  const TCase cases[] = {
      // Voiced and semi-voiced letters are one full-width unit and two half-width ones.
      {TConversion::NarrowCase, u"ガギグゲゴザドバパピヴ", u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞﾄﾞﾊﾞﾊﾟﾋﾟｳﾞ"},
      {TConversion::WideCase, u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞﾄﾞﾊﾞﾊﾟﾋﾟｳﾞ", u"ガギグゲゴザドバパピヴ"},
      // Punctuation, the long vowel mark, small letters and lone marks.
      {TConversion::NarrowCase, u"「ア、イ。」・ーッャ゛゜", u"｢ｱ､ｲ｡｣･ｰｯｬﾞﾟ"},
      {TConversion::WideCase, u"｢ｱ､ｲ｡｣･ｰｯｬﾞﾟ", u"「ア、イ。」・ーッャ゛゜"},
      // A mark that the letter before it cannot take stays a mark of its own.
      {TConversion::WideCase, u"ｱﾞﾏﾟｶﾟ", u"ア゛マ゜カ゜"},
      // The encoding's table joins no mark to ｳ.
      {TConversion::Zenkana, u"ｳﾞｶﾞﾊﾟ", u"ウ゛ガパ"},
      // Full-width katakana without a half-width form stay; hiragana have none.
      {TConversion::NarrowCase, u"ヰヱヵヶあ", u"ヰヱヵヶあ"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ConvertText(c.Kind, c.In), c.Out) << static_cast<int>(c.Kind);
}

TEST(Conversion, WidthOfAsciiSignsAndSpaces) {
  EXPECT_EQ(ConvertText(TConversion::WideCase, u"A1 ~\\\u00A5"), u"Ａ１　～＼￥");
  EXPECT_EQ(ConvertText(TConversion::NarrowCase, u"Ａ１　～＼￥"), u"A1 ~\\\u00A5");
}

TEST(Conversion, CaseBeyondAscii) {
  EXPECT_EQ(ConvertText(TConversion::UpperCase, u"àéÿāœωςжё"), u"ÀÉŸĀŒΩΣЖЁ");
  EXPECT_EQ(ConvertText(TConversion::LowerCase, u"ÀÉŸĀŒΩΣЖЁⅣⒶ"), u"àéÿāœωσжёⅳⓐ");
  // The multiplication sign sits among the Latin-1 capitals and has no case.
  EXPECT_EQ(ConvertText(TConversion::LowerCase, u"×÷"), u"×÷");
}

TEST(Conversion, HiraganaAndKatakanaBothWays) {
  EXPECT_EQ(ConvertText(TConversion::Katakana, u"ぁあゔゖゝゞー"), u"ァアヴヶヽヾー");
  EXPECT_EQ(ConvertText(TConversion::Hiragana, u"ァアヴヶヽヾーヷ"), u"ぁあゔゖゝゞーヷ");
  // Half-width katakana are not changed by these two.
  EXPECT_EQ(ConvertText(TConversion::Hiragana, u"ｶﾀｶﾅ"), u"ｶﾀｶﾅ");
}

TEST(Conversion, NothingToConvertIsReported) {
  const TCase cases[] = {
      {TConversion::UpperCase, u"0123", u"0123"},
      {TConversion::LowerCase, u"abc 漢字", u"abc 漢字"},
      {TConversion::NarrowCase, u"", u""},
      {TConversion::Katakana, u"カタカナ", u"カタカナ"},
      {TConversion::Zenkana, u"ABC", u"ABC"},
  };
  for (const TCase& c : cases) {
    std::u16string out = u"old content";
    EXPECT_FALSE(ConvertText(c.Kind, c.In, out)) << static_cast<int>(c.Kind);
    EXPECT_EQ(out, c.Out);
  }
}

TEST(Conversion, HalfWidthKanaToFullAgreesWithTheEncodingsConversion) {
  // Every half-width katakana before every mark and before a plain letter, and at the text's end.
  std::u16string text;
  for (char16_t c = 0xFF61; c <= 0xFF9F; ++c)
    for (char16_t next : {char16_t(0xFF9E), char16_t(0xFF9F), char16_t(u'a'), char16_t(0xFF71)}) {
      text.push_back(c);
      text.push_back(next);
    }
  text += u"ｱ";
  EXPECT_EQ(ConvertText(TConversion::Zenkana, text), HanKanaToZenKana(text));
}

TEST(Conversion, SurrogatePairsAndLoneSurrogatesPassThrough) {
  const std::u16string lone(1, char16_t(0xD800));
  const std::u16string text = u"a\U0001F600b" + lone + u"c";
  EXPECT_EQ(ConvertText(TConversion::UpperCase, text), u"A\U0001F600B" + lone + u"C");
  EXPECT_EQ(ConvertText(TConversion::WideCase, text), u"ａ\U0001F600ｂ" + lone + u"ｃ");
}

TEST(Conversion, NarrowingALongTextThatGrowsKeepsEveryUnit) {
  // Every unit doubles: the output must grow past any first guess of its size.
  std::u16string in(10000, u'ガ');
  std::u16string expected;
  for (int i = 0; i < 10000; ++i) expected += u"ｶﾞ";
  EXPECT_EQ(ConvertText(TConversion::NarrowCase, in), expected);
  EXPECT_EQ(ConvertText(TConversion::WideCase, expected), in);
}

}  // namespace
}  // namespace qarvin
