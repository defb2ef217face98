/*
 * Records copied text in a history and lets the user insert entries into the active editor from a
 * docked panel or a dialog. A clipboard change starts a short delay, after which Capture adds the
 * text; the history's change callback becomes the Changed signal, on which the panel rebuilds its
 * tree. The dialog instead fills its pages once, when it is built. Both address entries by their
 * index in the shared history and end in InsertClipText.
 */
#include "shell/cliphistory/WideClipWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

// ---- the watcher

TWideClipWatch::TWideClipWatch(QObject* parent, bool ignoreFirst) : QObject(parent) {
  // Single shot, so one burst of changes leads to one capture.
  FDelay.setSingleShot(true);
  FDelay.setInterval(kCaptureDelay);
  connect(&FDelay, &QTimer::timeout, this, &TWideClipWatch::Capture);
  FHistory.OnChange = [this] { emit Changed(); };
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TWideClipWatch::ClipboardChanged);
  // Without IgnoreFirst the text already on the clipboard is taken as if it had just been copied.
  if (!ignoreFirst) ClipboardChanged();
}

void TWideClipWatch::SetEnabled(bool on) { FHistory.SetEnabled(on); }

void TWideClipWatch::ClipboardChanged() {
  // While the history is off the delay is not even started, so text copied then is not picked up
  // later by switching it on.
  if (!FHistory.Enabled()) return;
  // Restarted by every change: a program that puts several formats one after the other is read once.
  FDelay.start();
}

bool TWideClipWatch::IsSecret(const QMimeData* data) {
  // Password managers mark their copies with this MIME type. Missing data gives false here, so
  // Capture tests for null on its own.
  return data && data->data(QStringLiteral("x-kde-passwordManagerHint")).trimmed() == "secret";
}

void TWideClipWatch::Capture() {
  // Checked again because the history may have been switched off during the delay.
  if (!FHistory.Enabled()) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText() || IsSecret(data)) return;
  FHistory.Add(data->text().toStdU16String());
}

// ---- inserting

void InsertClipText(TWideEditor& editor, const std::u16string& text, bool box) {
  // A read-only editor is left as it is, without scrolling.
  if (editor.ReadOnly()) return;
  if (box) {
    editor.SetSelTextBox(text);
  } else {
    editor.SetSelText(text);
  }
  editor.ScrollCaret();
}

// ---- the panel

