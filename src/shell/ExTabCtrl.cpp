/*
 * Keeps a strip of tabs in step with the child windows of a QMdiArea, one tab and one entry of
 * FDocs per document, both in the same order. A click changes the current tab, whose signal leads
 * to Activated, which brings the window forward, focuses its main editor and calls OnChange; a
 * window activated from the area's side takes the same path through setCurrentIndex. Code that
 * changes strip and list itself holds FSyncing, so the signal handlers stay out until both agree
 * again. Painting and mouse handling go through TabRect and TabAt, which hide whether the strip
 * has one row or several.
 */
#include "shell/ExTabCtrl.h"

#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

#include "editor/WideEditor.h"
#include "shell/ExChildForm.h"

namespace qarvin {

namespace {

// The tab images that are not a file's own icon: a sheet of paper, marked for the state.
QIcon StateIcon(TExTabCtrl::TTabImage kind) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == TExTabCtrl::TTabImage::Locked) {
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of an ellipse whose centre
    // lies at y 5.5. It ends at x 4.5 and 11.5, where the two lines below carry the shackle down
    // to y 8; the body starts at 7.5 and is painted last, covering their ends.
    p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 8));
    p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 8));
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xE8, 0xB8, 0x20));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 8), 1.5, 1.5);
    return QIcon(pm);
  }
  QPainterPath sheet;
  // The half coordinates put the one-pixel pen on pixel centres, which keeps straight edges sharp
  // under antialiasing. The step from (10, 1.5) to (13.5, 5) is the cut corner.
  sheet.moveTo(3.5, 1.5);
  sheet.lineTo(10, 1.5);
  sheet.lineTo(13.5, 5);
  sheet.lineTo(13.5, 14.5);
  sheet.lineTo(3.5, 14.5);
  sheet.closeSubpath();
  const bool readOnly = kind == TExTabCtrl::TTabImage::ReadOnly;
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  p.setBrush(readOnly ? QColor(0xD8, 0xD8, 0xD8) : QColor(Qt::white));
  p.drawPath(sheet);
  p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
  for (int y = 6; y <= 12; y += 2) p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
  if (kind == TExTabCtrl::TTabImage::Modified) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0x30, 0x20));
    p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
  } else if (readOnly) {
    p.setPen(QPen(QColor(0x30, 0x50, 0xB0), 2));
    p.drawLine(QPointF(9, 14), QPointF(15, 8));
    p.drawLine(QPointF(8, 9), QPointF(14, 15));
  }
  return QIcon(pm);
}

}  // namespace

TExTabCtrl::TExTabCtrl(QMdiArea* area, QWidget* parent) : QTabBar(parent), FArea(area) {
  setMovable(true);
  setExpanding(false);
  setDocumentMode(true);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideNone);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setIconSize(QSize(16, 16));
  // currentChanged also comes from addTab on an empty strip and from removeTab. Those calls are
  // made under FSyncing, and their methods go on to Activated themselves once list and strip
  // match.
  connect(this, &QTabBar::currentChanged, this, [this](int index) {
    if (!FSyncing) Activated(index);
  });
  // A tab dragged to another place: the document list follows the strip.
  connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
    // MoveTab updates FDocs itself; without this test its move would be applied to the list twice.
    if (FSyncing) return;
    TExChildForm* doc = FDocs[static_cast<size_t>(from)];
    // After the erase, `to` is already the final position: moving 0 to 2 in A B C D leaves B C D,
    // and inserting at 2 gives B C A D.
    FDocs.erase(FDocs.begin() + from);
    FDocs.insert(FDocs.begin() + to, doc);
  });
  // The area sends null when no window is active; the lookup then gives -1 and the current tab
  // stays. Otherwise setCurrentIndex runs with FSyncing off, so Activated follows through
  // currentChanged.
  connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    const int index = IndexOfDocument(qobject_cast<TExChildForm*>(w));
    if (index >= 0 && index != currentIndex() && !FSyncing) setCurrentIndex(index);
  });
}

