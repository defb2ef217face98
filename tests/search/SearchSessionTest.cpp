/*
 * Exercises the search helpers on short in-memory texts and, for grep, on real files in a
 * temporary folder. A TSearchPattern has to be compiled before ForEachLineMatch walks the text
 * with it, and matches reach the test through a callback whose return value decides whether the
 * walk goes on. Fixed strings and marks are listed from a TBaseStrings model into record vectors.
 * Line numbers start at 1 for line matches and marks but at 0 for fixed-string records.
 */
#include "search/SearchSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "search/Grep.h"

namespace qarvin {
namespace {

TEST(SearchSession, FlagsByteRoundTripsEveryCombination) {
  for (int f = 0; f < 16; ++f) {
    const TSearchOptions o = OptionsFromFlags(static_cast<uint8_t>(f));
    EXPECT_EQ(SearchFlags(o), f);
  }
  // The loop alone would still pass if two options had swapped bits in both directions, so two
  // bits are pinned here: MatchCase is 1 and Regexp is 8, giving 9 together.
  TSearchOptions o;
  o.MatchCase = true;
  o.Regexp = true;
  EXPECT_EQ(SearchFlags(o), 1 | 8);
}

TEST(SearchSession, HistoryMovesToTopInsertsAndKeepsThirty) {
  std::vector<std::u16string> h = {u"a", u"b", u"c"};
  PushHistory(h, u"c");
  EXPECT_EQ(h, (std::vector<std::u16string>{u"c", u"a", u"b"}));
  PushHistory(h, u"new");
  EXPECT_EQ(h, (std::vector<std::u16string>{u"new", u"c", u"a", u"b"}));
  // Forty further one-letter entries push out the four older ones. The last is 'A' + 39, the
  // letter h, which must stand in front.
  for (int i = 0; i < 40; ++i) PushHistory(h, std::u16string(1, static_cast<char16_t>(u'A' + i)));
  EXPECT_EQ(h.size(), 30u);
  EXPECT_EQ(h.front(), std::u16string(1, static_cast<char16_t>(u'A' + 39)));
}

TEST(SearchSession, MessageTextsAreExact) {
  EXPECT_EQ(NotFoundText(u"abc"), u"“abc” は見つかりませんでした。");
  EXPECT_EQ(ReplacedCountText(3), u"3個、置換しました。");
  EXPECT_EQ(ReplaceQuestionText(u"a", u"b"), u"検索文字列 ．．． ‘ a ’\r\n置換文字列 ．．． ‘ b ’");
}

TEST(SearchSession, ReplaceQuestionPlacement) {
  const TWorkArea work{0, 0, 1000, 700};
  struct TCase {
    const char* Name;
    TScreenPoint Below;
    int RowTop;
    TScreenPoint Expected;
  } cases[] = {
      {"below the caret", {100, 200}, 184, {100, 200}},
      {"above the row near the bottom", {100, 650}, 634, {100, 634 - 150}},
      {"moved left at the right edge", {900, 200}, 184, {1000 - 300, 200}},
      {"both", {950, 690}, 674, {700, 674 - 150}},
  };
  // The window is 300 by 150 in a 1000 by 700 area. At y 650 it would end at 800, so it goes above
  // the row: 634 - 150 = 484. At x 900 it would end at 1200, so x becomes 1000 - 300 = 700.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PlaceAtCaret(c.Below, c.RowTop, 300, 150, work), c.Expected);
  }
}

TEST(SearchSession, LineMatchesOverlapOrNotAndCarryTheirLines) {
  // Mixes CRLF, a lone CR and a lone LF, each of which ends one line. Positions are offsets into
  // the whole text: the a after x is at 6, and the last line starts at 11. Overlapping mode finds
  // "aa" at both 0 and 1 in "aaa"; plain mode resumes after the first match and finds one.
  const std::u16string text = u"aaa\r\nxaa\rb\naa";
  TSearchPattern p;
  ASSERT_TRUE(p.Compile(u"aa", TSearchOptions{}));
  std::vector<std::pair<int, int>> overlapping, plain;  // line, pos
  ForEachLineMatch(p, text.data(), static_cast<int>(text.size()), true, [&](const TLineMatch& m) {
    overlapping.emplace_back(m.Line, m.Match.Pos);
    return true;
  });
  ForEachLineMatch(p, text.data(), static_cast<int>(text.size()), false, [&](const TLineMatch& m) {
    plain.emplace_back(m.Line, m.Match.Pos);
    return true;
  });
  EXPECT_EQ(overlapping, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 6}, {4, 11}}));
  EXPECT_EQ(plain, (std::vector<std::pair<int, int>>{{1, 0}, {2, 6}, {4, 11}}));
}

