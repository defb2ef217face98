// The logical-line index kept by the row list: after every kind of edit, undo and redo it must equal a
// count of the rows' line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"
#include "textmodel/LineIndex.h"

namespace qarvin {
namespace {

using test::CheckInvariants;
using test::CheckLineIndex;
using test::Rows;

// Entries here are random and need not ascend, so only At is compared, not LowerBound, whose
// search relies on order.
TEST(LineIndex, LazyShiftsMatchEagerOnes) {
  std::mt19937 rng(7);
  TLineIndex index;
  std::vector<int> plain;
  for (int step = 0; step < 6000; ++step) {
    const int n = index.Count();
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: {
        int at = std::uniform_int_distribution<int>(0, n)(rng);
        int row = std::uniform_int_distribution<int>(0, 100000)(rng);
        index.Insert(at, row);
        plain.insert(plain.begin() + at, row);
        break;
      }
      case 1: {
        if (n == 0) break;
        int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
        int count = std::uniform_int_distribution<int>(1, 6)(rng);
        index.Erase(at, count);
        // The index gets the unclamped count: with 5 entries, erasing 6 from entry 3 must remove
        // just the last two.
        plain.erase(plain.begin() + at, plain.begin() + std::min(n, at + count));
        break;
      }
      case 2: {
        // A start equal to the count is allowed and must change nothing.
        int from = std::uniform_int_distribution<int>(0, n)(rng);
        int delta = std::uniform_int_distribution<int>(-40, 40)(rng);
        index.Shift(from, delta);
        for (int i = from; i < n; ++i) plain[i] += delta;
        break;
      }
      case 3:
        // Clearing is rare so that the list can grow between times. It also checks that a shift
        // still pending at that moment does not leak into entries inserted later.
        if (step % 500 == 3) {
          index.Clear();
          plain.clear();
        }
        break;
    }
    ASSERT_EQ(index.Count(), static_cast<int>(plain.size())) << step;
    // Every entry is read, since a wrong pending shift may affect only the entries on one side of
    // where it starts.
    for (int i = 0; i < index.Count(); ++i) ASSERT_EQ(index.At(i), plain[i]) << "step " << step << " entry " << i;
  }
}

TEST(LineIndex, LowerBoundAgreesWithASortedVectorUnderRandomChanges) {
  std::mt19937 rng(11);
  TLineIndex index;
  std::vector<int> plain;
  // An ASSERT inside a lambda leaves only the lambda, so after a mismatch the remaining probes and
  // steps still run.
  auto check = [&](int row, int step) {
    const int expected = static_cast<int>(std::lower_bound(plain.begin(), plain.end(), row) - plain.begin());
    ASSERT_EQ(index.LowerBound(row), expected) << "step " << step << " row " << row;
  };
  for (int step = 0; step < 3000; ++step) {
    const int n = index.Count();
    const int op = std::uniform_int_distribution<int>(0, 3)(rng);
    if (op <= 1) {
      // Rows inserted in a run one below the other, as a paste makes them, keeping the entries ascending.
      int row = std::uniform_int_distribution<int>(0, 5000)(rng);
      for (int k = std::uniform_int_distribution<int>(1, 8)(rng); k > 0; --k, row += 2) {
        // The position comes from the plain vector, not from the index under test, so a wrong
        // search cannot misplace the insertion and hide itself.
        const int at = static_cast<int>(std::lower_bound(plain.begin(), plain.end(), row) - plain.begin());
        // Rows already present are skipped, which keeps the entries strictly ascending; the loop
        // still moves on to the next row of the run.
        if (at < static_cast<int>(plain.size()) && plain[at] == row) continue;
        index.Insert(at, row);
        plain.insert(plain.begin() + at, row);
      }
    } else if (op == 2 && n > 0) {
      const int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
      const int count = std::uniform_int_distribution<int>(1, 4)(rng);
      index.Erase(at, count);
      plain.erase(plain.begin() + at, plain.begin() + std::min(n, at + count));
    } else if (n > 0) {
      const int from = std::uniform_int_distribution<int>(0, n - 1)(rng);
      // The shift is never negative, because moving only the tail up could break the order: 4 6
      // shifted by -3 from entry 1 would become 4 3.
      const int delta = std::uniform_int_distribution<int>(0, 30)(rng);
      index.Shift(from, delta);
      for (int i = from; i < n; ++i) plain[i] += delta;
    }
    // The probes reach two rows beyond the last entry, where the answer is the count. The 41 rows
    // up to there are tried one by one, and the random probes cover the rest, down to -1.
    const int top = plain.empty() ? 10 : plain.back() + 2;
    for (int row = std::max(0, top - 40); row <= top; ++row) check(row, step);
    for (int k = 0; k < 20; ++k) check(std::uniform_int_distribution<int>(-1, top)(rng), step);
  }
}

TEST(LineIndex, LowerBoundCountsTheEntriesBelowARow) {
  TLineIndex index;
  for (int row : {2, 5, 6, 10}) index.Insert(index.Count(), row);
  index.Shift(1, 3);  // 2 8 9 13, the last three held relative to the step
  // An entry equal to the row is not counted: row 8 gives 1, for the 2 alone. A search that
  // ignored the pending shift would compare with 2 5 6 10 and give 3.
  const struct {
    int row, expected;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {8, 1}, {9, 2}, {10, 3}, {13, 3}, {14, 4}, {99, 4}};
  for (const auto& c : cases) EXPECT_EQ(index.LowerBound(c.row), c.expected) << c.row;
}

// Each case starts from a text at wrap width 20 (8-pixel cells), performs one edit, and must then agree
// with a recount; undo and redo of the edit must as well. Lines counts the logical lines after the edit.
struct TEditCase {
  const char* name;
  std::u16string text;
  std::function<void(TBaseStrings&)> edit;
  int lines;
  // RowEnd is 2 where a line end closes the row, 1 where the line wraps into the next row and 0 on
  // the last row. The number of lines is therefore the number of 2s plus one.
  const char* rows;  // the rows afterwards ("text|RowEnd"), nullptr to skip
};

const std::u16string kLong = u"abcdefghijklmnopqrstuvwxyz";  // 26 letters: two rows at 20 columns

// Leaves an empty selection at the position, so that a following SetSelText inserts without
// replacing anything.
void Caret(TBaseStrings& m, int pos) {
  m.SetAnchorPos(pos);
  m.SelectNone();
}

// The selection excludes the character at c: 1 to 7 in "ab\ncd\nef\ngh" covers "b\ncd\ne", and
// deleting it leaves "af" as the first line.
void Select(TBaseStrings& m, int a, int c) {
  m.SetAnchorPos(a);
  m.SetCaretPos(c);
}

class LineIndexEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    m.FontObj().SetMeasurer(&fixed, 8, true);
    m.SetWrapWidth(20);
  }
  // Declared before the model, and so destroyed after it, because the model's font is given a
  // pointer to this measurer.
  test::TFixedMeasurer fixed;
  TBaseStrings m;
};

