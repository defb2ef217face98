// Keyboard, mouse, input method, drag and drop.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QUrl>
#include <algorithm>

#include "editor/EditorClipboard.h"
#include "editor/ModelAccess.h"
#include "editor/WideEditor.h"

namespace qarvin {

namespace {

// Leaves only the three modifiers the editor's key handling looks at, dropping others such as the
// keypad flag.
Qt::KeyboardModifiers EditorMods(Qt::KeyboardModifiers m) {
  return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// QString and char16_t strings both hold UTF-16, so the units are copied as they are. The length
// is passed along, so a zero character inside the text does not cut it short.
std::u16string ToU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

bool AllLocalFiles(const QList<QUrl>& urls) {
  // An empty list must not count as files: DropData would otherwise take a drop of plain text for
  // a file drop and return before inserting it.
  if (urls.isEmpty()) return false;
  for (const QUrl& u : urls)
    if (!u.isLocalFile()) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- keys and characters

void TWideEditor::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = EditorMods(e->modifiers());
  const bool keypad = e->modifiers().testFlag(Qt::KeypadModifier);
  int key = e->key();
  // Keypad 5 without NumLock arrives as Clear.
  if (keypad && key == Qt::Key_Clear) key = Qt::Key_Clear;
  // Commands come before text, because keys such as Enter, Tab and Backspace also carry a text
  // that must not be typed as characters.
  if (HandleKey(key, mods)) {
    e->accept();
    return;
  }
  const QString text = e->text();
  // Ctrl with Alt is let through, since AltGr arrives that way on Windows and is needed to type
  // characters on many keyboards.
  const bool ctrlOnly = mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier);
  if (!text.isEmpty() && !ctrlOnly && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    // One key press can deliver several UTF-16 units, such as a surrogate pair. They go in as one
    // string, so the pair is not torn apart into two edits.
    if (text.size() == 1) {
      TypeChar(text.at(0).unicode());
    } else if (!ReadOnly()) {
      FScrollToCaret = true;
      if (OverWrite() && FStrings->AnchorPos() == FStrings->CaretPos()) FStrings->OverwriteText(ToU16(text));
      else SetSelText(ToU16(text));
    }
    e->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

bool TWideEditor::event(QEvent* e) {
  // Tab and Backtab must reach the editor instead of moving the focus.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      // Accepting a ShortcutOverride tells Qt to deliver the key as a normal key press and not
      // trigger a shortcut bound to it.
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // Called directly because the base class would use these keys for moving the focus before
      // keyPressEvent saw them.
      keyPressEvent(k);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void TWideEditor::InsertImeText(std::u16string s) {
  if (ReadOnly()) return;
  // The handler may replace the text or return an empty string to swallow it, so the emptiness
  // test has to come after it.
  if (OnImeComposition) s = OnImeComposition(this, s);
  if (s.empty()) return;
  FScrollToCaret = true;
  FDesiredX = -1;
  TBaseStrings& m = *FStrings;
  // Overwriting needs an empty selection. A box over several rows takes the text as a box;
  // anything else is an ordinary replacement.
  if (OverWrite() && m.AnchorPos() == m.CaretPos()) m.OverwriteText(s);
  else if (IsBoxSelected()) SetSelTextBox(s);
  else SetSelText(s);
}

// ---------------------------------------------------------------- focus and timers

void TWideEditor::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The caret starts in its visible phase, so it can be seen as soon as the editor gets the focus.
  FCaretVisible = true;
  UpdateCaret();
}

void TWideEditor::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  FCaretTimer.stop();
  FCaretVisible = false;
  // Repaints the place where the caret was last drawn, which removes it if the blink had left it
  // on screen.
  if (!FCaretShownRect.isNull()) viewport()->update(FCaretShownRect);
}

// Three timers share this handler and are told apart by their id. A stopped QBasicTimer has id 0,
// so it does not match an event of a running one.
void TWideEditor::timerEvent(QTimerEvent* e) {
  if (e->timerId() == FCaretTimer.timerId()) {
    FCaretVisible = !FCaretVisible;
    viewport()->update(CaretRect());
    return;
  }
  if (e->timerId() == FAutoScrollTimer.timerId()) {
    AutoScrollStep();
    return;
  }
  if (e->timerId() == FBackgroundTimer.timerId()) {
    BackgroundSlice();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

// ---------------------------------------------------------------- mouse

TWideEditor::TArea TWideEditor::AreaAt(const QPoint& p) const {
  // The order decides the corners: the mark column wins over the ruler along its whole height, and
  // the ruler wins over the left bar.
  if (p.x() <= kMarkColumnWidth) return TArea::MarkColumn;
  if (FShowRuler && p.y() < kRulerHeight) return TArea::Ruler;
  if (p.x() < LB() + LM()) return TArea::LeftBar;
  return TArea::Text;
}

bool TWideEditor::PointInSelection(const QPoint& p) const {
  const TBaseStrings& s = *FStrings;
  if (s.AnchorPos() == s.CaretPos()) return false;
  const QPoint pt = PixelToPoint(p.x(), p.y(), true);
  bool beyond = false;
  const int col = XToCol(pt.x(), pt.y(), &beyond);
  // The empty space after the end of a row is not part of the selection, so a press there places
  // the caret and does not prepare a drag.
  if (beyond) return false;
  const auto [x, y] = SelColsOf(s, pt.y());
  if (x == y) return false;
  // The end column is exclusive: with columns 4 to 9 selected, 4 to 8 are inside. A negative start
  // is treated as column 0.
  return col >= std::max(0, x) && col < y;
}

void TWideEditor::MoveCaretToPoint(const QPoint& p, bool extend) {
  const QPoint pt = PixelToPoint(p.x(), p.y(), true);
  // A point below the text counts as the last row, and the column is worked out in that row. With
  // extend the anchor stays, so the selection grows to the point.
  const int row = std::min(pt.y(), FStrings->RowCount() - 1);
  const int col = XToCol(pt.x(), row);
  TBaseStrings& s = *FStrings;
  s.BeginUpdate();
  s.SetCaretPoint(col, row);
  if (!extend) s.SetAnchorPos(s.CaretPos());
  s.DirtySelection();
  FScrollToCaret = true;
  s.EndUpdate();
}

void TWideEditor::mousePressEvent(QMouseEvent* e) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // A composition is committed where it stands before the click moves the caret, as Qt's own text
  // widgets do; the click then lands in the row as it is with the committed text.
  CommitPreedit();
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  FLeftDown = true;
  FPressMoved = false;
  FLastMousePos = p;
  // The cursor shape serves as the state here: mouseMoveEvent shows the split cursor only near the
  // wrap line, so a press on the ruler with that shape grabs the line. Nothing else of the press
  // is recorded, and mouseReleaseEvent applies the new column.
  if (viewport()->cursor().shape() == Qt::SplitHCursor && AreaAt(p) == TArea::Ruler) {
    FWrapLineDragging = true;
    return;
  }
  FPressPoint = p;
  const TArea area = AreaAt(p);
  // A mark is not toggled yet. mouseReleaseEvent does it, provided the button comes up in the row
  // where it went down.
  if (area == TArea::MarkColumn) return;
  FDesiredX = -1;
  FDragPending = false;
  FRowSelectAnchor = -1;
  FRulerDragging = false;
  // Drives AutoScrollStep while the button is held. With a drag start time of 500 ms it fires
  // every 125 ms, and never more often than every 50 ms.
  FAutoScrollTimer.start(std::max(50, QApplication::startDragTime() / 4), this);
  if (area == TArea::Ruler) {
    FRulerDragging = true;
    if (FOptions.RulerEvents && OnRulerDown) OnRulerDown(this, PixelToPoint(p.x(), p.y(), true).x() / FCharWidth);
    return;
  }
  TBaseStrings& s = *FStrings;
  if (area == TArea::LeftBar) {
    const QPoint pt = PixelToPoint(p.x(), p.y(), false);
    const int row = std::min(pt.y(), s.RowCount() - 1);
    s.BeginUpdate();
    SetBoxModeOf(s, false);
    // Putting the caret at the start of the next row includes the row's line end in the selection.
    // The last row has no next one, so it is selected from its end back to column 0.
    if (row + 1 < s.RowCount()) {
      s.SetAnchorPoint(0, row);
      s.SetCaretPoint(0, row + 1);
    } else {
      s.SetAnchorPoint(s.RowAttr(row)->Length, row);
      s.SetCaretPoint(0, row);
    }
    s.DirtySelection();
    s.EndUpdate();
    InvalidateAll();
    FRowSelectAnchor = row;
    return;
  }
  if (PointInSelection(p)) {
    // It is not yet known whether this is a click or the start of a drag. The selection stays
    // until the mouse moves far enough, or until the release turns it into a plain click.
    FDragPending = true;
    return;
  }
  if (!FAfterDoubleClick) {
    const bool alt = e->modifiers().testFlag(Qt::AltModifier);
    // Alt at the moment of the press decides between box and ordinary selection. FBoxAtPress
    // carries that choice through the following moves.
    if (BoxModeOf(s) != alt) {
      SetBoxModeOf(s, alt);
      InvalidateAll();
    }
    FBoxAtPress = alt;
    MoveCaretToPoint(p, e->modifiers().testFlag(Qt::ShiftModifier));
  }
}

void TWideEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const TArea area = AreaAt(p);
  // Without the button the move only chooses the cursor shape.
  if (!(e->buttons() & Qt::LeftButton)) {
    Qt::CursorShape shape = Qt::IBeamCursor;
    if (area == TArea::MarkColumn) shape = Qt::PointingHandCursor;
    else if (area == TArea::LeftBar) shape = Qt::ArrowCursor;
    else if (area == TArea::Ruler) {
      shape = Qt::ArrowCursor;
      if (FWrapMode == 1 && !FLinkedTo && !FLinkedFrom) {
        // The wrap line is offered for dragging only with FWrapMode 1 and no linked editor. With
        // LB() + LM() at 60, column 80, a character width of 8 and no scrolling, it is at 705 and
        // can be caught from 697 to 713.
        const int wx = LB() + LM() + FWrapColumn * FCharWidth - FLeftPixel + 5;
        if (std::abs(p.x() - wx) <= FCharWidth) shape = Qt::SplitHCursor;
      }
    } else if (PointInSelection(p)) {
      shape = Qt::ArrowCursor;
    }
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    return;
  }
  if (p != FPressPoint) FPressMoved = true;
  FLastMousePos = p;
  if (FWrapLineDragging) return;
  // A press that began in the mark column never selects text, wherever the mouse goes afterwards.
  if (FPressPoint.x() >= 0 && FPressPoint.x() <= kMarkColumnWidth) return;
  if (FRulerDragging) {
    if (FOptions.RulerEvents && OnRulerMove) OnRulerMove(this, PixelToPoint(p.x(), p.y(), true).x() / FCharWidth);
    return;
  }
  TBaseStrings& s = *FStrings;
  if (FDragPending) {
    if ((p - FPressPoint).manhattanLength() >= QApplication::startDragDistance() && s.AnchorPos() != s.CaretPos()) {
      // Cleared before the drag starts, because StartDrag does not return until the drag is over.
      FDragPending = false;
      StartDrag();
    }
    return;
  }
  if (FRowSelectAnchor >= 0) {
    const QPoint pt = PixelToPoint(p.x(), p.y(), false);
    const int row = std::min(pt.y(), s.RowCount() - 1);
    s.BeginUpdate();
    // The row where the press began stays selected in both directions. From row 5 down to 7, the
    // anchor is at the start of row 5 and the caret at the start of row 8; up to row 3, the anchor
    // is at the start of row 6 and the caret at the start of row 3.
    if (row >= FRowSelectAnchor) {
      s.SetAnchorPoint(0, FRowSelectAnchor);
      if (row + 1 < s.RowCount()) s.SetCaretPoint(0, row + 1);
      else s.SetCaretPoint(s.RowAttr(row)->Length, row);
    } else {
      if (FRowSelectAnchor + 1 < s.RowCount()) s.SetAnchorPoint(0, FRowSelectAnchor + 1);
      else s.SetAnchorPoint(s.RowAttr(FRowSelectAnchor)->Length, FRowSelectAnchor);
      s.SetCaretPoint(0, row);
    }
    s.DirtySelection();
    FScrollToCaret = true;
    s.EndUpdate();
    InvalidateAll();
    return;
  }
  // No press is in progress: mouseReleaseEvent sets the point to -1.
  if (FPressPoint.x() < 0) return;
  SetBoxModeOf(s, FBoxAtPress);
  MoveCaretToPoint(p, true);
}

void TWideEditor::AutoScrollStep() {
  // A mouse held still outside the text sends no move events, so the timer repeats the last
  // position to keep the selection growing. It stops itself once neither a button press nor a drag
  // is active.
  if (!FLeftDown && !FDragging) {
    FAutoScrollTimer.stop();
    return;
  }
  if (!hasFocus() || FDragPending || FWrapLineDragging || FRulerDragging) return;
  const QPoint p = FLastMousePos;
  const bool outside = p.y() < RH() || p.y() >= ClientHeight() || p.x() < LB() || p.x() >= ClientWidth();
  if (!outside) return;
  const bool canUp = p.y() < RH() && FTopRow > 0;
  const bool canDown = p.y() >= ClientHeight() && FTopRow < FStrings->RowCount() - 2;
  const bool canLeft = p.x() < LB() && FLeftPixel > 0;
  const bool canRight = p.x() >= ClientWidth();
  if (!(canUp || canDown || canLeft || canRight)) return;
  QPoint q = p;
  // Uses the line just above the text, however far up the mouse is, so the scrolling speed does
  // not depend on the distance.
  if (canUp) q.setY(RH() - 1);
  MoveCaretToPoint(q, true);
  FollowCaret();
}

void TWideEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  FLeftDown = false;
  FAutoScrollTimer.stop();
  const QPoint p = e->position().toPoint();
  if (FWrapLineDragging) {
    FWrapLineDragging = false;
    // Reverses the calculation in mouseMoveEvent. Releasing at 705 in the example there gives 645
    // / 8 = 80, the same column, so a click without movement changes nothing.
    const int column = (p.x() + FLeftPixel - LB() - LM()) / FCharWidth;
    if (column != FWrapColumn) SetWrapColumn(column);
    return;
  }
  // The press point is copied and then cleared before the cases below, several of which return
  // early, so that later moves do not continue this press.
  const QPoint press = FPressPoint;
  FPressPoint = QPoint(-1, -1);
  if (press.x() >= 0 && press.x() <= kMarkColumnWidth) {
    const int pressRow = PixelToPoint(press.x(), press.y(), false).y();
    const int row = PixelToPoint(p.x(), p.y(), false).y();
    // Both ends must be in the same row, so moving away before releasing cancels the toggle.
    // Presses above the first row do not count.
    if (pressRow == row && press.y() >= RH()) {
      TBaseStrings& s = *FStrings;
      const int r = LogicalLineStartRow(std::min(row, s.RowCount() - 1));
      const int lineStart = s.RowOffset(r);
      int found = -1;
      for (int i = 0; i < s.MarkCount(); ++i)
        if (s.Marks(i) == lineStart) found = i;
      if (found >= 0) DeleteMark(found);
      else AddMark(lineStart);
      if (FLinkedTo) FLinkedTo->InvalidateAll();
      if (FLinkedFrom) FLinkedFrom->InvalidateAll();
    }
    return;
  }
  if (FAfterDoubleClick) {
    // This release belongs to a double-click; ending here keeps the word selection.
    FAfterDoubleClick = false;
    return;
  }
  if (FRulerDragging) {
    FRulerDragging = false;
    if (FOptions.RulerEvents && OnRulerUp) OnRulerUp(this, PixelToPoint(p.x(), p.y(), true).x() / FCharWidth);
    return;
  }
  FRowSelectAnchor = -1;
  if (FDragPending) {
    FDragPending = false;
    // The press was inside the selection but no drag came of it, so it is now treated as a simple
    // click: the selection goes and the caret moves to the mouse.
    SetBoxModeOf(*FStrings, false);
    MoveCaretToPoint(p, false);
  }
}

void TWideEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  if (AreaAt(p) != TArea::Text) {
    // Qt sends this event in place of the second press, so outside the text it is passed on as a
    // normal press. Two quick clicks in the mark column thus count as two.
    mousePressEvent(e);
    return;
  }
  const QPoint pt = PixelToPoint(p.x(), p.y(), false);
  bool beyond = false;
  const int row = std::min(pt.y(), FStrings->RowCount() - 1);
  const int col = XToCol(pt.x(), row, &beyond);
  // The state that mousePressEvent would have set is set here, since that function does not run
  // for this press.
  FPressPoint = p;
  FLeftDown = true;
  FAutoScrollTimer.start(std::max(50, QApplication::startDragTime() / 4), this);
  FDragPending = false;
  if (!beyond) {
    SelectWordAt(col, row);
    FAfterDoubleClick = true;
  }
}

// ---------------------------------------------------------------- drag and drop

void TWideEditor::StartDrag() {
  auto* drag = new QDrag(this);
  drag->setMimeData(MakeTextMime(FStrings->GetSelTextCRLF(), false));
  // exec returns only when the drag has ended, and events keep arriving meanwhile. The flag tells
  // AutoScrollStep that a drag is running.
  FDragging = true;
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  FDragging = false;
  FDropCaretShown = false;
  UpdateCaret();
  InvalidateAll();
}

void TWideEditor::dragEnterEvent(QDragEnterEvent* e) {
  // FDropEffect holds the outcome for the moves that follow: 0 refuses, 1 copies, 2 moves and 4
  // links.
  FDropEffect = 0;
  const QMimeData* data = e->mimeData();
  if (!isEnabled() || !data) {
    e->ignore();
    return;
  }
  const bool files = AllLocalFiles(data->urls());
  if (data->hasText() && !files) {
    // Text cannot be dropped while box mode is on; DropData refuses it as well.
    if (BoxModeOf(*FStrings)) {
      e->ignore();
      return;
    }
    if (data->hasUrls()) FDropEffect = 4;
    else if (e->source() == this && !e->modifiers().testFlag(Qt::ControlModifier)) FDropEffect = 2;
    else FDropEffect = 1;
  } else if (files) {
    FDropEffect = 1;
  } else {
    e->ignore();
    return;
  }
  e->setDropAction(FDropEffect == 2 ? Qt::MoveAction : FDropEffect == 4 ? Qt::LinkAction : Qt::CopyAction);
  e->accept();
}

void TWideEditor::dragMoveEvent(QDragMoveEvent* e) {
  if (FDropEffect == 0) {
    e->ignore();
    return;
  }
  // For a drag from this editor, Ctrl can be pressed or released on the way, so copy or move is
  // decided anew with each move.
  if (e->source() == this) FDropEffect = e->modifiers().testFlag(Qt::ControlModifier) ? 1 : 2;
  const QPoint p = e->position().toPoint();
  // Close to the upper or lower edge the text scrolls one line per event. With a client height of
  // 400 and rows of 20, this begins below y 360.
  if (p.y() > ClientHeight() - 2 * FRowHeight) ScrollVert(TScroll::LineDown);
  else if (p.y() < 2 * FRowHeight + RH()) ScrollVert(TScroll::LineUp);
  const QPoint pt = PixelToPoint(p.x(), p.y(), true);
  const int row = std::min(pt.y(), FStrings->RowCount() - 1);
  FDropPoint = QPoint(XToCol(pt.x(), row), row);
  if (!FDropCaretShown) InvalidateAll();
  FDropCaretShown = true;
  FCaretVisible = true;
  viewport()->update();
  e->setDropAction(FDropEffect == 2 ? Qt::MoveAction : FDropEffect == 4 ? Qt::LinkAction : Qt::CopyAction);
  e->accept();
}

void TWideEditor::dragLeaveEvent(QDragLeaveEvent*) {
  FDropCaretShown = false;
  InvalidateAll();
}

void TWideEditor::dropEvent(QDropEvent* e) {
  // The drop marker is taken away first, so it also disappears when the drop is refused.
  FDropCaretShown = false;
  InvalidateAll();
  const QMimeData* data = e->mimeData();
  if (!data || !isEnabled()) return;
  const bool own = e->source() == this;
  const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
  // The event is accepted only if DropData took the data, and the action reported back matches
  // what was done: an own drag without Ctrl is a move, with Ctrl a copy.
  if (DropData(data, e->position().toPoint(), own, ctrl)) {
    e->setDropAction(own && !ctrl ? Qt::MoveAction : own ? Qt::CopyAction : e->proposedAction());
    e->accept();
  }
}

bool TWideEditor::DropData(const QMimeData* data, const QPoint& at, bool own, bool ctrl) {
  TBaseStrings& s = *FStrings;
  const QPoint pt = PixelToPoint(at.x(), at.y(), true);
  const int row = std::min(pt.y(), s.RowCount() - 1);
  const int col = XToCol(pt.x(), row);
  // Files come before the read-only and box checks because they do not change the text; they are
  // only passed to the handler. The drop counts as handled even without one.
  if (AllLocalFiles(data->urls())) {
    QStringList names;
    for (const QUrl& u : data->urls()) names << u.toLocalFile();
    if (OnDropFiles) OnDropFiles(this, names);
    return true;
  }
  if (BoxModeOf(s) || ReadOnly()) return false;
  const bool link = data->hasUrls();
  const std::u16string text = link ? ToU16(data->urls().first().toString()) : MimeText(data);
  if (text.empty()) return false;
  const auto [sx, sy] = SelColsOf(s, row);
  // Text cannot be dropped into the inside of the selection. With columns 4 to 9 selected, 5 to 8
  // are refused, while the edges 4 and 9 are allowed.
  if (sx != sy && col > std::max(0, sx) && col < sy) return false;
  FScrollToCaret = true;
  if (own && !ctrl) {
    MoveSelTextOf(s, col, row);
  } else {
    s.BeginUpdate();
    // Anchor and caret are both set to the drop point, so SetSelText inserts there and does not
    // replace what was selected before.
    s.SetAnchorPoint(col, row);
    s.SetCaretPoint(col, row);
    SetSelText(text);
    s.EndUpdate();
  }
  setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace qarvin
