// Painting into the back buffer and copying the update region to the window.
#include <QApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <algorithm>

#include "editor/EditorColors.h"
#include "editor/ModelAccess.h"
#include "editor/WideEditor.h"
#include "syntax/StringParser.h"
#include "text/TabStop.h"

namespace qarvin {

QColor TWideEditor::Color(uint32_t value) const { return ColorFromValue(value, palette()); }

// Everything that can still widen the region (buffer growth, rewrapping, parsing) runs before any
// drawing. PaintArea and the copy to the window then use the same region, so the rest of the back
// buffer must still hold the picture from earlier paints.
void TWideEditor::paintEvent(QPaintEvent* e) {
  const QSize client = viewport()->size();
  QRegion region = e->region();
  // Each dimension only grows: an 800 x 600 buffer and a 700 x 900 viewport give 800 x 900. The
  // new image starts with undefined pixels, which is why the whole client area is then painted.
  if (FBackBuffer.width() < client.width() || FBackBuffer.height() < client.height()) {
    // Unlike a platform that repaints on the next message, draw at once: the whole area is due anyway.
    FBackBuffer = QImage(std::max(client.width(), FBackBuffer.width()),
                         std::max(client.height(), FBackBuffer.height()), QImage::Format_RGB32);
    region = QRegion(QRect(QPoint(0, 0), client));
  }
  bool rewrapped = false;
  // One rewrap can call for another, so the width is checked again after every change. The limit
  // of four rounds ends the loop if the checks never settle.
  for (int guard = 0; guard < 4 && CheckWrapWidth(); ++guard) rewrapped = true;
  if (rewrapped) {
    UpdateVisible();
    region = QRegion(QRect(QPoint(0, 0), client));
  }
  // The rows shown are coloured from the states above them: parse down to the last one first. When that
  // changed states, rows outside the update region may look different too.
  if (ParseForView(std::min(FStrings->RowCount() - 1, FTopRow + FVisibleRows)) >= FTopRow - 1)
    region = QRegion(QRect(QPoint(0, 0), client));
  // The handler runs before a painter is open on the back buffer. The region is already fixed by
  // then, so what it changes outside that region is not drawn in this pass.
  if (OnPaint) OnPaint(this);
  {
    // The inner scope ends this painter before the image is used as a source for the window.
    QPainter p(&FBackBuffer);
    PaintArea(p, region);
  }
  QPainter w(viewport());
  // Source and target rectangles are the same because the buffer uses viewport coordinates, even
  // when it is larger than the viewport.
  for (const QRect& r : region) w.drawImage(r, FBackBuffer, r);
  // The caret is drawn over the copy, never into the back buffer; during a composition it stands at the
  // composition's cursor, unless the input method hides it.
  if (FCaretVisible && (hasFocus() || FDropCaretShown)) {
    const QRect cr = CaretRect();
    if (FPreedit.isEmpty() || FPreeditCursorVisible || FDropCaretShown) w.fillRect(cr, Color(FOptions.TextColor));
    // UpdateCaret needs this rectangle to erase the caret from where it was last drawn, which may
    // differ from where CaretRect puts it by then.
    FCaretShownRect = cr;
  }
}

// A null image measures 0 x 0, so the next paintEvent allocates a new buffer and redraws the whole
// client area without any extra flag.
void TWideEditor::hideEvent(QHideEvent* e) {
  // A hidden editor keeps no window-sized image: a shell with many documents shows one at a time.
  FBackBuffer = QImage();
  QAbstractScrollArea::hideEvent(e);
}

bool TWideEditor::HasBackBuffer() const { return !FBackBuffer.isNull(); }

// Goes through the same wrap, parse and PaintArea steps as paintEvent, but always for the whole
// client area, without calling OnPaint and without the caret. The shared back buffer is left fully
// painted, so later partial paints can still build on it.
QImage TWideEditor::RenderImage() {
  const QSize client = viewport()->size();
  if (FBackBuffer.width() < client.width() || FBackBuffer.height() < client.height())
    FBackBuffer = QImage(client, QImage::Format_RGB32);
  for (int guard = 0; guard < 4 && CheckWrapWidth(); ++guard) UpdateVisible();
  ParseForView(std::min(FStrings->RowCount() - 1, FTopRow + FVisibleRows));
  {
    QPainter p(&FBackBuffer);
    PaintArea(p, QRegion(QRect(QPoint(0, 0), client)));
  }
  // The buffer may be larger than the viewport, so only the client part is cut out. The copy has
  // its own pixels and later painting does not change it.
  return FBackBuffer.copy(QRect(QPoint(0, 0), client));
}

// Order matters here: the background, gutter, ruler and rows come first, then the optional
// inversion, and last the mark column, guide lines and wrap line, which therefore keep their own
// colours. Clipping to the region protects the parts of the back buffer that are not being
// renewed.
void TWideEditor::PaintArea(QPainter& p, const QRegion& region) {
  TBaseStrings& s = *FStrings;
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  p.setClipRegion(region);
  const QColor back = Color(FOptions.BackColor);
  for (const QRect& r : region) p.fillRect(r, back);
  p.setFont(FFont);
  const int lb = LB();
  const int tm = TM();
  const int rh = RH();
  const QColor leftBack = Color(FOptions.LeftBarBackColor);
  const QColor leftPen = Color(FOptions.LeftBarColor);
  if (FShowLeftBar && tm > 0) {
    const int y0 = FShowRuler ? kRulerHeight + 1 : 0;
    p.fillRect(QRect(13, y0, lb + 10 - 13, tm), leftBack);
    p.setPen(leftPen);
    p.drawLine(lb + 10, y0, lb + 10, y0 + tm);
  }
  if (FShowRuler && region.intersects(QRect(0, 0, cw, kRulerHeight + 1))) PaintRuler(p, region.boundingRect());

  const int rows = s.RowCount();
  int lineNo = 1;
  // Rows are screen rows and a wrapped line has several, so the number of the first visible line
  // has to be looked up. The row loop counts on from there.
  if (!FOptions.RowNumbers && FShowLeftBar) lineNo = 1 + LineOfRow(s, FTopRow);
  const TCaret caret = CaretOf(s);
  const bool selEmpty = s.AnchorPos() == s.CaretPos();
  std::vector<int> marksAt;
  // Marks cannot outlive the text: they are dropped here, before the count below is read.
  if (s.TextLength() == 0 && s.MarkCount() > 0) s.ClearMarks();
  // Marks are line starts in ascending order: find the first one at or after the top row.
  const int markCount = s.MarkCount();
  int markIndex = 0;
  if (markCount > 0 && FTopRow < rows) {
    const int topOffset = s.RowOffset(FTopRow);
    int lo = 0, hi = markCount;
    // Marks below lo lie before the top row, and those from hi on lie at or after it. With marks
    // at 0, 40 and 90 and a top offset of 40, hi drops to 1, then lo rises to 1, and the search
    // ends at the mark at 40.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (s.Marks(mid) < topOffset) lo = mid + 1;
      else hi = mid;
    }
    markIndex = lo;
  }
  QFont boldFont = FFont;
  boldFont.setBold(true);
  // The row with a composition may take more than one screen line; the rows below it move down.
  const int composeRow = FPreedit.isEmpty() ? -1 : Compose().Row;
  int y = tm + rh;
  for (int j = 0; j < FVisibleRows; ++j, y += FRowHeight) {
    const int r = FTopRow + j;
    // FVisibleRows may count more rows than fit once a composition has pushed rows down, so the
    // real position is checked as well.
    if (y > ch) break;
    const bool exists = r < rows;
    const int height = (exists && r == composeRow ? Compose().Lines : 1) * FRowHeight;
    if (exists && region.intersects(QRect(lb + 6, y, cw - lb - 6, height))) {
      // The caret line is marked only while nothing is selected.
      const bool caretLine = selEmpty && FOptions.CaretLineColor != kNoColor && r == caret.Row;
      PaintRow(p, r, y, caretLine);
    }
    if (region.intersects(QRect(13, y, lb + 10 - 13, height)) || FOptions.RowNumbers) {
      if (FShowLeftBar) p.fillRect(QRect(13, y, lb + 10 - 13, height), leftBack);
      if (exists) {
        const int offset = s.RowOffset(r);
        while (markIndex < markCount && s.Marks(markIndex) < offset) ++markIndex;
        // Only the position is noted, since the circles are drawn after the inversion. Rows
        // skipped by the region test do not advance markIndex; the loop above catches up at the
        // next row that is handled.
        if (markIndex < markCount && s.Marks(markIndex) == offset) marksAt.push_back(y);
        if (FShowLeftBar) {
          p.setPen(leftPen);
          p.drawLine(lb + 10, y, lb + 10, y + height);
          QString number;
          bool bold = false;
          if (FOptions.RowNumbers) {
            // Padding on the left lines the digits up: row index 41 with four gutter digits
            // becomes two spaces and 42.
            number = QString::number(r + 1).rightJustified(FGutterDigits, QLatin1Char(' '));
          } else {
            // RowEnd 1 means the row above wraps into this one, so this row continues a line and
            // gets no number.
            const bool firstOfLine = r == 0 || s.RowAttr(r - 1)->RowEnd != 1;
            // An empty last row gets no number, except in an empty document, where row 0 still
            // shows 1.
            const bool emptyLast = r == rows - 1 && s.RowAttr(r)->Length == 0 && r > 0;
            if (firstOfLine && !emptyLast) {
              number = QString::number(lineNo).rightJustified(FGutterDigits, QLatin1Char(' '));
              // Bold line numbers point out changed lines.
              bold = s.RowAttr(r)->Changed != 0;
            }
          }
          if (!number.isEmpty()) {
            p.setFont(bold ? boldFont : FFont);
            int x = FCharWidth - FCharWidth / 3 + 13;
            const int ty = y + FOptions.LineSpacing / 2 + FAscent;
            // Digits are placed one by one at a fixed step, so bold and normal numbers share the
            // same columns. Padding spaces only move the position on.
            for (QChar d : number) {
              if (d != QLatin1Char(' ')) p.drawText(x, ty, QString(d));
              x += FCharWidth;
            }
            p.setFont(FFont);
          }
        }
      }
    }
    // RowEnd 2 ends a line. This stands outside the region tests because rows that are not redrawn
    // must still be counted.
    if (exists && s.RowAttr(r)->RowEnd == 2) ++lineNo;
    // The loop header adds one row height, and this adds the rest. For a composition row of 3
    // screen lines at 20 pixels, 40 are added here and 20 by the header.
    y += height - FRowHeight;
  }
  if (FOptions.Inverse) {
    // XOR with white flips every bit of a colour: 0x102030 becomes 0xEFDFCF. The background fill
    // at the start renewed these same rectangles, so an earlier inversion is not undone by this
    // one.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const QRect& r : region) p.fillRect(r, Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Mark column.
  const int my = FShowRuler ? kRulerHeight + 1 : 0;
  p.fillRect(QRect(0, my, kMarkColumnWidth, ch - my), palette().color(QPalette::Button));
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(kMarkColumnWidth, my, kMarkColumnWidth, ch);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int y : marksAt) {
    p.setPen(Color(FOptions.MarkBorderColor));
    p.setBrush(Color(FOptions.MarkColor));
    // A QRect built from two points includes both corners, so the circle is 9 pixels wide. With a
    // row height of 20 and a character width of 8 it covers y + 5 to y + 15.
    p.drawEllipse(QRect(QPoint(2, y + FCharWidth - 3), QPoint(10, y + FRowHeight - FCharWidth + 3)));
  }
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The type's guide lines, then the wrap line.
  const int lineTop = FShowRuler ? kRulerHeight + 1 : 0;
  for (const auto& [column, colour] : VertLinesOf(FFileType)) DrawVerticalLine(p, column, colour);
  if (FOptions.ShowWrapLine && FWrapMode != 0) {
    // This is the same formula as in DrawVerticalLine. With lb 40, no further margin, 80 columns
    // of 8 pixels and no scrolling, the line stands at x = 685.
    const int x = lb + LM() + WrapColumns() * FCharWidth - FLeftPixel + 5;
    // Once scrolled to the gutter's edge or beyond, the line is left out, as it would otherwise
    // cross the line numbers.
    if (x > lb + 6) {
      p.setPen(Color(FOptions.WrapLineColor));
      p.drawLine(x, lineTop, x, ch);
    }
  }
  p.setClipping(false);
}