// Null for an index out of range, so the -1 that TabAt or an IndexOf method returns may be passed
// straight in. Most index-taking methods here rely on this for their range check.
TExChildForm* TExTabCtrl::Document(int index) const {
  return index >= 0 && index < Count() ? FDocs[static_cast<size_t>(index)] : nullptr;
}

TWideEditor* TExTabCtrl::Editor(int index) const {
  TExChildForm* doc = Document(index);
  return doc ? doc->Editor() : nullptr;
}

TWideEditor* TExTabCtrl::SubEditor(int index) const {
  TExChildForm* doc = Document(index);
  return doc ? doc->SubEditor() : nullptr;
}

TWideEditor* TExTabCtrl::ActiveEditor() const {
  TExChildForm* doc = ActiveDocument();
  return doc ? doc->ActiveEditor() : nullptr;
}

int TExTabCtrl::IndexOfDocument(const TExChildForm* doc) const {
  auto it = std::find(FDocs.begin(), FDocs.end(), doc);
  return it == FDocs.end() ? -1 : static_cast<int>(it - FDocs.begin());
}

int TExTabCtrl::IndexOfEditor(const TWideEditor* editor) const {
  for (int i = 0; i < Count(); ++i)
    if (Editor(i) == editor) return i;
  return -1;
}

int TExTabCtrl::IndexOfSubEditor(const TWideEditor* editor) const {
  // An unsplit document has a null second view, so a null editor must not enter the loop: it would
  // match the first such document.
  for (int i = 0; editor && i < Count(); ++i)
    if (SubEditor(i) == editor) return i;
  return -1;
}

// The name is set before the tab is added because the tab's text comes from it. The document
// starts out as Untitled, so a caller that gives it a real file has to clear that flag and call
// RefreshTab before the file's own icon can appear.
int TExTabCtrl::AddDocument(const QString& name) {
  auto* doc = new TExChildForm(FPreviewFiles);
  doc->FileName = name;
  // The callbacks look up the strip's own handler when they run, so the handler may be set after
  // documents were added.
  doc->OnCloseRequest = [this](TExChildForm* d) {
    if (OnCloseRequest) OnCloseRequest(d);
  };
  doc->OnTogglePreview = [this](TExChildForm* d) {
    if (OnTogglePreview) OnTogglePreview(d);
  };
  FArea->addSubWindow(doc);
  FDocs.push_back(doc);
  {
    // On an empty strip addTab makes the new tab current at once; the guard holds Activated back
    // until the tab is dressed and the window shown.
    QScopedValueRollback<bool> guard(FSyncing, true);
    addTab(doc->DisplayName());
  }
  const int index = Count() - 1;
  RefreshTab(index);
  doc->showMaximized();
  SelectTab(index);
  return index;
}

// Closes the document without asking; any question about unsaved text has to be settled before.
// `next` is worked out in the old numbering and corrected for the gap: with tab 3 current,
// deleting 1 gives 2, which is the same document, and deleting 3 gives 2, its left neighbour.
void TExTabCtrl::DeleteTab(int index) {
  TExChildForm* doc = Document(index);
  if (!doc) return;
  const int active = currentIndex();
  int next = active;
  if (index == active) {
    // The first tab hands over to the tab that takes its place; any other to its left neighbour.
    next = index == 0 ? 0 : index - 1;
  } else if (index < active) {
    next = active - 1;
  }
  {
    QScopedValueRollback<bool> guard(FSyncing, true);
    // A split or preview goes before the window.
    doc->SetDivisionMode(0);
    // Between here and the delete, strip, list and area disagree, and both removals can send
    // activation signals. FSyncing keeps the handlers from acting on them.
    FDocs.erase(FDocs.begin() + index);
    removeTab(index);
    // The area gives up the window without destroying it, so deleting it falls to this method.
    FArea->removeSubWindow(doc);
    delete doc;
  }
  if (Count() > 0) {
    next = std::min(next, Count() - 1);
    QScopedValueRollback<bool> guard(FSyncing, true);
    setCurrentIndex(next);
  }
  // The guard swallowed currentChanged, so the activation is done by hand. After the last tab is
  // gone, -1 finds no document but OnChange still runs, which tells the owner that the strip is
  // empty.
  Activated(Count() > 0 ? currentIndex() : -1);
  // Another tab lies under the mouse now.
  if (underMouse()) {
    const TExChildForm* under = Document(TabAt(mapFromGlobal(QCursor::pos())));
    Hover(under ? under->FileName : QString());
  }
}

