/*
 * Drives TBaseStrings through its public edits and checks the text, row table, selection, marks,
 * undo history and events they leave behind. The fixture gives each test a new model with a
 * fixed-width measurer, so wraps and pixel positions can be worked out by hand. Offsets count each
 * line end as one LF, and points are column first, then row. Expected rows are written as
 * text|end, where 2 stands for a row ended by an LF, 1 for a row ended by a wrap and 0 for the
 * last row. A typical test sets the wrap width and text, places the anchor and then the caret,
 * edits, and compares the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

using test::CheckInvariants;
using test::Narrow;
using test::Rows;

class BaseStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { m.FontObj().SetMeasurer(&fixed, 8, true); }
  // Replaces the current selection, so an empty string deletes it and an empty selection makes
  // this a plain insertion.
  void Type(std::u16string_view s) { m.SetSelText(s); }
  // Here a is the fixed end and c the moving one. Equal values give an empty selection, that is,
  // an insertion point.
  void Select(int a, int c) {
    m.SetAnchorPos(a);
    m.SetCaretPos(c);
  }
  // Declared before the model, which is handed a pointer to it, so that it is destroyed after the
  // model.
  test::TFixedMeasurer fixed;
  TBaseStrings m;
};

TEST_F(BaseStringsTest, NewModelHasOneEmptyLastRow) {
  EXPECT_EQ(m.RowCount(), 1);
  EXPECT_EQ(m.RowOffset(0), 0);
  EXPECT_EQ(m.RowAttr(0)->Length, 0);
  EXPECT_EQ(m.RowAttr(0)->RowEnd, 0);
  EXPECT_EQ(m.TextLength(), 0);
  EXPECT_EQ(m.LineBreak(), 2);
  EXPECT_EQ(m.Chars(0), 0);
  // A new model counts as modified until ResetModified is called, so tests of the change flags
  // have to reset it first.
  EXPECT_TRUE(m.Modified());
}

TEST_F(BaseStringsTest, SetTextConvertsLineEndsAndRecordsTheLastStyle) {
  // Three kinds of line end are mixed here. Each becomes a single LF in the text, and the last
  // one, a lone LF, decides the recorded style: 0 is CR, 1 is LF and 2 is CRLF.
  m.SetText(u"a\r\nb\rc\n");
  EXPECT_EQ(m.GetText(), u"a\nb\nc\n");
  EXPECT_EQ(m.LineBreak(), 1);
  EXPECT_EQ(Rows(m), "a|2 b|2 c|2 |0");
  EXPECT_EQ(CheckInvariants(m), "");

  struct Case {
    std::u16string text;
    int style;
  } cases[] = {{u"x\r\ny", 2}, {u"x\ry", 0}, {u"x\ny\r", 0}, {u"x\r\n\r\n", 2}};
  for (const auto& c : cases) {
    m.SetText(c.text);
    EXPECT_EQ(m.LineBreak(), c.style) << Narrow(c.text);
  }
  m.SetText(u"no line end");
  EXPECT_EQ(m.LineBreak(), 2) << "a text without line ends keeps the style";
}

TEST_F(BaseStringsTest, InsertingTextWithLineEndSplitsTheRow) {
  m.SetText(u"abc");
  m.ResetModified();
  Select(0, 0);
  Type(u"x\ny");
  // The old row's end goes with its tail: abc was the last row, so yabc now has end 0 and the new
  // row x ends with the inserted LF.
  EXPECT_EQ(Rows(m), "x|2 yabc|0");
  for (int r = 0; r < 2; ++r) {
    EXPECT_TRUE(m.RowAttr(r)->Changed) << r;
  }
  EXPECT_EQ(m.CaretPos(), 3);
  EXPECT_EQ(m.CaretPoint(), (TTextPoint{1, 1}));
  EXPECT_EQ(CheckInvariants(m), "");
}

TEST_F(BaseStringsTest, InsertionMarksRowsDirtyUntilRewrapped) {
  m.SetText(u"abc\ndef");
  m.SetAnchorPos(1);
  m.SelectNone();
  // The open bracket holds back the re-wrap that would otherwise clear the dirty flags before they
  // can be looked at.
  m.BeginUpdate();
  m.InsertText(u"x\ny");
  EXPECT_EQ(m.RowAttr(0)->Dirty, 1);
  EXPECT_EQ(m.RowAttr(1)->Dirty, 1);
  EXPECT_EQ(m.RowAttr(2)->Dirty, 0);
  // Rows below the insertion need no new wrap, but their offsets must already be right: def
  // started at 4 and moves by the three inserted characters to 7.
  EXPECT_EQ(m.RowOffset(2), 7);
  m.RewrapDirty();
  m.EndUpdate();
  EXPECT_EQ(m.RowAttr(1)->Dirty, 0);
  EXPECT_EQ(Rows(m), "ax|2 ybc|2 def|0");
}

TEST_F(BaseStringsTest, DeletingAcrossRowsMergesIntoTheLaterRowsEnd) {
  m.SetText(u"abc\ndef\nghi");
  Select(1, 9);  // from the middle of row 0 into the middle of row 2
  Type(u"");
  EXPECT_EQ(Rows(m), "ahi|0");
  EXPECT_EQ(CheckInvariants(m), "");
  m.SetText(u"abc\ndef\nghi\njk");
  Select(1, 5);
  Type(u"");
  // Offset 5 lies after the d of def, so a and ef join. The merged row takes the end of the later
  // row, an LF here and the end of the text in the case above.
  EXPECT_EQ(Rows(m), "aef|2 ghi|2 jk|0");
}

TEST_F(BaseStringsTest, EmptyInsertionAndEmptyDeletionDoNothing) {
  m.SetText(u"abc");
  int events = 0;
  m.OnModify = [&](bool) { ++events; };
  m.OnTextChange = [&] { ++events; };
  m.InsertText(u"");
  EXPECT_FALSE(m.DeleteSelection(false));
  EXPECT_EQ(events, 0);
  // BackSpace at offset 0 and DeleteChar at the end of the text find nothing to delete, and must
  // not leave an undo record that would undo nothing.
  int undo = m.UndoCount();
  Select(0, 0);
  m.BackSpace();
  Select(3, 3);
  m.DeleteChar();
  EXPECT_EQ(m.UndoCount(), undo);
  EXPECT_EQ(m.GetText(), u"abc");
}

TEST_F(BaseStringsTest, BackSpaceAndDeleteAcrossRowBoundaries) {
  m.SetWrapWidth(20);
  m.SetText(u"abcdefghijklmnopqrstuvwxy\nzz");
  // The wrap after t has no character of its own in the text: row 1 starts at offset 20, directly
  // after offset 19.
  ASSERT_EQ(Rows(m), "abcdefghijklmnopqrst|1 uvwxy|2 zz|0");
  // Column 0 of a continuation row: the last character of the upper row goes, not an LF.
  m.SetCaretPoint(0, 1);
  m.SetAnchorPoint(0, 1);
  m.BackSpace();
  EXPECT_EQ(m.GetText(), u"abcdefghijklmnopqrsuvwxy\nzz");
  // Column 0 after an LF: the LF goes and the lines join.
  m.SetAnchorPoint(0, 2);
  m.SelectNone();
  m.BackSpace();
  EXPECT_EQ(m.GetText(), u"abcdefghijklmnopqrsuvwxyzz");
  EXPECT_EQ(CheckInvariants(m), "");
  // DeleteChar at the end of a wrapped row deletes the first character of the next row.
  m.SetAnchorPoint(20, 0);
  m.SelectNone();
  m.DeleteChar();
  // The first BackSpace removed t and let u move up into row 0, so v begins row 1 and is the
  // character that goes.
  EXPECT_EQ(m.GetText(), u"abcdefghijklmnopqrsuwxyzz");
  EXPECT_EQ(CheckInvariants(m), "");
}

TEST_F(BaseStringsTest, PositionBetweenWrappedRowsBelongsToTheUpperRow) {
  m.SetWrapWidth(20);
  m.SetText(u"abcdefghijklmnopqrstuvwxy");
  ASSERT_EQ(m.RowCount(), 2);
  // Offset 20 is both the end of row 0 and the start of row 1. It is approached from the start,
  // the end and the lower row, because the answer must not depend on where the anchor stood
  // before.
  for (int from : {0, 25, 22}) {
    m.SetAnchorPos(from);
    m.SetCaretPos(from);
    m.SetAnchorPos(20);
    EXPECT_EQ(m.AnchorPoint(), (TTextPoint{20, 0})) << "from " << from;
  }
  m.SetAnchorPos(21);
  EXPECT_EQ(m.AnchorPoint(), (TTextPoint{1, 1}));
  // Positions out of range are clamped: 999 becomes the text length 25, and point (99, 99) becomes
  // column 5 of the last row.
  m.SetCaretPos(999);
  EXPECT_EQ(m.CaretPos(), 25);
  m.SetCaretPoint(99, 99);
  EXPECT_EQ(m.CaretPoint(), (TTextPoint{5, 1}));
  EXPECT_EQ(m.CaretPos(), 25);
}

TEST_F(BaseStringsTest, MarksFollowTheirLines) {
  m.SetText(u"l0\nl1\nl2\nl3\n");
  m.AddMark(m.RowOffset(3) + 1, true);  // anywhere on line 3 snaps to its start
  ASSERT_EQ(m.MarkCount(), 1);
  EXPECT_EQ(m.Marks(0), 9);
  // Typing at the start of line 3 keeps the mark on line 3.
  Select(9, 9);
  // The insertion happens exactly at the mark's own offset. The mark must stay at 9, where the
  // line still starts, and not move along with the old text to 11.
  Type(u"xx");
  EXPECT_EQ(m.Marks(0), 9);
  // Deleting the LF before line 3 moves the mark to the start of line 2.
  Select(8, 9);
  Type(u"");
  EXPECT_EQ(m.Marks(0), 6);
  // Two marks that end on the same line start become one.
  m.AddMark(3, false);
  ASSERT_EQ(m.MarkCount(), 2);
  // Offset 5 is the LF between the lines at 3 and 6. Without it the mark at 6 falls back to 3,
  // where the other mark already is.
  Select(5, 6);
  Type(u"");
  EXPECT_EQ(m.MarkCount(), 1);
  EXPECT_EQ(m.Marks(0), 3);
  // The end of the text never holds a mark: it snaps to the line before.
  m.ClearMarks();
  m.AddMark(m.TextLength(), false);
  EXPECT_EQ(m.Marks(0), 3);
}

TEST_F(BaseStringsTest, ReplacedBlockKeepsMarksOfLinesThatStartAgainAtTheSameRow) {
  m.SetText(u"aa\nbb\ncc\ndd");
  m.AddMark(3, false);
  // Deleting the block and inserting the new one are two steps, and the mark at 3 has to survive
  // both, since a line starts there again afterwards.
  Select(3, 8);  // bb\ncc
  Type(u"XX\nYY");
  EXPECT_EQ(m.GetText(), u"aa\nXX\nYY\ndd");
  ASSERT_EQ(m.MarkCount(), 1);
  EXPECT_EQ(m.Marks(0), 3);
}

TEST_F(BaseStringsTest, ReplacingMarkedLinesKeepsEveryMarkWhoseLineStartsAgain) {
  // Case conversion and commenting replace whole blocks of lines this way.
  struct Case {
    std::u16string text;
    // 2500 columns keep these short lines on one row each, while 20 splits the 30-letter lines
    // into two rows, so that line numbers and row numbers differ.
    int wrap;
    std::vector<int> marks;
    int from, to;
    std::u16string replacement;
    // In the case with fewer lines, offsets 3 to 11 cover bb, cc and dd, and two lines take their
    // place. The mark of dd at 9 disappears, although ee now starts at 9: a mark does not pass on
    // to the line that follows the block.
    std::vector<int> after;
    const char* what;
  } cases[] = {
      {u"aa\nbb\ncc\ndd\nee", 2500, {0, 3, 6, 9}, 0, 12, u"AA\nBB\nCC\nDD\n", {0, 3, 6, 9}, "four marked lines"},
      {u"aa\nbb\ncc\ndd\nee", 2500, {3, 9, 12}, 1, 12, u"A\nBB\nCC\nDD\n", {3, 9, 12},
       "from inside the first line; the line after the block keeps its mark too"},
      {u"aa\nbb\ncc\ndd\nee", 2500, {3, 6, 9}, 3, 11, u"XX\nYY", {3, 6},
       "fewer lines: the line that vanished loses its mark"},
      {u"aa\nbb\ncc", 2500, {3}, 3, 5, u"x\ny", {3}, "one marked line replaced by two"},
      {std::u16string(30, u'a') + u"\n" + std::u16string(30, u'b') + u"\ncc", 20, {0, 31, 62}, 0, 62,
       std::u16string(30, u'A') + u"\n" + std::u16string(30, u'B') + u"\n", {0, 31, 62}, "wrapped lines"},
  };
  for (const auto& c : cases) {
    m.SetWrapWidth(c.wrap);
    m.SetText(c.text);
    for (int mark : c.marks) m.AddMark(mark, false);
    Select(c.from, c.to);
    Type(c.replacement);
    EXPECT_EQ(m.MarkList(), c.after) << c.what;
    m.Undo();
    EXPECT_EQ(m.GetText(), c.text) << c.what;
    EXPECT_EQ(m.MarkList(), c.marks) << c.what << ": undo puts back the marks the edit moved or removed";
    m.Redo();
    EXPECT_EQ(m.MarkList(), c.after) << c.what << ": redo";
    // Marks are cleared by hand so that the next case starts with only its own.
    m.ClearMarks();
  }
}

TEST_F(BaseStringsTest, BoxSelectionTextAndColumnPaste) {
  m.SetText(u"abcd\nefgh\nijkl");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(3, 2);
  // Columns 1 up to but not including 3 are taken from each row, and each piece ends with a line
  // end, the last one too.
  EXPECT_EQ(m.GetSelText(), u"bc\nfg\njk\n");
  EXPECT_EQ(m.GetSelTextCRLF(), u"bc\r\nfg\r\njk\r\n");
  EXPECT_EQ(m.SelColsInRow(1), (TSelCols{1, 3}));
  EXPECT_EQ(m.SelColsInRow(3), (TSelCols{0, 0}));

  // A column paste below the last line appends empty lines first (the new line has no columns to line
  // up with, so the piece starts it).
  m.SetAnchorPoint(2, 1);
  m.SelectNone();
  // The pieces go in at column 2 of successive rows starting at row 1. Only two rows are left for
  // three pieces, so the third needs a new line.
  m.SetSelTextBox(u"1\n2\n3");
  EXPECT_EQ(m.GetText(), u"abcd\nef1gh\nij2kl\n3");
  EXPECT_EQ(CheckInvariants(m), "");
}

TEST_F(BaseStringsTest, BoxDeletionIsUndoneInOneStep) {
  m.SetText(u"0123\n0123\n0123\n0123\n0123");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(3, 4);
  m.SetSelText(u"");
  EXPECT_EQ(m.GetText(), u"03\n03\n03\n03\n03");
  EXPECT_EQ(m.AnchorPoint(), (TTextPoint{1, 0}));
  // The box took a piece out of five rows, yet a single Undo has to bring them all back.
  m.Undo();
  EXPECT_EQ(m.GetText(), u"0123\n0123\n0123\n0123\n0123");
  EXPECT_EQ(m.RowCount(), 5);
  EXPECT_EQ(CheckInvariants(m), "");
}

TEST_F(BaseStringsTest, StreamSelectionColumns) {
  m.SetText(u"abcd\nefgh\nijkl");
  Select(2, 12);
  // Offset 12 is column 2 of row 2. An end of 5, one past the four characters, shows that the line
  // end is selected too, and a start of -1 that the selection comes in from the row above.
  EXPECT_EQ(m.SelColsInRow(0), (TSelCols{2, 5}));
  EXPECT_EQ(m.SelColsInRow(1), (TSelCols{-1, 5}));
  EXPECT_EQ(m.SelColsInRow(2), (TSelCols{-1, 2}));
  Select(3, 3);
  EXPECT_EQ(m.SelColsInRow(0), (TSelCols{0, 0}));
}

TEST_F(BaseStringsTest, IndentTabSkipsEmptyLinesAndKeepsTheLinesSelected) {
  m.SetText(u"one\ntwo\n\nfour");
  Select(0, 9);  // one, two and the empty line
  EXPECT_TRUE(m.IndentTab(false));
  EXPECT_EQ(m.GetText(), u"\tone\n\ttwo\n\nfour");
  EXPECT_EQ(m.AnchorPos(), 0);
  // The caret moves from 9 to 11, since two lines got a tab and the empty one did not. Both ends
  // still enclose the same lines, so the next call can take the tabs away again.
  EXPECT_EQ(m.CaretPos(), 11);
  EXPECT_TRUE(m.IndentTab(true));
  EXPECT_EQ(m.GetText(), u"one\ntwo\n\nfour");
  // Inside one row, not covering it: nothing.
  Select(1, 2);
  EXPECT_FALSE(m.IndentSpace(false));
  // One whole row.
  Select(9, 13);
  EXPECT_TRUE(m.IndentSpace(false));
  EXPECT_EQ(m.GetText(), u"one\ntwo\n\n four");
}

TEST_F(BaseStringsTest, MoveSelTextOntoItselfDoesNothing) {
  m.SetText(u"abcdef");
  int undo = m.UndoCount();
  // The start, the middle and the end of the selection: in each case the text would land where it
  // already is, so no undo record may be made.
  for (int t : {2, 3, 4}) {
    Select(2, 4);
    m.MoveSelText(t, 0);
    EXPECT_EQ(m.GetText(), u"abcdef");
  }
  EXPECT_EQ(m.UndoCount(), undo);
  Select(2, 4);
  m.MoveSelText(0, 0);
  EXPECT_EQ(m.GetText(), u"cdabef");
  EXPECT_EQ(m.CaretPos(), 0);
  Select(0, 2);
  // The target counts in the text before the move. With cd taken out from the front, 6 becomes 4,
  // so the moved text ends up selected from 4 to 6.
  m.MoveSelText(6, 0);
  EXPECT_EQ(m.GetText(), u"abefcd");
  EXPECT_EQ(m.CaretPos(), 6);
  m.Undo();
  EXPECT_EQ(m.GetText(), u"cdabef");
  m.Redo();
  EXPECT_EQ(m.GetText(), u"abefcd");
  EXPECT_EQ(m.AnchorPos(), 4);
  EXPECT_EQ(m.CaretPos(), 6);
}

TEST_F(BaseStringsTest, OverwriteReplacesButNotAtLineEnds) {
  m.SetText(u"ab\ncd");
  Select(1, 1);
  m.OverwriteText(u"xyz");
  EXPECT_EQ(m.GetText(), u"axyz\ncd");
  // SetText counts as one step and each overwritten character as another. x replaces b, while y
  // and z meet the LF and are inserted before it.
  EXPECT_EQ(m.UndoCount(), 4);
  m.Undo();
  EXPECT_EQ(m.GetText(), u"axy\ncd");
  m.Undo();
  m.Undo();
  EXPECT_EQ(m.GetText(), u"ab\ncd");
}

TEST_F(BaseStringsTest, ReadOnlyRefusesEveryEdit) {
  m.SetText(u"abc");
  m.SetReadOnly(true);
  Select(1, 2);
  m.SetSelText(u"x");
  m.BackSpace();
  m.DeleteChar();
  m.SetText(u"zzz");
  m.ReplaceRange(u"q", 0, 1);
  m.OverwriteChar(u'q');
  m.Clear();
  m.Undo();
  EXPECT_EQ(m.GetText(), u"abc");
  // The refused Undo must leave its record in place, not use it up.
  EXPECT_TRUE(m.CanUndo());
  EXPECT_EQ(m.SelLength(), 1) << "the selection still moves";
}

TEST_F(BaseStringsTest, EventsOfOneEdit) {
  // The text is set before the handlers are attached, so the log holds the events of the one edit
  // only.
  m.SetText(u"abc");
  std::vector<std::string> log;
  m.OnChanging = [&] { log.push_back("changing"); };
  m.OnChange = [&] { log.push_back("change"); };
  m.OnModify = [&](bool v) { log.push_back(v ? "modify" : "unmodify"); };
  m.OnTextChange = [&] { log.push_back("text"); };
  m.OnRewrap = [&] { log.push_back("rewrap"); };
  m.OnMarkChange = [&] { log.push_back("marks"); };
  Select(1, 2);
  Type(u"x\ny");
  // Deletion: marks adjusted, text changed, modified, marks; insertion (its text change already
  // reported): modified, marks (a row was added); then the re-wrap and the end of the bracket.
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "marks", "text", "modify", "marks", "modify", "marks",
                                           "rewrap", "change"}));
  log.clear();
  m.ResetModified();
  EXPECT_EQ(log, std::vector<std::string>{"unmodify"});
  EXPECT_FALSE(m.Modified());
  // ResetModified also clears the change flags of the rows, not just the flag of the model.
  EXPECT_FALSE(m.RowAttr(0)->Changed);
}

TEST_F(BaseStringsTest, GetIndentDisplayTextAndLineColToPoint) {
  m.SetWrapWidth(20);
  m.SetText(u"\t  code\n\u3000x\nabcdefghijklmnopqrstuvwxy");
  // The column limits how much of the indent is returned: 99 gives all of it and 2 only the first
  // two characters. The full-width space U+3000 counts as indent as well.
  EXPECT_EQ(m.GetIndent(99, 0), u"\t  ");
  EXPECT_EQ(m.GetIndent(2, 0), u"\t ");
  EXPECT_EQ(m.GetIndent(5, 1), u"\u3000");
  bool wrapped = false;
  EXPECT_EQ(m.GetDisplayText(wrapped), u"\t  code\n\u3000x\nabcdefghijklmnopqrst\nuvwxy");
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(m.LineColToPoint(2, 1), (TTextPoint{2, 1}));
  EXPECT_EQ(m.LineColToPoint(22, 2), (TTextPoint{2, 3}));
  EXPECT_EQ(m.LineColToPoint(0, 9), (TTextPoint{5, 3}));
}

TEST_F(BaseStringsTest, SharingOneDocumentBetweenTwoViews) {
  m.SetText(u"shared");
  TBaseStrings view;
  // Text, rows, undo history and font are shared together. An edit through one view changes all of
  // the first three, so the other view can read the result and even undo it.
  view.ShareBuffer(m.Buffer());
  view.ShareRows(m.Rows());
  view.ShareUndo(m.Undos());
  view.ShareFont(m.Font());
  EXPECT_TRUE(view.Shared());
  EXPECT_EQ(view.GetText(), u"shared");
  view.SetAnchorPos(6);
  view.SelectNone();
  view.SetSelText(u"!");
  EXPECT_EQ(m.GetText(), u"shared!");
  m.Undo();
  EXPECT_EQ(view.GetText(), u"shared");
}

TEST_F(BaseStringsTest, ASurrogatePairIsDeletedAndHitAsOneCharacter) {
  const std::u16string text = u"a\U0001F600b\n\U0001F600";
  struct Case {
    const char* what;
    int caret;
    bool back;
    std::u16string want;
  } cases[] = {
      {"BackSpace after a pair", 3, true, u"ab\n\U0001F600"},
      {"DeleteChar before a pair", 1, false, u"ab\n\U0001F600"},
      {"BackSpace at the end of the text after a pair", 7, true, u"a\U0001F600b\n"},
      {"DeleteChar before a pair at a line start", 5, false, u"a\U0001F600b\n"},
      {"BackSpace after a plain character", 4, true, u"a\U0001F600\n\U0001F600"},
  };
  for (const auto& c : cases) {
    m.SetText(text);
    m.SetAnchorPos(c.caret);
    m.SelectNone();
    if (c.back)
      m.BackSpace();
    else
      m.DeleteChar();
    EXPECT_EQ(m.GetText(), c.want) << c.what;
    m.Undo();
    EXPECT_EQ(m.GetText(), text) << c.what;
  }
  // A click on the second half of a pair lands before the pair.
  m.SetText(text);
  EXPECT_EQ(m.XToCol(8 + 16, 0), 1);
  EXPECT_EQ(m.XToCol(8 + 16 + 5, 0), 1);
  // The a takes 8 pixels and the pair 32, so x 40 is the first place after the pair, which is
  // column 3 because the pair fills columns 1 and 2.
  EXPECT_EQ(m.XToCol(8 + 32, 0), 3);
  // So a box never cuts one, not even a box narrower than the pair.
  m.SetBoxMode(true);
  m.SetAnchorPoint(m.XToCol(8 + 16, 0), 0);
  m.SetCaretPoint(m.XToCol(8 + 40, 1), 1);
  // The box corners are column 1 on row 0 and column 2 on row 1. Column 2 of row 0 and column 1 of
  // row 1 both fall between the halves of a pair, yet each row gives its whole pair.
  EXPECT_EQ(m.GetSelText(), u"\U0001F600\n\U0001F600\n");
}
}  // namespace
}  // namespace qarvin
