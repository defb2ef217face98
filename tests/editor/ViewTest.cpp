// Geometry, scrolling, mouse areas and painting.
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>

#include "EditorFixture.h"

namespace qarvin {

// The tests compare the editor's layout, scrolling, mouse handling and painting with values worked
// out from its own metrics, so they don't depend on one font's size. Input goes as events to
// View() or as direct calls, and results are read from the model or from the pixels of a rendered
// image. TEditorTestAccess forwards to the drop and auto-scroll steps, so that a test can choose
// the kind of drag and run scroll steps one by one.
class TEditorTestAccess {
 public:
  // The flags stand in for a live drag: own says that the text comes from this editor, and ctrl
  // asks for a copy instead of a move.
  static bool Drop(TWideEditor& e, const QMimeData& data, QPoint at, bool own, bool ctrl) {
    return e.DropData(&data, at, own, ctrl);
  }
  static void AutoScroll(TWideEditor& e) { e.AutoScrollStep(); }
};

namespace {

// Joins n rows with LF and puts none after the last, so there is no extra empty row. Each row but
// the last takes 5 units, so row r starts at offset 5 * r.
std::u16string Lines(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += u'\n';
    s += u"line";
  }
  return s;
}

TEST_F(EditorFixture, DerivedGeometryFollowsTheOptions) {
  EXPECT_EQ(E().LM(), 4 + 8);
  EXPECT_EQ(E().TM(), 1 + 1);
  EXPECT_EQ(E().RH(), 17);
  EXPECT_EQ(E().LB(), E().GutterWidth() + 12);
  E().SetShowRuler(false);
  E().SetShowLeftBar(false);
  EXPECT_EQ(E().RH(), 0);
  // Hiding the left bar takes the gutter's width to 0, yet LB stays at 3, so the text area still
  // doesn't start at the window's edge.
  EXPECT_EQ(E().LB(), 3);
  EXPECT_EQ(E().GutterWidth(), 0);
}

TEST_F(EditorFixture, ScrollBarStopsWithTheLastRowSecondFromTheTop) {
  SetText(u"a\nb\nc");
  ASSERT_GE(E().VisibleRows(), 10);
  // The limit is the row count less two, 3 - 2 = 1, even though all three rows fit in the window.
  // Page and line scrolls must both stop there.
  EXPECT_EQ(E().verticalScrollBar()->maximum(), 1);
  E().ScrollVert(TWideEditor::TScroll::PageDown);
  EXPECT_EQ(E().TopRow(), 1);
  E().ScrollVert(TWideEditor::TScroll::LineDown);
  EXPECT_EQ(E().TopRow(), 1);
  E().ScrollVert(TWideEditor::TScroll::Top);
  EXPECT_EQ(E().TopRow(), 0);
}

TEST_F(EditorFixture, CaretMovingDownKeepsThreeRowsBelowIt) {
  SetText(Lines(100));
  const int visible = E().VisibleRows();
  for (int i = 0; i < visible + 5; ++i) Key(Qt::Key_Down);
  const int row = M().CaretPoint().Row;
  EXPECT_EQ(row, visible + 5);
  // Visible rows count from 0, so index visible - 4 leaves three of them below the caret. The top
  // row is then (visible + 5) - (visible - 4) = 9.
  EXPECT_EQ(row - E().TopRow(), visible - 4);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(E().TopRow(), 0);
}

TEST_F(EditorFixture, PixelToPointSnapsToCharacterEdgesAndKeepsFreeSpace) {
  SetText(u"abcd");
  const int cw = E().CharWidth();
  const int origin = E().TextOriginX();
  const int y = E().RowY(0) + 2;
  // The result pairs an x measured from the text origin with a row number in y. One pixel past the
  // first edge snaps back to that edge.
  EXPECT_EQ(E().PixelToPoint(origin + cw + 1, y, false), QPoint(cw, 0));
  EXPECT_EQ(E().PixelToPoint(origin + cw + cw - 1, y, true), QPoint(2 * cw, 0)) << "nearest edge";
  // The text ends at 4 * cw, so this point lies in free space, where x comes back unsnapped, with
  // its 3 extra pixels.
  const int beyond = origin + 10 * cw + 3;
  EXPECT_EQ(E().PixelToPoint(beyond, y, true), QPoint(beyond - origin, 0)) << "right of the text: the click's own x";
  EXPECT_EQ(E().PixelToPoint(origin + 5, 3, false).y(), 0) << "in the ruler: row above the view, clamped at 0";
}

TEST_F(EditorFixture, WrapAtTheWindowFollowsTheWidthButNeverBelowTwentyColumns) {
  SetText(std::u16string(200, u'x'));
  // Mode 2 wraps at the window's width, mode 1 at the set column, and mode 0 doesn't wrap.
  E().SetWrapMode(2);
  E().RenderImage();
  const int wide = M().WrapWidth();
  EXPECT_EQ(wide, E().WindowWrapColumns());
  EXPECT_GT(M().RowCount(), 1);
  E().resize(120, 400);
  QApplication::processEvents();
  E().RenderImage();
  // The narrow window brings the lower limit into force: 200 characters at 20 columns make 10
  // rows.
  EXPECT_EQ(M().WrapWidth(), 20);
  EXPECT_EQ(M().RowCount(), 10);
  E().SetWrapMode(0);
  EXPECT_EQ(M().RowCount(), 1);
}

TEST_F(EditorFixture, LogicalLineNumbersGrowTheGutterAtTen) {
  TEditorOptions o = E().Options();
  // With RowNumbers off the gutter counts logical lines, so its digits follow the line count and
  // not the wrapped rows.
  o.RowNumbers = false;
  E().SetOptions(o);
  SetText(Lines(9));
  EXPECT_EQ(E().GutterDigits(), 1);
  const int width = E().GutterWidth();
  Select(M().TextLength(), M().TextLength());
  // Return at the end of the text makes the tenth line. The gutter has to grow on this edit, with
  // no new SetText or SetOptions call.
  Key(Qt::Key_Return);
  EXPECT_EQ(E().GutterDigits(), 2);
  EXPECT_EQ(E().GutterWidth(), width + E().CharWidth());
}

TEST_F(EditorFixture, ClickPlacesCaretShiftClickExtendsAltDragMakesABox) {
  SetText(u"abcdef\nghijkl\nmnopqr");
  Click(PointAt(2, 0));
  EXPECT_EQ(M().CaretPos(), 2);
  EXPECT_EQ(M().AnchorPos(), 2);
  Click(PointAt(3, 1), Qt::ShiftModifier);
  EXPECT_EQ(M().AnchorPos(), 2);
  // Row 0 takes 7 units with its LF, so column 3 of row 1 is offset 7 + 3 = 10.
  EXPECT_EQ(M().CaretPos(), 10);
  Mouse(QEvent::MouseButtonPress, PointAt(1, 0), Qt::LeftButton, Qt::AltModifier);
  Mouse(QEvent::MouseMove, PointAt(3, 2), Qt::LeftButton, Qt::AltModifier);
  Mouse(QEvent::MouseButtonRelease, PointAt(3, 2), Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(E().IsBoxSelected());
  // The box spans columns 1 to 3 of rows 0 to 2. SelText ends every box row with LF, the last one
  // too, where the clipboard text uses CR LF.
  EXPECT_EQ(E().SelText(), u"bc\nhi\nno\n");
}

TEST_F(EditorFixture, ClickRightOfTheRowEndPutsTheCaretAtTheEnd) {
  SetText(u"ab\ncdef");
  Click(PointAt(2, 0) + QPoint(10 * E().CharWidth(), 0));
  // Offset 2 is the end of "ab", before the LF; a click far to the right must not spill into the
  // next row.
  EXPECT_EQ(M().CaretPos(), 2);
}

TEST_F(EditorFixture, PressInsideSelectionWithoutMovingCollapsesAtTheRelease) {
  SetText(u"abcdef");
  Select(1, 5);
  // Offset 3 is inside the selection, where a press may begin a drag of the text. With no movement
  // before the release, the click collapses the selection there.
  Click(PointAt(3, 0));
  EXPECT_EQ(M().AnchorPos(), 3);
  EXPECT_EQ(M().CaretPos(), 3);
}

TEST_F(EditorFixture, LeftBarSelectsWholeRowsWithTheirLineEnd) {
  SetText(u"ab\ncd\nef");
  const QPoint bar(E().LB(), E().RowY(1) + 3);
  Click(bar);
  // Row 1 covers offsets 3 to 5, its LF included, so the caret goes to 6, the start of the next
  // row.
  EXPECT_EQ(M().AnchorPos(), 3);
  EXPECT_EQ(M().CaretPos(), 6);
  Click(QPoint(E().LB(), E().RowY(2) + 3));
  // The last row has no following row to hold the caret, so the selection runs backwards, from 8
  // to the row's start at 6.
  EXPECT_EQ(M().AnchorPos(), 8) << "last row: anchor at its end";
  EXPECT_EQ(M().CaretPos(), 6);
}

TEST_F(EditorFixture, MarkColumnClickTogglesTheMarkOfTheLogicalLine) {
  E().SetWrapColumn(20);
  E().SetWrapMode(1);
  SetText(u"ab\n" + std::u16string(30, u'x'));
  ASSERT_EQ(M().RowCount(), 3);
  Click(QPoint(5, E().RowY(2) + 3));  // the continuation row of line 2
  ASSERT_EQ(E().MarkCount(), 1);
  // The 30 characters wrap into rows of 20 and 10. A click on the second of them marks offset 3,
  // the start of the logical line, so a click on row 1 finds the same mark and removes it.
  EXPECT_EQ(E().MarkAt(0), 3);
  Click(QPoint(5, E().RowY(1) + 3));
  EXPECT_EQ(E().MarkCount(), 0);
}

TEST_F(EditorFixture, RulerRaisesItsEventsWithTheColumn) {
  SetText(u"abc");
  // Starting at -1 tells an event that never came from one that reported column 0.
  int down = -1, up = -1;
  E().OnRulerDown = [&](TWideEditor*, int c) { down = c; };
  E().OnRulerUp = [&](TWideEditor*, int c) { up = c; };
  const QPoint at(E().TextOriginX() + 5 * E().CharWidth() + 1, 5);
  Click(at);
  EXPECT_EQ(down, 5);
  EXPECT_EQ(up, 5);
  EXPECT_EQ(M().CaretPos(), 0) << "the ruler does not move the caret";
}

TEST_F(EditorFixture, DoubleClickSelectsTheWord) {
  SetText(u"foo barbaz qux");
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(PointAt(6, 0)), View()->mapToGlobal(QPointF(PointAt(6, 0))),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &dbl);
  // The double click counts as a press, so a release follows to end it before the selection is
  // read.
  Mouse(QEvent::MouseButtonRelease, PointAt(6, 0));
  EXPECT_EQ(E().SelText(), u"barbaz");
}

TEST_F(EditorFixture, DoubleClickOnAUrlOpensItInsteadOfSelecting) {
  SetText(u"see https://example.org/a now");
  std::u16string opened;
  E().OnOpenLink = [&](const std::u16string& s) { opened = s; };
  // Offset 8 falls inside the address, which begins at 4. The handler must get the whole address,
  // and the selection must stay empty.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(PointAt(8, 0)), View()->mapToGlobal(QPointF(PointAt(8, 0))),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &dbl);
  EXPECT_EQ(opened, u"https://example.org/a");
  EXPECT_EQ(M().AnchorPos(), M().CaretPos());
}

// ---- painting

class PaintTest : public EditorFixture {
 protected:
  // Option colours hold red in the low byte, then green, then blue: 0xFF8000 gives red 0, green
  // 128 and blue 255.
  static QColor Bgr(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
  // Exact match, fit for flat fills and marks. QRect's right() and bottom() are the last pixels
  // inside, so the loops run up to and including them.
  int CountColor(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
  }
  // Anti-aliased glyphs rarely hit a colour exactly: count pixels within a small distance of it.
  int CountNear(const QImage& img, const QRect& r, const QColor& c, int tolerance = 60) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor p = img.pixelColor(x, y);
        // The three channel differences are added up, so with the default tolerance a pixel that
        // is 20 off in each channel still counts.
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance) ++n;
      }
    return n;
  }
  QRect RowRect(int row) { return QRect(E().LB() + 7, E().RowY(row), 300, E().RowHeight() - 1); }
};