// Calls Activated directly instead of relying on the signal, because setCurrentIndex sends none
// when the tab is already current; the window is still brought forward and focused.
void TExTabCtrl::SelectTab(int index) {
  if (index < 0 || index >= Count()) return;
  {
    QScopedValueRollback<bool> guard(FSyncing, true);
    setCurrentIndex(index);
  }
  Activated(index);
}

void TExTabCtrl::Activated(int index) {
  if (TExChildForm* doc = Document(index)) {
    // setActiveSubWindow answers with subWindowActivated, which must not come back to the strip.
    // The guard ends with this block, so an OnChange handler is free to switch tabs, and it
    // restores the earlier value rather than false, so guards may nest.
    QScopedValueRollback<bool> guard(FSyncing, true);
    FArea->setActiveSubWindow(doc);
    if (FMaximize && !doc->isMaximized()) doc->showMaximized();
    doc->Editor()->setFocus();
  }
  if (OnChange) OnChange();
}

void TExTabCtrl::MoveTab(int from, int to) {
  if (from == to || !Document(from) || !Document(to)) return;
  const bool wasActive = from == currentIndex();
  {
    QScopedValueRollback<bool> guard(FSyncing, true);
    moveTab(from, to);
    // The same erase and insert as in the tabMoved handler, which stands aside while FSyncing is
    // set.
    TExChildForm* doc = FDocs[static_cast<size_t>(from)];
    FDocs.erase(FDocs.begin() + from);
    FDocs.insert(FDocs.begin() + to, doc);
  }
  if (wasActive && currentIndex() != to) SelectTab(to);
}

// OnLockedChange fires on a real change only, after the flag and the tab image are already up to
// date.
void TExTabCtrl::SetLocked(int index, bool locked) {
  TExChildForm* doc = Document(index);
  if (!doc || doc->Locked == locked) return;
  doc->Locked = locked;
  RefreshTab(index);
  if (OnLockedChange) OnLockedChange(index, locked);
}

bool TExTabCtrl::Locked(int index) const {
  TExChildForm* doc = Document(index);
  return doc && doc->Locked;
}

void TExTabCtrl::SetDivisionMode(int index, int mode) {
  if (TExChildForm* doc = Document(index)) doc->SetDivisionMode(mode);
}

int TExTabCtrl::DivisionMode(int index) const {
  TExChildForm* doc = Document(index);
  return doc ? doc->DivisionMode() : 0;
}

// The first state that applies wins, so a locked document with unsaved edits shows the lock and
// not the modified mark. The file is looked up on disk at every call; a named document whose file
// has gone counts as NoFile.
TExTabCtrl::TTabImage TExTabCtrl::TabImage(int index) const {
  TExChildForm* doc = Document(index);
  if (!doc) return TTabImage::NoFile;
  if (doc->Locked) return TTabImage::Locked;
  if (doc->Editor()->ReadOnly()) return TTabImage::ReadOnly;
  if (doc->Editor()->Modified()) return TTabImage::Modified;
  return !doc->Untitled && QFileInfo(doc->FileName).isFile() ? TTabImage::File : TTabImage::NoFile;
}

void TExTabCtrl::RefreshTab(int index) {
  TExChildForm* doc = Document(index);
  if (!doc) return;
  setTabText(index, doc->DisplayName());
  setTabToolTip(index, doc->FileName);
  // Stays null when icons are switched off, and setting a null icon clears the one the tab had. A
  // file for which the provider has no icon gets the plain sheet.
  QIcon icon;
  if (FDrawIcons) {
    const TTabImage kind = TabImage(index);
    if (kind == TTabImage::File) icon = QFileIconProvider().icon(QFileInfo(doc->FileName));
    if (icon.isNull()) icon = StateIcon(kind == TTabImage::File ? TTabImage::NoFile : kind);
  }
  setTabIcon(index, icon);
}

