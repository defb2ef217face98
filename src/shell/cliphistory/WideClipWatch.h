#pragma once
// The clipboard history on the main window: the watcher that records what any program copies, its
// panel, and the "クリップボード履歴" dialog.
#include <QDialog>
#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>

#include "cliphistory/ClipHistory.h"

class QDockWidget;
class QMimeData;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qarvin {

class TQarvinMainForm;
class TWideEditor;

// Watches the system clipboard and keeps its texts. The clipboard is read on the GUI thread only: a
// change starts the capture delay, and the text is read when it has passed.
class TWideClipWatch : public QObject {
  Q_OBJECT

 public:
  // Capture delay after a clipboard change, ms.
  static constexpr int kCaptureDelay = 300;

  explicit TWideClipWatch(QObject* parent = nullptr, bool ignoreFirst = true);

  TClipHistory& History() { return FHistory; }
  int Count() const { return FHistory.Count(); }
  // Valid until the list next changes.
  std::u16string_view Items(int index) const { return FHistory.Items(index); }
  bool Enabled() const { return FHistory.Enabled(); }
  void SetEnabled(bool on);
  // Takes the clipboard's text now (the capture's second half); public for the tests.
  void Capture();
  // A text that a password manager marks as secret is never kept.
  static bool IsSecret(const QMimeData* data);

 signals:
  // After every change of the list.
  void Changed();

 private:
  void ClipboardChanged();
  TClipHistory FHistory;
  QTimer FDelay;
};

// The panel: a root with one child per entry (its first 50 characters).
class TClipPanel : public QWidget {
  Q_OBJECT

 public:
  TClipPanel(TQarvinMainForm& form, TWideClipWatch& watch, QWidget* parent);
  QTreeWidget* Tree() const { return FTree; }
  void Rebuild();
  // Inserts entry Index into the active view; Box forces a box, else the view's box mode decides.
  void Insert(int index, bool box);

 private:
  void ShowMenu(const QPoint& at);
  int EntryOf(QTreeWidgetItem* item) const;
  TQarvinMainForm& FForm;
  TWideClipWatch& FWatch;
  QTreeWidget* FTree = nullptr;
};

// The dialog: one read-only page per entry.
class TClipHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  TClipHistoryDialog(TQarvinMainForm& form, TWideClipWatch& watch);
  QTabWidget* Pages() const { return FPages; }
  // Inserts the shown entry into the active view: plainly (box mode off first when a box is
  // selected) or as a box (box mode on first when a plain selection is active).
  void InsertShown(bool box);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TQarvinMainForm& FForm;
  TWideClipWatch& FWatch;
  QTabWidget* FPages = nullptr;
};

// Inserting text as the panel and the dialog do.
void InsertClipText(TWideEditor& editor, const std::u16string& text, bool box);

}  // namespace qarvin
