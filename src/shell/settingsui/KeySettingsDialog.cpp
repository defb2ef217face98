/*
 * Shows the commands in a filtered table, lets a key be captured for the selected row, and marks
 * keys that have more than one holder. The edits live in FKeys, a map from command name to key,
 * while FOthers holds the keys of macros, tools, fixed forms and help entries, which take part in
 * clash checks but cannot be changed here. Holders() joins both into one list, which feeds the row
 * colours, the conflict label and Validate(). Nothing reaches the settings until Apply() writes
 * the map, hands the keys to the form and stores the files.
 */
#include "shell/settingsui/KeySettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "settings/CommandList.h"
#include "shell/QarvinMainForm.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {
namespace {

// The same label is shown in the table, searched by the filter and named in conflict messages, so
// a user can look up a reported command by the text of the message.
QString CommandLabel(const TCommandInfo& c) { return Q(c.Category) + QStringLiteral(": ") + Q(HintFromCaption(c.Caption)); }

}  // namespace

TKeySettingsDialog::TKeySettingsDialog(TQarvinMainForm& form, QWidget* parent) : QDialog(parent), FForm(form) {
  setObjectName(QStringLiteral("KeySettings"));
  setWindowTitle(QStringLiteral("ショートカットキーの設定"));
  TSettingsDocument& doc = form.Settings();
  if (doc.Active()) {
    try {
      // Entries without a command are skipped, because the map is keyed by the command's name.
      for (const TKeyEntry& k : TSettings::ReadKeys(doc))
        if (k.Command) FKeys[std::string(k.Command->Name)] = k.Key;
    } catch (const TSettingsError&) {
      // A name that is no command was already reported at start; the rest is edited.
    }
    // The prefix tells the user what kind of entry holds the key, since a macro and a tool may
    // share a name. These holders are read once and stay fixed while the dialog is open.
    for (const TMacroEntry& m : TSettings::ReadMacros(doc)) FOthers.push_back({u"マクロ: " + m.Name, m.Key});
    for (const TToolEntry& t : TSettings::ReadTools(doc)) FOthers.push_back({u"ツール: " + t.Name, t.Key});
    for (const TFixedFormEntry& f : TSettings::ReadFixedForms(doc)) FOthers.push_back({u"定型文: " + f.Name, f.Key});
    for (const THelpEntry& h : TSettings::ReadHelps(doc)) FOthers.push_back({u"ヘルプ: " + h.Name, h.Key});
  }

  auto* column = new QVBoxLayout(this);
  FCategory = new QComboBox(this);
  FCategory->setObjectName(QStringLiteral("Category"));
  FCategory->addItem(QStringLiteral("すべてのコマンド"));
  // A category is added at its first command, so the box follows the order of the command list
  // without duplicates. Index 0 stays the entry for all commands, and FillCommands() relies on
  // that.
  for (const TCommandInfo& c : CommandList())
    if (FCategory->findText(Q(c.Category)) < 0) FCategory->addItem(Q(c.Category));
  auto* filterRow = new QHBoxLayout;
  FFilter = new QLineEdit(this);
  FFilter->setObjectName(QStringLiteral("Filter"));
  FFilter->setPlaceholderText(QStringLiteral("コマンド名の一部 (FileNew、新規など)"));
  auto* filterLabel = new QLabel(QStringLiteral("検索(&S):"), this);
  filterLabel->setBuddy(FFilter);
  filterRow->addWidget(FCategory);
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(FFilter, 1);
  column->addLayout(filterRow);
  auto* listLabel = new QLabel(QStringLiteral("コマンド(&L):"), this);
  column->addWidget(listLabel);
  FCommands = new QTableWidget(0, 2, this);
  FCommands->setObjectName(QStringLiteral("Commands"));
  FCommands->setHorizontalHeaderLabels({QStringLiteral("コマンド"), QStringLiteral("キー")});
  FCommands->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  FCommands->verticalHeader()->hide();
  FCommands->setSelectionBehavior(QAbstractItemView::SelectRows);
  FCommands->setSelectionMode(QAbstractItemView::SingleSelection);
  FCommands->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listLabel->setBuddy(FCommands);
  column->addWidget(FCommands, 1);

  auto* row = new QHBoxLayout;
  auto* keyLabel = new QLabel(QStringLiteral("新しいキー(&K):"), this);
  row->addWidget(keyLabel);
  FKeyEdit = new TKeyEdit(this);
  keyLabel->setBuddy(FKeyEdit);
  FKeyEdit->setObjectName(QStringLiteral("KeyEdit"));
  row->addWidget(FKeyEdit, 1);
  auto* assign = new QPushButton(QStringLiteral("割り当て(&A)"), this);
  assign->setObjectName(QStringLiteral("Assign"));
  row->addWidget(assign);
  auto* clear = new QPushButton(QStringLiteral("解除(&R)"), this);
  clear->setObjectName(QStringLiteral("Clear"));
  row->addWidget(clear);
  column->addLayout(row);
  FConflict = new QLabel(this);
  FConflict->setObjectName(QStringLiteral("Conflict"));
  FConflict->setWordWrap(true);
  FConflict->setStyleSheet(QStringLiteral("color: #b00000"));
  column->addWidget(FConflict);
  auto* buttons = OkCancelButtons(*this, [this] { return Validate(); });
  column->addWidget(buttons);

  // The signals are connected only after the box has been filled and the table exists. Adding the
  // first item already changes the current index, which would otherwise run FillCommands() with
  // FCommands still null.
  connect(FCategory, &QComboBox::currentIndexChanged, this, [this] { FillCommands(); });
  connect(FFilter, &QLineEdit::textChanged, this, [this] {
    FillCommands();
    if (FCommands->rowCount() > 0) FCommands->setCurrentCell(0, 0);
  });
  // Selecting a row loads its key into the capture field. The row is -1 when a refill empties the
  // table, and there is no item to read then.
  connect(FCommands, &QTableWidget::currentCellChanged, this, [this](int r) {
    if (r < 0) return;
    FKeyEdit->SetKey(KeyOf(FCommands->item(r, 0)->data(Qt::UserRole).toString().toStdString()));
    ShowConflicts();
  });
  // One key is taken; the focus moves on so that Enter or Space assigns it.
  FKeyEdit->OnChanged = [this, assign] {
    ShowConflicts();
    assign->setFocus();
  };
  connect(assign, &QPushButton::clicked, this, [this] { AssignKey(FKeyEdit->Key()); });
  // The field is emptied here as well because AssignKey() returns early when no row is selected.
  connect(clear, &QPushButton::clicked, this, [this] {
    FKeyEdit->SetKey(0);
    AssignKey(0);
  });
  FillCommands();
  resize(620, 560);
}