void TExTabCtrl::SetDrawIcons(bool on) {
  FDrawIcons = on;
  for (int i = 0; i < Count(); ++i) RefreshTab(i);
}

void TExTabCtrl::SetCloseButton(bool on) {
  FCloseButton = on;
  // The glyph takes room at each tab's right end; setting the icon size is what makes the strip lay
  // its tabs out again.
  setIconSize(iconSize());
  update();
}

void TExTabCtrl::SetTabWidth(int width) {
  // 0 means that tabs take their natural width; negative values end up there too.
  FTabWidth = std::max(0, width);
  setIconSize(iconSize());  // lays the tabs out again
}

QSize TExTabCtrl::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  // A fixed width wins over the glyph's room: with 100 set, a tab is 100 wide with or without the
  // button, while a natural width of 80 grows to 98. The 18 matches the offset in CloseGlyphRect.
  if (FTabWidth > 0) size.setWidth(FTabWidth);
  else if (FCloseButton) size.rwidth() += 18;
  return size;
}

QRect TExTabCtrl::CloseGlyphRect(int index) const {
  const QRect r = TabRect(index);
  if (r.isEmpty()) return {};
  // One past the tab's last pixel. A tab at x 100 with width 80 gives 180, hence columns 162 to
  // 178 inclusive, over the tab's full height and so taller than the cross that is drawn.
  const int right = r.x() + r.width();
  return QRect(QPoint(right - 18, r.top()), QPoint(right - 2, r.bottom()));
}

void TExTabCtrl::mousePressEvent(QMouseEvent* e) {
  const int index = TabAt(e->position().toPoint());
  // Tested before the base class sees the press, so a click on the glyph neither selects nor drags
  // the tab. The return matters as well: the handler may have deleted the tab, and `index` would
  // then mean another one.
  if (e->button() == Qt::LeftButton && FCloseButton && index >= 0 &&
      CloseGlyphRect(index).contains(e->position().toPoint())) {
    e->accept();
    if (OnCloseClick) OnCloseClick(index);
    return;
  }
  // Anything else selects the tab and may start dragging it.
  if (FMultiLine) {
    // The strip's own handling knows only its single row.
    e->accept();
    if (e->button() == Qt::LeftButton && index >= 0) {
      FDragIndex = index;
      if (index != currentIndex()) setCurrentIndex(index);
    }
  } else {
    QTabBar::mousePressEvent(e);
  }
  // Pressing the tab that is already current sends no currentChanged, so the editor gets its focus
  // here.
  if (e->button() == Qt::LeftButton && index >= 0 && index == currentIndex())
    if (TExChildForm* doc = Document(index)) doc->Editor()->setFocus();
}

void TExTabCtrl::Hover(const QString& path) {
  // Mouse moves arrive in streams; the handler hears of a change of path only. An empty path means
  // that no tab is under the mouse.
  if (path == FHoverPath) return;
  FHoverPath = path;
  if (OnHoverPath) OnHoverPath(path);
}

void TExTabCtrl::mouseMoveEvent(QMouseEvent* e) {
  const int under = TabAt(e->position().toPoint());
  if (!FMultiLine) {
    QTabBar::mouseMoveEvent(e);
  } else {
    // Dragging a tab over another puts it in that one's place, across rows too.
    if ((e->buttons() & Qt::LeftButton) && FDragIndex >= 0 && under >= 0 && under != FDragIndex) {
      MoveTab(FDragIndex, under);
      // The dragged tab now sits at `under`, and the next move has to be compared with that place.
      // `under` also stays valid for the lookup below, since a move leaves the number of tabs
      // alone.
      FDragIndex = under;
    }
    update();  // the hover highlight follows the mouse
  }
  FMouseOver = true;
  const TExChildForm* doc = Document(under);
  Hover(doc ? doc->FileName : QString());
  if (FCloseButton) update();
}