// Columns outside 1 to 2000 are ignored, and so is a line that scrolling has moved into the
// gutter.
void TWideEditor::DrawVerticalLine(QPainter& p, int column, uint32_t colour) {
  if (column < 1 || column > 2000) return;
  const int x = LB() + LM() + column * FCharWidth - FLeftPixel + 5;
  if (x <= LB() + 6) return;
  p.setPen(Color(colour));
  p.drawLine(x, FShowRuler ? kRulerHeight + 1 : 0, x, ClientHeight());
}

// Sets FAttrs for columns 0 to len - 1. The buffer grows but never shrinks here, so entries from
// len on may be left over from another row and must not be read. A first row of 10 characters
// allocates 128 entries.
void TWideEditor::FillRowAttrs(int row, int len) {
  if (static_cast<int>(FAttrs.size()) < len) FAttrs.resize(static_cast<size_t>(std::max(len, 64)) * 2);
  if (TStringParser* parser = Parser()) {
    try {
      // ColorRow has to run before the column buffer is read, as that is where its result is
      // picked up.
      parser->ColorRow(row);
      const TColumnAttr* a = ColumnAttrBuffer();
      for (int i = 0; i < len; ++i) FAttrs[static_cast<size_t>(i)] = TCellAttr{a[i].Fore, a[i].Back, a[i].Style};
      return;
    } catch (...) {
      // A row the parser cannot colour is drawn plain.
    }
  }
  // Reached without a parser or after an exception. It overwrites the whole range, so a row is
  // never left half coloured.
  for (int i = 0; i < len; ++i) FAttrs[static_cast<size_t>(i)] = TCellAttr{kNoColor, kNoColor, 0};
}

