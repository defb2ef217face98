#pragma once

#include <QTabBar>
#include <functional>
#include <vector>

class QMdiArea;

namespace qarvin {

class TExChildForm;
class TPreviewFiles;
class TWideEditor;

// The document tabs, kept in step with the child windows of the frame's MDI area: tab i shows
// document i, selecting a tab activates its window and activating a window selects its tab.
class TExTabCtrl : public QTabBar {
  Q_OBJECT

 public:
  // What a tab's image shows, the first that holds: locked, read-only, modified, a file on disk (its
  // icon), no file.
  enum class TTabImage { Locked, ReadOnly, Modified, File, NoFile };

  explicit TExTabCtrl(QMdiArea* area, QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(FDocs.size()); }
  int ActiveIndex() const { return currentIndex(); }
  TExChildForm* Document(int index) const;
  TWideEditor* Editor(int index) const;
  TWideEditor* SubEditor(int index) const;
  TExChildForm* ActiveDocument() const { return Document(currentIndex()); }
  // The editor commands work on: of a split document, the view that last had the focus.
  TWideEditor* ActiveEditor() const;
  TWideEditor* ActiveSubEditor() const { return SubEditor(currentIndex()); }
  int IndexOfDocument(const TExChildForm* doc) const;
  int IndexOfEditor(const TWideEditor* editor) const;
  int IndexOfSubEditor(const TWideEditor* editor) const;

  // A new document window with its editor, appended and selected; its index.
  int AddDocument(const QString& name);
  // Removes and frees document Index. When it was active: the first tab hands over to the new first
  // tab, the last one to the new last tab, any other to its left neighbour.
  void DeleteTab(int index);
  void SelectTab(int index);
  void MoveTab(int from, int to);
  void SetLocked(int index, bool locked);
  bool Locked(int index) const;
  void SetDivisionMode(int index, int mode);
  int DivisionMode(int index) const;
  bool HasSubEditor(int index) const { return SubEditor(index) != nullptr; }
  // Tab caption, tip and image from the document's name, path and state.
  void RefreshTab(int index);
  TTabImage TabImage(int index) const;
  // Documents fill the frame until the user arranges them (cascade or tile); switching back to one
  // document maximises again.
  void SetMaximize(bool on) { FMaximize = on; }
  // Where previews of unsaved text are written; handed to every document made after.
  void SetPreviewFiles(TPreviewFiles* files) { FPreviewFiles = files; }

  // Tab options: images on the tabs, the close glyph, a fixed tab width (0 = fitted to the text).
  void SetDrawIcons(bool on);
  bool DrawIcons() const { return FDrawIcons; }
  void SetCloseButton(bool on);
  bool CloseButton() const { return FCloseButton; }
  void SetTabWidth(int width);
  // Tabs on as many rows as they need instead of one row that scrolls.
  void SetMultiLine(bool on);
  bool MultiLine() const { return FMultiLine; }
  int RowCount() const { return FMultiLine ? FRows : 1; }
  // Where tab Index is, and the tab at a point (-1 for none), on one row or on several.
  QRect TabRect(int index) const;
  int TabAt(const QPoint& pos) const;
  // The area of tab Index that closes it when pressed: from 18 to 2 pixels left of its right edge.
  QRect CloseGlyphRect(int index) const;
  // Scrolls the strip of tabs by Step tabs when they do not all fit (+1 toward the end).
  void ScrollStrip(int step);

  std::function<void()> OnChange;  // the active document changed
  std::function<void(int, bool)> OnLockedChange;
  std::function<void(TExChildForm*)> OnCloseRequest;
  std::function<void(TExChildForm*)> OnTogglePreview;
  std::function<void(int index)> OnCloseClick;  // a press on a tab's close glyph
  std::function<void()> OnDblClick;
  // The context menu asked for over tab Index (-1: over no tab) at a screen position.
  std::function<void(int index, const QPoint& global)> OnContextMenu;
  // The full path of the document under the mouse, empty when the mouse left the tabs.
  std::function<void(const QString&)> OnHoverPath;
  // A wheel notch over the tabs: Step is +1 down, -1 up.
  std::function<void(int step, Qt::KeyboardModifiers modifiers)> OnWheel;

 protected:
  QSize tabSizeHint(int index) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void tabLayoutChange() override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void Activated(int index);
  void Hover(const QString& path);
  // The rows of a multi-line strip: every tab's place, filled left to right and wrapped at the width.
  void LayOutRows();
  void PaintRows();
  QMdiArea* FArea;
  TPreviewFiles* FPreviewFiles = nullptr;
  std::vector<TExChildForm*> FDocs;
  bool FSyncing = false;
  bool FMaximize = true;
  bool FDrawIcons = true;
  bool FCloseButton = false;
  bool FMouseOver = false;
  int FTabWidth = 0;
  int FWheelRest = 0;
  bool FMultiLine = false;
  int FRows = 1;
  int FRowHeight = 0;
  std::vector<QRect> FRowRects;
  int FDragIndex = -1;  // the tab a press on a multi-line strip picked up
  QString FHoverPath;
};

}  // namespace qarvin
