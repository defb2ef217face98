/*
 * These tests run the selection edits against a real text model and compare its whole text
 * afterwards. Each loads a text, selects a run or a box, and checks the outcome, which tells an
 * applied edit from one with nothing to do, one refused and one that failed. Several also undo the
 * edit or count undo steps. The last test compares the empty-line deletion with a slow
 * regular-expression version on random texts.
 */
#include <gtest/gtest.h>

#include <random>

#include "ModelFixture.h"
#include "search/OnigRegexp.h"
#include "transform/SelectionEdit.h"
#include "transform/TextEdits.h"

namespace qarvin {
namespace {

using SelectionEdit = test::ModelTest;

// The 13 selected characters include the LF, which the conversion leaves alone. The half-width
// kana and its voicing mark become one character, so the line shrinks from 12 characters to 11.
TEST_F(SelectionEdit, AConversionIsOneUndoStep) {
  Load(u"abc ｶﾞ ひら ＡＢ\nnext");
  Select(0, 13);
  const int undos = m.UndoCount();
  EXPECT_EQ(ConvertSelection(m, TConversion::WideCase), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"ａｂｃ　ガ　ひら　ＡＢ\nnext");
  EXPECT_EQ(m.UndoCount(), undos + 1);
  m.Undo();
  EXPECT_EQ(m.GetText(), u"abc ｶﾞ ひら ＡＢ\nnext");
}

// Digits and kanji have no upper case, so no undo step is added and all 7 characters stay
// selected.
TEST_F(SelectionEdit, NothingToConvertChangesNothing) {
  Load(u"0123 漢字");
  Select(0, 7);
  const int undos = m.UndoCount();
  EXPECT_EQ(ConvertSelection(m, TConversion::UpperCase), TEditOutcome::NothingToDo);
  EXPECT_EQ(m.UndoCount(), undos);
  EXPECT_EQ(m.SelLength(), 7);
}

// Points are given as column, then row. The end column is exclusive: 1 to 3 covers "bc" in the
// first row.
TEST_F(SelectionEdit, ConversionsOfABoxTouchOnlyItsColumns) {
  Load(u"abcd\nefgh\nijkl");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(3, 2);
  EXPECT_EQ(ConvertSelection(m, TConversion::UpperCase), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"aBCd\neFGh\niJKl");
  m.Undo();
  EXPECT_EQ(m.GetText(), u"abcd\nefgh\nijkl");
}

// Columns count characters, not cells: 1 to 3 takes in both kana although each is two cells wide.
// The first row grows from 4 to 6 characters, so the second row's text starts two positions later
// than before.
TEST_F(SelectionEdit, ABoxConversionThatChangesLengths) {
  Load(u"xガギx\nxパピx\nxyzx");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(3, 1);
  EXPECT_EQ(ConvertSelection(m, TConversion::NarrowCase), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"xｶﾞｷﾞx\nxﾊﾟﾋﾟx\nxyzx");
}

// The selection ends just after the second LF, and a prefix also follows a final line end, so "c"
// gets one although it is not selected.
TEST_F(SelectionEdit, CommentsInAndOut) {
  Load(u"a\nb\nc\n");
  Select(0, 4);  // "a\nb\n"
  EXPECT_EQ(PrefixSelectionLines(m, u"// "), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"// a\n// b\n// c\n");
  Select(0, m.TextLength());
  EXPECT_EQ(UncommentSelection(m, u"// "), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"a\nb\nc\n");
  Select(0, m.TextLength());
  EXPECT_EQ(UncommentSelection(m, u"// "), TEditOutcome::NothingToDo);
}

// The prefix goes in at the box's left column, not at the start of the line.
TEST_F(SelectionEdit, CommentingABoxPrefixesEachOfItsRowsOnce) {
  Load(u"abcd\nefgh\nijkl");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(3, 1);
  EXPECT_EQ(PrefixSelectionLines(m, u"#"), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"a#bcd\ne#fgh\nijkl");
}

// Text without line ends gives NothingToDo, while a box gives Refused even though the text has
// line ends.
TEST_F(SelectionEdit, LineEndRemoval) {
  Load(u"a\nb\nc");
  Select(0, 5);
  EXPECT_EQ(RemoveSelectionLineEnds(m), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"abc");
  Select(0, 3);
  EXPECT_EQ(RemoveSelectionLineEnds(m), TEditOutcome::NothingToDo);
  Load(u"a\nb\nc");
  m.SetBoxMode(true);
  m.SetAnchorPoint(0, 0);
  m.SetCaretPoint(1, 1);
  EXPECT_EQ(RemoveSelectionLineEnds(m), TEditOutcome::Refused);
  EXPECT_EQ(m.GetText(), u"a\nb\nc");
}

// The count is written on both outcomes: 3 replaces the initial -1, then 0 replaces the 3.
TEST_F(SelectionEdit, EmptyLineDeletionReplacesTheWholeTextInOneStep) {
  Load(u"a\n\n\nb\n\nc");
  std::int64_t deleted = -1;
  const int undos = m.UndoCount();
  EXPECT_EQ(DeleteEmptyLinesOfText(m, 1, &deleted), TEditOutcome::Applied);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(m.GetText(), u"a\nb\nc");
  EXPECT_EQ(m.UndoCount(), undos + 1);
  EXPECT_EQ(DeleteEmptyLinesOfText(m, 1, &deleted), TEditOutcome::NothingToDo);
  EXPECT_EQ(deleted, 0);
  m.Undo();
  EXPECT_EQ(m.GetText(), u"a\n\n\nb\n\nc");
}

// The model holds LF only and keeps the kind of line end apart in LineBreak(), so neither
// replacing the text nor undoing that may change it.
TEST_F(SelectionEdit, EmptyLineDeletionKeepsTheDocumentsLineEnds) {
  Load(u"a\r\n\r\nb\r\n");
  ASSERT_EQ(m.LineBreak(), 2);
  EXPECT_EQ(DeleteEmptyLinesOfText(m, 1), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"a\nb\n");
  EXPECT_EQ(m.LineBreak(), 2);
  m.Undo();
  EXPECT_EQ(m.GetText(), u"a\n\nb\n");
  EXPECT_EQ(m.LineBreak(), 2);
}

// PrefixLines yields ">x\n>y"; each piece replaces the one selected column of its row, "b" and
// then "f".
TEST_F(SelectionEdit, QuotedPasteIntoABox) {
  Load(u"abcd\nefgh\nijkl");
  m.SetBoxMode(true);
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(2, 1);
  EXPECT_TRUE(ReplaceSelection(m, PrefixLines(u">", u"x\ny")));
  EXPECT_EQ(m.GetText(), u"a>xcd\ne>ygh\nijkl");
}

TEST_F(SelectionEdit, FixedFormsFromTheMenuAndFromThePanel) {
  Load(u"abcd\nefgh\nijkl");
  Select(1, 1);
  EXPECT_EQ(InsertFixedForm(m, u"1\\r2", TFixedFormInsert::FromMenu), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"a1\n2bcd\nefgh\nijkl");  // the model keeps LF line ends only
  m.Undo();
  Select(1, 1);
  EXPECT_EQ(InsertFixedForm(m, u"1\\r2", TFixedFormInsert::PlainFromPanel), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"a1\\r2bcd\nefgh\nijkl");
  m.Undo();
  // In box mode the menu inserts a box, one piece per row.
  m.SetBoxMode(true);
  // Equal points make a box without width, so nothing is replaced and each piece is inserted at
  // column 1 of its own row.
  m.SetAnchorPoint(1, 0);
  m.SetCaretPoint(1, 0);
  EXPECT_EQ(InsertFixedForm(m, u"X\\nY", TFixedFormInsert::FromMenu), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"aXbcd\neYfgh\nijkl");
  m.Undo();
  m.SetBoxMode(false);
  Select(0, 0);
  // BoxFromPanel inserts by rows even with box mode off, starting at the caret.
  EXPECT_EQ(InsertFixedForm(m, u"X\\nY", TFixedFormInsert::BoxFromPanel), TEditOutcome::Applied);
  EXPECT_EQ(m.GetText(), u"Xabcd\nYefgh\nijkl");
  EXPECT_EQ(InsertFixedForm(m, u"", TFixedFormInsert::PlainFromPanel), TEditOutcome::NothingToDo);
}

TEST_F(SelectionEdit, ReadOnlyRefusesTheEdit) {
  Load(u"abc");
  m.SetReadOnly(true);
  Select(0, 3);
  EXPECT_EQ(ConvertSelection(m, TConversion::UpperCase), TEditOutcome::Failed);
  EXPECT_EQ(m.GetText(), u"abc");
}

// The empty-line deletion done the slow way: the pattern "^" followed by Run LFs searched as a regular
// expression, each match deleted and the search resumed at the same place.
std::u16string DeleteByPattern(TOnigRegexp& re, std::u16string text, int& deleted) {
  deleted = 0;
  int from = 0;
  for (;;) {
    // The erase below changes the buffer and its length, so both are taken afresh for each search.
    re.SetSubject(text.c_str());
    const int n = static_cast<int>(text.size());
    // Search and MatchPos count from 1, while from and erase count from 0.
    if (!re.Search(from + 1, n, n)) return text;
    text.erase(static_cast<std::size_t>(re.MatchPos - 1), static_cast<std::size_t>(re.MatchLen));
    from = re.MatchPos - 1;
    ++deleted;
  }
}

TEST(EmptyLines, AgreeWithThePatternSearch) {
  TOnigRegexp re;
  if (!re.Compile(u"x", true)) GTEST_SKIP() << "no regular-expression library";
  // The fixed seed gives the same texts on every run, so a reported run and trial can be
  // reproduced.
  std::mt19937 rng(7);
  for (int run = 1; run <= 4; ++run) {
    re.MatchCase = true;
    re.ZeroMatch = false;
    ASSERT_TRUE(re.Compile(u"^" + std::u16string(static_cast<std::size_t>(run), u'\n'), true));
    for (int trial = 0; trial < 200; ++trial) {
      std::u16string text;
      const int len = static_cast<int>(rng() % 30);
      // Two out of three characters are LFs on average, which makes runs longer than the pattern
      // common.
      for (int i = 0; i < len; ++i) text.push_back(rng() % 3 ? u'\n' : u'a');
      int deleted = 0;
      const std::u16string expected = DeleteByPattern(re, text, deleted);
      const TEmptyLineResult r = DeleteEmptyLines(text, run);
      ASSERT_EQ(r.Text, expected) << "run " << run << " trial " << trial;
      ASSERT_EQ(r.Deleted, deleted) << "run " << run << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace qarvin