// In style, bit 1 is bold, 2 italic and 4 underline. Text without italics or surrogates goes out
// as one glyph run; anything else is drawn character by character. Both ways advance by the given
// widths, never by what the drawn font measures, and neither fills a background.
void TWideEditor::DrawRun(QPainter& p, int x, int yBase, const char16_t* chars, const int* widths, int n,
                          uint32_t color, uint8_t style) {
  if (n <= 0) return;
  const QColor pen = Color(color == kNoColor ? FOptions.TextColor : color);
  p.setPen(pen);
  const bool italic = (style & 2) != 0;
  bool plain = !italic;
  // A surrogate is only half a character and has no glyph of its own, so one of them sends the
  // whole run to the slower path.
  for (int i = 0; i < n && plain; ++i) plain = !QChar::isSurrogate(chars[i]);
  if (plain) {
    // One glyph run per colour run at the widths of the font object, so the text lands exactly where
    // caret, selection and wrapping expect it.
    if (!FRawFont.isValid()) FRawFont = QRawFont::fromFont(FFont);
    FGlyphs.resize(static_cast<size_t>(n));
    int count = n;
    if (FRawFont.glyphIndexesForChars(reinterpret_cast<const QChar*>(chars), n, FGlyphs.data(), &count) &&
        count == n) {
      FGlyphPos.resize(static_cast<size_t>(n));
      QVector<quint32> glyphs;
      QVector<QPointF> positions;
      glyphs.reserve(n);
      positions.reserve(n);
      int px = x;
      for (int i = 0; i < n; ++i) {
        // Glyph index 0 is the font's missing-glyph entry.
        if (FGlyphs[static_cast<size_t>(i)] == 0) {
          // Not in the editor font: let Qt find a fallback face for this one character.
          p.drawText(px, yBase, QString(QChar(chars[i])));
        } else {
          glyphs.push_back(FGlyphs[static_cast<size_t>(i)]);
          positions.push_back(QPointF(px, yBase));
        }
        // The step is the same for a fallback glyph, so the characters after it stay on their
        // columns.
        px += widths[i];
      }
      if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(FRawFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        // Drawing the run again one pixel to the right thickens it without changing any width.
        if (style & 1) p.drawGlyphRun(QPointF(1, 0), run);  // the editor font has no bold face
      }
    } else {
      // The glyph lookup failed or did not give one glyph per character, so the run is drawn by
      // the loop below instead.
      plain = false;
    }
  }
  if (!plain) {
    QFont f = FFont;
    f.setItalic(italic);
    f.setBold(style & 1);
    p.setFont(f);
    int px = x;
    for (int i = 0; i < n; ++i) {
      int k = 1;
      // A surrogate pair is drawn as one string and takes the widths of both units. A lone
      // surrogate is drawn by itself.
      if (QChar::isHighSurrogate(chars[i]) && i + 1 < n && QChar::isLowSurrogate(chars[i + 1])) k = 2;
      p.drawText(px, yBase, QString(reinterpret_cast<const QChar*>(chars + i), k));
      for (int m = 0; m < k; ++m) px += widths[i + m];
      i += k - 1;
    }
    p.setFont(FFont);
  }
  if (style & 4) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += widths[i];
    p.drawLine(x, yBase + 1, x + total - 1, yBase + 1);
  }
}

