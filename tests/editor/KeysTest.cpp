// Caret keys of the control, as a table of cases, and the typing keys.
#include <QClipboard>
#include <QGuiApplication>

#include "EditorFixture.h"
#include "editor/KeyMap.h"

namespace qarvin {
namespace {

// Drives the editor with key presses and compares the resulting text, caret offset and selection.
// Caret keys and Enter run from tables, where each row becomes a test of its own with a fresh
// editor; typing, undo, tab conversion, read-only loading and surrogate pairs have separate tests.
// Offsets count UTF-16 units across the whole text, line ends included. The last group checks the
// translation between Qt keys and shortcut numbers, which needs no editor.
struct KeyCase {
  const char* name;
  const char16_t* text;
  int anchor, caret;  // before
  int key;
  Qt::KeyboardModifiers mods;
  int wantAnchor, wantCaret;
  bool wantBox;
};

// Rows: "abc" (0..3, LF at 3), "defgh" (4..9, LF at 9), "ij" (10..12).
constexpr char16_t kThree[] = u"abc\ndefgh\nij";
const Qt::KeyboardModifiers S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier, N = Qt::NoModifier;

// Without Shift the anchor ends up on the caret; with Shift it stays where it was. Vertical moves
// keep the column: offset 6 is column 2 of "defgh", so Up lands on 2. From offset 8, column 4,
// Down meets the two-character row "ij" and stops at its end, 10 + 2 = 12. In the surrogate cases
// the emoji takes two units, so one step from 1 lands on 3.
const KeyCase kKeyCases[] = {
    {"LeftAtStartCollapses", kThree, 2, 0, Qt::Key_Left, N, 0, 0, false},
    {"LeftAtStartWithShiftDoesNothing", kThree, 2, 0, Qt::Key_Left, S, 2, 0, false},
    {"LeftMovesOne", kThree, 2, 2, Qt::Key_Left, N, 1, 1, false},
    {"LeftAtColumnZeroGoesToRowAbove", kThree, 4, 4, Qt::Key_Left, N, 3, 3, false},
    {"RightAtRowEndGoesToNextRow", kThree, 3, 3, Qt::Key_Right, N, 4, 4, false},
    {"RightAtEndCollapses", kThree, 10, 12, Qt::Key_Right, N, 12, 12, false},
    {"ShiftRightExtends", kThree, 1, 1, Qt::Key_Right, S, 1, 2, false},
    {"HomeGoesToRowStart", kThree, 7, 7, Qt::Key_Home, N, 4, 4, false},
    {"EndGoesToRowEnd", kThree, 5, 5, Qt::Key_End, N, 9, 9, false},
    {"CtrlHomeGoesToTextStart", kThree, 7, 7, Qt::Key_Home, C, 0, 0, false},
    {"CtrlEndGoesToTextEnd", kThree, 1, 1, Qt::Key_End, C, 12, 12, false},
    {"ShiftCtrlEndSelectsToEnd", kThree, 1, 1, Qt::Key_End, S | C, 1, 12, false},
    {"UpKeepsX", kThree, 6, 6, Qt::Key_Up, N, 2, 2, false},
    {"DownKeepsX", kThree, 2, 2, Qt::Key_Down, N, 6, 6, false},
    {"DownIntoShortRowStopsAtItsEnd", kThree, 8, 8, Qt::Key_Down, N, 12, 12, false},
    {"ShiftUpOnFirstRowGoesToColumnZero", kThree, 2, 2, Qt::Key_Up, S, 2, 0, false},
    {"ShiftUpOnFirstRowAtColumnZeroDoesNothing", kThree, 2, 0, Qt::Key_Up, S, 2, 0, false},
    {"UpOnFirstRowCollapses", kThree, 0, 2, Qt::Key_Up, N, 2, 2, false},
    {"ShiftDownOnLastRowGoesToRowEnd", kThree, 10, 10, Qt::Key_Down, S, 10, 12, false},
    {"DownOnLastRowCollapses", kThree, 10, 11, Qt::Key_Down, N, 11, 11, false},
    {"ShiftAltDownMakesBox", kThree, 1, 1, Qt::Key_Down, S | A, 1, 5, true},
    {"ShiftAltRightMakesBox", kThree, 1, 1, Qt::Key_Right, S | A, 1, 2, true},
    {"PageDownStopsOnLastRow", kThree, 1, 1, Qt::Key_PageDown, N, 11, 11, false},
    {"PageUpStopsOnFirstRow", kThree, 11, 11, Qt::Key_PageUp, N, 1, 1, false},
    {"ShiftPageUpOnFirstRowGoesToColumnZero", kThree, 2, 2, Qt::Key_PageUp, S, 2, 0, false},
    {"CtrlClearSelectsAll", kThree, 5, 5, Qt::Key_Clear, C, 0, 12, false},
    {"ClearAloneDoesNothing", kThree, 5, 5, Qt::Key_Clear, N, 5, 5, false},
    {"CtrlRightGoesToWordEnd", u"foo bar", 0, 0, Qt::Key_Right, C, 3, 3, false},
    {"CtrlRightFromWordEndSkipsTheGap", u"foo bar", 3, 3, Qt::Key_Right, C, 4, 4, false},
    {"CtrlLeftGoesToWordStart", u"foo bar", 6, 6, Qt::Key_Left, C, 4, 4, false},
    {"CtrlLeftAtStartCollapses", u"foo bar", 3, 0, Qt::Key_Left, C, 0, 0, false},
    {"CtrlRightAtEndCollapses", u"foo bar", 2, 7, Qt::Key_Right, C, 7, 7, false},
    {"RightStepsOverASurrogatePair", u"a\U0001F600b", 1, 1, Qt::Key_Right, N, 3, 3, false},
    {"LeftStepsOverASurrogatePair", u"a\U0001F600b", 3, 3, Qt::Key_Left, N, 1, 1, false},
    {"ShiftRightSelectsAWholePair", u"\U0001F600b", 0, 0, Qt::Key_Right, S, 0, 2, false},
    {"ShiftLeftSelectsAWholePair", u"b\U0001F600", 3, 3, Qt::Key_Left, S, 3, 1, false},
};

class KeyTable : public EditorFixture, public ::testing::WithParamInterface<KeyCase> {};

// The anchor is checked apart from the caret, since a key may move the caret correctly and still
// lose or keep the selection wrongly.
TEST_P(KeyTable, MovesCaretAndSelection) {
  const KeyCase& k = GetParam();
  SetText(k.text);
  Select(k.anchor, k.caret);
  Key(k.key, k.mods);
  EXPECT_EQ(M().AnchorPos(), k.wantAnchor);
  EXPECT_EQ(M().CaretPos(), k.wantCaret);
  EXPECT_EQ(E().BoxSelMode(), k.wantBox);
  EXPECT_EQ(Text(), std::u16string(k.text)) << "a caret key never edits";
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Caret, KeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// The wrap boundary is one offset with two places on screen: the end of the upper row and the
// start of the lower one. Left changes only the row, so the offset has to stay the same.
TEST_F(EditorFixture, LeftAtStartOfWrappedContinuationStaysAtSamePositionOnUpperRow) {
  E().SetWrapColumn(20);
  E().SetWrapMode(1);
  SetText(std::u16string(30, u'x'));
  ASSERT_EQ(M().RowCount(), 2);
  // Placed by column and row, because an offset alone can't tell which side of the wrap is meant.
  M().BeginUpdate();
  M().SetAnchorPoint(0, 1);
  M().SetCaretPoint(0, 1);
  M().EndUpdate();
  const int pos = M().CaretPos();
  Key(Qt::Key_Left);
  EXPECT_EQ(M().CaretPos(), pos);
  EXPECT_EQ(M().CaretPoint().Row, 0);
}

// The caret starts in column 6. The row "ab" begins at offset 9 and ends at 11, so the first Down
// is cut to column 2; the second must return to column 6, not go on from 2.
TEST_F(EditorFixture, KeepColumnReturnsToStartingXAcrossAShortRow) {
  TEditorOptions o = E().Options();
  o.KeepColumn = true;
  E().SetOptions(o);
  SetText(u"abcdefgh\nab\nabcdefgh", 6);
  Key(Qt::Key_Down);
  EXPECT_EQ(M().CaretPos(), 11);  // end of "ab"
  Key(Qt::Key_Down);
  EXPECT_EQ(M().CaretPoint().Row, 2);
  EXPECT_EQ(M().CaretPoint().Col, 6);
}

// After "X漢" the caret is at offset 3, in front of "b", so the "Z" typed in overwrite mode
// replaces "b" and leaves "c". Read-only then blocks both typing and Backspace.
TEST_F(EditorFixture, TypingInsertsAndOverwriteReplaces) {
  SetText(u"abc", 1);
  Type(QStringLiteral("X漢"));
  EXPECT_EQ(Text(), u"aX漢bc");
  bool reported = false;
  E().OnOverWrite = [&](TWideEditor*, bool on) { reported = on; };
  Key(Qt::Key_Insert);
  EXPECT_TRUE(E().OverWrite());
  EXPECT_TRUE(reported);
  Type(QStringLiteral("Z"));
  EXPECT_EQ(Text(), u"aX漢Zc");
  E().SetReadOnly(true);
  Type(QStringLiteral("Q"));
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Text(), u"aX漢Zc");
}

TEST_F(EditorFixture, BackspaceDeleteAndCtrlLettersAreNotText) {
  SetText(u"abcd", 2);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Text(), u"ad");
  // Ctrl+A arrives with the control character 0x01 as its text, which must not be inserted.
  Key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
  EXPECT_EQ(Text(), u"ad");
}

struct EnterCase {
  const char* name;
  int autoIndent;
  Qt::KeyboardModifiers mods;
  const char16_t* want;
};

// Shift reverses the setting: 1 indents without Shift, 0 indents only with it. The value 2 does
// not indent even with Shift.
const EnterCase kEnterCases[] = {
    {"AutoIndentOneIndents", 1, N, u"\t\tab\n\t\t"},
    {"AutoIndentOneShiftDoesNot", 1, S, u"\t\tab\n"},
    {"AutoIndentZeroDoesNot", 0, N, u"\t\tab\n"},
    {"AutoIndentZeroShiftIndents", 0, S, u"\t\tab\n\t\t"},
    {"OtherValueNever", 2, S, u"\t\tab\n"},
};

class EnterTable : public EditorFixture, public ::testing::WithParamInterface<EnterCase> {};

// The caret stands at the end of the line, so the text after Enter is the line end plus, where
// indenting applies, a copy of the two leading tabs.
TEST_P(EnterTable, InsertsLineEndWithIndent) {
  const EnterCase& c = GetParam();
  TEditorOptions o = E().Options();
  o.AutoIndent = c.autoIndent;
  E().SetOptions(o);
  SetText(u"\t\tab", 4);
  Key(Qt::Key_Return, c.mods);
  EXPECT_EQ(Text(), std::u16string(c.want));
}

INSTANTIATE_TEST_SUITE_P(Enter, EnterTable, ::testing::ValuesIn(kEnterCases),
                         [](const ::testing::TestParamInfo<EnterCase>& i) { return std::string(i.param.name); });

// Offset 5 is the end of "cd", so the first selection spans two lines and both get a tab. The
// second covers only the "a", which the tab replaces.
TEST_F(EditorFixture, TabIndentsSelectedLinesOrReplacesSelectionInsideALine) {
  SetText(u"ab\ncd\n");
  Select(0, 5);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Text(), u"\tab\n\tcd\n");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Text(), u"ab\ncd\n");
  Select(0, 1);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Text(), u"\tb\ncd\n");
}