TEST_F(PaintTest, SelectedRowIsFilledWithTheSelectionColour) {
  SetText(u"abc def\nxyz");
  const QColor highlight = E().palette().color(QPalette::Highlight);
  QImage before = E().RenderImage();
  // Row 0 must be free of the highlight colour beforehand, or the count after selecting would
  // prove nothing.
  EXPECT_EQ(CountColor(before, RowRect(0), highlight), 0);
  Select(0, 7);
  QImage img = E().RenderImage();
  const QRect sel(E().TextOriginX(), E().RowY(0) + 1, 7 * E().CharWidth(), E().RowHeight() - 2);
  // Glyphs cover part of the fill, so more than half of the area is asked for instead of all of
  // it.
  EXPECT_GT(CountColor(img, sel, highlight), sel.width() * sel.height() / 2);
  EXPECT_EQ(CountColor(img, RowRect(1), highlight), 0) << "the next row is not selected";
}

TEST_F(PaintTest, MarkIsDrawnInTheMarkColumn) {
  SetText(u"a\nb\nc");
  const QColor mark = Bgr(E().Options().MarkColor);
  const QRect column(0, E().RowY(1), 12, E().RowHeight());
  EXPECT_EQ(CountColor(E().RenderImage(), column, mark), 0);
  // Offset 2 is the start of row 1, as "a" and its LF take 0 and 1. Row 0 is checked as well, so a
  // mark drawn one row off would be noticed.
  E().AddMark(2);
  EXPECT_GT(CountColor(E().RenderImage(), column, mark), 4);
  EXPECT_EQ(CountColor(E().RenderImage(), QRect(0, E().RowY(0), 12, E().RowHeight()), mark), 0);
}

