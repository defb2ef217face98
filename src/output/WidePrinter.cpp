/*
 * Lays a private copy of the text out in printed columns and pages and draws any page onto a
 * canvas. SetText and SetDevice only store their input and mark the layout stale; the first
 * question about pages or rows runs Layout, which wraps the text, settles the geometry and counts
 * the pages. DrawPage then places the header, the numbered rows and the footer from that geometry.
 * In colour mode the rows get their attributes from a parser that is kept between pages and
 * advanced as needed. TPagePicture is a canvas that records the calls so that they can be replayed
 * elsewhere.
 */
#include "output/WidePrinter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/FreshText.h"
#include "syntax/BaseStringsSource.h"
#include "syntax/Foundation.h"
#include "syntax/StringParser.h"
#include "text/TabStop.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

// ---- the recorded page

void TPagePicture::BeginPage(int Width, int Height, uint32_t Back) {
  FWidth = Width;
  FHeight = Height;
  // The start of the page is recorded like any other call, so a replay passes on the page size and
  // background first. Earlier operations are kept, hence one picture per page.
  FOps.push_back({TOp::Begin, 0, 0, 0, Width, Height, Back});
}
void TPagePicture::FillRect(int X, int Y, int W, int H, uint32_t Color) {
  FOps.push_back({TOp::Fill, 0, X, Y, W, H, Color});
}
void TPagePicture::DrawChar(int X, int Baseline, char32_t Ch, uint32_t Color, uint8_t Style) {
  FOps.push_back({TOp::Char, Style, X, Baseline, static_cast<int32_t>(Ch), 0, Color});
}
void TPagePicture::DrawText(int X, int Baseline, std::u16string_view Text, uint32_t Color) {
  // The index is taken before the string is added below, so it refers to the entry about to be
  // created. The text is copied because the caller's view may not outlive the call.
  FOps.push_back({TOp::Text, 0, X, Baseline, static_cast<int32_t>(FTexts.size()), 0, Color});
  FTexts.emplace_back(Text);
}
void TPagePicture::DrawLine(int X1, int Y, int X2, uint32_t Color) {
  FOps.push_back({TOp::Line, 0, X1, Y, X2, 0, Color});
}
// Repeats the calls in recorded order, which matters because background fills must come before the
// characters over them.
void TPagePicture::Play(TPageCanvas& Target) const {
  for (const TOp& op : FOps) {
    switch (op.Kind) {
      case TOp::Begin: Target.BeginPage(op.A, op.B, op.Color); break;
      case TOp::Fill: Target.FillRect(op.X, op.Y, op.A, op.B, op.Color); break;
      case TOp::Char: Target.DrawChar(op.X, op.Y, static_cast<char32_t>(op.A), op.Color, op.Style); break;
      case TOp::Text: Target.DrawText(op.X, op.Y, FTexts[static_cast<size_t>(op.A)], op.Color); break;
      case TOp::Line: Target.DrawLine(op.X, op.Y, op.A, op.Color); break;
    }
  }
}

// ---- header and footer patterns

namespace {

void AppendNumber(std::u16string& out, long long n) {
  for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
}

// Accepts both kinds of slash; a path without either is returned whole, and one ending in a slash
// gives an empty name.
std::u16string BaseName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string DefaultLongTime(const std::tm& t) {
  char buf[32];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &t);
  std::u16string s;
  for (const char* p = buf; *p; ++p) s.push_back(static_cast<char16_t>(*p));
  return s;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;

}  // namespace

// Scans once and never rescans inserted text, so a percent sign within a file name is not
// expanded. For page 3, "%p of %%" gives "3 of %".
std::u16string ExpandPrintPattern(std::u16string_view Pattern, const TPatternValues& Values) {
  std::u16string out;
  out.reserve(Pattern.size() + 16);
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char16_t c = Pattern[i];
    if (c != u'%' || i + 1 == Pattern.size()) {
      out.push_back(c);
      continue;
    }
    const char16_t k = Pattern[++i];
    switch (k) {
      case u'F': out += BaseName(Values.FullPath); break;
      case u'P': AppendNumber(out, Values.PageCount ? Values.PageCount() : 1); break;
      case u'd': AppendNumber(out, Values.Now.tm_mday); break;
      case u'f': out += Values.FullPath; break;
      // std::tm counts months from 0 and years from 1900, hence the two corrections.
      case u'm': AppendNumber(out, Values.Now.tm_mon + 1); break;
      case u'p': AppendNumber(out, Values.Page); break;
      case u't': out += Values.LongTime; break;
      case u'y': AppendNumber(out, Values.Now.tm_year + 1900LL); break;
      default: out.push_back(k); break;
    }
  }
  return out;
}