// The row must exist. Attributes are filled first, then covered by the highlights, then shifted
// for a composition; after that come widths, selection background, characters and end marks. The
// save and restore pair keeps the narrower clip and the pen changes from reaching the caller.
void TWideEditor::PaintRow(QPainter& p, int row, int y, bool caretLine) {
  TBaseStrings& s = *FStrings;
  const TLineAttr* attr = s.RowAttr(row);
  const int len = attr->Length;
  const int offset = s.RowOffset(row);
  const int f = (FAscent - FHalfLeading) / 2;
  const int x0 = LB() + LM() + 3 - FLeftPixel;
  const int textLeft = LB() + 6;
  const int cw = ClientWidth();
  const int cell = FCharWidth;
  // The caret's row during a composition: its cells are the row's characters with the composition's in
  // [preFrom, preTo), laid out over one or more screen lines.
  const TComposeLayout* comp = !FPreedit.isEmpty() && Compose().Row == row ? &Compose() : nullptr;
  const int preLen = comp ? static_cast<int>(FPreedit.size()) : 0;
  // Without a composition preFrom and preTo both equal len, so no cell counts as composed. With 10
  // characters and a composition of 3 at column 4, cells 4 to 6 are the composition, n is 13, and
  // cell 8 is column 5 of the model.
  const int preFrom = comp ? comp->Col : len;
  const int preTo = preFrom + preLen;
  const int n = len + preLen;
  const int lines = comp ? comp->Lines : 1;
  p.save();
  p.setClipRect(QRect(textLeft, y, cw - textLeft, lines * FRowHeight), Qt::IntersectClip);

  FillRowAttrs(row, len);
  // The highlights write by model column, so they must run before the composition shifts the
  // attributes.
  if (!FHighlightText.empty()) {
    uint32_t fore = 0xFFFFFF, bk = 0x0080FF;
    uint8_t style = 0;
    SearchMatchColors(FFileType, fore, bk, style);
    OverlayHighlight(FHighlightMatcher, row, len, FHighlightText, FHighlightFlags, fore, bk, style);
  }
  // This comes after the search highlight and so wins where both match.
  if (!FScriptHighlightText.empty())
    OverlayHighlight(FScriptHighlightMatcher, row, len, FScriptHighlightText, FScriptHighlightFlags, FScriptFore,
                     FScriptBack, FScriptStyle);
  if (comp) {
    // The row's attributes move right past the composition, whose cells take the clauses' looks.
    if (static_cast<int>(FAttrs.size()) < n) FAttrs.resize(static_cast<size_t>(n) * 2);
    // The two ranges overlap and the target lies to the right, so the move has to start from the
    // end; going forwards would overwrite attributes not yet moved.
    std::move_backward(FAttrs.begin() + preFrom, FAttrs.begin() + len, FAttrs.begin() + n);
    for (int k = 0; k < preLen; ++k) {
      const TPreeditClause* clause = ClauseAt(k);
      FAttrs[static_cast<size_t>(preFrom + k)] =
          clause ? TCellAttr{clause->Fore, clause->Back, static_cast<uint8_t>(clause->Bold ? 1 : 0)}
                 : TCellAttr{kNoColor, kNoColor, 0};
    }
  }

  const auto [selX, selY] = SelColsOf(s, row);
  const bool hasSel = selX != selY;
  // A negative start means that the selection begins before this row.
  const int selFrom = selX < 0 ? 0 : selX;
  uint32_t selFore = kNoColor, selBack = kNoColor;
  SelectionColors(FFileType, selFore, selBack);
  const QColor selBackColor = selBack == kNoColor ? palette().color(QPalette::Highlight) : Color(selBack);
  const uint32_t selForeValue = selFore == kNoColor ? kSystemColorBase | 14 : selFore;
  // Stays null for an empty row without a composition. The loops below then have no cells to visit
  // and never read it.
  const char16_t* chars = comp ? comp->Chars.data() : len > 0 ? s.CharPtr(offset, len) : nullptr;
  // The composition is never selected; the row's characters keep their columns in the model.
  auto isPre = [&](int i) { return i >= preFrom && i < preTo; };
  auto colOf = [&](int i) { return i < preFrom ? i : i - preLen; };
  auto selected = [&](int i) { return hasSel && !isPre(i) && colOf(i) >= selFrom && colOf(i) < selY; };

  // Widths first: the tab rule depends on the pen position.
  const int* widths;
  int visibleEnd = n;
  if (comp) {
    widths = comp->Widths.data();
  } else {
    if (static_cast<int>(FWidths.size()) < len + 1) FWidths.resize(static_cast<size_t>(len + 1) * 2);
    TFontObj& font = s.FontObj();
    const int tabColumns = WrapTabWidth(s);
    // px is measured from the start of the row, unscrolled, so the scroll offset is part of the
    // limit. With 80 visible columns of 8 pixels and a scroll of 40 the limit is 680, and
    // measuring stops once px passes 688.
    const int limit = FVisibleCols * cell + FLeftPixel;
    int px = 0;
    for (int i = 0; i < len; ++i) {
      int w;
      if (chars[i] == u'\t') {
        // The tab stop depends on the unscrolled position, so scrolling sideways does not change a
        // tab's width.
        w = TabWidthAt(px, tabColumns, cell);
      } else {
        w = font.CharWidth(chars[i]);
      }
      FWidths[static_cast<size_t>(i)] = w;
      px += w;
      if (px > limit + cell) {
        // Widths after this cell are left over from other rows, so all later loops stop at
        // visibleEnd instead of n.
        visibleEnd = i + 1;
        break;
      }
    }
    widths = FWidths.data();
  }
  auto lineStart = [&](int k) { return comp ? comp->LineStart[static_cast<size_t>(k)] : 0; };
  auto lineEnd = [&](int k) { return k + 1 < lines ? lineStart(k + 1) : visibleEnd; };
  // Selection background, one rectangle for each screen line.
  if (hasSel) {
    for (int k = 0; k < lines; ++k) {
      const int ly = y + k * FRowHeight;
      int x = x0, left = -1, right = -1;
      for (int i = lineStart(k); i < lineEnd(k); ++i) {
        const int w = widths[i];
        if (selected(i)) {
          if (left < 0) left = x;
          right = x + w;
        }
        x += w;
      }
      // A selection that runs past the last character shows as an extra strip of one cell plus 3
      // pixels. This also makes a selected empty row visible.
      if (k == lines - 1 && selY > len) {
        // The line end is selected too.
        if (left < 0) left = x;
        right = x + cell + 3;
      }
      if (left < 0) continue;
      QRect rect(QPoint(left, ly), QPoint(right - 1, ly + FRowHeight - 1));
      // While a drop caret is shown the selection is drawn slightly smaller.
      if (FDropCaretShown) rect.adjust(1, 2, -1, -2);
      p.fillRect(rect, selBackColor);
    }
  }
  // Characters, grouped into runs of one colour and style.
  int px = x0;
  int lastY = y;
  for (int k = 0; k < lines; ++k) {
    const int ly = y + k * FRowHeight;
    const int lyt = ly + FOptions.LineSpacing / 2;
    const int yBase = lyt + FAscent;
    const int end = lineEnd(k);
    lastY = ly;
    px = x0;
    int i = lineStart(k);
    while (i < end) {
      const char16_t c = chars[i];
      const int w = widths[i];
      const bool inSel = selected(i);
      const bool pre = isPre(i);
      const TCellAttr a = FAttrs[static_cast<size_t>(i)];
      // Blanks are handled one at a time, since each may carry its own visible mark. They also end
      // a run of text.
      if (c == u'\t' || c == u' ' || c == u'\u3000') {
        // Inside the selection the background is already there, and filling the cell would cover
        // it.
        if (!inSel && a.Back != kNoColor) p.fillRect(QRect(px, ly, w, FRowHeight), Color(a.Back));
        if (px >= x0 - 2 * cell) {
          if (c == u'\t' && FOptions.ShowTabMark) {
            p.setPen(Color(FOptions.TabMarkColor));
            p.drawLine(px, lyt + f, px + cell, lyt + f);
            p.drawLine(px + cell, lyt + f, px + cell / 2, lyt + 1);
            p.drawLine(px + cell, lyt + f, px + cell / 2, lyt + 2 * f - 1);
          } else if (c == u' ' && FOptions.ShowSpaceMark) {
            p.setPen(Color(FOptions.SpaceMarkColor));
            p.drawLine(px + 2, lyt + 2 * f, px + w - 2, lyt + 2 * f);
            p.drawLine(px + w - 2, lyt + 2 * f, px + w - 2, lyt + f + f / 3);
          } else if (c == u'\u3000' && FOptions.ShowDBSpaceMark) {
            p.setPen(Color(FOptions.DBSpaceMarkColor));
            p.drawRect(QRect(QPoint(px + 3, lyt + 2), QPoint(px + w - 3, lyt + 2 * f)));
          }
        }
        if (a.Style & 4) {
          p.setPen(Color(a.Fore == kNoColor ? FOptions.TextColor : a.Fore));
          p.drawLine(px, lyt + FAscent, px + w - 1, lyt + FAscent);
        }
        px += w;
        ++i;
        continue;
      }
      // Gather the run.
      const int pos = offset + colOf(i);
      // Composition cells have no offset in the model. In the example above, colOf would turn cell
      // 5 into column 2, which belongs to another character.
      const bool bracket = !pre && (pos == BracketPos1 || pos == BracketPos2);
      uint32_t fore = a.Fore;
      uint8_t style = a.Style;
      uint32_t bk = a.Back;
      if (inSel) {
        fore = selForeValue;
        bk = kNoColor;
      } else if (bracket) {
        fore = BracketColorOf(FFileType);
        style = static_cast<uint8_t>(style | 1);
        bk = kNoColor;
      }
      int j = i + 1;
      int runWidth = w;
      // A bracket is always a run of its own, as its colour and bold style must not spread to its
      // neighbours.
      while (j < end && !bracket) {
        const char16_t cj = chars[j];
        if (cj == u'\t' || cj == u' ' || cj == u'\u3000') break;
        if (isPre(j) != pre) break;
        const bool selJ = selected(j);
        if (selJ != inSel) break;
        const int posJ = offset + colOf(j);
        if (!pre && (posJ == BracketPos1 || posJ == BracketPos2)) break;
        const TCellAttr& b = FAttrs[static_cast<size_t>(j)];
        if (!inSel && (b.Fore != a.Fore || b.Back != a.Back || b.Style != a.Style)) break;
        // Selected cells share one text colour and show no background of their own, so only a
        // change of style splits the run.
        if (inSel && b.Style != a.Style) break;
        runWidth += widths[j];
        ++j;
      }
      if (bk != kNoColor) p.fillRect(QRect(px, ly, runWidth, FRowHeight), Color(bk));
      DrawRun(p, px, yBase, chars + i, widths + i, j - i, fore, style);
      px += runWidth;
      i = j;
    }
  }
  if (comp) PaintPreeditMarks(p, y, preFrom);
  // Row end marks, after the last screen line.
  const int lastYt = lastY + FOptions.LineSpacing / 2;
  const int lastBase = lastYt + FAscent;
  // When measuring stopped early, px is not the end of the row and no end mark may be drawn.
  // RowEnd is 1 for a wrap, 2 for a line end and 0 for the end of the text.
  if (visibleEnd == n && px >= x0 - 2 * cell) {
    if (attr->RowEnd == 1 && FOptions.ShowWrapMark) {
      p.setPen(Color(FOptions.WrapMarkColor));
      p.drawText(px, lastBase, QStringLiteral("<"));
    } else if (attr->RowEnd == 2 && FOptions.ShowRetMark) {
      p.setPen(Color(FOptions.RetMarkColor));
      const int right = px + cell - 1;
      const int bottom = lastYt + f + f / 2 + f / 2;
      p.drawLine(right, lastYt + 2, right, bottom);
      p.drawLine(right, bottom, px + 1, bottom);
      p.drawLine(px + 1, bottom, px + 1 + cell / 3, bottom - cell / 3);
      p.drawLine(px + 1, bottom, px + 1 + cell / 3, bottom + cell / 3);
    } else if (attr->RowEnd == 0 && FOptions.ShowEofMark) {
      p.setPen(Color(FOptions.EofMarkColor));
      p.setFont(FFont);
      p.drawText(px + 6, lastBase, QStringLiteral("[EOF]"));
    }
  }
  // The line runs along the bottom of the row's last screen line, which matters when a composition
  // spreads the row over several.
  if (caretLine && FOptions.ShowCaretLine) {
    p.setPen(Color(FOptions.CaretLineColor));
    p.drawLine(LB() + LM() + 6, lastY + FRowHeight - 1, cw, lastY + FRowHeight - 1);
  }
  p.restore();
}