// Each typed character is its own undo step, so one Undo of "ab" leaves "a".
TEST_F(EditorFixture, UndoAndRedoThroughTheControl) {
  SetText(u"", 0);
  EXPECT_FALSE(E().CanUndo());
  Type(QStringLiteral("ab"));
  ASSERT_TRUE(E().CanUndo());
  E().Undo();
  EXPECT_EQ(Text(), u"a");
  EXPECT_TRUE(E().CanRedo());
  E().Redo();
  EXPECT_EQ(Text(), u"ab");
  // Starts as true, so the check below passes only if the callback ran and reported false.
  bool modified = true;
  E().OnModifyChanged = [&](TWideEditor*, bool m) { modified = m; };
  E().ResetModified();
  EXPECT_FALSE(modified);
  EXPECT_FALSE(E().Modified());
}

// Eight spaces become two tabs, so a tab is four columns wide here. The gap in "a  b" ends at
// column 3, short of the next stop, and stays as spaces.
TEST_F(EditorFixture, SpacesToTabsAndBack) {
  SetText(u"        x\na  b");
  E().SelectAll();
  E().SpacesToTabs();
  EXPECT_EQ(Text(), u"\t\tx\na  b");
  E().SelectAll();
  E().TabsToSpaces();
  EXPECT_EQ(Text(), u"        x\na  b");
}