// ---- the layout

TWidePrinter::TWidePrinter() : FView(std::make_unique<TBaseStrings>()) {}
TWidePrinter::~TWidePrinter() = default;

void TWidePrinter::SetText(std::u16string_view Text, int TabWidth, const TFoundation* Type) {
  SetText(std::vector<std::u16string_view>{Text}, TabWidth, Type);
}

void TWidePrinter::SetText(const std::vector<std::u16string_view>& Parts, int TabWidth, const TFoundation* Type) {
  // The parser was created on the source and the source on the view, so they are released in that
  // order before the view's text changes.
  FParser.reset();
  FSource.reset();
  FType = Type;
  FView->SetTabWidth(TabWidth);
  // The rows are made when the pages are first laid out, already at the printed width: a large text
  // is wrapped once rather than once per line and again per column.
  size_t total = 0;
  for (std::u16string_view part : Parts) total += part.size();
  FPendingText = ReserveFreshText(total);
  for (std::u16string_view part : Parts) FPendingText.append(part);
  FHasPending = true;
  // Empties the view of the previous text; the new one waits in FPendingText until Layout knows
  // the wrap width.
  FView->LoadText(u"", true);
  FWrapped = false;
  FLaidOut = false;
}

void TWidePrinter::SetDevice(const TPrintDevice& Device, const TPrintFont& Font, ICharMeasurer* Measurer) {
  FDevice = Device;
  FFont = Font;
  // Layout divides by the digit width, so a font reported as zero wide must still count as one
  // pixel.
  FFont.DigitWidth = std::max(1, FFont.DigitWidth);
  FFont.Height = std::max(1, FFont.Height);
  FMeasurer = Measurer;
  FView->FontObj().SetMeasurer(Measurer, FFont.DigitWidth, false);
  FLaidOut = false;
}

// Rounds to the nearest pixel: 10 mm at 600 dpi is 236.2, so 236.
int TWidePrinter::MmToPx(int Mm) const {
  return static_cast<int>(std::lround(static_cast<double>(Mm) * FDevice.Dpi / 25.4));
}