TEST_F(PaintTest, EofMarkOnlyWhenEnabled) {
  SetText(u"ab\n");
  const QColor eof = Bgr(E().Options().EofMarkColor);
  // This first check relies on the fixture's options having the mark switched off.
  EXPECT_EQ(CountColor(E().RenderImage(), RowRect(1), eof), 0);
  TEditorOptions o = E().Options();
  o.ShowEofMark = true;
  E().SetOptions(o);
  QImage img = E().RenderImage();
  EXPECT_GT(CountColor(img, RowRect(1), eof), 5) << "the empty last row carries [EOF]";
  EXPECT_EQ(CountColor(img, RowRect(0), eof), 0);
}

TEST_F(PaintTest, TextIsDrawnInTheTextColourAndLineNumbersInTheLeftBar) {
  SetText(u"漢字WW\n\tタブ\nab cd  ef");
  QImage img = E().RenderImage();
  // Setting QARVIN_DUMP to a file path saves the rendered image there for a look by eye; it has no
  // part in the checks.
  if (qEnvironmentVariableIsSet("QARVIN_DUMP")) img.save(qEnvironmentVariable("QARVIN_DUMP"));
  EXPECT_GT(CountNear(img, RowRect(0), Bgr(E().Options().TextColor)), 10);
  const QRect bar(13, E().RowY(0), E().LB() - 4, E().RowHeight());
  EXPECT_GT(CountNear(img, bar, Bgr(E().Options().LeftBarColor)), 5);
}

