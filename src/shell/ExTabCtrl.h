#pragma once

#include <QTabBar>
#include <functional>
#include <vector>

class QMdiArea;

namespace qarvin {

class TExChildForm;
class TWideEditor;

// The document tabs, kept in step with the child windows of the frame's MDI area: tab i shows
// document i, selecting a tab activates its window and activating a window selects its tab.
class TExTabCtrl : public QTabBar {
  Q_OBJECT

 public:
  explicit TExTabCtrl(QMdiArea* area, QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(FDocs.size()); }
  int ActiveIndex() const { return currentIndex(); }
  TExChildForm* Document(int index) const;
  TWideEditor* Editor(int index) const;
  TExChildForm* ActiveDocument() const { return Document(currentIndex()); }
  TWideEditor* ActiveEditor() const { return Editor(currentIndex()); }
  int IndexOfDocument(const TExChildForm* doc) const;
  int IndexOfEditor(const TWideEditor* editor) const;

  // A new document window with its editor, appended and selected; its index.
  int AddDocument(const QString& name);
  // Removes and frees document Index. When it was active: the first tab hands over to the new first
  // tab, the last one to the new last tab, any other to its left neighbour.
  void DeleteTab(int index);
  void SelectTab(int index);
  void MoveTab(int from, int to);
  void SetLocked(int index, bool locked);
  bool Locked(int index) const;
  // Tab caption and tip from the document's name and path.
  void RefreshTab(int index);
  // Documents fill the frame until the user arranges them (cascade or tile); switching back to one
  // document maximises again.
  void SetMaximize(bool on) { FMaximize = on; }

  std::function<void()> OnChange;  // the active document changed
  std::function<void(int, bool)> OnLockedChange;
  std::function<void(TExChildForm*)> OnCloseRequest;
  std::function<void()> OnDblClick;
  // A wheel notch over the tabs: Step is +1 down, -1 up.
  std::function<void(int step, Qt::KeyboardModifiers modifiers)> OnWheel;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void Activated(int index);
  QMdiArea* FArea;
  std::vector<TExChildForm*> FDocs;
  bool FSyncing = false;
  bool FMaximize = true;
  int FWheelRest = 0;
};

}  // namespace qarvin
