#include "shell/ExTabCtrl.h"

#include <QIcon>
#include <QMdiArea>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScopedValueRollback>
#include <algorithm>

#include "editor/WideEditor.h"
#include "shell/ExChildForm.h"

namespace qarvin {

TExTabCtrl::TExTabCtrl(QMdiArea* area, QWidget* parent) : QTabBar(parent), FArea(area) {
  setMovable(true);
  setExpanding(false);
  setDocumentMode(true);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideNone);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QTabBar::currentChanged, this, [this](int index) {
    if (!FSyncing) Activated(index);
  });
  connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
    if (FSyncing) return;
    TExChildForm* doc = FDocs[static_cast<size_t>(from)];
    FDocs.erase(FDocs.begin() + from);
    FDocs.insert(FDocs.begin() + to, doc);
  });
  connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    const int index = IndexOfDocument(qobject_cast<TExChildForm*>(w));
    if (index >= 0 && index != currentIndex() && !FSyncing) setCurrentIndex(index);
  });
}

TExChildForm* TExTabCtrl::Document(int index) const {
  return index >= 0 && index < Count() ? FDocs[static_cast<size_t>(index)] : nullptr;
}

TWideEditor* TExTabCtrl::Editor(int index) const {
  TExChildForm* doc = Document(index);
  return doc ? doc->Editor() : nullptr;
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

int TExTabCtrl::AddDocument(const QString& name) {
  auto* doc = new TExChildForm();
  doc->FileName = name;
  doc->OnCloseRequest = [this](TExChildForm* d) {
    if (OnCloseRequest) OnCloseRequest(d);
  };
  FArea->addSubWindow(doc);
  FDocs.push_back(doc);
  {
    QScopedValueRollback<bool> guard(FSyncing, true);
    addTab(doc->DisplayName());
  }
  const int index = Count() - 1;
  RefreshTab(index);
  doc->showMaximized();
  SelectTab(index);
  return index;
}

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
    FDocs.erase(FDocs.begin() + index);
    removeTab(index);
    FArea->removeSubWindow(doc);
    delete doc;
  }
  if (Count() > 0) {
    next = std::min(next, Count() - 1);
    QScopedValueRollback<bool> guard(FSyncing, true);
    setCurrentIndex(next);
  }
  Activated(Count() > 0 ? currentIndex() : -1);
}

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
    TExChildForm* doc = FDocs[static_cast<size_t>(from)];
    FDocs.erase(FDocs.begin() + from);
    FDocs.insert(FDocs.begin() + to, doc);
  }
  if (wasActive && currentIndex() != to) SelectTab(to);
}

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

void TExTabCtrl::RefreshTab(int index) {
  TExChildForm* doc = Document(index);
  if (!doc) return;
  setTabText(index, doc->DisplayName());
  setTabToolTip(index, doc->FileName);
  setTabIcon(index, doc->Locked ? QIcon::fromTheme(QStringLiteral("object-locked")) : QIcon());
}

void TExTabCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  QTabBar::mouseDoubleClickEvent(e);
  if (OnDblClick) OnDblClick();
}

}  // namespace qarvin

namespace qarvin {

void TExTabCtrl::wheelEvent(QWheelEvent* e) {
  if (!OnWheel) {
    QTabBar::wheelEvent(e);
    return;
  }
  // Fine-grained wheels send parts of a notch; they add up to whole steps.
  FWheelRest += e->angleDelta().y();
  while (FWheelRest >= 120 || FWheelRest <= -120) {
    const int step = FWheelRest > 0 ? -1 : 1;
    FWheelRest += step * 120;
    OnWheel(step, e->modifiers());
  }
  e->accept();
}

}  // namespace qarvin
