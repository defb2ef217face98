/*
 * Exercises the undo history first as a bare pair of stacks, then through the model, whose edits
 * push records that Undo and Redo replay. The model tests edit at a chosen place, step back and
 * forth, and compare text, caret, line-end style, marks or events with the earlier state. Several
 * depend on exact step counts, so an extra edit shifts what the later lines check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"
#include "textmodel/UndoList.h"

namespace qarvin {
namespace {

TEST(UndoList, PushPeekMoveAndClear) {
  TUndoList u;
  TUndoData a;
  a.Pos = 1;
  a.OldText = u"old";
  a.OldMarks = {3};
  u.Push(a);
  a.Pos = 2;
  u.Push(a);
  EXPECT_EQ(u.UndoCount(), 2);
  TUndoData top;
  ASSERT_TRUE(u.PeekUndo(top));
  EXPECT_EQ(top.Pos, 2);
  EXPECT_EQ(top.OldText, u"old");
  EXPECT_EQ(top.OldMarks, std::vector<int>{3});
  u.UndoToRedo();
  EXPECT_TRUE(u.CanRedo());
  ASSERT_TRUE(u.PeekRedo(top));
  EXPECT_EQ(top.Pos, 2);
  // Moved back and forth so that a redo record is waiting when Push comes: just before it, the
  // undo stack holds Pos 1 and the redo stack Pos 2.
  u.RedoToUndo();
  u.UndoToRedo();
  u.Push(a);  // a new record ends the redo chain
  EXPECT_FALSE(u.CanRedo());
  u.Clear();
  EXPECT_FALSE(u.CanUndo());
  EXPECT_FALSE(u.PeekUndo(top));
  u.UndoToRedo();  // harmless on empty stacks
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override { m.FontObj().SetMeasurer(&fixed, 8, true); }
  // SelectNone closes the selection at pos; without it, the text between the old caret and pos
  // would be replaced.
  void TypeAt(int pos, std::u16string_view s) {
    m.SetAnchorPos(pos);
    m.SelectNone();
    m.SetSelText(s);
  }
  test::TFixedMeasurer fixed;
  TBaseStrings m;
};

TEST_F(UndoTest, TypingThreeCharactersAndUndoingEachPutsTheCaretBack) {
  TypeAt(0, u"a");
  TypeAt(1, u"b");
  TypeAt(2, u"c");
  for (int left = 2; left >= 0; --left) {
    m.Undo();
    EXPECT_EQ(m.TextLength(), left);
    EXPECT_EQ(m.CaretPos(), left);
    EXPECT_EQ(m.AnchorPos(), left);
  }
  EXPECT_EQ(m.GetText(), u"");
  EXPECT_FALSE(m.CanUndo());
  m.Undo();  // empty stack: nothing
  EXPECT_EQ(m.GetText(), u"");
}

TEST_F(UndoTest, RedoOfAPasteSelectsNothing) {
  m.SetText(u"0123");
  // Five units that become four in the document, so the caret after the redo is at 2 + 4 = 6, not
  // 7.
  TypeAt(2, u"xy\r\nz");
  EXPECT_EQ(m.GetText(), u"01xy\nz23");
  m.Undo();
  EXPECT_EQ(m.GetText(), u"0123");
  EXPECT_EQ(m.CaretPos(), 2);
  m.Redo();
  EXPECT_EQ(m.GetText(), u"01xy\nz23");
  EXPECT_EQ(m.AnchorPos(), m.CaretPos());
  EXPECT_EQ(m.CaretPos(), 6) << "after the pasted text as it stands in the document";
  EXPECT_EQ(test::CheckInvariants(m), "");
}

TEST_F(UndoTest, SetTextChangingTheLineEndStyleIsUndoneToIt) {
  m.SetText(u"a\r\nb");
  EXPECT_EQ(m.LineBreak(), 2);
  // The text in the model stays the same and only the style goes from 2 to 1. This must still be a
  // step of its own, or the first Undo would already empty the text.
  m.SetText(u"a\nb");
  EXPECT_EQ(m.LineBreak(), 1);
  m.Undo();
  EXPECT_EQ(m.LineBreak(), 2);
  EXPECT_EQ(m.GetText(), u"a\nb");
  m.Undo();
  EXPECT_EQ(m.GetText(), u"");
  m.Redo();
  m.Redo();
  EXPECT_EQ(m.LineBreak(), 1);
}

TEST_F(UndoTest, TypingAfterUndoEndsTheRedoChain) {
  TypeAt(0, u"a");
  TypeAt(1, u"b");
  m.Undo();
  EXPECT_TRUE(m.CanRedo());
  // The undone b belongs to the text "a"; replayed after this edit it would turn "ac" into "abc".
  TypeAt(1, u"c");
  EXPECT_FALSE(m.CanRedo());
  EXPECT_EQ(m.GetText(), u"ac");
}

TEST_F(UndoTest, SavePoint) {
  m.SetText(u"text");
  m.ResetModified();
  m.SetSavePoint();
  // What the application does after each undo or redo command.
  auto afterCommand = [&] {
    if (m.UndoCount() == m.SavedUndoCount()) m.ResetModified();
  };
  TypeAt(4, u"!");
  EXPECT_TRUE(m.Modified());
  m.Undo();
  afterCommand();
  EXPECT_FALSE(m.Modified());
  m.Redo();
  afterCommand();
  EXPECT_TRUE(m.Modified());
  // Undo past the save point and type: the text at the saved depth is no longer the saved text, so no
  // later undo or redo may report the document as unmodified.
  m.Undo();
  m.Undo();
  afterCommand();
  // The depth is 1 after SetText, 0 after the two undos and 1 again after this x: the saved depth,
  // but another text. The edit must therefore void the save point, or afterCommand would clear the
  // modified flag after the redo below.
  TypeAt(0, u"x");
  EXPECT_TRUE(m.Modified());
  m.Undo();
  afterCommand();
  m.Redo();
  afterCommand();
  EXPECT_TRUE(m.Modified());
  EXPECT_EQ(m.GetText(), u"x");
}

TEST_F(UndoTest, RecordsOfEachOperation) {
  m.SetText(u"abc\ndef");
  m.SetAnchorPos(5);
  m.SelectNone();
  // The d is at 4 and the caret behind it at 5: Pos is the start of the removed range, OldAnchor
  // the place before the edit.
  m.BackSpace();
  TUndoData r;
  ASSERT_TRUE(m.PeekUndo(r));
  EXPECT_EQ(r.Pos, 4);
  EXPECT_EQ(r.OldText, u"d");
  EXPECT_EQ(r.NewText, u"");
  EXPECT_EQ(r.OldAnchor, 5);
  m.SetAnchorPos(2);
  m.SelectNone();
  m.DeleteChar();
  ASSERT_TRUE(m.PeekUndo(r));
  EXPECT_EQ(r.Pos, 2);
  EXPECT_EQ(r.OldText, u"c");
  m.ReplaceRange(u"XY", 0, 2);
  ASSERT_TRUE(m.PeekUndo(r));
  EXPECT_EQ(r.Pos, 0);
  EXPECT_EQ(r.OldText, u"ab");
  EXPECT_EQ(r.NewText, u"XY");
  EXPECT_EQ(m.GetText(), u"XY\nef");
  m.Undo();
  m.Undo();
  m.Undo();
  EXPECT_EQ(m.GetText(), u"abc\ndef");
  // Records are redone in the reverse order of their undoing, so the backspace, undone last, is on
  // top.
  ASSERT_TRUE(m.PeekRedo(r));
  EXPECT_EQ(r.OldText, u"d");
}

TEST_F(UndoTest, ReadOnlyKeepsBothStacks) {
  TypeAt(0, u"a");
  m.Undo();
  TypeAt(0, u"b");
  m.Undo();
  m.SetReadOnly(true);
  m.Redo();
  m.Undo();
  // If this emptied the history, the undone b would be gone and CanRedo false.
  m.ClearUndo();
  EXPECT_TRUE(m.CanRedo());
  EXPECT_EQ(m.GetText(), u"");
}

TEST_F(UndoTest, UndoReplaysThroughTheEditStepsSoRowsAreChangedAgain) {
  m.SetText(u"one\ntwo");
  m.ResetModified();
  TypeAt(4, u"x\n");
  // Clears the row flags set by the typing, so a Changed row after Undo can only come from the
  // undo itself.
  m.ResetModified();
  EXPECT_FALSE(m.RowAttr(1)->Changed);
  m.Undo();
  EXPECT_TRUE(m.Modified());
  EXPECT_TRUE(m.RowAttr(1)->Changed);
  EXPECT_EQ(m.RowCount(), 2);
}

// What a box edit leaves, and what undo and redo leave: text, selection, marks and the events fired.
struct TBoxState {
  std::u16string text;
  int anchor = 0, caret = 0;
  std::vector<int> marks;
  std::string events;
  bool operator==(const TBoxState&) const = default;
};

TEST_F(UndoTest, BoxEditsAreUndoneAndRedoneExactly) {
  struct Case {
    const char* what;
    bool boxMode;
    TTextPoint anchor, caret;
    bool column;  // SetSelTextBox instead of SetSelText
    std::u16string s;
  } cases[] = {
      {"a key typed over a box", true, {1, 1}, {3, 4}, false, u"x"},
      {"a box deleted", true, {3, 4}, {1, 1}, false, u""},
      {"a key with a line end typed over a box", true, {1, 1}, {3, 3}, false, u"x\ny"},
      {"a column pasted over a box", true, {0, 2}, {2, 3}, true, u"A\nB\nC"},
      {"a column pasted past the last line", true, {2, 5}, {2, 5}, true, u"1\n2\n3"},
      {"a column pasted over a stream selection", false, {2, 1}, {1, 3}, true, u"P\nQ"},
      {"a box over wrapped rows", true, {2, 0}, {5, 2}, false, u"z"},
  };
  for (const auto& c : cases) {
    m.SetWrapWidth(20);
    // At width 20 the 25 letters take rows 0 and 1 (20 and 5), "0123" rows 2, 4, 5 and 6, the
    // empty line row 3, the tail row 7, and row 8 is the empty last one.
    m.SetText(u"aaaaaaaaaaaaaaaaaaaaaaaaa\n0123\n\n0123\n0123\n0123\ntail line\n");
    m.ClearUndo();
    // Each position is the start of a line; 31 is the empty one.
    for (int mark : {0, 26, 31, 37, 47}) m.AddMark(mark, false);
    std::string events;
    m.OnModify = [&](bool on) { events += on ? 'M' : 'm'; };
    m.OnTextChange = [&] { events += 'T'; };
    m.OnMarkChange = [&] { events += 'K'; };
    m.OnRewrap = [&] { events += 'R'; };
    m.OnChange = [&] { events += 'C'; };
    // Takes the events since the previous call and clears them, so each state carries only those
    // of its own stage.
    auto state = [&] {
      TBoxState s{m.GetText(), m.AnchorPos(), m.CaretPos(), m.MarkList(), events};
      events.clear();
      return s;
    };
    m.SetBoxMode(c.boxMode);
    m.SetAnchorPoint(c.anchor.Col, c.anchor.Row);
    m.SetCaretPoint(c.caret.Col, c.caret.Row);
    TBoxState before = state();
    if (c.column)
      m.SetSelTextBox(c.s);
    else
      m.SetSelText(c.s);
    m.SetBoxMode(false);
    TBoxState after = state();
    ASSERT_EQ(test::CheckInvariants(m), "") << c.what;
    m.Undo();
    TBoxState undone = state();
    EXPECT_EQ(undone.text, before.text) << c.what;
    EXPECT_EQ(undone.anchor, before.anchor) << c.what;
    EXPECT_EQ(undone.caret, undone.anchor) << c.what;
    EXPECT_EQ(undone.marks, before.marks) << c.what;
    EXPECT_EQ(test::CheckInvariants(m), "") << c.what;
    m.Redo();
    TBoxState redone = state();
    EXPECT_EQ(redone.text, after.text) << c.what;
    EXPECT_EQ(redone.anchor, after.anchor) << c.what;
    EXPECT_EQ(redone.caret, after.caret) << c.what;
    EXPECT_EQ(redone.marks, after.marks) << c.what;
    EXPECT_EQ(test::CheckInvariants(m), "") << c.what;
    // The deletion's mark change, text change, modify and mark change; the insertion's modify and mark
    // change; then the re-wrap and the end of the bracket.
    EXPECT_EQ(undone.events, "KTMKMKKRC") << c.what;
    EXPECT_EQ(redone.events, "KTMKMKKRC") << c.what;
    // The callbacks refer to this pass's events string, which is gone by the next SetText.
    m.OnModify = nullptr;
    m.OnTextChange = m.OnMarkChange = m.OnRewrap = m.OnChange = nullptr;
  }
}

}  // namespace
}  // namespace qarvin