TEST_F(LineIndexEdits, EveryEditKeepsTheIndexEqualToARecount) {
  // Positions count a line end as one character, so position 24 behind "x\n" is 22 letters into
  // the long line, between v and w. Points are column and row. BackSpace at column 0 of a
  // continuation row has no line end to remove, so it deletes the t that ends the row above, and u
  // moves up into its place.
  const TEditCase cases[] = {
      {"typing inside a line", u"ab\ncd\nef", [](TBaseStrings& m) { Caret(m, 4); m.SetSelText(u"x"); }, 3,
       "ab|2 cxd|2 ef|0"},
      {"Enter in the middle of a line", u"ab\ncd\nef", [](TBaseStrings& m) { Caret(m, 4); m.SetSelText(u"\n"); },
       4, "ab|2 c|2 d|2 ef|0"},
      {"Enter at the start of the text", u"ab\ncd", [](TBaseStrings& m) { Caret(m, 0); m.SetSelText(u"\n"); }, 3,
       "|2 ab|2 cd|0"},
      {"Enter at the end of the text", u"ab\ncd", [](TBaseStrings& m) { Caret(m, 5); m.SetSelText(u"\n"); }, 3,
       "ab|2 cd|2 |0"},
      {"pasting several lines", u"ab\ncd", [](TBaseStrings& m) { Caret(m, 1); m.SetSelText(u"1\n2\n3\r\n4"); }, 5,
       "a1|2 2|2 3|2 4b|2 cd|0"},
      {"deleting across three lines", u"ab\ncd\nef\ngh",
       [](TBaseStrings& m) { Select(m, 1, 7); m.SetSelText(u""); }, 2, "af|2 gh|0"},
      {"replacing lines by more lines", u"ab\ncd\nef", [](TBaseStrings& m) { Select(m, 1, 4); m.SetSelText(u"\n\n\n"); },
       5, "a|2 |2 |2 d|2 ef|0"},
      {"BackSpace joins two lines", u"ab\ncd\nef", [](TBaseStrings& m) { Caret(m, 3); m.BackSpace(); }, 2,
       "abcd|2 ef|0"},
      {"DeleteChar joins two lines", u"ab\ncd\nef", [](TBaseStrings& m) { Caret(m, 5); m.DeleteChar(); }, 2,
       "ab|2 cdef|0"},
      {"deleting the last line end", u"ab\n", [](TBaseStrings& m) { Caret(m, 3); m.BackSpace(); }, 1, "ab|0"},
      {"typing wraps a line into a second row", u"abcdefghijklmnopqrs\nx",
       [](TBaseStrings& m) { Caret(m, 19); m.SetSelText(u"tuv"); }, 2, "abcdefghijklmnopqrst|1 uv|2 x|0"},
      {"deleting joins the rows of a wrapped line", u"x\n" + kLong + u"\ny",
       [](TBaseStrings& m) { Select(m, 4, 12); m.SetSelText(u""); }, 3, "x|2 abklmnopqrstuvwxyz|2 y|0"},
      {"Enter splits a wrapped line", u"x\n" + kLong + u"\ny",
       [](TBaseStrings& m) { Caret(m, 24); m.SetSelText(u"\n"); }, 4, "x|2 abcdefghijklmnopqrst|1 uv|2 wxyz|2 y|0"},
      {"joining two wrapped lines", kLong + u"\n" + kLong,
       [](TBaseStrings& m) { Caret(m, 27); m.BackSpace(); }, 1, nullptr},
      {"BackSpace at the start of a continuation row", u"q\n" + kLong,
       [](TBaseStrings& m) { m.SetAnchorPoint(0, 2); m.SelectNone(); m.BackSpace(); }, 2,
       "q|2 abcdefghijklmnopqrsu|1 vwxyz|0"},
      {"re-wrap at another width", kLong + u"\n" + kLong + u"\nab", [](TBaseStrings& m) { m.SetWrapWidth(40); }, 3,
       nullptr},
      {"re-wrap at a narrower width", u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj\nz",
       [](TBaseStrings& m) { m.SetWrapWidth(20); m.SetWrapWidth(22); m.SetWrapWidth(20); }, 2, nullptr},
      {"SetText", u"ab\ncd", [](TBaseStrings& m) { m.SetText(u"1\r\n2\r3\n" + kLong + u"\n"); }, 5,
       "1|2 2|2 3|2 abcdefghijklmnopqrst|1 uvwxyz|2 |0"},
      {"SetText with no line end", u"ab\ncd\nef", [](TBaseStrings& m) { m.SetText(kLong); }, 1,
       "abcdefghijklmnopqrst|1 uvwxyz|0"},
      {"overwriting a line end is an insertion", u"ab\ncd", [](TBaseStrings& m) { Caret(m, 2); m.OverwriteChar(u'x'); },
       2, "abx|2 cd|0"},
      {"moving lines by drag and drop", u"11\n22\n33\n",
       [](TBaseStrings& m) { Select(m, 0, 3); m.MoveSelText(0, 3); }, 4, "22|2 33|2 11|2 |0"},
      {"indenting lines", u"ab\n\ncd\nef", [](TBaseStrings& m) { Select(m, 0, 6); m.IndentTab(false); }, 4,
       "\tab|2 |2 \tcd|2 ef|0"},
      {"a box paste below the last line appends lines", u"ab\ncd",
       [](TBaseStrings& m) { Caret(m, 4); m.SetSelTextBox(u"X\nY\nZ"); }, 4, "ab|2 cXd|2 Y|2 Z|0"},
      {"a box deletion over wrapped rows", kLong + u"\n" + kLong,
       [](TBaseStrings& m) {
         // The box spans columns 2 to 4 of all four rows, which are the two rows of each wrapped
         // line. It holds no line end, so two lines remain. Box mode is switched off again because
         // the next case uses the same model.
         m.SetBoxMode(true);
         m.SetAnchorPoint(2, 0);
         m.SetCaretPoint(4, 3);
         m.SetSelText(u"");
         m.SetBoxMode(false);
       },
       2, nullptr},
      {"Clear", u"ab\ncd\nef", [](TBaseStrings& m) { m.Clear(); }, 1, "|0"},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one model, and some leave another wrap width behind, so the width is
    // restored before the text is loaded.
    m.SetWrapWidth(20);
    m.SetText(c.text);
    // Leaves the undo loop below nothing to take back but this case's own edit.
    m.ClearUndo();
    // Checked before the edit too, so that a fault in loading is not blamed on the edit.
    ASSERT_EQ(CheckInvariants(m), "");
    c.edit(m);
    // A broken invariant ends the whole test, since later cases would build on the damaged model.
    // A wrong line count or wrong rows are reported and the run goes on.
    ASSERT_EQ(CheckInvariants(m), "");
    EXPECT_EQ(m.LineCount(), c.lines);
    if (c.rows) {
      EXPECT_EQ(Rows(m), c.rows);
    }
    const std::string after = Rows(m);
    // One edit may take several undo steps. The index is checked after each, because a half-undone
    // state must be consistent as well.
    while (m.CanUndo()) {
      m.Undo();
      ASSERT_EQ(CheckInvariants(m), "") << "undo";
    }
    while (m.CanRedo()) {
      m.Redo();
      ASSERT_EQ(CheckInvariants(m), "") << "redo";
    }
    // The case that ends at width 40 is left out here and relies on the invariant checks alone.
    if (m.WrapWidth() == 20) {
      EXPECT_EQ(Rows(m), after) << "redo";
    }
  }
}

