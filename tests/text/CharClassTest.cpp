#include "text/CharClass.h"

#include <gtest/gtest.h>

#include <string>

namespace qarvin {
namespace {

TEST(CharClassTest, SpecialClassesAndKinds) {
  struct Case {
    char16_t Ch;
    uint8_t Class;
    uint16_t Kind;
  };
  const Case cases[] = {
      {0x0000, 0, 0},       {u'\t', 1, 17},       {u'\n', 2, 255},      {u'\r', 3, 255},     {u'7', 4, 5},
      {u'q', 5, 18},        {u'_', 5, 18},        {u' ', 6, 64},        {u'か', 7, 34},      {u'カ', 8, 38},
      {u'漢', 9, 42},       {0xF900, 9, 42},      {u'０', 10, 26},      {u'Ａ', 11, 30},     {u'、', 12, 22},
      {0xFFE5, 12, 22},     {0xFF61, 13, 46},     {u'ｶ', 14, 50},       {0x3000, 15, 65},    {0x0001, 16, 83},
      {0x007F, 16, 83},     {0xFFF0, 127, 83},    {u'+', 128, 1},       {u'`', 128, 1},      {0xFFA0, 128, 1},
      {0x00A7, 12, 22},     {0x0391, 12, 22},     {0x03C9, 12, 22},     {0x2460, 12, 22},    {0x2473, 12, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Ch));
    EXPECT_EQ(CharClass(c.Ch), c.Class);
    EXPECT_EQ(CharKind(c.Ch), c.Kind);
  }
}

TEST(CharClassTest, BlocksAreOwnClassesAndHangulIsMarked) {
  // Greek letters outside the JIS list stay in the Greek block's class; the gaps 03A2 and 03C2 too.
  EXPECT_EQ(CharClass(0x03A2), CharClass(0x03C2));
  EXPECT_NE(CharClass(0x03A2), 12);
  EXPECT_EQ(CharClass(0x0100), CharClass(0x017F));
  EXPECT_NE(CharClass(0x0100), CharClass(0x0180));
  EXPECT_EQ(CharKind(0x0100), 255);
  for (char16_t h : {char16_t(0x1100), char16_t(0x3131), char16_t(0xAC00), char16_t(0xD7A3)}) EXPECT_EQ(CharKind(h), 88);
  // Unlisted code points are punctuation-like.
  EXPECT_EQ(CharClass(0x0800), 128);
  // No block takes the classes reserved for the specials.
  for (unsigned ch = 0x80; ch < 0x10000; ++ch) {
    uint8_t c = CharClass(static_cast<char16_t>(ch));
    if (ch >= 0xFFF0) continue;
    ASSERT_NE(c, 127) << ch;
    ASSERT_NE(c, 0) << ch;
  }
}

TEST(CharClassTest, LinkCharacterSets) {
  for (char16_t c : std::u16string(u"#$%&+,-./:;=?@\\_~aZ09")) EXPECT_TRUE(IsUrlChar(c)) << char(c);
  for (char16_t c : std::u16string(u" \"'<>()[]{}|^`!*")) EXPECT_FALSE(IsUrlChar(c)) << char(c);
  for (char16_t c : std::u16string(u"aZ09.-@:_")) EXPECT_TRUE(IsMailChar(c));
  EXPECT_FALSE(IsMailChar(u'/'));
  EXPECT_FALSE(IsHostChar(u'@'));
  EXPECT_TRUE(IsHostChar(u'x'));
}

TEST(CharClassTest, UpperCase) {
  EXPECT_EQ(UpperChar(u'a'), u'A');
  EXPECT_EQ(UpperChar(u'é'), u'É');
  EXPECT_EQ(UpperChar(u'ａ'), u'Ａ');
  EXPECT_EQ(UpperChar(u'漢'), u'漢');
  EXPECT_EQ(UpperChar(0xD800), 0xD800);
}

struct WordCase {
  const char16_t* Text;
  int Pos, Len;
  bool Whole, KeywordEnd;
};

TEST(CharClassTest, WholeWordAndKeywordRules) {
  const WordCase cases[] = {
      {u"abc1", 0, 3, true, false},        // letters followed by a digit: a search match, not a keyword end
      {u"abc", 0, 3, true, true},          // text edges are boundaries
      {u"x abc", 2, 3, true, true},
      {u"xabc", 1, 3, false, false},       // inside a letter run
      {u"abc(", 0, 3, true, true},
      {u"intx", 0, 3, false, false},
      {u"漢字かな", 0, 2, true, true},      // kanji then hiragana: a class change is a boundary
      {u"αabcα", 1, 3, true, true},        // Greek letters separate like symbols
      {u"①abc①", 1, 3, true, true},
      {u"", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    std::u16string t(c.Text);
    SCOPED_TRACE(std::string(t.begin(), t.end()));
    EXPECT_EQ(IsWholeWordAt(t.data(), static_cast<ptrdiff_t>(t.size()), c.Len, c.Pos), c.Whole);
    EXPECT_EQ(IsKeywordEndAt(t.data(), static_cast<ptrdiff_t>(t.size()), c.Len, c.Pos), c.KeywordEnd);
  }
  // The end of the searched range counts as a boundary even when text follows.
  std::u16string t = u"abcdef";
  EXPECT_TRUE(IsWholeWordAt(t.data(), 3, 3, 0));
}

TEST(CharClassTest, SelectParserFindsWords) {
  struct Case {
    const char16_t* Text;
    int Index;
    int Start, Length;
    uint16_t Link;
  };
  const Case cases[] = {
      {u"漢字かなカナabc", 2, 2, 2, 0},
      {u"漢字かなカナabc", 4, 4, 2, 0},
      {u"漢字かなカナabc", 7, 6, 3, 0},
      {u"漢字かなカナabc", 0, 0, 2, 0},
      {u"abc123_x y", 4, 0, 8, 0},
      {u"see https://ex.com/a?b=1 now", 4, 4, 20, 54},
      {u"see https://ex.com/a?b=1 now", 23, 4, 20, 54},
      {u"mailto:me@x.org!", 3, 0, 15, 55},
      {u"http:// x", 0, 0, 4, 0},  // a scheme without a URL character after it is a plain word
      {u"ab  \t cd", 3, 2, 4, 0},
      {u"カー", 1, 0, 2, 0},       // the prolonged sound mark belongs to katakana through its block
      {u"ひらがなー", 4, 0, 5, 0},  // and continues a hiragana word
      {u"abc", 99, 0, 3, 0},       // an index past the end selects the last word
      {u"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::u16string t(c.Text);
    SCOPED_TRACE(c.Index);
    TSelectParser p(t.data(), static_cast<ptrdiff_t>(t.size()), c.Index);
    EXPECT_EQ(p.WordStart(), c.Start);
    EXPECT_EQ(p.WordLength(), c.Length);
    EXPECT_EQ(p.LinkKind(), c.Link);
  }
  std::u16string t = u"ab cd";
  TSelectParser p(t.data(), 5, 4);
  EXPECT_EQ(p.WordStart(), 3);
  EXPECT_EQ(p.PrevWordStart(), 2);
}

}  // namespace
}  // namespace qarvin
