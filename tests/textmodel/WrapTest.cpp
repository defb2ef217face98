/*
 * Checks how the text model cuts text into rows, from the rule for a single pair of characters up
 * to whole texts that are laid out, edited and laid out again. The measurers handed to the model's
 * font give known pixel widths, so each expected row can be worked out by hand. The layout tests
 * share a fixture with rows 160 pixels wide; they set a text and compare the resulting rows or
 * their lengths. Some then edit through anchor, caret and selection, because typing re-wraps by an
 * incremental path that has to keep the same rules as setting the whole text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"
#include "textmodel/FontObj.h"

namespace qarvin {
namespace {

using test::Rows;

TEST(LineBreakRules, CanBreakBetween) {
  struct Case {
    // The pair is ordered: a stands before the possible break and b after it. A small kana may not
    // follow あ across a row end, but it may follow a space.
    char16_t a, b;
    bool can;
    const char* why;
  } cases[] = {
      {u'(', u'a', false, "nothing breaks after an opening bracket"},
      {u'\u300C', u'\u3042', false, "nor after a Japanese opening bracket"},
      {u'a', u')', false, "nothing breaks before a closing bracket"},
      {u'\u3042', u'\u3001', false, "nor before the ideographic comma"},
      {u'\u3042', u'\u30C3', false, "a small kana does not start a row"},
      {u'\u3042', u'\u30FC', false, "nor the prolonged sound mark"},
      {u' ', u'\u30C3', true, "unless a space precedes it"},
      {u'9', u'%', false, "100%"},
      {u'$', u'5', false, "$5"},
      {u'.', u'1', false, "3.14"},
      {u',', u'0', false, "1,000"},
      {u'a', u'b', false, "inside a word"},
      {u'x', u'_', false, "underscore is a word character"},
      {u'\u00E9', u'z', false, "Latin-1 letters are word characters"},
      {u'\u0416', u'\u0416', false, "Cyrillic letters are word characters"},
      {u'a', u' ', true, "before a space"},
      {u' ', u'a', true, "after a space"},
      {u'\u3042', u'\u3044', true, "between kana"},
      {u'\u4E00', u'\u4E8C', true, "between ideographs"},
      {u'\uFF21', u'\uFF22', true, "full-width letters are not word characters"},
      {u'a', u'-', true, "the hyphen-minus is class 0"},
      {u'\u0220', u'\u0220', true, "a letter added after Unicode 3.0 is not a word character"},
      {u'\u00AA', u'a', true, "the feminine ordinal is excluded"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanBreakBetween(c.a, c.b), c.can) << c.why;
}

TEST(LineBreakRules, ClassesAndHanging) {
  EXPECT_EQ(TLineBreakClass[u'('], lbOpening);
  EXPECT_EQ(TLineBreakClass[u'.'], lbInfix);
  EXPECT_EQ(TLineBreakClass[u'\u3000'], lbSpace);
  EXPECT_EQ(TLineBreakClass[u'%'], lbPostfix);
  EXPECT_EQ(TLineBreakClass[u'\\'], lbPrefix);
  EXPECT_EQ(TLineBreakClass[u'Z'], lbWord);
  EXPECT_EQ(TLineBreakClass[0x1885], lbWord);
  // Two class 0 characters in a row may part, as the kana pair in the test above shows.
  EXPECT_EQ(TLineBreakClass[0x3042], 0);
  EXPECT_EQ(TLineBreakClass[0xAC00], 0);
  EXPECT_EQ(TLineBreakClass[0x2102], 0);
  for (char16_t c : {u'\u3001', u'\u3002', u'\uFF61', u'\uFF64'}) EXPECT_TRUE(CanHang(c));
  // A closing bracket may not hang, so one that overflows has to pull the character before it down
  // to the next row.
  for (char16_t c : {u'.', u',', u'\u300D'}) EXPECT_FALSE(CanHang(c));
}

class FixedFont : public ::testing::Test {
 protected:
  void SetUp() override {
    // With cells of 8 pixels and a wrap width of 20 columns, a row holds 160 pixels; the sums in
    // the tests below start from that.
    m.FontObj().SetMeasurer(&fixed, 8, true);
    m.SetWrapWidth(20);
  }
  // Declared before m, so it is destroyed after m, whose font is given its address in SetUp.
  test::TFixedMeasurer fixed;
  TBaseStrings m;
};

TEST_F(FixedFont, BreakPlacement) {
  struct Case {
    std::u16string text;
    // Each row is written as its text, a bar and a digit: 1 when the row was wrapped, 2 when a
    // line break ends it, 0 for the last row of the text.
    const char* rows;
    const char* what;
  } cases[] = {
      {u"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst|1 uvwxy|0", "no break point in the right half: cut at 20"},
      {u"aaaa bbbb cccc dddd eeee", "aaaa bbbb cccc dddd |1 eeee|0", "cut after the last space"},
      {u"aaaaaaaaaaaaaa bbbbbbbbb", "aaaaaaaaaaaaaa |1 bbbbbbbbb|0", "the break may move back into the right half"},
      {u"aaaa bbbbbbbbbbbbbbbbbbbbb", "aaaa bbbbbbbbbbbbbbb|1 bbbbbb|0", "but never into the left half"},
      {u"aaaaaaaaaaaaaaaaaaa(bcd", "aaaaaaaaaaaaaaaaaaa|1 (bcd|0", "an opening bracket moves to the next row"},
      {u"aaaaaaaaaaaaaaaaaaa b)", "aaaaaaaaaaaaaaaaaaa |1 b)|0", "a closing bracket takes its word along"},
      {u"aaaaaaaaaaaaaaa 12345%", "aaaaaaaaaaaaaaa |1 12345%|0", "100% stays together"},
      {u"aaaaaaaaaaaaaaa $1234", "aaaaaaaaaaaaaaa |1 $1234|0", "$5 stays together"},
      {u"aaaaaaaaaaaaaaa 12.3456", "aaaaaaaaaaaaaaa |1 12.3456|0", "3.14 stays together"},
      {u"a\tb", "a\tb|0", "short lines with tabs fit"},
  };
  // A break point counts only in the right half of the 20 columns. Fourteen letters and a space
  // put it at 15, so the row ends there; four letters and a space put it at 5, which is too far
  // left, so the word is cut at 20.
  for (const auto& c : cases) {
    m.SetText(c.text);
    EXPECT_EQ(Rows(m), c.rows) << c.what;
    EXPECT_EQ(test::CheckInvariants(m), "") << c.what;
  }
}

TEST_F(FixedFont, JapaneseRules) {
  // Ten full-width characters fill 20 half-width columns exactly.
  struct Case {
    std::u16string text;
    // Counted in characters: 9 means the tenth was carried down to keep a rule although it fitted,
    // and 11 means a hanging mark made the row 176 pixels wide, 16 more than the wrap width.
    int firstRow;
    const char* what;
  } cases[] = {
      {u"あいうえおかきくけこさ", 10, "plain kana: cut at the edge"},
      {u"あいうえおかきくけ「さ", 9, "「 does not end a row"},
      {u"あいうえおかきくけこ」", 9, "」 takes the character before it along"},
      {u"あいうえおかきくけこッ", 9, "a small ッ does not start a row"},
      {u"あいうえおかきくけこー", 9, "nor does ー"},
      {u"あいうえおかきくけこ、さ", 11, "、 on the overflow hangs past the edge"},
      {u"あいうえおかきくけこ。", 11, "。 at the very end hangs too"},
  };
  for (const auto& c : cases) {
    m.SetText(c.text);
    EXPECT_EQ(m.RowAttr(0)->Length, c.firstRow) << c.what;
  }
}

TEST_F(FixedFont, WrapLimitsAndSettings) {
  // Widths outside 20 to 2500 columns are clamped to the nearer limit, not refused.
  m.SetWrapWidth(5);
  EXPECT_EQ(m.WrapWidth(), 20);
  m.SetWrapWidth(99999);
  EXPECT_EQ(m.WrapWidth(), 2500);
  // 6000 characters make rows of 2500, 2500 and 1000.
  m.SetText(std::u16string(6000, u'x'));
  EXPECT_EQ(m.RowCount(), 3) << "even an unwrapped line is cut every 2500 columns";
  EXPECT_EQ(m.RowAttr(0)->Length, 2500);

  m.SetWrapWidth(20);
  m.SetText(u"\ta\tb\tc\td");
  ASSERT_EQ(m.RowCount(), 1);
  // Inside the bracket the new tab width is only recorded, so several settings can change for the
  // price of one re-wrap.
  m.BeginUpdate();
  m.SetTabWidth(8);
  EXPECT_EQ(m.RowCount(), 1) << "the re-wrap waits for the end of the bracket";
  m.EndUpdate();
  // T = 64 pixels: the third tab would end at 192 > 160, and a row may end before a tab.
  EXPECT_EQ(Rows(m), "\ta\tb|1 \tc\td|0");
}

TEST_F(FixedFont, ATooWideCharacterFormsARowByItself) {
  test::TPropMeasurer prop;
  struct Wide : ICharMeasurer {
    // W is 200 pixels wide against a row of 160. The row has to accept it all the same, since a
    // row that took no character would never move the layout forward.
    int MeasureChar(char16_t c) override { return c == u'W' ? 200 : 8; }
    int FontHeight() override { return 16; }
  } wide;
  m.FontObj().SetMeasurer(&wide, 8, false);
  m.SetText(u"Wab");
  EXPECT_EQ(Rows(m), "W|1 ab|0");
}

TEST_F(FixedFont, OnePixelTabsAtTheSmallestHalfWidth) {
  // A profile may give a half width of 1: a tab is then one pixel wide, narrower than any character.
  m.FontObj().SetMeasurer(&fixed, 1, false);
  m.BeginUpdate();
  m.SetTabWidth(1);
  m.EndUpdate();
  m.SetText(std::u16string(45, u'\t'));
  // Twenty columns of one pixel hold twenty tabs, so 45 tabs give 20, 20 and 5. The assertion
  // stops the test before a missing row is read.
  ASSERT_EQ(m.RowCount(), 3);
  EXPECT_EQ(m.RowAttr(0)->Length, 20);
  EXPECT_EQ(m.RowAttr(1)->Length, 20);
  EXPECT_EQ(m.RowAttr(2)->Length, 5);
  EXPECT_EQ(test::CheckInvariants(m), "");
}

TEST_F(FixedFont, RewrapDirtyFollowsTyping) {
  m.SetText(u"aaaa bbbb cccc dddd eeee");
  m.SetAnchorPos(0);
  m.SelectNone();
  // The six new characters and the 14 of "aaaa bbbb cccc" fill the 20 columns exactly, so the
  // space after them opens the second row.
  m.SetSelText(u"xxxxx ");
  EXPECT_EQ(Rows(m), "xxxxx aaaa bbbb cccc|1  dddd eeee|0") << "a row may end before a space";
  m.SetAnchorPos(0);
  // Anchor 0 and caret 6 select what was typed; replacing it with nothing deletes it.
  m.SetCaretPos(6);
  m.SetSelText(u"");
  EXPECT_EQ(Rows(m), "aaaa bbbb cccc dddd |1 eeee|0") << "text flows back into the upper row";
}

TEST_F(FixedFont, RowsMovedByARewrapStayInsideTheDirtyRange) {
  // Several edits in one bracket: the last one re-wraps a row above an earlier change and pushes it
  // down by one row; the repaint range must follow it there.
  m.SetText(u"aaaaaaaaaaaaaaa\nb\nc\ne\nddd");
  // The text of each row before the edits, to tell later which rows really look different.
  std::vector<std::string> before;
  for (int r = 0; r < m.RowCount(); ++r) before.push_back(test::Narrow(m.Copy(m.RowOffset(r), m.RowAttr(r)->Length)));
  // If OnChange is never called, last stays at -1 and every changed row fails the range check
  // below.
  int first = -1, last = -1;
  m.OnChange = [&] {
    first = m.DirtyFirst();
    last = m.DirtyLast();
  };
  m.BeginUpdate();
  // Offset 17 is the line break after "b"; deleting it joins "b" and "c", which leaves four rows.
  m.SetAnchorPos(17);
  m.SelectNone();
  m.DeleteChar();
  // One unit is gone, so offset 22 now lies behind the first "d". This edit touches row 3.
  m.SetAnchorPos(22);
  m.SelectNone();
  m.SetSelText(u"X");
  // Ten digits after 15 letters make 25 columns, so the line wraps into 20 and 5. That restores
  // the fifth row and moves "dXdd" from row 3 to row 4.
  m.SetAnchorPos(15);
  m.SelectNone();
  m.SetSelText(u"0123456789");
  m.EndUpdate();
  ASSERT_EQ(Rows(m), "aaaaaaaaaaaaaaa01234|1 56789|2 bc|2 e|2 dXdd|0");
  ASSERT_EQ(m.RowCount(), m.RowCountAtBegin()) << "same row count: only the range is repainted";
  for (int r = 0; r < m.RowCount(); ++r) {
    // Only rows whose text differs must lie in the range; repainting an unchanged row would do no
    // harm.
    if (r < static_cast<int>(before.size()) && before[r] == test::Narrow(m.Copy(m.RowOffset(r), m.RowAttr(r)->Length)))
      continue;
    EXPECT_TRUE(first <= r && r <= last) << "row " << r << " changed outside " << first << ".." << last;
  }
}

TEST(FontMetrics, CharWidthTabAndColumns) {
  test::TPropMeasurer prop;
  TBaseStrings m;
  // The last argument turns the widening on: the 13 pixels of あ become 14, two cells of 7. Without
  // it the measured width stands.
  m.FontObj().SetMeasurer(&prop, 7, true);
  EXPECT_EQ(m.FontObj().CharWidth(u'i'), 3);
  EXPECT_EQ(m.FontObj().CharWidth(u'\u3042'), 14) << "one pixel short of two cells is widened";
  EXPECT_EQ(m.FontObj().FontHeight(), 15);
  m.FontObj().SetMeasurer(&prop, 7, false);
  EXPECT_EQ(m.FontObj().CharWidth(u'\u3042'), 13);

  // The tab rule: T = 28; a tab one pixel before a stop is T + 1 wide.
  EXPECT_EQ(m.FontObj().TabWidthAt(27, 4), 29);
  EXPECT_EQ(m.FontObj().TabWidthAt(0, 4), 28);
  EXPECT_EQ(m.FontObj().TabWidthAt(21, 4), 7);

  // Without widening, i is 3 pixels wide and m 11, so the tab starts at 14 and ends at the stop at
  // 28; w then ends at 39.
  m.SetText(u"im\tw\nx");
  EXPECT_EQ(m.ColToX(0, 0), 0);
  EXPECT_EQ(m.ColToX(2, 0), 14);
  EXPECT_EQ(m.ColToX(3, 0), 28);
  EXPECT_EQ(m.ColToX(4, 0), 39);
  EXPECT_EQ(m.ColToX(5, 0), 39 + 7 + 3) << "the line-end mark";
  // A column far past the end falls back to the end of the text, not to the end of the line-end
  // mark.
  EXPECT_EQ(m.ColToX(99, 0), 39);
  EXPECT_EQ(m.ColToX(1, 99), 7) << "row clamped to the last";

  struct Case {
    // A position belongs to the character that covers it, not to the nearest edge: x 13 is still
    // in the m that starts at 3. Position 39 is the end of the text itself, so only 40 and up
    // count as beyond.
    int x, col;
    bool beyond;
  } cases[] = {{-5, 0, false}, {0, 0, false}, {2, 0, false}, {3, 1, false}, {13, 1, false},
               {14, 2, false}, {27, 2, false}, {28, 3, false}, {38, 3, false}, {39, 4, false}, {40, 4, true}, {500, 4, true}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves it unset fails.
    bool beyond = !c.beyond;
    EXPECT_EQ(m.XToCol(c.x, 0, beyond), c.col) << "x " << c.x;
    EXPECT_EQ(beyond, c.beyond) << "x " << c.x;
  }
}

TEST_F(FixedFont, ASurrogatePairIsNeverSplitByAWrap) {
  const std::u16string face = u"\U0001F600";  // two units of two cells each in this font
  struct Case {
    std::u16string text;
    // Each half is 16 pixels wide. After 18 letters (144 pixels) the first half ends at 160 and
    // the second at 176; after 17 (136) the second half ends at 168, so the row stops at 17,
    // before both pairs.
    int firstRow;
    const char* what;
  } cases[] = {
      {std::u16string(18, u'a') + face + u"b", 18, "the pair's second half crosses the edge: the row ends before the pair"},
      {std::u16string(18, u'(') + face, 18, "no break point in the right half: the cut still goes before the pair"},
      {std::u16string(17, u'a') + face + face, 17, "two pairs: the cut lands between them, never inside"},
  };
  for (const auto& c : cases) {
    m.SetText(c.text);
    EXPECT_EQ(m.RowAttr(0)->Length, c.firstRow) << c.what;
    EXPECT_EQ(test::CheckInvariants(m), "") << c.what;
    // Typing in front re-wraps through the incremental path; it must agree.
    m.SetAnchorPos(0);
    m.SelectNone();
    m.SetSelText(u"x");
    // The last row is left out because no character follows it.
    for (int r = 0; r + 1 < m.RowCount(); ++r) {
      int end = m.RowOffset(r) + m.RowAttr(r)->Length;
      // The unit at end opens the next row; a low surrogate there means its high half stayed
      // behind in this row.
      EXPECT_FALSE(m.Chars(end) >= 0xDC00 && m.Chars(end) <= 0xDFFF) << c.what << ": row " << r << " ends inside a pair";
    }
  }
  // A pair that alone is wider than the wrap width forms a row by itself, whole.
  struct Wide : ICharMeasurer {
    // A pair measures 200 pixels, more than the row's 160, yet both units must stay in one row.
    int MeasureChar(char16_t c) override { return c >= 0xD800 && c <= 0xDFFF ? 100 : 8; }
    int FontHeight() override { return 16; }
  } wide;
  m.FontObj().SetMeasurer(&wide, 8, false);
  m.SetText(face + u"ab");
  EXPECT_EQ(m.RowAttr(0)->Length, 2);
}
}  // namespace
}  // namespace qarvin