TEST(SearchSession, LineMatchesOfAnEmptyPatternEnd) {
  const std::u16string text = u"ab";
  TSearchPattern p;
  TSearchOptions o;
  o.Regexp = true;
  ASSERT_TRUE(p.Compile(u"x*", o));
  int n = 0;
  // Returning false stops the walk, so a search that failed to advance past an empty match would
  // end at 100 calls instead of hanging the test.
  ForEachLineMatch(p, text.data(), 2, false, [&](const TLineMatch&) { return ++n < 100; });
  EXPECT_EQ(n, 2);  // before a and before b: a match never starts at the text end
}

TEST(SearchSession, FixedStringListGivesLogicalLinesAndRows) {
  TBaseStrings model;
  model.SetText(u"foo bar foo\nnone\nlast foo");
  std::vector<TStrMarkRec> recs;
  EXPECT_EQ(ListFixedStrings(model, u"fo+", recs), TSearchStatus::Found);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].Line, 0);
  EXPECT_EQ(recs[1].Line, 0);
  EXPECT_EQ(recs[1].Pos, 8);
  EXPECT_EQ(recs[1].RowText, u"foo bar foo");
  EXPECT_EQ(recs[2].Line, 2);  // the last line, without a line end
  EXPECT_EQ(recs[2].Len, 3);
  EXPECT_EQ(recs[2].RowText, u"last foo");

  // The vector still holds three records from the search above, so these calls also show that an
  // empty or invalid pattern clears old results.
  EXPECT_EQ(ListFixedStrings(model, u"", recs), TSearchStatus::NotFound);
  EXPECT_TRUE(recs.empty());
  std::string why;
  EXPECT_EQ(ListFixedStrings(model, u"(", recs, &why), TSearchStatus::Error);
  EXPECT_TRUE(recs.empty());
}

TEST(SearchSession, MarkListAndLineStarts) {
  TBaseStrings model;
  model.SetText(u"one\ntwo\nthree\n");
  model.AddMark(8, false);
  model.AddMark(4, false);
  std::vector<TMarkRec> recs;
  ListMarks(model, recs);
  ASSERT_EQ(recs.size(), 2u);
  std::vector<int> lines = {recs[0].Line, recs[1].Line};
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<int>{2, 3}));
  EXPECT_EQ(LineStartPos(model, 3), 8);
  EXPECT_EQ(LineStartPos(model, 1), 0);
  EXPECT_EQ(LineStartPos(model, 9), -1);
  EXPECT_EQ(LineStartPos(model, 0), -1);
}

TEST(SearchSession, GrepOverAListOfFilesMatchesMasksAgainstWholePaths) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the six X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/qarvin-list-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  auto write = [&](const char* name, const char* text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  TGrepRequest r;
  r.FindText = u"hit";
  r.Options.MatchCase = true;
  r.UseFiles = true;
  r.Files = {write("b.txt", "hit b\n"), write("a.log", "hit a\n"), write("c.txt", "none\n"),
             (dir / "missing.txt").string()};
  r.Masks = u"*.txt";
  // Of the two files the mask lets through, just b.txt has a hit, and the missing path does not
  // turn the result into an error.
  TGrepResult res = RunGrep(r);
  EXPECT_EQ(res.Status, TSearchStatus::Found);
  EXPECT_EQ(res.Files, 1);
  EXPECT_EQ(res.Text, std::u16string(u"") + (dir / "b.txt").u16string() + u"(1/1/3):hit b\n");
  r.Masks = u"*.log *.txt";
  res = RunGrep(r);
  EXPECT_EQ(res.Files, 2);  // the list's order, not the names'
  EXPECT_EQ(res.Text.find((dir / "b.txt").u16string()), 0u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qarvin