// Replaces the attributes of matched cells in FAttrs, which FillRowAttrs must have sized and
// filled for this row.
void TWideEditor::OverlayHighlight(THighlightMatcher& matcher, int row, int len, const std::u16string& pattern,
                                   int flags, uint32_t fore, uint32_t back, uint8_t style) {
  TBaseStrings& s = *FStrings;
  int start = s.RowOffset(row);
  // If the row above wraps into this one, the search starts there, so a match that crosses the
  // wrap is found.
  if (row > 0 && s.RowAttr(row - 1)->RowEnd == 1) start = s.RowOffset(row - 1);
  const int rowStart = s.RowOffset(row);
  const int end = rowStart + len;
  if (end <= start) return;
  const char16_t* text = s.CharPtr(start, end - start);
  matcher.ForEachMatch(pattern, flags, text, end - start, [&](int from, int to) {
    // Only the part inside this row is coloured. With start 40 and rowStart 80, a match from 38 to
    // 43 covers offsets 78 to 82 and colours cells 0 to 2.
    for (int k = std::max(from + start, rowStart); k < std::min(to + start, end); ++k)
      FAttrs[static_cast<size_t>(k - rowStart)] = TCellAttr{fore, back, style};
  });
}

// FCharWidth must be positive, as it divides the scroll offset and moves the tick loop towards its
// end.
void TWideEditor::PaintRuler(QPainter& p, const QRect& update) {
  const int cw = ClientWidth();
  p.save();
  p.fillRect(QRect(0, 0, cw, kRulerHeight), Color(FOptions.RulerBackColor));
  const QColor pen = Color(FOptions.RulerColor);
  p.setPen(pen);
  p.setFont(FRulerFont);
  // The first tick stands for the first column after the whole columns scrolled away: a scroll of
  // 80 pixels at 8 per column starts the ruler at 10.
  const int firstCol = FLeftPixel / FCharWidth;
  const int base = LB() + LM() + 5;
  QFontMetrics fm(FRulerFont);
  for (int k = 0;; ++k) {
    const int x = base + k * FCharWidth;
    if (x > cw) break;
    const int c = firstCol + k;
    if (c % 10 == 0) {
      p.drawText(x + 2, -3 + fm.ascent(), QString::number(c));
      p.drawLine(x, 0, x, kRulerHeight);
    } else if (c % 5 == 0) {
      p.drawLine(x, 5, x, kRulerHeight);
    } else {
      p.drawLine(x, 10, x, 15);
    }
  }
  const TCaret c = CaretOf(*FStrings);
  const int caretX = TextOriginX() + (FPreedit.isEmpty() ? ColToX(c.Col, c.Row) : Compose().CursorX);
  // A caret scrolled into the gutter gets no mark on the ruler, but its position is still stored
  // below.
  if (caretX > LB() + 6) p.fillRect(QRect(QPoint(caretX + 1, 11), QPoint(caretX + FCharWidth, 16)),
                                    Color(FOptions.RulerCaretColor));
  FRulerCaretX = caretX;
  if (FWrapMode == 1) {
    // The wrap-position marker: a small pentagon pointing down, red and magenta checks in a dark outline.
    const int x = base + (FWrapColumn - firstCol) * FCharWidth - FCharWidth / 2 - 4;
    for (int yy = 0; yy < 8; ++yy) {
      // The top four rows are 9 pixels wide. After that each side loses one more pixel per row, so
      // the last row is the single pixel at xx = 4.
      const int inset = yy < 4 ? 0 : yy - 3;
      for (int xx = inset; xx < 9 - inset; ++xx) {
        const bool edge = xx == inset || xx == 8 - inset || yy == 0 || (yy >= 4 && (xx == inset || xx == 8 - inset));
        QColor col = edge ? QColor(0x80, 0, 0) : (((xx + yy) & 1) ? QColor(0xFF, 0, 0) : QColor(0xFF, 0, 0xFF));
        p.fillRect(QRect(x + xx, yy, 1, 1), col);
      }
    }
  }
  p.setPen(pen);
  p.drawLine(update.left(), kRulerHeight, update.right(), kRulerHeight);
  p.restore();
}