void TExTabCtrl::mouseReleaseEvent(QMouseEvent* e) {
  FDragIndex = -1;
  if (FMultiLine) e->accept();
  else QTabBar::mouseReleaseEvent(e);
}

void TExTabCtrl::enterEvent(QEnterEvent* e) {
  QTabBar::enterEvent(e);
  FMouseOver = true;
  if (FCloseButton) update();
}

void TExTabCtrl::leaveEvent(QEvent* e) {
  QTabBar::leaveEvent(e);
  FMouseOver = false;
  Hover(QString());
  if (FCloseButton) update();
}

void TExTabCtrl::paintEvent(QPaintEvent* e) {
  if (FMultiLine) PaintRows();
  else QTabBar::paintEvent(e);
  // The close glyphs show while the mouse is over the strip, on tabs wide enough to hold one.
  if (!FCloseButton || !FMouseOver) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count(); ++i) {
    const QRect r = TabRect(i);
    if (r.width() < 20 || !r.intersects(e->rect())) continue;
    const bool active = i == currentIndex();
    const int right = r.x() + r.width();
    // A 16 pixel box, centred and raised by one; on tabs that are not current it sits two pixels
    // further left and lower. At top 0 and height 28 the box starts at y 5 on the current tab and
    // at 7 on the others. The cross is inset by 5, so it spans 6 pixels.
    const QRectF box(right - (active ? 18 : 20), r.top() + (active ? 0 : 2) + (r.height() - 16) / 2.0 - 1, 16, 16);
    const bool hot = CloseGlyphRect(i).contains(mapFromGlobal(QCursor::pos()));
    if (hot) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xD0, 0x40, 0x30));
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    p.setPen(QPen(hot ? QColor(Qt::white) : palette().color(QPalette::WindowText), 1.6));
    p.drawLine(box.topLeft() + QPointF(5, 5), box.bottomRight() - QPointF(5, 5));
    p.drawLine(box.topRight() + QPointF(-5, 5), box.bottomLeft() + QPointF(5, -5));
  }
}

void TExTabCtrl::ScrollStrip(int step) {
  // The strip's own arrow buttons scroll it by a tab; they exist only while the tabs do not all fit.
  const QString name = step > 0 ? QStringLiteral("Scroll Right") : QStringLiteral("Scroll Left");
  for (QToolButton* b : findChildren<QToolButton*>())
    if (b->accessibleName() == name && b->isVisible() && b->isEnabled()) {
      // One click moves one tab, so a step of -3 clicks the left arrow three times. Once the strip
      // reaches its end the button is disabled and further clicks do nothing.
      for (int i = 0; i < std::abs(step); ++i) b->click();
      return;
    }
}

void TExTabCtrl::contextMenuEvent(QContextMenuEvent* e) {
  if (!OnContextMenu) return QTabBar::contextMenuEvent(e);
  e->accept();
  // The index is -1 when the click falls beside the tabs, so the handler has to cope with that.
  OnContextMenu(TabAt(e->pos()), e->globalPos());
}

void TExTabCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  QTabBar::mouseDoubleClickEvent(e);
  if (OnDblClick) OnDblClick();
}

void TExTabCtrl::wheelEvent(QWheelEvent* e) {
  if (!OnWheel) {
    QTabBar::wheelEvent(e);
    return;
  }
  // Fine-grained wheels send parts of a notch; they add up to whole steps (a part counted as a whole
  // notch would switch several documents for one turn of a high-resolution wheel).
  FWheelRest += e->angleDelta().y();
  while (FWheelRest >= 120 || FWheelRest <= -120) {
    // Turning the wheel away gives positive deltas and step -1, the other way +1. Three deltas of
    // 50 add up to 150: one step of -1 goes out and 30 stays for the next event. The rest is
    // reduced before OnWheel runs, so it is already right if the handler causes another wheel
    // event.
    const int step = FWheelRest > 0 ? -1 : 1;
    FWheelRest += step * 120;
    OnWheel(step, e->modifiers());
  }
  e->accept();
}