TEST_F(LineIndexEdits, LinesAndRowsOfAWrappedText) {
  // The last line has 52 letters and fills rows of 20, 20 and 12, which gives four lines in seven
  // rows.
  m.SetText(u"ab\n" + kLong + u"\n\n" + kLong + kLong);
  // Rows: ab | abcd..t uvwxyz | (empty) | abcd..t uvwxyzabcdefgh ijkl..z
  ASSERT_EQ(Rows(m), "ab|2 abcdefghijklmnopqrst|1 uvwxyz|2 |2 abcdefghijklmnopqrst|1 uvwxyzabcdefghijklmn|1 opqrstuvwxyz|0");
  EXPECT_EQ(m.LineCount(), 4);
  const struct {
    int line, first, last;
  } lines[] = {{0, 0, 0}, {1, 1, 2}, {2, 3, 3}, {3, 4, 6}, {4, 4, 6}, {99, 4, 6}, {-1, 0, 0}};
  for (const auto& l : lines) {
    EXPECT_EQ(m.LineToRow(l.line), l.first) << l.line;
    EXPECT_EQ(m.LineLastRow(l.line), l.last) << l.line;
  }
  const int rowLine[] = {0, 1, 1, 2, 3, 3, 3};
  // Every row of a wrapped line maps back to that line, so rows 4, 5 and 6 all give 3. Rows out of
  // range are clamped like lines.
  for (int r = 0; r < 7; ++r) EXPECT_EQ(m.RowToLine(r), rowLine[r]) << r;
  EXPECT_EQ(m.RowToLine(-5), 0);
  EXPECT_EQ(m.RowToLine(99), 3);
}

