#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestSupport.h"
#include "encoding/CodePage.h"
#include "encoding/CodePageConverter.h"
#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

namespace qarvin {
namespace {

using testing::Bytes;
using testing::kJapanese;
using testing::U8;

const std::u16string kAstral = u"a\U0001F600b\U00020B9F";

TEST(Codecs, RoundTripEveryEncoding) {
  const std::u16string jp = kJapanese + u"半角ｶﾀｶﾅ①Ⅱ纊～";
  for (int cp : {932, 51932, 65000, 65001, 65002, 1200, 1201, 12000, 12001}) {
    const std::u16string text = cp == 932 || cp == 51932 ? jp : jp + kAstral;
    const std::string bytes = EncodeBytes(text, cp);
    bool damaged = false;
    EXPECT_EQ(DecodeBytes(U8(bytes), bytes.size(), cp, &damaged), text) << cp;
    EXPECT_FALSE(damaged) << cp;
    EXPECT_TRUE(CanEncode(text, cp)) << cp;
    // UTF-32 sizes count code units (see Utf32SurrogatesAndLoneUnits).
    if (cp != 12000 && cp != 12001)
      EXPECT_EQ(EncodedSize(text, cp, 2), static_cast<std::int64_t>(bytes.size())) << cp;
  }
  // JIS writes half-width katakana through its own set when called directly.
  const std::string jis = EncodeJis(jp);
  EXPECT_EQ(DecodeJis(jis), jp);
}

TEST(Codecs, SystemCodePagesRoundTrip) {
  const struct { int cp; std::u16string text; } cases[] = {
      {1251, u"Привет, мир"}, {1252, u"Ça coûte 5 €"}, {1253, u"Καλημέρα"}, {866, u"Привет"},
      {874, u"สวัสดี"}, {936, u"中文简体"}, {20936, u"中文简体"}, {950, u"中文繁體"},
      {949, u"한국어"}, {51949, u"한국어"}, {1361, u"한국어"}, {1250, u"Příliš žluťoučký"},
      {1254, u"Türkçe"}, {1255, u"שלום"}, {1256, u"مرحبا"}, {1257, u"Ąžuolas"}, {1258, u"Việt"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(IconvName(c.cp), nullptr) << c.cp;
    const std::string bytes = CodePageEncode(c.cp, c.text);
    std::u16string back;
    EXPECT_TRUE(CodePageDecode(c.cp, U8(bytes), bytes.size(), true, back)) << c.cp;
    EXPECT_EQ(back, c.text) << c.cp;
    EXPECT_TRUE(CanEncode(c.text, c.cp)) << c.cp;
    const bool cjk = c.cp == 936 || c.cp == 20936 || c.cp == 950 || c.cp == 949 ||
                     c.cp == 51949 || c.cp == 1361;
    EXPECT_FALSE(CanEncode(cjk ? u"\u0E01" : u"日本", c.cp)) << c.cp;
  }
}

TEST(Codecs, SystemConverterStrictAndLenient) {
  const std::string bad = "ok\x81 ok";  // 0x81 is undefined in code page 1252
  std::u16string out;
  EXPECT_FALSE(CodePageDecode(1252, U8(bad), bad.size(), true, out));
  out.clear();
  EXPECT_TRUE(CodePageDecode(1252, U8(bad), bad.size(), false, out));
  EXPECT_EQ(out, u"ok\uFFFD ok");
  bool usedDefault = false;
  EXPECT_EQ(CodePageEncode(1252, u"a日\U0001F600b", &usedDefault), "a??b");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(CodePageEncode(1252, u"ab", &usedDefault), "ab");
  EXPECT_FALSE(usedDefault);
}

TEST(Codecs, ShiftJisDecodeEdges) {
  EXPECT_EQ(DecodeShiftJis(std::string("a\0b", 3)), u"a");  // stops at the first zero byte
  EXPECT_EQ(DecodeShiftJis("\x82\xA0\x82"), u"あ\uFFFD");   // a lead byte cut off
  EXPECT_EQ(DecodeShiftJis("\x85\x40"), u"\uFFFD");         // an undefined pair
  EXPECT_EQ(DecodeShiftJis("\x82\x20"), u"\uFFFD ");        // a bad trail byte is kept
  EXPECT_EQ(DecodeShiftJis("\xA0\xB1\xFD\x80\\~"), u"\uF8F0ｱ\uF8F1\u0080\\~");
  // The output is sized to what is written, appended to what the string held: ASCII runs that end in
  // the middle of eight bytes, pairs, broken pairs and a lead byte at the very end.
  std::u16string appended = u"前";
  const std::string mixed = "abcdefgh\x82\xA0ijklmnopq\x82\x20\x85\x40xyz\x82";
  EXPECT_FALSE(DecodeShiftJis(reinterpret_cast<const unsigned char*>(mixed.data()), mixed.size(), appended));
  EXPECT_EQ(appended, u"前abcdefghあijklmnopq\uFFFD \uFFFDxyz\uFFFD");
  bool usedDefault = false;
  EXPECT_EQ(EncodeShiftJis(u"あ\u301C\U0001F600", &usedDefault), "\x82\xA0??");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(EncodeShiftJis(u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2"), "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA");
  EXPECT_FALSE(CanEncodeShiftJis(u"\u00A5"));  // no best fit
}

TEST(Codecs, EucJpDecodeEdges) {
  const struct { std::string in; std::u16string out; } cases[] = {
      {"\x8E\xB1", u"ｱ"},
      {"\x8E" "A", u"A"},                       // a stray single shift is dropped
      {"\x8F\xB0\xA1", u"丂"},                  // JIS X 0212
      {"\x8F\xA1\xA1" "x", u"\u3000x"},       // no 0212 character: only 8F is dropped
      {"\x8F\xB0", u"\u00B0"},
      {"\xA4\xA2\xA4", u"あ\u00A4"},           // a lead byte at the end stands for itself
      {"\xA9\xA1z", u"\u00A1z"},                // no 0208 character: the lead byte is dropped
      {"\x80\xA0", u"\u0080\u00A0"},
      {"\xAD\xA1\xF9\xA1", u"①纊"},            // NEC row 13, NEC-selected IBM row 89
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEucJp(c.in), c.out) << c.in;
}

TEST(Codecs, EucJpEncode) {
  EXPECT_EQ(EncodeEucJp(u"aｱあ丂\n\r"), "a\x8E\xB1\xA4\xA2\x8F\xB0\xA1\n\r");
  EXPECT_EQ(EncodeEucJp(u"\u301C\uE000"), "??");
  EXPECT_EQ(EncodeEucJp(std::u16string(1, u'\0')), std::string(1, '\0'));
  EXPECT_FALSE(CanEncode(u"\u301C", 51932));
  EXPECT_FALSE(CanEncode(u"\uE000", 51932));  // the user-defined area would be lost
  EXPECT_TRUE(CanEncode(u"丂ｱ", 51932));
}

TEST(Codecs, JisDecodeStates) {
  const struct { std::string in; std::u16string out; } cases[] = {
      {"\x1B$B$\"\x1B(Bx", u"あx"},
      {"\x1B$@$\"\x1B(Jx", u"あx"},
      {"\x1B(I1\x1B(B1", u"ｱ1"},
      {"a\x0E" "1\x0F" "1", u"aｱ1"},                      // SO / SI katakana
      {"\x1B$B\x0E", u"\x0E"},                            // SO outside ASCII stands for itself
      {"\x1B$(D0!\x1B(B", u"丂"},                         // JIS X 0212
      {"\x1B$B$\"\n$$", u"あ\nい"},                       // the state persists across line ends
      {"\x1B$B$", u"$"},                                  // a cut pair
      {"\x1B$", u"\x1B$"},                                // a lone escape stands for itself
      {"\x1B(Z", u"\x1B(Z"},
      {"\xB1\x1B$B)!", u"ｱ!"},                          // no 0208 character: the first byte dropped
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeJis(c.in), c.out) << c.in;
}

TEST(Codecs, JisEncode) {
  EXPECT_EQ(EncodeJis(u"aあいb"), "a\x1B$B$\"$$\x1B(Bb");
  EXPECT_EQ(EncodeJis(u"あ"), "\x1B$B$\"\x1B(B");
  EXPECT_EQ(EncodeJis(u"\uF8F0x"), "?x");
  // Lead bytes from F0 give rows above 0x7E, written as they come out.
  EXPECT_EQ(EncodeJis(u"\uE000"), "\x1B$B\x7F!\x1B(B");
}

TEST(Codecs, HanKanaToZenKana) {
  const struct { std::u16string in, out; } cases[] = {
      {u"ｶﾞ", u"ガ"}, {u"ﾊﾟﾋﾞ", u"パビ"}, {u"ｳﾞ", u"ウ゛"}, {u"ｱﾞ", u"ア゛"}, {u"｡ｰﾞﾟ", u"。ー゛゜"},
      {u"abc", u"abc"}, {u"ﾄﾞﾎﾟ", u"ドポ"}, {u"ﾊ", u"ハ"}, {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(HanKanaToZenKana(c.in), c.out);
}

TEST(Codecs, Utf7) {
  bool valid = true;
  EXPECT_EQ(DecodeUtf7(U8("Hi Mom -+Jjo--!"), 15, &valid), u"Hi Mom -\u263A-!");
  EXPECT_TRUE(valid);
  EXPECT_EQ(DecodeUtf7(U8("+ZeVnLIqe-"), 10, &valid), u"日本語");
  EXPECT_TRUE(valid);
  for (const char* bad : {"a+b", "+!", "x\x80", "+AAB"}) {
    DecodeUtf7(U8(bad), std::strlen(bad), &valid);
    EXPECT_FALSE(valid) << bad;
  }
  EXPECT_EQ(EncodeUtf7(u"1+1 日本"), "1+-1 +ZeVnLA-");
}

TEST(Codecs, UnicodeBodiesThatCannotBeTakenWhole) {
  const struct { int cp; std::string body; std::u16string text; } cases[] = {
      {1200, Bytes({0xFF, 0xFE, 'a', 0, 'b'}), u"a\uFFFD"},
      {1200, Bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), u"a b"},
      {1201, Bytes({0xFE, 0xFF, 0, 'a', 0}), u"a\uFFFD"},
      {12000, Bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 'b'}), u"a\uFFFD"},
      {12001, Bytes({0, 0, 0xFE, 0xFF, 0, 0x11, 0, 0}), u"\uFFFD"},
      {12000, Bytes({0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 'c', 0, 0, 0}), u" c"},
      {65001, std::string("a\0b", 3), u"a b"},
  };
  for (const auto& c : cases) {
    bool damaged = false;
    EXPECT_EQ(DecodeBytes(U8(c.body), c.body.size(), c.cp, &damaged), c.text) << c.cp;
    EXPECT_TRUE(damaged) << c.cp;
  }
}

TEST(Codecs, Utf32SurrogatesAndLoneUnits) {
  const std::u16string text = u"\U0001F600" + std::u16string(1, char16_t(0xD800)) + u"x";
  const std::string le = EncodeUtf32(text, false, true);
  EXPECT_EQ(le, Bytes({0xFF, 0xFE, 0, 0, 0x00, 0xF6, 0x01, 0, 0x00, 0xD8, 0, 0, 'x', 0, 0, 0}));
  EXPECT_EQ(DecodeBytes(U8(le), le.size(), 12000), text);
  EXPECT_EQ(EncodedSize(text, 12000, 2), 4 * 4 + 4);  // code units, not code points
}

// The program has one UTF-8 converter (documents and settings alike): its output is always
// well-formed UTF-8, and ill-formed input decodes to U+FFFD one byte at a time.
TEST(Codecs, Utf8IsAlwaysWellFormed) {
  const char16_t hi = 0xD83D, lo = 0xDE00;
  const struct { std::u16string Text; std::string Bytes; bool Lossless; } encodes[] = {
      {{hi, lo}, "\xF0\x9F\x98\x80", true},
      {{u'a', hi, u'b'}, "a\xEF\xBF\xBD" "b", false},
      {{u'a', lo}, "a\xEF\xBF\xBD", false},
      {{lo, hi}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {{hi}, "\xEF\xBF\xBD", false},
      {u"\uFFFD", "\xEF\xBF\xBD", true},
  };
  for (const auto& c : encodes) {
    EXPECT_EQ(EncodeUtf8(c.Text), c.Bytes);
    EXPECT_EQ(Utf8Length(c.Text), c.Bytes.size());
    EXPECT_EQ(HasLoneSurrogate(c.Text), !c.Lossless);
    EXPECT_EQ(CanEncode(c.Text, 65001), c.Lossless);
    EXPECT_EQ(CanEncode(c.Text, 65002), c.Lossless);
    if (c.Lossless) EXPECT_EQ(DecodeUtf8(c.Bytes), c.Text);
  }
  const struct { std::string Bytes; std::u16string Text; } decodes[] = {
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong
      {"\xE3\x81", u"\uFFFD\uFFFD"},              // cut off
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5x", u"\uFFFDx"},
      {"\xE3\x81\x82", u"\u3042"},
  };
  for (const auto& c : decodes) EXPECT_EQ(DecodeUtf8(c.Bytes), c.Text) << c.Bytes;
}

// ASCII runs are widened in chunks: a run of any length, ending at any place of a chunk, before and
// after every kind of sequence, well-formed or not, decodes as one byte at a time would.
TEST(Codecs, Utf8AsciiRunsOfEveryLengthAroundOtherSequences) {
  const struct { std::string Bytes; std::u16string Text; } pieces[] = {
      {"\xC3\xA9", u"\u00E9"},          {"\xE6\x97\xA5", u"\u65E5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"}, {"\xFF", u"\uFFFD"},
      {"\xE3\x81", u"\uFFFD\uFFFD"},
  };
  for (const auto& piece : pieces)
    for (size_t before = 0; before <= 40; ++before)
      for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}}) {
        std::string bytes;
        std::u16string text;
        for (size_t i = 0; i < before; ++i) {
          bytes += static_cast<char>('a' + i % 26);
          text += static_cast<char16_t>(u'a' + i % 26);
        }
        bytes += piece.Bytes;
        text += piece.Text;
        for (size_t i = 0; i < after; ++i) {
          bytes += static_cast<char>(i % 2 ? '\n' : '~');
          text += static_cast<char16_t>(i % 2 ? u'\n' : u'~');
        }
        EXPECT_EQ(DecodeUtf8(bytes), text) << before << " " << after << " " << piece.Bytes;
      }
}

TEST(Codecs, RandomBytesNeverBreakADecoder) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 300; ++round) {
    std::string s(rng() % 64, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 4 == 0 ? 0x1B + rng() % 3 : rng());
    for (int cp : {932, -2, 50220, 51932, 65000, 65001, 65002, 1200, 1201, 12000, 12001, 936, 1361}) {
      const std::u16string text = DecodeBytes(U8(s), s.size(), cp);
      EXPECT_LE(text.size(), s.size() + 1) << cp;
    }
  }
}

}  // namespace
}  // namespace qarvin
