/*
 * Edits one or more ordered lists of commands and separators, moving commands from a category list
 * on the left to the entries on the right. The entries widget is the working copy of the list
 * numbered FCurrent; FLists is brought up to date by StoreList(), which runs when another list is
 * selected and when Lists() is called. A separator is a null command pointer in the lists and an
 * item with an empty name in the widget.
 */
#include "shell/settingsui/MenuEntriesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/CommandList.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {
namespace {

QString Name(const TCommandInfo& c) { return QString::fromLatin1(c.Name.data(), static_cast<qsizetype>(c.Name.size())); }

// The name in UserRole is what StoreList() turns back into a command, so it has to be empty for a
// separator and set for a command.
QListWidgetItem* EntryItem(const TCommandInfo* c) {
  auto* item = new QListWidgetItem(c ? Q(HintFromCaption(c->Caption)) : QStringLiteral("──── 区切り ────"));
  item->setData(Qt::UserRole, c ? Name(*c) : QString());
  if (c) item->setToolTip(Q(c->Category));
  return item;
}

}  // namespace

TMenuEntriesDialog::TMenuEntriesDialog(const QString& title, std::vector<TList> lists, QWidget* parent)
    : QDialog(parent), FLists(std::move(lists)) {
  setObjectName(QStringLiteral("MenuEntries"));
  setWindowTitle(title);
  auto* grid = new QGridLayout(this);
  FCategory = new QComboBox(this);
  FCategory->setObjectName(QStringLiteral("Category"));
  for (const TCommandInfo& c : CommandList())
    if (FCategory->findText(Q(c.Category)) < 0) FCategory->addItem(Q(c.Category));
  grid->addWidget(new QLabel(QStringLiteral("コマンド:"), this), 0, 0);
  grid->addWidget(FCategory, 1, 0);
  FCommands = new QListWidget(this);
  FCommands->setObjectName(QStringLiteral("Commands"));
  grid->addWidget(FCommands, 2, 0, 6, 1);

  auto* buttons = new QVBoxLayout;
  auto button = [this, buttons](const QString& text, const char* name, std::function<void()> run) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, std::move(run));
    buttons->addWidget(b);
  };
  button(QStringLiteral("追加 →"), "Add", [this] {
    if (QListWidgetItem* item = FCommands->currentItem())
      AddEntry(FindCommand(item->data(Qt::UserRole).toString().toStdString()));
  });
  button(QStringLiteral("区切り →"), "Separator", [this] { AddEntry(nullptr); });
  // takeItem() gives up ownership, so the item must be deleted here. Without a current row it
  // returns null, and deleting null does nothing.
  button(QStringLiteral("← 削除"), "Remove", [this] { delete FEntries->takeItem(FEntries->currentRow()); });
  button(QStringLiteral("上へ"), "Up", [this] {
    const int r = FEntries->currentRow();
    if (r <= 0) return;
    // The item is taken out before the insertion, so the target index counts in the shortened
    // list. The first row cannot move up and is stopped above.
    FEntries->insertItem(r - 1, FEntries->takeItem(r));
    FEntries->setCurrentRow(r - 1);
  });
  button(QStringLiteral("下へ"), "Down", [this] {
    const int r = FEntries->currentRow();
    if (r < 0 || r + 1 >= FEntries->count()) return;
    // With A, B, C and r = 1, taking B leaves A, C, and inserting at 2 gives A, C, B.
    FEntries->insertItem(r + 1, FEntries->takeItem(r));
    FEntries->setCurrentRow(r + 1);
  });
  buttons->addStretch();
  grid->addLayout(buttons, 2, 1, 6, 1);

  FWhich = new QComboBox(this);
  FWhich->setObjectName(QStringLiteral("Which"));
  for (const TList& l : FLists) FWhich->addItem(l.Title);
  FWhich->setVisible(FLists.size() > 1);
  grid->addWidget(new QLabel(QStringLiteral("項目 (ドラッグで並べ替え):"), this), 0, 2);
  grid->addWidget(FWhich, 1, 2);
  FEntries = new QListWidget(this);
  FEntries->setObjectName(QStringLiteral("Entries"));
  // Dragging reorders the widget's items only; the new order reaches FLists with the next
  // StoreList().
  FEntries->setDragDropMode(QAbstractItemView::InternalMove);
  FEntries->setDefaultDropAction(Qt::MoveAction);
  grid->addWidget(FEntries, 2, 2, 6, 1);

  auto* box = OkCancelButtons(*this);
  grid->addWidget(box, 8, 0, 1, 3);

  connect(FCategory, &QComboBox::currentIndexChanged, this, [this] { FillCommands(); });
  connect(FCommands, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { AddEntry(FindCommand(item->data(Qt::UserRole).toString().toStdString())); });
  connect(FWhich, &QComboBox::currentIndexChanged, this, [this](int i) { SelectList(i); });
  FillCommands();
  LoadList();
  resize(640, 480);
}

void TMenuEntriesDialog::FillCommands() {
  FCommands->clear();
  for (const TCommandInfo& c : CommandList()) {
    if (Q(c.Category) != FCategory->currentText()) continue;
    auto* item = new QListWidgetItem(Q(HintFromCaption(c.Caption)), FCommands);
    item->setData(Qt::UserRole, Name(c));
  }
}

// The range check covers an empty set of lists and an index of -1 from the box; the widget is then
// left empty.
void TMenuEntriesDialog::LoadList() {
  FEntries->clear();
  if (FCurrent < 0 || FCurrent >= static_cast<int>(FLists.size())) return;
  for (const TCommandInfo* c : FLists[static_cast<size_t>(FCurrent)].Entries) FEntries->addItem(EntryItem(c));
}

// Rebuilds the whole list from the widget, which takes in additions, removals, button moves and
// drags alike.
void TMenuEntriesDialog::StoreList() {
  if (FCurrent < 0 || FCurrent >= static_cast<int>(FLists.size())) return;
  TMenuEntries& entries = FLists[static_cast<size_t>(FCurrent)].Entries;
  entries.clear();
  for (int i = 0; i < FEntries->count(); ++i) {
    const QString name = FEntries->item(i)->data(Qt::UserRole).toString();
    entries.push_back(name.isEmpty() ? nullptr : FindCommand(name.toStdString()));
  }
}

// The shown entries must be stored before FCurrent changes, or they would overwrite the newly
// chosen list. Setting the box calls this method again through its signal; FCurrent already equals
// index by then, so the nested call returns at once.
void TMenuEntriesDialog::SelectList(int index) {
  if (index == FCurrent) return;
  StoreList();
  FCurrent = index;
  if (FWhich->currentIndex() != index) FWhich->setCurrentIndex(index);
  LoadList();
}

// The reference points into the dialog, so callers must use or copy it while the dialog exists.
const std::vector<TMenuEntriesDialog::TList>& TMenuEntriesDialog::Lists() {
  StoreList();
  return FLists;
}

// The new entry becomes current, so repeated additions keep their order: starting from row 2,
// three commands land in rows 3, 4 and 5. With no current row the entry goes to the end.
void TMenuEntriesDialog::AddEntry(const TCommandInfo* command) {
  const int at = FEntries->currentRow() < 0 ? FEntries->count() : FEntries->currentRow() + 1;
  FEntries->insertItem(at, EntryItem(command));
  FEntries->setCurrentRow(at);
}

}  // namespace qarvin