// Only the selected "ab" may go; overwriting on top of that would also take the "c".
TEST_F(EditorFixture, ImeCharMessageReplacesSelectionEvenInOverwrite) {
  SetText(u"abc");
  E().SetOverWrite(true);
  Select(0, 2);
  E().ImeCharMessage(u'字');
  EXPECT_EQ(Text(), u"字c");
}

// A shortcut holds the key code in its low byte and the modifiers above it: 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt. Ctrl+S is 0x4000 | 0x53 = 0x4053, and Ctrl+Shift together give 0x6000.
TEST(KeyMap, VirtualKeysRoundTrip) {
  struct Case {
    int qt;
    Qt::KeyboardModifiers mods;
    int shortcut;
  } cases[] = {
      {Qt::Key_S, Qt::ControlModifier, 0x4000 | 0x53},
      {Qt::Key_F3, Qt::ShiftModifier, 0x2000 | 0x72},
      {Qt::Key_Left, Qt::AltModifier, 0x8000 | 0x25},
      {Qt::Key_Delete, Qt::NoModifier, 0x2E},
      {Qt::Key_5, Qt::KeypadModifier, 0x65},
      {Qt::Key_Minus, Qt::NoModifier, 0xBD},
      {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 0x6000 | 0x0D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutFromQt(c.qt, c.mods), c.shortcut) << c.qt;
    const QKeyCombination back = QtFromShortcut(c.shortcut);
    EXPECT_EQ(back.key(), c.qt);
    // The keypad flag has no bit of its own in the number, so it is masked out on both sides.
    EXPECT_EQ(back.keyboardModifiers() & ~Qt::KeypadModifier, c.mods & ~Qt::KeypadModifier);
  }
  EXPECT_EQ(ShortcutFromQt(Qt::Key_Exclam, Qt::ShiftModifier), 0x2000 | 0x31) << "shifted keys are their base key";
  // A key without a mapping gives 0.
  EXPECT_EQ(ShortcutFromQt(Qt::Key_unknown, Qt::NoModifier), 0);
}