// The drop caret takes precedence over a composition, and a composition over the model's caret.
// The rectangle is in viewport coordinates and may lie outside the visible area.
QRect TWideEditor::CaretRect() const {
  if (!FPreedit.isEmpty() && !FDropCaretShown) {
    const TComposeLayout& l = Compose();
    return QRect(TextOriginX() + l.CursorX, RowY(l.Row) + l.CursorLine * FRowHeight + FOptions.LineSpacing / 2, 2,
                 FAscent + FDescent);
  }
  // FDropPoint holds a column in x and a row in y, not pixels.
  const TCaret c = FDropCaretShown ? TCaret{0, FDropPoint.x(), FDropPoint.y()} : CaretOf(*FStrings);
  const int x = TextOriginX() + ColToX(c.Col, c.Row);
  const int y = RowY(c.Row) + FOptions.LineSpacing / 2;
  int w = 2;
  if (OverWrite() && !FDropCaretShown) {
    const int len = FStrings->RowAttr(std::min(c.Row, FStrings->RowCount() - 1))->Length;
    // In overwrite mode the caret covers the character it would replace, so on a tab it reaches to
    // the next stop. It is one cell wide at the row's end, and at least 2 pixels wide on a
    // character with little or no width.
    w = c.Col < len ? std::max(2, ColToX(c.Col + 1, c.Row) - ColToX(c.Col, c.Row)) : FCharWidth;
  }
  return QRect(x, y, w, FAscent + FDescent);
}