// Every public question about pages calls this first, so it must be cheap when nothing has
// changed. Settings is a public field, and comparing it with the last copy catches edits made
// without Invalidate.
void TWidePrinter::Layout() {
  Settings.Clamp();
  if (FLaidOut && Settings == FLaidOutSettings) return;
  const TPrinterSettings& s = Settings;
  TGeometry g;
  // The unprintable border is taken to be equal on opposite sides: a sheet 4960 wide with 4720
  // printable has 120 on each.
  const int borderX = std::max(0, (FDevice.PaperWidth - FDevice.PageWidth) / 2);
  const int borderY = std::max(0, (FDevice.PaperHeight - FDevice.PageHeight) / 2);
  // Margins count from the paper edge but drawing starts at the printable area, so the border is
  // subtracted. A 236 pixel margin with a border of 120 starts at 116, and one smaller than the
  // border starts at 0.
  g.Left = std::max(0, MmToPx(s.MarginLeft) - borderX);
  g.Top = std::max(0, MmToPx(s.MarginTop) - borderY);
  g.Right = std::min(FDevice.PageWidth, FDevice.PageWidth + borderX - MmToPx(s.MarginRight));
  g.Bottom = std::min(FDevice.PageHeight, FDevice.PageHeight + borderY - MmToPx(s.MarginBottom));
  const int lineHeight = FFont.Height + FFont.ExternalLeading;
  // A band takes one and a half lines, and none when it is switched off or its pattern is empty.
  g.HeaderHeight = s.HeaderAlign != 0 && !s.Header.empty() ? lineHeight * 3 / 2 : 0;
  g.FooterHeight = s.FooterAlign != 0 && !s.Footer.empty() ? lineHeight * 3 / 2 : 0;
  g.ColumnSpace = MmToPx(s.ColumnSpace);
  g.NumberGap = s.LineNumbers ? MmToPx(s.NumberGap) : 0;
  g.LineStep = std::max(1, lineHeight + MmToPx(s.LineGap));
  const int cols = s.ColumnCount;
  // Sets the number and text widths in g for a given row count and returns the wrap width in
  // characters. The number column holds the digits plus two more digit widths, so 1234 rows need
  // six.
  auto wrapFor = [&](int rows) {
    int digits = 1;
    for (int n = rows; n >= 10; n /= 10) ++digits;
    g.NumberWidth = s.LineNumbers ? (digits + 2) * FFont.DigitWidth : 0;
    const int numRight = g.Left + g.NumberWidth;
    // Each column has its own number strip. With 800 pixels, two columns, strips of 48 and a space
    // of 16, each text column gets (800 - 48 - 64) / 2 = 344, which at 8 pixels a digit wraps at
    // 41.
    g.TextWidth = (g.Right - numRight - (g.ColumnSpace + g.NumberWidth) * (cols - 1)) / cols;
    return std::clamp(g.TextWidth / FFont.DigitWidth - 2, 20, 2500);
  };
  if (FHasPending) {
    // The line count is the row count's lower bound: a first guess that is rarely off by a digit.
    const long long lines = 1 + std::count(FPendingText.begin(), FPendingText.end(), u'\n');
    // The wrap width has to be in place before the load, so that the rows are made at it directly.
    FView->SetWrapWidth(wrapFor(static_cast<int>(std::min<long long>(lines, INT32_MAX))));
    FView->LoadTextFrom(std::move(FPendingText), true);
    FPendingText = std::u16string();
    FHasPending = false;
    FWrapped = true;
    FWrappedGeneration = FView->FontObj().Generation();
  }
  // The number column's width depends on the row count, which depends on the wrap width that the
  // number column narrows: repeat until the wrap width settles (it moves by a digit at most).
  int wrap = -1;
  // The limit of eight rounds guarantees an end should two widths keep alternating.
  for (int round = 0; round < 8; ++round) {
    const int next = wrapFor(FView->RowCount());
    if (next == wrap) break;
    wrap = next;
    const unsigned generation = FView->FontObj().Generation();
    // An unchanged width still needs a rewrap when the font's generation has moved on since the
    // rows were made.
    if (FView->WrapWidth() != wrap) {
      FView->SetWrapWidth(wrap);
    } else if (!FWrapped || FWrappedGeneration != generation) {
      FView->RewrapAll();
    }
    FWrapped = true;
    FWrappedGeneration = generation;
  }
  g.WrapColumns = wrap;
  const int bodyTop = g.Top + g.HeaderHeight;
  const int footerTop = g.Bottom - g.FooterHeight;
  // A page on which no line fits still takes one row per column, so that printing always ends.
  g.RowsPerColumn = std::max(1, (footerTop - bodyTop) / g.LineStep);
  const long long perPage = static_cast<long long>(g.RowsPerColumn) * cols;
  // Rounds up, so 101 rows at 50 a page take 3 pages, and an empty text still has one.
  FPageCount = static_cast<int>(std::max<long long>(1, (FView->RowCount() + perPage - 1) / perPage));
  FGeo = g;
  FLaidOutSettings = Settings;
  FLaidOut = true;
  // The rows may have been made anew, so parsing has to restart from row 0.
  FParser.reset();
  FSource.reset();
  FParsedTo = 0;
}

int TWidePrinter::PageCount() {
  Layout();
  return FPageCount;
}

int TWidePrinter::RowCount() {
  Layout();
  return FView->RowCount();
}

