/*
 * Checks page layout and drawing without a real printer. TPrinterFixture gives a TWidePrinter a
 * made-up device and a measurer with constant sizes, so that each expected position can be worked
 * out by hand. A test sets the text and settings, then reads the geometry and page count or draws
 * a page into a TPagePicture, which records the drawing as a list of operations. Body text is
 * recorded as single Char operations, while headers, footers and line numbers are Text operations
 * that index into the picture's own list of strings.
 */
#include "output/WidePrinter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "syntax/Foundation.h"
#include "textmodel/BaseStrings.h"
#include "textmodel/FontObj.h"

namespace qarvin {
namespace {

// Every character 10 px wide, 20 px high.
struct TFixedMeasurer : ICharMeasurer {
  int MeasureChar(char16_t) override { return 10; }
  int FontHeight() override { return 20; }
};

// A sheet at 254 dpi (10 px per mm) of 100 × 100 mm, printable everywhere.
struct TPrinterFixture {
  TFixedMeasurer Measurer;
  TWidePrinter Printer;
  TPrinterFixture() {
    TPrintDevice d;
    // 254 dots per inch over 25.4 mm gives 10 px per mm, so the 1000 px sides below are 100 mm.
    d.Dpi = 254;
    d.PaperWidth = d.PageWidth = 1000;
    d.PaperHeight = d.PageHeight = 1000;
    TPrintFont f;
    f.Height = 20;
    f.Ascent = 16;
    f.DigitWidth = 10;
    // The printer is handed a pointer to Measurer. That member is declared before Printer, so it
    // is built first and destroyed last, and the pointer stays valid for the printer's whole life.
    Printer.SetDevice(d, f, &Measurer);
  }
  std::vector<std::u16string> Texts(int page) {
    TPagePicture pic;
    Printer.DrawPage(page, pic);
    std::vector<std::u16string> out;
    // Only Text operations are collected, so the result holds headers, footers and line numbers in
    // drawing order but no body text. For these operations A is an index into Texts().
    for (const auto& op : pic.Ops())
      if (op.Kind == TPagePicture::TOp::Text) out.push_back(pic.Texts()[static_cast<size_t>(op.A)]);
    return out;
  }
};

std::u16string Lines(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += u"line\n";
  // Dropping the last line break makes n rows instead of n plus an empty one. n must be at least
  // 1, because pop_back on an empty string is undefined.
  s.pop_back();
  return s;
}

TEST(PrintPattern, Placeholders) {
  TPatternValues v;
  v.Page = 2;
  int asked = 0;
  v.PageCount = [&] { ++asked; return 3; };
  v.FullPath = u"/home/u/src/main.c";
  // The tm fields count years from 1900 and months from 0, so 126 and 0 mean January 2026. The
  // expected date 2026-1-5 also shows that nothing is padded with zeros.
  v.Now.tm_year = 126;
  v.Now.tm_mon = 0;
  v.Now.tm_mday = 5;
  v.LongTime = u"9:05:01";
  struct TCase {
    std::u16string Pattern, Expected;
  } cases[] = {
      {u"%p/%P", u"2/3"},
      {u"%F in %f", u"main.c in /home/u/src/main.c"},
      {u"%y-%m-%d %t", u"2026-1-5 9:05:01"},
      {u"100%% %x", u"100% x"},
      {u"end%", u"end%"},
  };
  // An unknown placeholder such as %x vanishes, a doubled percent gives one, and a lone percent at
  // the end stays.
  for (const TCase& c : cases) EXPECT_EQ(ExpandPrintPattern(c.Pattern, v), c.Expected);
  EXPECT_EQ(asked, 1);  // only the pattern that shows it asks for the count
}

TEST(WidePrinter, GeometryAndPageCount) {
  TPrinterFixture f;
  f.Printer.SetText(Lines(100), 4, nullptr);
  // 1000 px of height, 20 px rows: 50 rows a column.
  EXPECT_EQ(f.Printer.PageCount(), 2);
  EXPECT_EQ(f.Printer.Geometry().RowsPerColumn, 50);
  // A footer band of 1.5 rows: 48 rows.
  f.Printer.Settings.Footer = u"%p";
  f.Printer.Settings.FooterAlign = 2;
  // The band takes 30 px, so 970 / 20 gives 48 whole rows, and 100 lines then need three pages.
  EXPECT_EQ(f.Printer.Geometry().RowsPerColumn, (1000 - 30) / 20);
  EXPECT_EQ(f.Printer.PageCount(), 3);
  // Two columns: 96 rows a page.
  f.Printer.Settings.ColumnCount = 2;
  EXPECT_EQ(f.Printer.PageCount(), 2);
  // Margins in mm at 10 px each, the line gap too.
  f.Printer.Settings.MarginTop = 10;
  f.Printer.Settings.MarginBottom = 10;
  f.Printer.Settings.LineGap = 1;
  EXPECT_EQ(f.Printer.Geometry().Top, 100);
  EXPECT_EQ(f.Printer.Geometry().Bottom, 900);
  // The gap of 1 mm makes each row 20 + 10 = 30 px. The footer band remains 30 px, 1.5 times the
  // font height without the gap, so 770 / 30 gives 25 rows.
  EXPECT_EQ(f.Printer.Geometry().RowsPerColumn, (800 - 30) / 30);
}

TEST(WidePrinter, HeaderAlignmentNoneTakesNoSpace) {
  TPrinterFixture f;
  f.Printer.SetText(Lines(10), 4, nullptr);
  f.Printer.Settings.Header = u"title";
  f.Printer.Settings.HeaderAlign = 0;
  EXPECT_EQ(f.Printer.Geometry().HeaderHeight, 0);
  // The ten lines are still drawn, but as Char operations, which Texts leaves out.
  EXPECT_TRUE(f.Texts(0).empty());
  f.Printer.Settings.HeaderAlign = 1;
  EXPECT_EQ(f.Printer.Geometry().HeaderHeight, 30);
  EXPECT_EQ(f.Texts(0), std::vector<std::u16string>{u"title"});
}

TEST(WidePrinter, PageOfPageCountFootersCentred) {
  TPrinterFixture f;
  f.Printer.Settings.Footer = u"%p/%P";
  f.Printer.Settings.FooterAlign = 2;
  // 101 lines at 48 rows a page fill two pages and put five lines on a third.
  f.Printer.SetText(Lines(48 * 2 + 5), 4, nullptr);
  ASSERT_EQ(f.Printer.PageCount(), 3);
  for (int page = 0; page < 3; ++page) {
    TPagePicture pic;
    f.Printer.DrawPage(page, pic);
    const auto& ops = pic.Ops();
    auto it = std::find_if(ops.begin(), ops.end(), [](const auto& op) { return op.Kind == TPagePicture::TOp::Text; });
    ASSERT_NE(it, ops.end());
    // Adding the page index to the character 1 gives a single digit, which is enough for up to
    // nine pages.
    const std::u16string expected = std::u16string(1, u'1' + page) + u"/3";
    EXPECT_EQ(pic.Texts()[static_cast<size_t>(it->A)], expected);
    EXPECT_EQ(it->X, (1000 - 30) / 2);  // three characters of 10 px, centred
  }
  // The count follows the layout when the settings change.
  f.Printer.Settings.ColumnCount = 2;
  // Two columns hold 96 rows, so 101 lines now need two pages. The new setting takes effect
  // without another SetText.
  EXPECT_EQ(f.Printer.PageCount(), 2);
  EXPECT_EQ(f.Texts(1), std::vector<std::u16string>{u"2/2"});
}

TEST(WidePrinter, EachColumnHasItsOwnLineNumbers) {
  TPrinterFixture f;
  f.Printer.Settings.LineNumbers = true;
  f.Printer.Settings.NumberGap = 1;
  f.Printer.Settings.ColumnCount = 2;
  f.Printer.Settings.ColumnSpace = 2;
  f.Printer.SetText(Lines(60), 4, nullptr);
  ASSERT_EQ(f.Printer.PageCount(), 1);
  const auto& g = f.Printer.Geometry();
  EXPECT_EQ(g.NumberWidth, (2 + 2) * 10);  // 60 rows: two digits
  // The whole width adds up as 40 + 450 + 20 + 40 + 450 = 1000: number column, text, column space,
  // number column, text. The 10 px number gap lies inside the text width.
  EXPECT_EQ(g.TextWidth, (1000 - 40 - (20 + 40)) / 2);
  TPagePicture pic;
  f.Printer.DrawPage(0, pic);
  int numbers = 0;
  for (const auto& op : pic.Ops()) {
    if (op.Kind != TPagePicture::TOp::Text) continue;
    const std::u16string& t = pic.Texts()[static_cast<size_t>(op.A)];
    // The label is 20 px wide and ends at the right edge of the 40 px number column, so it starts
    // at 20.
    if (t == u"1:") { EXPECT_EQ(op.X, 40 - 20); }
    // The second number column ends at 40 + 450 + 20 + 40 = 550, and a three-character label
    // therefore starts at 520.
    if (t == u"51:") { EXPECT_EQ(op.X, g.TextWidth + 20 + 40 + 40 - 30); }  // right-aligned in column 2
    ++numbers;
  }
  EXPECT_EQ(numbers, 60);
  // The text of column 2 starts after its number column and the gap.
  auto firstChar = std::find_if(pic.Ops().begin(), pic.Ops().end(), [&](const auto& op) {
    return op.Kind == TPagePicture::TOp::Char && op.Y > 0 && op.X > g.TextWidth;
  });
  ASSERT_NE(firstChar, pic.Ops().end());
  EXPECT_EQ(firstChar->X, g.TextWidth + 20 + 40 + 40 + 10);
}

TEST(WidePrinter, WrappedLinesAreNumberedOnce) {
  TPrinterFixture f;
  f.Printer.Settings.LineNumbers = true;
  // A 100 mm page with 4-digit-wide numbers: the text column wraps at 1000/10 - 3 - 2 = 95 columns... a
  // line of 150 characters takes two rows but one number.
  f.Printer.SetText(std::u16string(150, u'x') + u"\nend", 4, nullptr);
  EXPECT_EQ(f.Printer.RowCount(), 3);
  EXPECT_EQ(f.Texts(0), (std::vector<std::u16string>{u"1:", u"2:"}));
  f.Printer.CountRows = true;
  // CountRows belongs to the printer and not to Settings, and Invalidate follows it here before
  // the page is drawn again. Each display row then gets its own number, including the wrapped one.
  f.Printer.Invalidate();
  EXPECT_EQ(f.Texts(0), (std::vector<std::u16string>{u"1:", u"2:", u"3:"}));
}

TEST(WidePrinter, APageWithNoRoomStillPrintsOneRowPerColumn) {
  TPrinterFixture f;
  f.Printer.Settings.MarginTop = 50;
  f.Printer.Settings.MarginBottom = 50;  // nothing left between them
  f.Printer.SetText(Lines(5), 4, nullptr);
  // The margins use up all 1000 px, but a column never drops below one row, so five lines give
  // five pages instead of a division by zero.
  EXPECT_EQ(f.Printer.Geometry().RowsPerColumn, 1);
  EXPECT_EQ(f.Printer.PageCount(), 5);
}

TEST(WidePrinter, ColourModeUsesTheParserAndMonochromeIsBlack) {
  TPrinterFixture f;
  TFoundation t;
  t.Options.BackColor = 0x00EEEE;
  t.ReserveList.SetCaseSensitive(true);
  // The style 5 combines bold (1) and underline (4).
  t.ReserveList.Add(TReserveRec{u"int", 0x0000FF, 0xFF0000, 5});
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
  f.Printer.SetText(u"int\tx", 4, &t);
  f.Printer.Settings.PrintMode = 1;
  TPagePicture pic;
  f.Printer.DrawPage(0, pic);
  const auto& ops = pic.Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].Kind, TPagePicture::TOp::Begin);
  EXPECT_EQ(ops[0].Color, 0x00EEEEu);
  int fills = 0, lines = 0;
  std::vector<std::pair<int, uint32_t>> chars;
  for (const auto& op : ops) {
    if (op.Kind == TPagePicture::TOp::Fill) ++fills;
    if (op.Kind == TPagePicture::TOp::Line) ++lines;
    if (op.Kind == TPagePicture::TOp::Char) chars.push_back({op.X, op.Color});
  }
  EXPECT_EQ(fills, 3);  // the keyword's cells
  EXPECT_EQ(lines, 3);  // and its underline
  // The characters are i, n, t and x; the tab moves the position but draws no Char operation.
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].second, 0x0000FFu);
  EXPECT_EQ(chars[3].first, 40);  // the tab reaches the stop at 4 cells
  EXPECT_EQ(chars[3].second, 0u);
  f.Printer.Settings.PrintMode = 0;
  TPagePicture mono;
  f.Printer.DrawPage(0, mono);
  // Mode 0 draws the same text with the same parser, but the page must be white, without fills,
  // and with each character black.
  EXPECT_EQ(mono.Ops()[0].Color, 0xFFFFFFu);
  for (const auto& op : mono.Ops()) {
    EXPECT_NE(op.Kind, TPagePicture::TOp::Fill);
    if (op.Kind == TPagePicture::TOp::Char) { EXPECT_EQ(op.Color, 0u); }
  }
}

TEST(WidePrinter, PlayingAPictureRepeatsItsDrawing) {
  TPrinterFixture f;
  f.Printer.Settings.Header = u"h";
  f.Printer.Settings.HeaderAlign = 3;
  f.Printer.SetText(u"ab", 4, nullptr);
  TPagePicture pic, copy;
  f.Printer.DrawPage(0, pic);
  // Play sends the recorded operations to another target, here a second picture, so the copy can
  // be compared with the original.
  pic.Play(copy);
  ASSERT_EQ(copy.Ops().size(), pic.Ops().size());
  EXPECT_EQ(copy.Texts(), pic.Texts());
  EXPECT_EQ(copy.Width(), 1000);
}

}  // namespace
}  // namespace qarvin