TEST_F(PaintTest, InverseInvertsTheTextArea) {
  SetText(u"ab");
  TEditorOptions o = E().Options();
  o.Inverse = true;
  E().SetOptions(o);
  QImage img = E().RenderImage();
  // Row 3 lies below the single row of text, so the pixel near the right edge shows plain
  // background, which inversion turns black.
  EXPECT_EQ(img.pixelColor(E().ClientWidth() - 5, E().RowY(3)).rgb(), QColor(Qt::black).rgb());
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(EditorFixture, SplitViewSharesTheDocumentButNotTheScrollPosition) {
  SetText(Lines(200));
  auto second = std::make_unique<TWideEditor>();
  second->resize(640, 400);
  // From here both views edit one document, while each keeps its own top row. The link is visible
  // from both ends, through LinkedTo and LinkedFrom.
  second->LinkToEditor(&E());
  EXPECT_EQ(second->LinkedTo(), &E());
  EXPECT_EQ(E().LinkedFrom(), second.get());
  int changed = 0;
  E().OnChanged = [&](TWideEditor*) { ++changed; };
  second->SetSelStart(0);
  second->TypeChar(u'Z');
  EXPECT_EQ(E().GetText().substr(0, 5), u"Zline") << "one document";
  EXPECT_GT(changed, 0) << "the partner hears about changes too";
  second->SetTopRow(100);
  EXPECT_EQ(E().TopRow(), 0) << "each view scrolls on its own";
  second->LinkToEditor(nullptr);
  EXPECT_EQ(second->GetText(), u"") << "back on its own, empty model";
  EXPECT_EQ(E().LinkedFrom(), nullptr);
  second->LinkToEditor(&E());
  FEditor.reset();  // the document's owner goes first: the partner lets go of it
  EXPECT_EQ(second->LinkedTo(), nullptr);
  EXPECT_EQ(second->GetText(), u"");
  // Typing shows that the view has a working model of its own and no longer reaches for the
  // destroyed editor's document.
  second->TypeChar(u'a');
  EXPECT_EQ(second->GetText(), u"a");
}

TEST_F(EditorFixture, WheelScrollsRowsAndShiftWheelColumns) {
  SetText(Lines(300));
  // An angle delta of -120 is one wheel notch towards the user, which scrolls down by the system's
  // line count.
  QWheelEvent down(QPointF(100, 100), View()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View(), &down);
  EXPECT_EQ(E().TopRow(), QApplication::wheelScrollLines());
  QWheelEvent ctrl(QPointF(100, 100), View()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View(), &ctrl);
  // The second notch adds to the first: with 3 lines per notch, 3 + 5 * 3 = 18, or 6 * 3.
  EXPECT_EQ(E().TopRow(), 6 * QApplication::wheelScrollLines()) << "Ctrl scrolls five times as far";
}

TEST_F(EditorFixture, LogicalLineQueriesSpanTheWrappedRowsOfALine) {
  E().SetWrapColumn(20);
  E().SetWrapMode(1);
  // The wrapped line takes offsets 3 to 47, with LFs at 2 and 48. A selection is single-line as
  // long as neither LF lies inside it, which the cases test right up to both borders.
  SetText(u"ab\n" + std::u16string(45, u'w') + u"\ncd");
  ASSERT_EQ(M().RowCount(), 5);  // ab | w*20 | w*20 | w*5 | cd
  const struct {
    int anchor, caret;
    bool single;
    const char* what;
  } selections[] = {
      {4, 40, true, "across the three rows of one wrapped line"},
      {3, 48, true, "the whole wrapped line without its LF"},
      {1, 10, false, "across the LF before it"},
      {40, 50, false, "across the LF after it"},
  };
  for (const auto& c : selections) {
    Select(c.anchor, c.caret);
    EXPECT_EQ(E().IsSingleLineSelection(), c.single) << c.what;
  }
  // Offset 45 is in the third wrapped row of the line, yet the line index, counted from 0, is 1.
  Select(45, 45);
  EXPECT_EQ(E().CaretLine(), 1);
  // A double click on the middle row selects the word over all rows of its line.
  ASSERT_FALSE(E().SelectWordAt(3, 2));
  EXPECT_EQ(E().SelText(), std::u16string(45, u'w'));
}

TEST_F(EditorFixture, LineNumbersStayRightWhenScrollingAndEditingAboveTheView) {
  TEditorOptions o = E().Options();
  o.RowNumbers = false;
  E().SetOptions(o);
  E().SetWrapColumn(20);
  E().SetWrapMode(1);
  std::u16string text;
  // Every seventh line is 45 characters long and wraps into three rows, so row numbers and line
  // numbers drift apart down the text.
  for (int i = 0; i < 100; ++i) text += (i % 7 == 0 ? std::u16string(45, u'w') : u"line") + u"\n";
  SetText(text);
  // Works out the expected line by counting from row 0 each time, so it can't inherit an error
  // from an earlier step. Every row above with RowEnd 2 counts as one finished line.
  auto walk = [&](int row) {
    int n = 0;
    for (int r = 0; r < row; ++r)
      if (M().RowAttr(r)->RowEnd == 2) ++n;
    return n;
  };
  struct Step {
    int top;
    bool editAbove;
  } steps[] = {{60, false}, {61, true}, {30, false}, {90, true}, {5, false}, {70, false}};
  // The steps go down, up and down again, and two of them insert a line above the view first. A
  // line number carried over from the former top row would then be wrong.
  for (const Step& st : steps) {
    if (st.editAbove) {
      Select(0, 0);
      Key(Qt::Key_Return);
    }
    E().SetTopRow(st.top);
    E().RenderImage();
    EXPECT_EQ(M().RowToLine(st.top), walk(st.top)) << st.top;
    EXPECT_EQ(E().CaretLine(), walk(M().CaretPoint().Row)) << st.top;
  }
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

// Pointers to members let one test body switch any of the marks and read its colour; a new mark
// needs just a new row in the table.
struct MarkCase {
  const char* name;
  bool TEditorOptions::*flag;
  uint32_t TEditorOptions::*colour;
  const char16_t* text;
  int fromCol, toCol;  // where on row 0 the mark must appear
};

const MarkCase kMarkCases[] = {
    {"Tab", &TEditorOptions::ShowTabMark, &TEditorOptions::TabMarkColor, u"a\tb", 1, 4},
    {"Space", &TEditorOptions::ShowSpaceMark, &TEditorOptions::SpaceMarkColor, u"a b", 1, 2},
    {"FullWidthSpace", &TEditorOptions::ShowDBSpaceMark, &TEditorOptions::DBSpaceMarkColor, u"a\u3000b", 1, 2},
    {"LineEnd", &TEditorOptions::ShowRetMark, &TEditorOptions::RetMarkColor, u"ab\ncd", 2, 3},
};

class MarkPaint : public EditorFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkPaint, DrawnOnlyWhenSwitchedOn) {
  const MarkCase& c = GetParam();
  SetText(c.text, 0);
  Select(M().TextLength(), M().TextLength());  // no caret line on row 0
  TEditorOptions o = E().Options();
  const uint32_t v = o.*(c.colour);
  const QColor colour(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  const int x0 = E().TextOriginX() + M().ColToX(c.fromCol, 0);
  // A toCol beyond the row's Length widens the rectangle by one character, so that it takes in a
  // mark drawn behind the last character.
  const int x1 = E().TextOriginX() + M().ColToX(c.toCol, 0) + (c.toCol > M().RowAttr(0)->Length ? E().CharWidth() : 0);
  const QRect cells(x0, E().RowY(0), x1 - x0, E().RowHeight() - 1);
  // Renders anew on every call, so each count reflects the options set just before it.
  auto count = [&] {
    const QImage img = E().RenderImage();
    int n = 0;
    for (int y = cells.top(); y <= cells.bottom(); ++y)
      for (int x = cells.left(); x <= cells.right(); ++x)
        if (img.pixelColor(x, y).rgb() == colour.rgb()) ++n;
    return n;
  };
  // The mark is switched off first to show that nothing else in these cells has its colour; the
  // count with the mark on then speaks for the mark alone.
  o.*(c.flag) = false;
  E().SetOptions(o);
  EXPECT_EQ(count(), 0);
  o.*(c.flag) = true;
  E().SetOptions(o);
  EXPECT_GT(count(), 2);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Marks, MarkPaint, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

TEST_F(EditorFixture, TabAfterOneCharacterIsThreeCellsWide) {
  SetText(u"a\tb");
  // The "a" fills cell 0 and the tab runs on to the stop at cell 4, so it covers 4 - 1 = 3 cells.
  EXPECT_EQ(M().ColToX(2, 0) - M().ColToX(1, 0), 3 * E().CharWidth());
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(EditorFixture, OwnDragMovesTheSelectionOrCopiesItWithCtrl) {
  SetText(u"abcdef");
  Select(0, 2);
  QMimeData data;
  data.setText(QStringLiteral("ab"));
  EXPECT_TRUE(TEditorTestAccess::Drop(E(), data, PointAt(4, 0), true, false));
  // The drop point counts in the text before the move: offset 4 lies between d and e. Removing
  // "ab" in front of it shifts the insertion to offset 2, which gives cd, ab, ef.
  EXPECT_EQ(Text(), u"cdabef");
  E().Undo();
  EXPECT_EQ(Text(), u"abcdef") << "a move is one undo step";
  Select(0, 2);
  EXPECT_TRUE(TEditorTestAccess::Drop(E(), data, PointAt(4, 0), true, true));
  EXPECT_EQ(Text(), u"abcdabef");
}

TEST_F(EditorFixture, DraggingBelowTheWindowScrollsAndExtends) {
  SetText(Lines(200));
  Mouse(QEvent::MouseButtonPress, PointAt(1, 1));
  Mouse(QEvent::MouseMove, QPoint(PointAt(1, 1).x(), E().ClientHeight() + 30));
  const int top = E().TopRow();
  // The steps are called by hand, so the outcome doesn't hang on timing.
  for (int i = 0; i < 5; ++i) TEditorTestAccess::AutoScroll(E());
  EXPECT_GT(E().TopRow(), top);
  // The press at column 1 of row 1 set the anchor at 5 + 1 = 6. It must stay there while the caret
  // moves on with the scrolling rows.
  EXPECT_EQ(M().AnchorPos(), 6);
  EXPECT_GT(M().CaretPoint().Row, E().VisibleRows());
  Mouse(QEvent::MouseButtonRelease, QPoint(PointAt(1, 1).x(), E().ClientHeight() + 30));
  const int after = E().TopRow();
  TEditorTestAccess::AutoScroll(E());
  EXPECT_EQ(E().TopRow(), after) << "released: no more scrolling";
}

TEST_F(EditorFixture, DraggingTheWrapMarkerSetsTheWrapColumn) {
  SetText(std::u16string(100, u'x'));
  E().SetWrapColumn(20);
  E().SetWrapMode(1);
  const int cw = E().CharWidth();
  const QPoint marker(E().LB() + E().LM() + 20 * cw + 5, 8);
  // No button is down here: the pointer's shape alone has to show that the marker can be dragged.
  QMouseEvent hover(QEvent::MouseMove, QPointF(marker), View()->mapToGlobal(QPointF(marker)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &hover);
  EXPECT_EQ(View()->cursor().shape(), Qt::SplitHCursor);
  Mouse(QEvent::MouseButtonPress, marker);
  const QPoint to(E().LB() + E().LM() + 30 * cw + 1, 8);
  // No move event comes between press and release, so the release position alone must set the
  // column: 30 * cw + 1 gives 30.
  Mouse(QEvent::MouseButtonRelease, to);
  EXPECT_EQ(E().WrapColumn(), 30);
  EXPECT_EQ(M().WrapWidth(), 30);
}

TEST_F(EditorFixture, ScrollMovesCaretMovesTheCaretWithLineScrolls) {
  TEditorOptions o = E().Options();
  o.ScrollMovesCaret = true;
  E().SetOptions(o);
  SetText(Lines(100), 0);
  E().ScrollVert(TWideEditor::TScroll::LineDown);
  EXPECT_EQ(E().TopRow(), 1);
  // Row 0 has just left the view, and the caret went down by one row with the scroll.
  EXPECT_EQ(M().CaretPoint().Row, 1);
}

}  // namespace
}  // namespace qarvin