std::pair<int, int> TWidePrinter::PageRows(int Page) {
  Layout();
  const long long perPage = static_cast<long long>(FGeo.RowsPerColumn) * Settings.ColumnCount;
  // A page past the end yields an empty range instead of an invalid one: with 120 rows at 50 a
  // page, page 2 is [100, 120) and page 3 is [120, 120).
  const long long first = std::clamp<long long>(Page * perPage, 0, FView->RowCount());
  const long long last = std::min<long long>(first + perPage, FView->RowCount());
  return {static_cast<int>(first), static_cast<int>(last)};
}

int TWidePrinter::TextWidthOf(std::u16string_view S) {
  int w = 0;
  for (char16_t c : S) w += FView->FontObj().CharWidth(c);
  return w;
}

void TWidePrinter::DrawBand(TPageCanvas& Canvas, const std::u16string& Pattern, uint8_t Align, int Top,
                            int Height, int Page) {
  if (Height <= 0) return;
  TPatternValues v;
  v.Page = Page + 1;
  // Reads the field directly, since DrawPage has already brought the layout up to date.
  v.PageCount = [this] { return FPageCount; };
  v.FullPath = FileName;
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &v.Now);
  // The time is formatted only if the pattern can use it.
  if (Pattern.find(u"%t") != std::u16string::npos) v.LongTime = LongTime ? LongTime(v.Now) : DefaultLongTime(v.Now);
  const std::u16string text = ExpandPrintPattern(Pattern, v);
  const int w = TextWidthOf(text);
  int x = FGeo.Left;
  // Alignments other than 2 and 3 keep the left edge.
  if (Align == 2) x = (FGeo.Left + FGeo.Right - w) / 2;
  if (Align == 3) x = FGeo.Right - w;
  const int lineHeight = FFont.Height + FFont.ExternalLeading;
  // Centres the line in the band: with height 24, a line of 16 and an ascent of 12, the baseline
  // is 16 below Top.
  const int baseline = Top + (Height - lineHeight) / 2 + FFont.Ascent + FFont.ExternalLeading;
  Canvas.DrawText(x, baseline, text, kBlack);
}

// Draws one row from X rightwards, px being the running offset. In monochrome mode attributes are
// never fetched, and everything is drawn black without fills or underlines.
void TWidePrinter::DrawRow(TPageCanvas& Canvas, int Row, int X, int Y, uint32_t PageBack) {
  TBaseStrings& v = *FView;
  const int len = v.RowAttr(Row)->Length;
  const bool color = Settings.PrintMode == 1;
  const TColumnAttr* attrs = nullptr;
  if (color && FType) {
    if (!FSource) FSource = std::make_unique<TBaseStringsSource>(v);
    if (!FParser) FParser = FType->CreateParser(*FSource);
    try {
      // Rows before this one must be parsed first, because pages may be drawn in any order. If row
      // 100 is asked for first, rows 0 to 99 are parsed, FParsedTo becomes 101, and row 101 then
      // needs no catching up.
      if (Row > FParsedTo) FParser->ParseRows(FParsedTo, Row - 1);
      FParser->ColorRow(Row);
      FParsedTo = std::max(FParsedTo, Row + 1);
      attrs = ColumnAttrBuffer();
    } catch (...) {
      attrs = nullptr;  // a row the parser cannot colour prints plain
    }
  }
  uint32_t textColor = FType ? FType->Options.TextColor : kBlack;
  if (textColor > kWhite) textColor = kBlack;
  const int baseline = Y + FFont.Ascent + FFont.ExternalLeading;
  const char16_t* chars = len > 0 ? v.CharPtr(v.RowOffset(Row), len) : nullptr;
  TFontObj& font = v.FontObj();
  int px = 0;
  for (int i = 0; i < len; ++i) {
    const char16_t c = chars[i];
    const TColumnAttr* a = attrs ? &attrs[i] : nullptr;
    const bool underline = color && a && (a->Style & 4);
    // Blanks put no character on the canvas, but their background and underline still show.
    if (c == u'\t' || c == u' ' || c == u'\u3000') {
      // A tab's width depends on where it starts, so it is worked out from px rather than taken
      // from the font.
      const int w = c == u'\t' ? TabWidthAt(px, v.TabWidth(), FFont.DigitWidth) : font.CharWidth(c);
      if (color && a && a->Back <= kWhite && a->Back != PageBack) Canvas.FillRect(X + px, Y, w, FFont.Height, a->Back);
      if (underline) Canvas.DrawLine(X + px, baseline, X + px + w, a->Fore <= kWhite ? a->Fore : textColor);
      px += w;
      continue;
    }
    int w = font.CharWidth(c);
    char32_t cp = c;
    // Joins a surrogate pair into one code point, so D83D DE00 is drawn as 1F600 with the
    // attributes of its first half. A lone half is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < len && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000) {
      cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
      w += font.CharWidth(chars[i + 1]);
      ++i;
    }
    if (color) {
      const uint32_t fore = a && a->Fore <= kWhite ? a->Fore : textColor;
      if (a && a->Back <= kWhite && a->Back != PageBack) Canvas.FillRect(X + px, Y, w, FFont.Height, a->Back);
      // Only bold and italic go to the canvas as style; the underline bit is drawn as a separate
      // line.
      Canvas.DrawChar(X + px, baseline, cp, fore, a ? static_cast<uint8_t>(a->Style & 3) : 0);
      if (underline) Canvas.DrawLine(X + px, baseline, X + px + w, fore);
    } else {
      Canvas.DrawChar(X + px, baseline, cp, kBlack, 0);
    }
    px += w;
  }
}

