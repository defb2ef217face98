// Colours from the parser and the file type.
#include <QImage>

#include "EditorFixture.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

// Renders the editor off-screen and counts pixels close to an expected colour inside the rectangle
// of a few characters, so most checks here look at what is painted rather than at internal state.
// The fixture fills one file type with a reserved word and some colours; a test sets the text,
// attaches the type and then renders. Bracket pairs and pattern compilations are instead read
// straight from the editor. Colours are packed with red in the lowest byte, so 0xFF0000 is blue
// and 0x0000FF is red.
QColor Bgr(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// The three channel differences are summed, so anti-aliased edge pixels still count: against pure
// red, (215, 20, 20) is off by 40+20+20 = 80 and passes the default of 90. QRect's right() and
// bottom() are the last pixels inside, hence <= in both loops.
int CountNear(const QImage& img, const QRect& r, const QColor& c, int tolerance = 90) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance) ++n;
    }
  return n;
}

class ColourTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    FType.ReserveList.Add(TReserveRec{u"int", 0x0000FF, clNone, 0, 1});
    FType.ReserveList.SortUnique();
    FType.ReserveList.BuildHash();
    FType.Colors.Items(ciDigit)->Fore = 0xFF0000;
    FType.Colors.Items(ciSelection)->Fore = 0xFFFFFF;
    FType.Colors.Items(ciSelection)->Back = 0x00C000;
  }
  void TearDown() override {
    // Must come before the base TearDown, which destroys the editor that E() dereferences.
    E().SetFileType(nullptr);
    EditorFixture::TearDown();
  }
  // Covers columns from up to but not including to: in "int x = 42;" the digits are Cells(0, 8,
  // 10).
  QRect Cells(int row, int from, int to) {
    const int x0 = E().TextOriginX() + M().ColToX(from, row);
    const int x1 = E().TextOriginX() + M().ColToX(to, row);
    return QRect(x0, E().RowY(row), x1 - x0, E().RowHeight() - 2);
  }
  // The editor is given this object's address, so tests can change the type after attaching it. It
  // outlives the editor, which TearDown destroys first.
  TFoundation FType;
};

TEST_F(ColourTest, KeywordsAndDigitsTakeTheirColours) {
  SetText(u"int x = 42;\nfoo");
  E().SetFileType(&FType);
  const QImage img = E().RenderImage();
  EXPECT_GT(CountNear(img, Cells(0, 0, 3), Bgr(0x0000FF)), 8) << "reserved word in red";
  EXPECT_EQ(CountNear(img, Cells(0, 0, 3), Bgr(0xFF0000)), 0);
  EXPECT_GT(CountNear(img, Cells(0, 8, 10), Bgr(0xFF0000)), 4) << "digits in blue";
  EXPECT_EQ(CountNear(img, Cells(1, 0, 3), Bgr(0x0000FF)), 0) << "plain words keep the text colour";
}

TEST_F(ColourTest, SelectionUsesTheTypesSelectionItem) {
  SetText(u"abc def");
  E().SetFileType(&FType);
  Select(0, 3);
  const QImage img = E().RenderImage();
  // One pixel is trimmed at the top and bottom. Glyphs cover part of the fill, so only more than
  // half of the area has to be green.
  const QRect sel = Cells(0, 0, 3).adjusted(0, 1, 0, -1);
  EXPECT_GT(CountNear(img, sel, Bgr(0x00C000), 10), sel.width() * sel.height() / 2);
}

// The first render paints "in" while it is still a plain word; the typed "t" completes "int", so
// colours kept from that render would fail the second check.
TEST_F(ColourTest, EditsRecolourTheChangedRows) {
  SetText(u"in\nx");
  E().SetFileType(&FType);
  EXPECT_EQ(CountNear(E().RenderImage(), Cells(0, 0, 2), Bgr(0x0000FF)), 0);
  Select(2, 2);
  Type(QStringLiteral("t"));
  EXPECT_GT(CountNear(E().RenderImage(), Cells(0, 0, 3), Bgr(0x0000FF)), 8);
}

// The brackets of "f(a[1])" at offsets 1 and 6 form the outer pair. BracketPos1 is the one beside
// the caret and BracketPos2 its partner, so they swap when the caret moves from before the opening
// one to after the closing one.
TEST_F(ColourTest, BracketPairFollowsTheCaretWhenTheTypeAsksForIt) {
  SetText(u"f(a[1])");
  E().SetFileType(&FType);
  Select(1, 1);
  EXPECT_EQ(TWideEditor::BracketPos1, -1) << "highlighting is off by default";
  FType.Options.HighlightParens = 1;
  Select(1, 1);
  EXPECT_EQ(TWideEditor::BracketPos1, 1);
  EXPECT_EQ(TWideEditor::BracketPos2, 6);
  Select(7, 7);  // just after the closing one
  EXPECT_EQ(TWideEditor::BracketPos1, 6);
  EXPECT_EQ(TWideEditor::BracketPos2, 1);
}

TEST_F(ColourTest, SearchHighlightColoursEveryMatch) {
  SetText(u"abc ABC abc");
  E().SetFileType(&FType);
  FType.Colors.Items(ciSearchMatch)->Back = 0x00FFFF;
  E().SetHighlightText(u"abc");
  E().SetHighlightFlags(1);  // match case
  QImage img = E().RenderImage();
  const QColor yellow = Bgr(0x00FFFF);
  EXPECT_GT(CountNear(img, Cells(0, 0, 3), yellow, 10), 20);
  EXPECT_EQ(CountNear(img, Cells(0, 4, 7), yellow, 10), 0);
  EXPECT_GT(CountNear(img, Cells(0, 8, 11), yellow, 10), 20);
  E().SetHighlightFlags(0);
  img = E().RenderImage();
  EXPECT_GT(CountNear(img, Cells(0, 4, 7), yellow, 10), 20) << "ignoring case finds the capitals too";
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(ColourTest, GuideLinesOfTheTypeAreDrawnAtTheirColumns) {
  SetText(u"abc");
  FType.VertLines.push_back(TVertLine{10, 0x00FF00});
  E().SetFileType(&FType);
  const QImage img = E().RenderImage();
  // Row 3 lies below the single line of text, so no glyph can cover the sampled pixel. The
  // neighbour at x + 1 must differ, which keeps the line from spreading to the right.
  const int x = E().LB() + E().LM() + 10 * E().CharWidth() + 5;
  EXPECT_EQ(img.pixelColor(x, E().RowY(3)).rgb(), QColor(0, 0xFF, 0).rgb());
  EXPECT_NE(img.pixelColor(x + 1, E().RowY(3)).rgb(), QColor(0, 0xFF, 0).rgb());
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

// The count adds up over the editor's life. Setting text and flags before the first render costs
// one compilation together, and later each change adds one, however many rows or renders follow.
TEST_F(ColourTest, SearchHighlightPatternIsCompiledOncePerChange) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"abc ABC abc\n";
  SetText(text);
  E().SetFileType(&FType);
  E().SetHighlightText(u"abc");
  E().SetHighlightFlags(1);
  E().RenderImage();
  E().RenderImage();
  EXPECT_EQ(E().HighlightCompilations(), 1) << "not once per painted row";
  E().SetHighlightFlags(0);
  E().RenderImage();
  EXPECT_EQ(E().HighlightCompilations(), 2);
  E().SetHighlightText(u"ab");
  E().RenderImage();
  E().RenderImage();
  EXPECT_EQ(E().HighlightCompilations(), 3);
}

}  // namespace
}  // namespace qarvin