TEST_F(EditorFixture, LoadingIntoAReadOnlyDocumentReplacesItsText) {
  // Opening a file while the current one is read-only: the new text must arrive, or the next save
  // would write the old text over the new file.
  E().LoadText(u"old file", true);
  // The flag belongs to the document being loaded, so the read-only state of the old one must
  // neither block the new text nor carry over.
  E().LoadText(u"new file", false);
  EXPECT_EQ(Text(), u"new file");
  EXPECT_FALSE(E().ReadOnly());
  EXPECT_FALSE(E().Modified());
  E().LoadText(u"read-only file", true);
  EXPECT_EQ(Text(), u"read-only file");
  EXPECT_TRUE(E().ReadOnly());
  SetText(u"filled by a script");
  EXPECT_EQ(Text(), u"filled by a script");
  EXPECT_TRUE(E().ReadOnly()) << "SetText keeps the state";
}

// The two pairs occupy offsets 1-2 and 3-4, with the caret between them at 3. Backspace takes the
// first pair and Delete the second; removing a single unit would leave half a character behind.
TEST_F(EditorFixture, BackspaceAndDeleteTakeASurrogatePairWhole) {
  SetText(u"a\U0001F600\U0001F600b", 3);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Text(), u"a\U0001F600b");
  Key(Qt::Key_Delete);
  EXPECT_EQ(Text(), u"ab");
}
}  // namespace
}  // namespace qarvin
