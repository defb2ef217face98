// The input method: compositions shown inline in the caret's row, commits, and the answers the input
// method asks for (cursor rectangle, surrounding text, reconversion).
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>

#include "editor/ModelAccess.h"
#include "editor/WideEditor.h"
#include "text/TabStop.h"

namespace qarvin {

namespace {

std::u16string ToU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// A Qt colour as a stored colour value (0x00BBGGRR).
uint32_t ColorValue(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

Qt::PenStyle UnderlinePen(const QTextCharFormat& f) {
  switch (f.underlineStyle()) {
    case QTextCharFormat::NoUnderline: return f.fontUnderline() ? Qt::SolidLine : Qt::NoPen;
    case QTextCharFormat::DashUnderline: return Qt::DashLine;
    case QTextCharFormat::DotLine: return Qt::DotLine;
    case QTextCharFormat::DashDotLine: return Qt::DashDotLine;
    case QTextCharFormat::DashDotDotLine: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

}  // namespace

// ---------------------------------------------------------------- layout of the caret's row

const TWideEditor::TComposeLayout& TWideEditor::Compose() const {
  TComposeLayout& l = FCompose;
  if (FPreedit.isEmpty()) {
    l.Valid = false;
    l.Row = -1;
    l.Lines = 1;
    return l;
  }
  TBaseStrings& s = *FStrings;
  const TCaret c = CaretOf(s);
  const int offset = s.RowOffset(c.Row);
  const int len = s.RowAttr(c.Row)->Length;
  const int wrapPx = FCharWidth * WrapColumns();
  const int tabColumns = WrapTabWidth(s);
  TFontObj& font = s.FontObj();
  if (l.Valid && l.KeyCaret == c.Pos && l.KeyOffset == offset && l.KeyLength == len && l.KeyWrapPx == wrapPx &&
      l.KeyTab == tabColumns && l.KeyFont == font.Generation())
    return l;
  l.Valid = true;
  l.KeyCaret = c.Pos;
  l.KeyOffset = offset;
  l.KeyLength = len;
  l.KeyWrapPx = wrapPx;
  l.KeyTab = tabColumns;
  l.KeyFont = font.Generation();
  l.Row = c.Row;
  l.Col = std::clamp(c.Col, 0, len);
  const char16_t* row = len > 0 ? s.CharPtr(offset, len) : nullptr;
  l.Chars.clear();
  if (row) l.Chars.append(row, static_cast<size_t>(l.Col));
  l.Chars.append(reinterpret_cast<const char16_t*>(FPreedit.utf16()), static_cast<size_t>(FPreedit.size()));
  if (row) l.Chars.append(row + l.Col, static_cast<size_t>(len - l.Col));
  const int n = static_cast<int>(l.Chars.size());
  l.Widths.resize(static_cast<size_t>(n));
  l.LineStart.assign(1, 0);
  // Widths by the rules of painting (tabs from the screen line's start); a screen line ends before the
  // character that would cross the wrap width, and a surrogate pair stays whole.
  auto widthAt = [&](int i, int x) {
    const char16_t ch = l.Chars[static_cast<size_t>(i)];
    return ch == u'\t' ? TabWidthAt(x, tabColumns, FCharWidth) : font.CharWidth(ch);
  };
  int px = 0;
  for (int i = 0; i < n; ++i) {
    int w = widthAt(i, px);
    int need = w;
    const bool pair = i + 1 < n && QChar::isHighSurrogate(l.Chars[static_cast<size_t>(i)]) &&
                      QChar::isLowSurrogate(l.Chars[static_cast<size_t>(i + 1)]);
    if (pair) need += widthAt(i + 1, px + w);
    if (px + need > wrapPx && i > l.LineStart.back()) {
      l.LineStart.push_back(i);
      px = 0;
      w = widthAt(i, 0);
    }
    l.Widths[static_cast<size_t>(i)] = w;
    px += w;
    if (pair) {
      ++i;
      const int w2 = widthAt(i, px);
      l.Widths[static_cast<size_t>(i)] = w2;
      px += w2;
    }
  }
  l.Lines = static_cast<int>(l.LineStart.size());
  const int cursor = l.Col + std::clamp(FPreeditCursor, 0, static_cast<int>(FPreedit.size()));
  l.CursorLine = 0;
  while (l.CursorLine + 1 < l.Lines && l.LineStart[static_cast<size_t>(l.CursorLine + 1)] <= cursor) ++l.CursorLine;
  l.CursorX = 0;
  for (int i = l.LineStart[static_cast<size_t>(l.CursorLine)]; i < cursor; ++i) l.CursorX += l.Widths[static_cast<size_t>(i)];
  return l;
}

int TWideEditor::ComposeExtraLines() const {
  const TComposeLayout& l = Compose();
  return l.Row >= FTopRow ? l.Lines - 1 : 0;
}

int TWideEditor::RowY(int row) const {
  int lines = row - FTopRow;
  if (!FPreedit.isEmpty()) {
    const TComposeLayout& l = Compose();
    if (l.Row >= FTopRow && row > l.Row) lines += l.Lines - 1;
  }
  return lines * FRowHeight + TM() + RH();
}

const TWideEditor::TPreeditClause* TWideEditor::ClauseAt(int index) const {
  // Later attributes win where clauses overlap, as Qt's text widgets apply them in order.
  for (auto it = FPreeditClauses.rbegin(); it != FPreeditClauses.rend(); ++it)
    if (index >= it->Start && index < it->Start + it->Length) return &*it;
  return nullptr;
}

void TWideEditor::PaintPreeditMarks(QPainter& p, int y, int preFrom) {
  // Each clause is underlined on its own, a pixel short at both ends, so that the boundaries between
  // clauses show; the clause being converted gets a double-thick line. Characters no attribute covers
  // are underlined plainly.
  const TComposeLayout& l = Compose();
  const int preTo = preFrom + static_cast<int>(FPreedit.size());
  const int x0 = TextOriginX();
  const int base = FOptions.LineSpacing / 2 + FAscent + 1;
  for (int k = 0; k < l.Lines; ++k) {
    const int from = l.LineStart[static_cast<size_t>(k)];
    const int to = k + 1 < l.Lines ? l.LineStart[static_cast<size_t>(k + 1)] : static_cast<int>(l.Chars.size());
    int x = x0;
    for (int i = from; i < std::min(to, preFrom); ++i) x += l.Widths[static_cast<size_t>(i)];
    int i = std::max(from, preFrom);
    const int lineY = y + k * FRowHeight;
    const int under = std::min(lineY + base, lineY + FRowHeight - 3);
    while (i < std::min(to, preTo)) {
      const TPreeditClause* clause = ClauseAt(i - preFrom);
      int j = i, width = 0;
      while (j < std::min(to, preTo) && ClauseAt(j - preFrom) == clause) width += l.Widths[static_cast<size_t>(j++)];
      const Qt::PenStyle style = clause ? clause->Underline : Qt::SolidLine;
      if (style != Qt::NoPen && width > 2) {
        uint32_t colour = FOptions.TextColor;
        if (clause && clause->Fore != kNoColor && clause->Back == kNoColor) colour = clause->Fore;
        QPen pen(Color(colour));
        pen.setStyle(style);
        pen.setWidth(1);
        p.setPen(pen);
        p.drawLine(x + 1, under, x + width - 2, under);
        if (clause && clause->Target) {
          pen.setStyle(Qt::SolidLine);
          p.setPen(pen);
          p.drawLine(x + 1, under + 1, x + width - 2, under + 1);
        }
      }
      x += width;
      i = j;
    }
  }
}

// ---------------------------------------------------------------- events from the input method

void TWideEditor::inputMethodEvent(QInputMethodEvent* e) {
  const bool starting = FPreedit.isEmpty() && !e->preeditString().isEmpty();
  const int oldRow = Compose().Row;
  const int oldLines = Compose().Lines;
  // The commit goes where the old composition stood, and the caret moves on before the new one is laid out.
  FPreedit.clear();
  FPreeditClauses.clear();
  InvalidateCompose();
  if (e->replacementLength() > 0 && !ReadOnly()) {
    // A reconversion replaces text around the caret; select it so the commit takes its place.
    TBaseStrings& s = *FStrings;
    const int from = std::clamp(s.CaretPos() + e->replacementStart(), 0, s.TextLength());
    const int to = std::clamp(from + e->replacementLength(), 0, s.TextLength());
    s.BeginUpdate();
    s.SetAnchorPos(from);
    s.SetCaretPos(to);
    s.DirtySelection();
    s.EndUpdate();
  }
  if (!e->commitString().isEmpty()) InsertImeText(ToU16(e->commitString()));
  FPreedit = e->preeditString();
  const int size = static_cast<int>(FPreedit.size());
  FPreeditCursor = size;
  FPreeditCursorVisible = true;
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      FPreeditCursor = std::clamp(a.start, 0, size);
      FPreeditCursorVisible = a.length != 0;
    } else if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      TPreeditClause c;
      c.Start = std::clamp(a.start, 0, size);
      c.Length = std::clamp(a.start + a.length, 0, size) - c.Start;
      if (c.Length <= 0 || !f.isValid()) continue;
      if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        c.Fore = ColorValue(f.foreground().color());
      if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        c.Back = ColorValue(f.background().color());
      c.Bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold;
      c.Underline = UnderlinePen(f);
      c.Target = c.Back != kNoColor || c.Bold;
      FPreeditClauses.push_back(c);
    }
  }
  const TComposeLayout& now = Compose();
  // A change in the number of screen lines moves every row below: repaint them all.
  if (now.Row != oldRow || now.Lines != oldLines) InvalidateAll();
  else if (now.Row >= 0) InvalidateRows(now.Row, now.Row);
  if (starting) ScrollCaret();
  else if (!FPreedit.isEmpty()) FollowCaret();
  UpdateCaret();
  e->accept();
}

void TWideEditor::CommitPreedit() {
  if (FPreedit.isEmpty()) return;
  // Input methods differ in which request hands the composition over: fcitx5 commits on a reset and
  // ignores a commit request. Either way the text arrives once, through inputMethodEvent, and the
  // input method starts afresh.
  QGuiApplication::inputMethod()->commit();
  if (!FPreedit.isEmpty()) QGuiApplication::inputMethod()->reset();
  if (FPreedit.isEmpty()) return;
  // No input method answered (or it dropped its composition without a word): commit what the user saw.
  QInputMethodEvent commit;
  commit.setCommitString(FPreedit);
  inputMethodEvent(&commit);
}

QVariant TWideEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<TWideEditor*>(this);
  const TBaseStrings& s = *FStrings;
  const QPoint origin = viewport()->pos();
  const bool reconvert = !ReadOnly() && IsSingleLineSelection();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // During a composition: its cursor, so that the candidate list follows the clause being converted.
      return CaretRect().translated(origin);
    case Qt::ImAnchorRectangle:
      return CaretRect().translated(origin);
    case Qt::ImFont:
      return FFont;
    case Qt::ImInputItemClipRectangle:
      return QRect(QPoint(FGutterWidth + 5, 0), QPoint(ClientWidth() - FCharWidth, ClientHeight())).translated(origin);
    case Qt::ImReadOnly:
      return ReadOnly();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition: {
      if (reconvert) {
        // Reconversion hands over the selection as the whole string, the caret at its start.
        TBaseStrings& m = *self->FStrings;
        if (m.CaretPos() > m.AnchorPos()) {
          const int a = m.AnchorPos(), c = m.CaretPos();
          m.BeginUpdate();
          m.SetAnchorPos(c);
          m.SetCaretPos(a);
          m.EndUpdate();
        }
        const std::u16string sel = m.GetSelText();
        const QString text = QString::fromStdU16String(sel);
        if (query == Qt::ImCursorPosition) return 0;
        if (query == Qt::ImAnchorPosition) return static_cast<int>(text.size());
        if (query == Qt::ImAbsolutePosition) return m.CaretPos();
        return text;
      }
      const TCaret c = CaretOf(s);
      const int off = s.RowOffset(c.Row);
      const int len = s.RowAttr(c.Row)->Length;
      if (query == Qt::ImSurroundingText) return QString::fromStdU16String(s.Copy(off, len));
      if (query == Qt::ImCurrentSelection) return QString();
      if (query == Qt::ImAbsolutePosition) return s.CaretPos();
      return c.Col;
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace qarvin