void TWidePrinter::DrawPage(int Page, TPageCanvas& Canvas, const std::function<void(int Row)>& Rows) {
  Layout();
  const TPrinterSettings& s = Settings;
  uint32_t back = kWhite;
  if (s.PrintMode == 1 && FType) back = FType->Options.BackColor > kWhite ? kWhite : FType->Options.BackColor;
  Canvas.BeginPage(FDevice.PageWidth, FDevice.PageHeight, back);
  DrawBand(Canvas, s.Header, s.HeaderAlign, FGeo.Top, FGeo.HeaderHeight, Page);
  const auto [first, last] = PageRows(Page);
  TBaseStrings& v = *FView;
  uint32_t numberColor = s.NumberColor;
  // A value above 0xFFFFFF means no colour of its own: the numbers then follow the type's text
  // colour in colour mode, and are black otherwise.
  if (numberColor > kWhite) {
    numberColor = FType && s.PrintMode == 1 ? FType->Options.TextColor : kBlack;
    if (numberColor > kWhite) numberColor = kBlack;
  }
  const int bodyTop = FGeo.Top + FGeo.HeaderHeight;
  for (int row = first; row < last; ++row) {
    const int index = row - first;
    // Rows fill a column from top to bottom before the next one starts: with 50 rows a column, the
    // page's row 63 lands in column 1, 13 steps down.
    const int column = index / FGeo.RowsPerColumn;
    const int y = bodyTop + (index % FGeo.RowsPerColumn) * FGeo.LineStep;
    const int numX = FGeo.Left + column * (FGeo.TextWidth + FGeo.ColumnSpace + FGeo.NumberWidth);
    const int textX = numX + FGeo.NumberWidth + FGeo.NumberGap;
    if (s.LineNumbers) {
      // A row that continues a wrapped line gets no number unless rows themselves are counted; a
      // RowEnd of 2 on the previous row marks the end of a line.
      const bool startsLine = CountRows || row == 0 || v.RowAttr(row - 1)->RowEnd == 2;
      if (startsLine) {
        const long long number = static_cast<long long>(s.FirstLineNumber) + (CountRows ? row : v.RowToLine(row));
        std::u16string label;
        AppendNumber(label, number);
        label.push_back(u':');
        const int w = TextWidthOf(label);
        // Labels are right-aligned in the number strip, so their colons line up whatever the digit
        // count.
        Canvas.DrawText(numX + FGeo.NumberWidth - w, y + FFont.Ascent + FFont.ExternalLeading, label, numberColor);
      }
    }
    DrawRow(Canvas, row, textX, y, back);
    if (Rows) Rows(row);
  }
  DrawBand(Canvas, s.Footer, s.FooterAlign, FGeo.Bottom - FGeo.FooterHeight, FGeo.FooterHeight, Page);
}

}  // namespace qarvin
