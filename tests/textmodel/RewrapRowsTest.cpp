// Re-wrapping in parts: a width stored first, the lines following a range at a time.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

std::u16string Text(int lines, unsigned seed) {
  std::mt19937 rng(seed);
  const char16_t* const words[] = {u"alpha ", u"be ", u"gamma_delta ", u"日本語の", u"テキスト、", u"x", u"(y) "};
  std::u16string text;
  for (int i = 0; i < lines; ++i) {
    const int n = static_cast<int>(rng() % 14);
    for (int k = 0; k < n; ++k) text += words[rng() % std::size(words)];
    text += u"\n";
  }
  return text;
}

TEST(RewrapRows, PartsEndAsAWholeRewrap) {
  test::TFixedMeasurer fixed;
  TBaseStrings parts, whole;
  const std::u16string text = Text(300, 7);
  for (TBaseStrings* m : {&parts, &whole}) {
    m->FontObj().SetMeasurer(&fixed, 8, true);
    m->SetWrapWidth(60);
    m->SetText(text);
  }
  whole.SetWrapWidth(23);
  // Every row parsed, to see which ones the re-wrap hands back to the parser.
  for (int r = 0; r < parts.RowCount(); ++r) parts.RowAttr(r)->Parsed = 1;
  parts.SetWrapWidthLater(23);
  EXPECT_EQ(parts.WrapWidth(), 23);
  const std::string before = test::Rows(parts);

  // A range in the middle: its lines are wrapped anew, the rows above and below are as they were.
  int rewraps = 0;
  parts.OnRewrap = [&] { ++rewraps; };
  const int firstRow = 100;
  const std::u16string above = parts.Copy(0, parts.RowOffset(firstRow));
  const int end = parts.RewrapRows(firstRow, firstRow + 20);
  EXPECT_EQ(rewraps, 1);
  EXPECT_EQ(parts.RowOffset(firstRow), above.size()) << "the rows above keep their places";
  EXPECT_EQ(parts.RowAttr(end - 1)->RowEnd, 2) << "whole lines";
  for (int r = firstRow; r < end; ++r) EXPECT_LE(parts.RowAttr(r)->Length, 23) << r;
  EXPECT_EQ(test::CheckInvariants(parts), "");
  // Only lines whose rows changed, and the row after each, are handed back to the parser.
  int unparsed = 0;
  for (int r = 0; r < parts.RowCount(); ++r) unparsed += parts.RowAttr(r)->Parsed == 0;
  EXPECT_GT(unparsed, 0);
  EXPECT_LT(unparsed, end - firstRow + 2);
  for (int r = 0; r < firstRow; ++r) EXPECT_EQ(parts.RowAttr(r)->Parsed, 1) << r;

  // The rest, from the end backwards to the start in pieces: the rows are those of a whole re-wrap.
  int next = end;
  while (next < parts.RowCount()) next = parts.RewrapRows(next, next + 37);
  // Above the range, its first row moves down as the lines above it take more rows.
  for (int r = 0, aboveEnd = firstRow; r < aboveEnd;) {
    const int rows = parts.RowCount();
    r = parts.RewrapRows(r, std::min(r + 13, aboveEnd - 1));
    aboveEnd += parts.RowCount() - rows;
  }
  EXPECT_NE(test::Rows(parts), before);
  EXPECT_EQ(test::Rows(parts), test::Rows(whole));
  EXPECT_EQ(test::CheckInvariants(parts), "");
  // Nothing left to change: another pass reports no re-wrap.
  rewraps = 0;
  parts.RewrapRows(0, parts.RowCount() - 1);
  EXPECT_EQ(rewraps, 0);
}

}  // namespace
}  // namespace qarvin