void TExTabCtrl::SetMultiLine(bool on) {
  if (FMultiLine == on) return;
  FMultiLine = on;
  FDragIndex = -1;
  // Several rows need neither the scroll arrows nor the strip's own dragging along one row.
  setUsesScrollButtons(!on);
  setMovable(!on);
  // Comes before updateGeometry because sizeHint reads the row count and height computed here.
  // When switching back to one row it empties FRowRects.
  LayOutRows();
  updateGeometry();
  update();
}

QRect TExTabCtrl::TabRect(int index) const {
  if (!FMultiLine) return tabRect(index);
  // The range check covers a tab that has no row rectangle yet; it gets an empty one, which
  // contains no point.
  return index >= 0 && index < static_cast<int>(FRowRects.size()) ? FRowRects[static_cast<std::size_t>(index)] : QRect();
}

int TExTabCtrl::TabAt(const QPoint& pos) const {
  if (!FMultiLine) return tabAt(pos);
  for (std::size_t i = 0; i < FRowRects.size(); ++i)
    if (FRowRects[i].contains(pos)) return static_cast<int>(i);
  return -1;
}

void TExTabCtrl::LayOutRows() {
  FRowRects.clear();
  FRows = 1;
  FRowHeight = 0;
  if (!FMultiLine) return;
  const int n = count();
  // All rows share the height of the tallest tab.
  for (int i = 0; i < n; ++i) FRowHeight = std::max(FRowHeight, tabSizeHint(i).height());
  const int available = std::max(1, width());
  int x = 0, y = 0;
  for (int i = 0; i < n; ++i) {
    // A tab wider than the strip is cut to the strip's width and fills a row by itself. In a strip
    // of 300, three tabs of 120 give two on the first row, and the third, which would end at 360,
    // starts the second.
    const int w = std::min(tabSizeHint(i).width(), available);
    if (x > 0 && x + w > available) {
      x = 0;
      y += FRowHeight;
      ++FRows;
    }
    FRowRects.emplace_back(x, y, w, FRowHeight);
    x += w;
  }
}

QSize TExTabCtrl::sizeHint() const {
  if (!FMultiLine) return QTabBar::sizeHint();
  // With no tabs FRowHeight is 0, and the base class's height keeps the strip from collapsing.
  return QSize(std::max(width(), 1), std::max(FRows, 1) * std::max(FRowHeight, QTabBar::sizeHint().height()));
}

QSize TExTabCtrl::minimumSizeHint() const {
  if (!FMultiLine) return QTabBar::minimumSizeHint();
  // However many rows there are, the strip never makes the window wider.
  return QSize(0, sizeHint().height());
}

void TExTabCtrl::tabLayoutChange() {
  QTabBar::tabLayoutChange();
  if (!FMultiLine) return;
  const int rows = FRows;
  LayOutRows();
  // The parent's layout is asked for a new size only if the number of rows changed; otherwise a
  // repaint is enough.
  if (rows != FRows) updateGeometry();
  update();
}

void TExTabCtrl::resizeEvent(QResizeEvent* e) {
  QTabBar::resizeEvent(e);
  if (!FMultiLine) return;
  // A new width can break the rows elsewhere: three tabs of 120 need two rows at 300 but three at
  // 230, and the strip then has to ask for more height.
  const int rows = FRows;
  LayOutRows();
  if (rows != FRows) updateGeometry();
}

void TExTabCtrl::PaintRows() {
  QStylePainter p(this);
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  auto paintTab = [&](int i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.rect = TabRect(i);
    // The strip's own layout squeezed its single row and elided the texts; each row tab has room.
    option.text = tabText(i);
    // initStyleOption judges the hover by the base class's single row, so the flag is set or
    // cleared again from the row rectangle.
    if (underMouse() && option.rect.contains(mouse)) option.state |= QStyle::State_MouseOver;
    else option.state &= ~QStyle::State_MouseOver;
    p.drawControl(QStyle::CE_TabBarTab, option);
  };
  // The current tab last, so that its raised frame lies over its neighbours'.
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) paintTab(i);
  if (currentIndex() >= 0) paintTab(currentIndex());
}

}  // namespace qarvin
