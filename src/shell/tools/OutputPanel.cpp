/*
 * Shows program output as a scrolling list of lines in a dock panel and reports the line the user
 * activates. Appending and showing are separate: Append only stores a line, and Publish makes the
 * stored lines visible and scrolls to the end, so a burst of output costs one redraw. Painting,
 * hit testing and key movement all work with FShown, the count last published, not with the number
 * stored. The vertical scroll bar counts rows and the horizontal one pixels. TOutputPanel adds the
 * menu for clearing and passes an activated line on as text.
 */
#include "shell/tools/OutputPanel.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace qarvin {
namespace {

constexpr int kTabStop = 16;

// The line as drawn: tabs to the next stop of 16 columns.
QString Expanded(std::u16string_view line) {
  QString text = QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
  if (!text.contains(QLatin1Char('\t'))) return text;
  QString out;
  out.reserve(text.size() + 32);
  for (QChar c : text) {
    // Fills up to the next multiple of 16: after 5 characters a tab becomes 11 spaces, and exactly
    // on a stop it becomes a full 16.
    if (c == QLatin1Char('\t')) out.append(QString(kTabStop - out.size() % kTabStop, QLatin1Char(' ')));
    else out.append(c);
  }
  return out;
}

}  // namespace

TOutputList::TOutputList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("OutList"));
  QFont font(QStringLiteral("IPAGothic"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(14);
  setFont(font);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

int TOutputList::RowHeight() const { return fontMetrics().height(); }

// Nothing is redrawn here; the line appears with the next Publish.
void TOutputList::Append(std::u16string_view line) {
  FLines.Append(line);
  // A rough width for the horizontal scroll bar: characters, a tab counting as a whole stop.
  std::size_t width = line.size();
  // The tab itself is already in the length, so 15 more make a whole stop: "a", tab, "b" counts as
  // 18. This may overstate the width but does not fall short of the expanded columns.
  for (char16_t c : line)
    if (c == u'\t') width += kTabStop - 1;
  FLongest = std::max(FLongest, width);
}

void TOutputList::Publish() {
  const int count = static_cast<int>(std::min<std::size_t>(FLines.Count(), INT_MAX));
  // With no new lines the view is left alone, so calling this repeatedly neither repaints nor
  // pulls the user back to the end.
  if (count == FShown) return;
  FShown = count;
  // Comes before the jump to the end, because the new maximum is worked out from FShown.
  UpdateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

void TOutputList::Clear() {
  FLines.Clear();
  FShown = 0;
  FCurrent = -1;
  FLongest = 0;
  UpdateScrollBars();
  viewport()->update();
}

// Gives the stored text with its tabs, not the expanded form that is drawn. The row must be one
// that exists.
QString TOutputList::LineText(int row) const {
  const std::u16string_view line = FLines.Line(static_cast<std::size_t>(row));
  return QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
}

// The vertical maximum is the first row of the last full page: 100 lines with 20 to a page give
// 80. The width is capped at 100000 columns and computed in long long, so a huge line cannot
// overflow the scroll range.
void TOutputList::UpdateScrollBars() {
  const int page = std::max(1, viewport()->height() / std::max(1, RowHeight()));
  verticalScrollBar()->setRange(0, std::max(0, FShown - page));
  verticalScrollBar()->setPageStep(page);
  const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('x'));
  const long long width = static_cast<long long>(std::min<std::size_t>(FLongest, 100000)) * charWidth + 8;
  horizontalScrollBar()->setRange(0, static_cast<int>(std::max<long long>(0, width - viewport()->width())));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void TOutputList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// Gives -1 for the empty area below the last line.
int TOutputList::RowAt(const QPoint& at) const {
  const int row = verticalScrollBar()->value() + at.y() / std::max(1, RowHeight());
  return row >= 0 && row < FShown ? row : -1;
}

// Scrolls no further than needed. With the top at 0 and 20 rows to a page, row 25 moves the top to
// 6 and becomes the last full row.
void TOutputList::ScrollToRow(int row) {
  const int top = verticalScrollBar()->value();
  const int page = verticalScrollBar()->pageStep();
  if (row < top) verticalScrollBar()->setValue(row);
  else if (row >= top + page) verticalScrollBar()->setValue(row - page + 1);
}

// Clamps the row, so the key handlers can pass one beyond either end. With no lines shown there is
// no current row and FCurrent is -1.
void TOutputList::SetCurrentRow(int row) {
  FCurrent = FShown == 0 ? -1 : std::clamp(row, 0, FShown - 1);
  if (FCurrent >= 0) ScrollToRow(FCurrent);
  viewport()->update();
}

void TOutputList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const int h = RowHeight();
  const int first = verticalScrollBar()->value();
  const int x = 4 - horizontalScrollBar()->value();
  // Only what can reach the screen is laid out: no character is much narrower than "x" (a tab is
  // wider), so a line is cut at twice the columns up to the right edge; a line of megabytes would
  // otherwise be shaped whole at every redraw.
  const int charWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('x')));
  // With a view 800 pixels wide, an "x" of 7 and no scrolling, this is 2 * (114 + 1) = 230
  // characters.
  const std::size_t columns =
      2 * static_cast<std::size_t>(std::max(0, horizontalScrollBar()->value() + viewport()->width()) / charWidth + 1);
  const QPalette& pal = palette();
  for (int row = first, y = 0; row < FShown && y < viewport()->height(); ++row, y += h) {
    const bool current = row == FCurrent;
    if (current) p.fillRect(QRect(0, y, viewport()->width(), h), pal.brush(QPalette::Highlight));
    p.setPen(pal.color(current ? QPalette::HighlightedText : QPalette::Text));
    // The very wide rectangle keeps long lines from being clipped; a quarter of INT_MAX leaves
    // room for adding x without overflow.
    p.drawText(QRect(x, y, INT_MAX / 4, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               Expanded(FLines.Line(static_cast<std::size_t>(row)).substr(0, columns)));
  }
}

void TOutputList::mousePressEvent(QMouseEvent* e) {
  const int row = RowAt(e->position().toPoint());
  if (row >= 0) SetCurrentRow(row);
  QAbstractScrollArea::mousePressEvent(e);
}

void TOutputList::mouseDoubleClickEvent(QMouseEvent* e) {
  const int row = RowAt(e->position().toPoint());
  if (row >= 0 && e->button() == Qt::LeftButton) {
    SetCurrentRow(row);
    if (OnActivated) OnActivated(row);
  }
}

void TOutputList::keyPressEvent(QKeyEvent* e) {
  const int page = std::max(1, verticalScrollBar()->pageStep());
  // Without a current row, paging counts from row 0, while Up and Down select row 0 itself.
  const int current = FCurrent < 0 ? 0 : FCurrent;
  switch (e->key()) {
    case Qt::Key_Up: SetCurrentRow(FCurrent < 0 ? 0 : current - 1); return;
    case Qt::Key_Down: SetCurrentRow(FCurrent < 0 ? 0 : current + 1); return;
    case Qt::Key_PageUp: SetCurrentRow(current - page); return;
    case Qt::Key_PageDown: SetCurrentRow(current + page); return;
    case Qt::Key_Home: SetCurrentRow(0); return;
    case Qt::Key_End: SetCurrentRow(FShown - 1); return;
    default: break;
  }
  // Any character key (Enter among them) acts on the current line.
  const QString text = e->text();
  // Enter is not printable and arrives as a carriage return, so it is tested separately.
  if (FCurrent >= 0 && !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r'))) {
    if (OnActivated) OnActivated(FCurrent);
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

TOutputPanel::TOutputPanel(QWidget* parent) : QDockWidget(QStringLiteral("出力リスト"), parent) {
  setObjectName(QStringLiteral("OutputPanel"));
  FList = new TOutputList(this);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopOut"));
  QAction* clear = FPopup->addAction(QStringLiteral("クリア(&C)"));
  connect(clear, &QAction::triggered, this, [this] { FList->Clear(); });
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopup->popup(FList->viewport()->mapToGlobal(at)); });
  // The row is turned into text at this moment, so whoever listens needs no access to the list and
  // is not affected by a later Clear.
  FList->OnActivated = [this](int row) {
    if (OnLineActivated) OnLineActivated(FList->LineText(row));
  };
  setWidget(FList);
}

}  // namespace qarvin