TClipPanel::TClipPanel(TQarvinMainForm& form, TWideClipWatch& watch, QWidget* parent)
    : QWidget(parent), FForm(form), FWatch(watch) {
  setObjectName(QStringLiteral("ClipPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  FTree = new QTreeWidget(this);
  FTree->setObjectName(QStringLiteral("ClipTree"));
  FTree->setHeaderHidden(true);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(FTree);
  connect(FTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const int index = EntryOf(item);
    if (index >= 0) Insert(index, false);
  });
  connect(FTree, &QTreeWidget::customContextMenuRequested, this, &TClipPanel::ShowMenu);
  connect(&watch, &TWideClipWatch::Changed, this, &TClipPanel::Rebuild);
  // The first fill is done by hand, since entries may exist before the panel connects to Changed.
  Rebuild();
}

// Gives the history index of a tree item, or -1 for no item and for the root. It relies on Rebuild
// adding one child per entry in history order.
int TClipPanel::EntryOf(QTreeWidgetItem* item) const {
  if (!item || !item->parent()) return -1;
  return item->parent()->indexOfChild(item);
}

void TClipPanel::Rebuild() {
  FTree->clear();
  auto* root = new QTreeWidgetItem(FTree, {QStringLiteral("クリップボード")});
  for (int i = 0; i < FWatch.Count(); ++i) {
    // The label takes at most 50 UTF-16 units, which also keeps long entries cheap to show. Insert
    // reads the full text from the history, not from this label.
    const std::u16string_view head = FWatch.Items(i).substr(0, 50);
    QString shown = QString::fromUtf16(head.data(), static_cast<qsizetype>(head.size()));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    new QTreeWidgetItem(root, {shown});
  }
  root->setExpanded(true);
}

void TClipPanel::Insert(int index, bool box) {
  TWideEditor* e = FForm.ActiveEditor();
  // The index comes from the tree or a menu that was open for a while, so it is checked against
  // the present count.
  if (!e || index < 0 || index >= FWatch.Count()) return;
  // An editor already in box mode gets a box insert even when the plain one was chosen.
  InsertClipText(*e, std::u16string(FWatch.Items(index)), box || e->BoxSelMode());
  e->setFocus();
}

void TClipPanel::ShowMenu(const QPoint& at) {
  const int index = EntryOf(FTree->itemAt(at));
  QMenu menu(this);
  QAction* insert = menu.addAction(QStringLiteral("挿入"));
  QAction* box = menu.addAction(QStringLiteral("矩形で挿入"));
  menu.addSeparator();
  QAction* clear = menu.addAction(QStringLiteral("クリア"));
  insert->setEnabled(index >= 0);
  box->setEnabled(index >= 0);
  // Closing the menu without a choice returns null, which matches none of the actions below.
  QAction* chosen = menu.exec(FTree->viewport()->mapToGlobal(at));
  if (chosen == insert) Insert(index, false);
  if (chosen == box) Insert(index, true);
  if (chosen == clear) FWatch.History().Clear();
}

// ---- the dialog

TClipHistoryDialog::TClipHistoryDialog(TQarvinMainForm& form, TWideClipWatch& watch)
    : QDialog(&form), FForm(form), FWatch(watch) {
  setObjectName(QStringLiteral("ClipHistory"));
  setWindowTitle(QStringLiteral("クリップボード履歴"));
  auto* column = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("Pages"));
  TWideEditor* active = form.ActiveEditor();
  for (int i = 0; i < watch.Count(); ++i) {
    auto* view = new TWideEditor(FPages);
    // Pages take the active editor's options, so entries look as they would there; with no editor
    // open the view keeps its defaults.
    if (active) {
      TEditorOptions o;
      active->GetOptions(o);
      view->SetOptions(o);
    }
    view->LoadText(std::u16string(watch.Items(i)), true);
    view->installEventFilter(this);
    // Page i shows entry i, which InsertShown depends on; the caption counts from 1, so page 0 is
    // labelled with 1.
    FPages->addTab(view, QStringLiteral("履歴-%1").arg(i + 1));
  }
  column->addWidget(FPages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* insert = new QPushButton(QStringLiteral("挿入(&I)"), this);
  insert->setObjectName(QStringLiteral("Insert"));
  insert->setDefault(true);
  auto* box = new QPushButton(QStringLiteral("矩形挿入(&B)"), this);
  box->setObjectName(QStringLiteral("BoxInsert"));
  auto* clear = new QPushButton(QStringLiteral("クリア(&C)"), this);
  clear->setObjectName(QStringLiteral("Clear"));
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  for (QPushButton* b : {insert, box, clear, cancel}) {
    // Only the insert button may become the default, so moving the focus to another button does
    // not change what Enter does by default.
    b->setAutoDefault(b == insert);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  connect(insert, &QPushButton::clicked, this, [this] {
    InsertShown(false);
    accept();
  });
  connect(box, &QPushButton::clicked, this, [this] {
    InsertShown(true);
    accept();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    FWatch.History().Clear();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 420);
}

bool TClipHistoryDialog::eventFilter(QObject* watched, QEvent* e) {
  // The pages' views take Tab for themselves: Ctrl+Tab turns to the next page, Tab with any other
  // modifier to the previous one, both round the ends.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && k->modifiers() != Qt::NoModifier) {
      // The override event is consumed as well, to keep the key from a shortcut, but only the key
      // press turns the page; otherwise one stroke could turn it twice.
      if (e->type() == QEvent::KeyPress) {
        const int n = FPages->count();
        const bool next = k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_Tab;
        // Going back adds n - 1 instead of subtracting 1, which avoids a negative remainder: with
        // 3 pages, page 0 goes to (0 + 2) % 3 = 2. The guard avoids a division by zero when there
        // are no pages.
        if (n > 0) FPages->setCurrentIndex((FPages->currentIndex() + (next ? 1 : n - 1)) % n);
      }
      e->accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Inserts the history entry of the current page, in the shape the button asked for; unlike in the
// panel, the editor's own box mode does not decide it.
void TClipHistoryDialog::InsertShown(bool box) {
  TWideEditor* e = FForm.ActiveEditor();
  const int index = FPages->currentIndex();
  if (!e || index < 0 || index >= FWatch.Count()) return;
  const std::u16string text(FWatch.Items(index));
  // Read before the mode changes below, so they cannot influence the answer.
  const bool selected = e->SelLength() != 0;
  // The editor's mode is matched to the insert before the text goes in: a plain insert over a box
  // selection leaves box mode, and a box insert over an ordinary selection enters it. Without a
  // selection, a box insert leaves the mode alone.
  if (!box && e->IsBoxSelected()) e->SetBoxSelMode(false);
  if (box && selected && !e->BoxSelMode()) e->SetBoxSelMode(true);
  InsertClipText(*e, text, box);
}

}  // namespace qarvin
