#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "search/OnigRegexp.h"
#include "transform/Navigation.h"

namespace qarvin {
namespace {

using Navigation = test::ModelTest;

TEST_F(Navigation, RangesOfTheCaretsLogicalLine) {
  // "abcdefghijklmnopqrstuvwxyz" wraps at 20 columns into two rows; the line after it is short and last.
  Load(u"one\nabcdefghijklmnopqrstuvwxyz\nend", 20);
  ASSERT_EQ(m.RowCount(), 4);
  struct {
    int Caret;
    TLinePart Part;
    TTextRange Range;
  } cases[] = {
      {1, TLinePart::Whole, {0, 4}},
      {1, TLinePart::RightOfCaret, {1, 2}},
      {1, TLinePart::LeftOfCaret, {0, 1}},
      // On the second row of the wrapped line: the whole logical line, both rows.
      {26, TLinePart::Whole, {4, 27}},
      {26, TLinePart::RightOfCaret, {26, 4}},
      {26, TLinePart::LeftOfCaret, {4, 22}},
      // The last line has no line end: the range stops at the text end.
      {32, TLinePart::Whole, {31, 3}},
      // At the end of its line the caret has nothing to its right.
      {34, TLinePart::RightOfCaret, {34, 0}},
      {3, TLinePart::RightOfCaret, {3, 0}},
  };
  for (const auto& c : cases) {
    Select(c.Caret, c.Caret);
    EXPECT_EQ(CaretLineRange(m, c.Part), c.Range) << c.Caret << " " << static_cast<int>(c.Part);
  }
  Load(u"");
  EXPECT_FALSE(CaretLineRange(m, TLinePart::Whole).has_value());
}

TEST_F(Navigation, CuttingTheLastLineLeavesTheLineAboveItsLineEnd) {
  Load(u"keep\nlast");
  Select(6, 6);
  const std::optional<TTextRange> r = CaretLineRange(m, TLinePart::Whole);
  ASSERT_TRUE(r.has_value());
  Select(r->Pos, r->Pos + r->Length);
  m.SetSelText(u"");
  EXPECT_EQ(m.GetText(), u"keep\n");
}

TEST(Brackets, ScanForThePartner) {
  const TBracketPairs all;
  const std::u16string_view text = u"f(a[1], {b<2>}) x)";
  struct {
    int Caret;
    std::optional<int> Partner;
  } cases[] = {
      {1, 14},  // at "(": forward to its ")"
      {14, 1},  // at ")": backward
      {15, 1},  // after ")", at a space: the bracket before the caret
      {3, 5},
      {8, 13},
      {10, 12},
      {0, std::nullopt},   // "f", and nothing before it
      {6, 3},              // at ",": the "]" before it
      {17, std::nullopt},  // a ")" without its "("
      {18, std::nullopt},  // the text end
  };
  for (const auto& c : cases) EXPECT_EQ(MatchingBracket(text, c.Caret, all), c.Partner) << c.Caret;
}

TEST(Brackets, PairsSwitchedOffAndUnbalancedText) {
  TBracketPairs noAngle;
  noAngle.Angle = false;
  EXPECT_FALSE(MatchingBracket(u"<a>", 0, noAngle).has_value());
  EXPECT_EQ(MatchingBracket(u"(<a>)", 0, noAngle), 4);
  EXPECT_FALSE(MatchingBracket(u"((a)", 0, TBracketPairs{}).has_value());
  // Quotes do not hide brackets.
  EXPECT_EQ(MatchingBracket(u"(\")\")", 0, TBracketPairs{}), 2);
}

TEST_F(Navigation, BracketsInTheModel) {
  Load(u"if (a) {\n  b();\n}\n");
  EXPECT_EQ(MatchingBracket(m, 7, TBracketPairs{}), 16);
  EXPECT_EQ(MatchingBracket(m, 16, TBracketPairs{}), 7);
}

TEST_F(Navigation, MarksWithoutWrapAround) {
  Load(u"l0\nl1\nl2\nl3\nl4\n");
  for (int line : {1, 3}) {
    Select(line * 3 + 1, line * 3 + 1);
    EXPECT_TRUE(ToggleCaretLineMark(m));
  }
  EXPECT_EQ(m.MarkList(), (std::vector<int>{3, 9}));
  struct {
    int Caret;
    std::optional<int> Next, Prev;
  } cases[] = {
      {0, 3, std::nullopt},
      {3, 9, std::nullopt},  // on a marked line: the next one, and none before it
      {5, 9, std::nullopt},
      {6, 9, 3},
      {9, std::nullopt, 3},  // the last mark does not lead back to the first
      {15, std::nullopt, 9},
  };
  for (const auto& c : cases) {
    Select(c.Caret, c.Caret);
    EXPECT_EQ(NextMark(m), c.Next) << c.Caret;
    EXPECT_EQ(PrevMark(m), c.Prev) << c.Caret;
  }
  Select(10, 10);
  EXPECT_FALSE(ToggleCaretLineMark(m));
  EXPECT_EQ(m.MarkList(), (std::vector<int>{3}));
}

TEST_F(Navigation, GoToLogicalLinesAndRows) {
  Load(u"abcdefghijklmnopqrstuvwxyz\nshort\nend", 20);  // rows: 20 + 6, "short", "end"
  ASSERT_EQ(m.RowCount(), 4);
  ASSERT_EQ(m.LineCount(), 3);
  struct {
    std::u16string Number;
    bool Logical;
    std::optional<int> Pos;
  } cases[] = {
      {u"1", true, 0},   {u"2", true, 27},  {u"3", true, 33},          {u"4", true, std::nullopt},
      {u"2", false, 20}, {u"4", false, 33}, {u"5", false, std::nullopt}, {u"0", true, std::nullopt},
      {u"-1", true, std::nullopt}, {u"x", true, std::nullopt}, {u"", false, std::nullopt}, {u" 2 ", true, 27},
      {u"99999999999", true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GoToLinePosition(m, c.Number, c.Logical), c.Pos);
  EXPECT_EQ(GoToLinePosition(m, u"", true, true), 33);
}

TEST(FixedStringSearch, ForwardAfterTheSelectionStartAndBackwardBeforeIt) {
  TOnigRegexp re;
  if (!re.Compile(u"x", true)) GTEST_SKIP() << "no regular-expression library";
  ASSERT_TRUE(CompileFixedString(re, u"T[0-9]+"));
  const std::u16string text = u"T1 ab T22 cd T333";
  const int n = static_cast<int>(text.size());
  // Caret at 0, nothing selected: the match at the caret.
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 0, 0, 0, true), (TTextRange{0, 2}));
  // That match selected: the next one.
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 0, 2, 2, true), (TTextRange{6, 3}));
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 13, 4, 17, true), std::nullopt);
  // Backward from a selected match: the one before it, and none before the first.
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 13, 4, 17, false), (TTextRange{6, 3}));
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 6, 3, 9, false), (TTextRange{0, 2}));
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 0, 2, 2, false), std::nullopt);
  // Case matters and a pattern that matches nothing but the empty string finds nothing.
  ASSERT_TRUE(CompileFixedString(re, u"t1"));
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 0, 0, 0, true), std::nullopt);
  ASSERT_TRUE(CompileFixedString(re, u"z*"));
  EXPECT_EQ(FindFixedString(re, text.c_str(), n, 0, 0, 0, true), std::nullopt);
  EXPECT_FALSE(CompileFixedString(re, u"(unclosed"));
}

}  // namespace
}  // namespace qarvin