// 0 means that the command has no key; AssignKey() erases the entry in that case instead of
// storing a zero.
int32_t TKeySettingsDialog::KeyOf(std::string_view name) const {
  auto it = FKeys.find(std::string(name));
  return it == FKeys.end() ? 0 : it->second;
}

// The commands come first, in the order of CommandList() and including those without a key, so a
// holder's index equals the command's index there. ShowConflicts() depends on this to leave out
// the selected command; the other entries must stay behind them.
std::vector<TKeyHolder> TKeySettingsDialog::Holders() const {
  std::vector<TKeyHolder> holders;
  for (const TCommandInfo& c : CommandList()) holders.push_back({U16(CommandLabel(c)), KeyOf(c.Name)});
  holders.insert(holders.end(), FOthers.begin(), FOthers.end());
  return holders;
}

void TKeySettingsDialog::FillCommands() {
  const QString category = FCategory->currentIndex() > 0 ? FCategory->currentText() : QString();
  // Clashes are worked out over all holders, not just the visible rows, so a command is marked
  // even when its rival is a macro or is hidden by the filter.
  const auto clashes = FindKeyClashes(Holders());
  FCommands->setRowCount(0);
  for (const TCommandInfo& c : CommandList()) {
    if (!category.isEmpty() && Q(c.Category) != category) continue;
    const QString filter = FFilter->text().trimmed();
    // The filter matches the label or the internal name, ignoring case: typing "filenew" finds a
    // command named FileNew even if its label is in Japanese.
    if (!filter.isEmpty() && !CommandLabel(c).contains(filter, Qt::CaseInsensitive) &&
        !QString::fromLatin1(c.Name.data(), static_cast<qsizetype>(c.Name.size())).contains(filter, Qt::CaseInsensitive))
      continue;
    const int r = FCommands->rowCount();
    FCommands->insertRow(r);
    auto* name = new QTableWidgetItem(CommandLabel(c));
    // The internal name travels with the row, because row numbers change with the category and
    // filter and cannot serve as an index into the command list.
    name->setData(Qt::UserRole, QString::fromLatin1(c.Name.data(), static_cast<qsizetype>(c.Name.size())));
    name->setToolTip(Q(c.Hint));
    const int32_t key = KeyOf(c.Name);
    auto* keyItem = new QTableWidgetItem(ShortcutLabel(key));
    if (clashes.count(key)) {
      // Held twice: shown, and OK refuses until one of them lets go.
      name->setForeground(QColor(0xb0, 0, 0));
      keyItem->setForeground(QColor(0xb0, 0, 0));
      keyItem->setText(keyItem->text() + QStringLiteral(" (重複)"));
    }
    FCommands->setItem(r, 0, name);
    FCommands->setItem(r, 1, keyItem);
  }
}