TEST_F(LineIndexEdits, LineColToPointWalksTheRowsOfOneLine) {
  m.SetText(u"ab\n" + kLong + u"\n\n" + kLong + kLong);
  const struct {
    int col, line;
    TTextPoint expected;
    const char* what;
  } cases[] = {
      {0, 0, {0, 0}, "start of the text"},
      {5, 0, {2, 0}, "a column past the line end stays at its end"},
      {20, 1, {20, 1}, "the boundary of two rows belongs to the upper one"},
      {21, 1, {1, 2}, "one further is on the continuation row"},
      {0, 2, {0, 3}, "an empty line"},
      {40, 3, {20, 5}, "the end of the middle row of three"},
      {45, 3, {5, 6}, "into the third row"},
      {-3, 1, {0, 1}, "a negative column"},
      {0, 4, {12, 6}, "a line beyond the last gives the end of the text"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.LineColToPoint(c.col, c.line), c.expected) << c.what;
}

TEST_F(LineIndexEdits, ASharedRowListSharesTheIndex) {
  m.SetText(u"ab\ncd");
  TBaseStrings view;
  view.FontObj().SetMeasurer(&fixed, 8, true);
  // The view takes over both the text and the rows, since the row offsets are meaningful only for
  // the text they were built from.
  view.ShareBuffer(m.Buffer());
  view.ShareRows(m.Rows());
  Caret(m, 1);
  // The text becomes "a\n\nb\ncd". The view must count four lines although the edit went through
  // the other model.
  m.SetSelText(u"\n\n");
  EXPECT_EQ(view.LineCount(), 4);
  EXPECT_EQ(CheckLineIndex(view), "");
  // Now the edit goes the other way: the view appends a line at the end, and the first model must
  // see the fifth line with all its invariants intact.
  view.SetAnchorPos(view.TextLength());
  view.SelectNone();
  view.SetSelText(u"\n" + kLong);
  EXPECT_EQ(m.LineCount(), 5);
  EXPECT_EQ(CheckInvariants(m), "");
}

}  // namespace
}  // namespace qarvin