// Marks both the old and the new caret place for repainting. The caret is made visible and the
// timer restarted, so it shows at once after a move instead of staying in the dark half of a
// blink.
void TWideEditor::UpdateCaret() {
  if (!FCaretShownRect.isNull()) viewport()->update(FCaretShownRect);
  const QRect r = CaretRect();
  viewport()->update(r);
  FCaretVisible = true;
  // The flash time covers one full on and off cycle, so the timer runs at half of it: 1000 gives a
  // tick every 500 ms.
  if (hasFocus()) FCaretTimer.start(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500, this);
  // The caret's mark on the ruler moves too, so the whole strip is redrawn with its bottom line.
  if (FShowRuler) viewport()->update(0, 0, ClientWidth(), kRulerHeight + 1);
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TWideEditor::ComputeBracketPair() {
  // Text offsets start at 0, so -1 matches no character and PaintRow draws no bracket. Without a
  // file type it stays that way.
  BracketPos1 = BracketPos2 = -1;
  if (!FFileType) return;
  FindBracketPair(FFileType, *FStrings, FStrings->CaretPos(), BracketPos1, BracketPos2);
}

}  // namespace qarvin

namespace qarvin {

// An empty string turns the highlight off, since PaintRow skips the overlay then. Setting the same
// text again costs no repaint.
void TWideEditor::SetHighlightText(const std::u16string& s) {
  if (s == FHighlightText) return;
  FHighlightText = s;
  InvalidateAll();
}

void TWideEditor::SetHighlightFlags(int flags) {
  if (flags == FHighlightFlags) return;
  FHighlightFlags = flags;
  InvalidateAll();
}

// Nothing is compared here, so every call repaints the whole editor. An empty text removes the
// highlight, whatever the other values are.
void TWideEditor::SetScriptHighlight(const std::u16string& s, int flags, uint32_t fore, uint32_t back,
                                     uint8_t style) {
  FScriptHighlightText = s;
  FScriptHighlightFlags = flags;
  FScriptFore = fore;
  FScriptBack = back;
  FScriptStyle = style;
  InvalidateAll();
}

}  // namespace qarvin