// Resetting the category and filter refills the table through their signals, so each command has a
// row before the search. An unknown name selects nothing new.
void TKeySettingsDialog::SelectCommand(std::string_view name) {
  FCategory->setCurrentIndex(0);
  FFilter->clear();
  for (int r = 0; r < FCommands->rowCount(); ++r) {
    if (FCommands->item(r, 0)->data(Qt::UserRole).toString().toStdString() == name) {
      FCommands->setCurrentCell(r, 0);
      return;
    }
  }
}

// Checks the key in the capture field, which may not be assigned yet, so the user sees the other
// owners before pressing the button. With no row selected, self stays empty and no holder is left
// out.
void TKeySettingsDialog::ShowConflicts() {
  const int r = FCommands->currentRow();
  const int32_t key = FKeyEdit->Key();
  QStringList owners;
  const std::vector<TKeyHolder> holders = Holders();
  std::optional<size_t> self;
  if (r >= 0) {
    const std::string name = FCommands->item(r, 0)->data(Qt::UserRole).toString().toStdString();
    const auto commands = CommandList();
    for (size_t i = 0; i < commands.size(); ++i)
      if (commands[i].Name == name) self = i;
  }
  for (size_t i : KeyHoldersOf(holders, key, self)) owners << Q(holders[i].Label);
  FConflict->setText(owners.isEmpty() ? QString()
                                      : QStringLiteral("%1 は次にも割り当てられています: %2")
                                            .arg(ShortcutLabel(key), owners.join(QStringLiteral("、"))));
}

void TKeySettingsDialog::AssignKey(int32_t key) {
  const int r = FCommands->currentRow();
  if (r < 0) return;
  const std::string name = FCommands->item(r, 0)->data(Qt::UserRole).toString().toStdString();
  if (key == 0) FKeys.erase(name);
  else FKeys[name] = key;
  // The refill updates the key column and the clash colours, but it also drops the selection.
  // Category and filter are unchanged, so row r is the same command afterwards and can be selected
  // again.
  FillCommands();
  FCommands->setCurrentCell(std::min(r, FCommands->rowCount() - 1), 0);
  FKeyEdit->SetKey(key);
  ShowConflicts();
}

bool TKeySettingsDialog::Validate() {
  const std::vector<TKeyHolder> holders = Holders();
  const auto clashes = FindKeyClashes(holders);
  if (clashes.empty()) return true;
  std::u16string message;
  // Each clash pairs a key with indices into holders, so the list must be the one passed to
  // FindKeyClashes(). Indices 3 and 7 give one line with the key, then both labels separated by
  // "、".
  for (const auto& [key, who] : clashes) {
    message += U16(ShortcutLabel(key)) + u": ";
    for (size_t i = 0; i < who.size(); ++i) message += (i ? u"、" : u"") + holders[who[i]].Label;
    message += u"\r\n";
  }
  ShowRefusal(message + u"\r\nどちらかのキーを変更してください。", u"キーが重複しています。");
  return false;
}

// Commands without a key are left out of the written list. The keys are already in the document
// and active on the form when the files are stored; the result is that of the storing.
bool TKeySettingsDialog::Apply() {
  std::vector<TKeyEntry> entries;
  for (const TCommandInfo& c : CommandList())
    if (const int32_t key = KeyOf(c.Name)) entries.push_back({&c, key});
  TSettingsDocument& doc = FForm.Settings();
  doc.Root();
  TSettings::WriteKeys(doc, entries);
  FForm.ApplyKeys();
  return StoreSettings(FForm);
}

}  // namespace qarvin
