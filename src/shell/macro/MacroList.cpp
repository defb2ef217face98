/*
 * Keeps the user's list of script macros, offers it as menu commands with shortcuts and as a tree,
 * and runs or opens the scripts. The settings dialog edits a copy of the list; after OK it is
 * written to the settings, and RebuildMenu reads it back and makes the actions and the tree anew.
 * A tree row is matched to its macro by position, so the tree must be refilled whenever the list
 * changes. Script paths are joined to the macro folder and checked against it each time a script
 * is run or opened.
 */
#include "shell/macro/MacroList.h"

#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "keymacro/KeyMacro.h"
#include "platform/WideMessageDlg.h"
#include "settings/SettingsChecks.h"
#include "files/OpenRequests.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// The length is passed along, so the view need not end in a null character.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U16(const QString& s) { return s.toStdU16String(); }

const char16_t* const kLanguages[] = {u"JScript", u"VBScript", u"PerlScript", u"RubyScript", u"Python"};

std::u16string OutsideMessage(const std::string& folder) {
  return QString::fromStdString(folder).toStdU16String() + u"\n\n上記フォルダ以下以外からは開くことができません。";
}

void Refuse(const std::u16string& message) {
  WideMessageDlg(message, u"ファイルを開くことができません。", u"警告", 0, 0, 255, TMsgDlgButtons::Ok,
                 TMsgDlgType::Warning);
}

// Case is ignored and anything unknown counts as JScript: "Tool.VBS" gives VBScript, "tool.txt"
// gives JScript. The names must match kLanguages, since Browse selects them in a combo box that
// ignores text it does not hold.
std::u16string LanguageOfExtension(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("vbs")) return u"VBScript";
  if (ext == QLatin1String("pls")) return u"PerlScript";
  if (ext == QLatin1String("rb")) return u"RubyScript";
  if (ext == QLatin1String("pys")) return u"Python";
  return u"JScript";
}

// Dialogs can nest here: the file dialog opens over the entry dialog, and that one over the list.
// Putting back the earlier mark instead of false keeps the window modal until the outermost one
// closes.
bool RunDialog(TQarvinMainForm& form, QDialog& dlg) {
  const bool wasModal = form.Modal();
  form.SetModal(true);
  const bool ok = form.DialogShown ? form.DialogShown(dlg) : dlg.exec() == QDialog::Accepted;
  form.SetModal(wasModal);
  return ok;
}

}  // namespace

// The low byte holds the virtual key, so a value with modifier bits alone also counts as no
// shortcut.
QString MacroShortcutText(int key) {
  if ((key & 0xFF) == 0) return QStringLiteral("なし");
  return QKeySequence(QtFromShortcut(key)).toString(QKeySequence::PortableText);
}

// The order here is the order in the combo box, starting with 0 for no shortcut. In all there are
// 109 choices: 1 + 26 + 26 + 48 + 6 + 2.
std::vector<int> MacroShortcutChoices() {
  std::vector<int> keys{0};
  for (int c = 'A'; c <= 'Z'; ++c) keys.push_back(kShortcutCtrl | c);
  for (int c = 'A'; c <= 'Z'; ++c) keys.push_back(kShortcutCtrl | kShortcutAlt | c);
  // The virtual keys 0x70 to 0x7B are F1 to F12; with four modifier sets they make 48 choices.
  for (int mods : {0, kShortcutCtrl, kShortcutShift, kShortcutShift | kShortcutCtrl})
    for (int f = 0x70; f <= 0x7B; ++f) keys.push_back(mods | f);
  // Insert (0x2D) and Delete (0x2E), each plain, with Shift and with Ctrl.
  for (int k : {0x2D, 0x2E})
    for (int mods : {0, kShortcutShift, kShortcutCtrl}) keys.push_back(mods | k);
  // Backspace (0x08) is offered only together with Alt.
  keys.push_back(kShortcutAlt | 0x08);
  keys.push_back(kShortcutShift | kShortcutAlt | 0x08);
  return keys;
}

// ---------------------------------------------------------------- the entry dialog

TMacroEntryDialog::TMacroEntryDialog(TQarvinMainForm& form, const TMacroEntry& entry, bool adding, QWidget* parent)
    : QDialog(parent), FForm(form) {
  setObjectName(QStringLiteral("MacroEntry"));
  setWindowTitle(adding ? QStringLiteral("マクロの追加") : QStringLiteral("マクロの編集"));
  auto* column = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  column->addLayout(fields);
  FName = new QLineEdit(Q(entry.Name), this);
  FName->setObjectName(QStringLiteral("Name"));
  fields->addRow(QStringLiteral("名前(&N)"), FName);
  FFile = new QLineEdit(Q(entry.Src), this);
  FFile->setObjectName(QStringLiteral("Src"));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("Browse"));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FFile, 1);
  fileRow->addWidget(browse);
  fields->addRow(QStringLiteral("スクリプトファイル(&F)"), fileRow);
  FLanguage = new QComboBox(this);
  FLanguage->setObjectName(QStringLiteral("Language"));
  for (const char16_t* l : kLanguages) FLanguage->addItem(Q(l));
  const int language = FLanguage->findText(Q(entry.Language));
  // findText gives -1 for a language that is not in the list. The first one is shown then, and it
  // is what Entry returns unless the user picks another.
  FLanguage->setCurrentIndex(language < 0 ? 0 : language);
  fields->addRow(QStringLiteral("言語(&L)"), FLanguage);
  FKey = new QComboBox(this);
  FKey->setObjectName(QStringLiteral("Key"));
  std::vector<int> choices = MacroShortcutChoices();
  // A stored key outside the usual choices is added for this dialog. Without it findData would
  // give -1, no item would be current, and Entry would turn the missing data into 0, losing the
  // shortcut on OK.
  if (std::find(choices.begin(), choices.end(), entry.Key) == choices.end()) choices.push_back(entry.Key);
  for (int k : choices) FKey->addItem(MacroShortcutText(k), k);
  FKey->setCurrentIndex(FKey->findData(entry.Key));
  fields->addRow(QStringLiteral("ショートカットキー(&K)"), FKey);
  column->addWidget(new QLabel(QStringLiteral("名前、スクリプトファイル、言語は必須項目です。"), this));
  auto* buttons = new QDialogButtonBox(this);
  FOk = buttons->addButton(QStringLiteral("O K"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  connect(browse, &QPushButton::clicked, this, &TMacroEntryDialog::Browse);
  connect(FName, &QLineEdit::textChanged, this, &TMacroEntryDialog::UpdateOk);
  connect(FFile, &QLineEdit::textChanged, this, &TMacroEntryDialog::UpdateOk);
  // textChanged comes only with a later edit, so the button's first state has to be set by hand.
  // When adding, OK starts out disabled if the fields are empty.
  UpdateOk();
  resize(460, sizeHint().height());
}

// The language is required as well, but the combo box has one selected from the start, so only the
// two text fields are tested.
void TMacroEntryDialog::UpdateOk() { FOk->setEnabled(!FName->text().isEmpty() && !FFile->text().isEmpty()); }

TMacroEntry TMacroEntryDialog::Entry() const {
  TMacroEntry e;
  e.Name = U16(FName->text());
  e.Src = U16(FFile->text());
  e.Language = U16(FLanguage->currentText());
  e.Key = FKey->currentData().toInt();
  return e;
}

void TMacroEntryDialog::Browse() {
  const std::string& folder = FForm.Folders().MacroDir;
  QFileDialog dlg(this, QStringLiteral("スクリプトファイル"), QString::fromStdString(folder),
                  QStringLiteral("ScriptFiles(*.js *.vbs *.pls *.rb *.pys);;JScript(*.js);;VBScript(*.vbs);;"
                                 "PerlScript(*.pls);;RubyScript(*.rb);;Python(*.pys)"));
  dlg.setObjectName(QStringLiteral("MacroFile"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::ExistingFile);
  if (!RunDialog(FForm, dlg) || dlg.selectedFiles().isEmpty()) return;
  const QString chosen = dlg.selectedFiles().first();
  std::string relative;
  // The check also yields the path relative to the macro folder. That part alone goes into the
  // field, because Run and OpenNode put the folder in front of it again.
  if (ResolveInsideFolder(folder, chosen.toStdString(), &relative).empty()) {
    Refuse(OutsideMessage(folder));
    return;
  }
  FFile->setText(QString::fromStdString(relative));
  // The file's extension replaces the language chosen before; the user can still change it
  // afterwards.
  FLanguage->setCurrentText(Q(LanguageOfExtension(chosen)));
}

// ---------------------------------------------------------------- the list dialog

TMacroSetDialog::TMacroSetDialog(TQarvinMainForm& form, QWidget* parent) : QDialog(parent), FForm(form) {
  setObjectName(QStringLiteral("MacroSet"));
  setWindowTitle(QStringLiteral("マクロの設定"));
  // Entries is the dialog's own copy, and the buttons change nothing else. SetDialog stores it
  // only after OK, so cancelling drops every edit. Without active settings the list starts empty.
  if (form.Settings().Active()) Entries = TSettings::ReadMacros(form.Settings());
  auto* column = new QVBoxLayout(this);
  const QString folder = QString::fromStdString(form.Folders().MacroDir);
  // The label shows rich text, so a folder name with "&" or "<" must be escaped. The link target
  // is only a placeholder; the handler uses the folder it captured.
  auto* link = new QLabel(QStringLiteral("<a href=\"folder\">%1</a>").arg(folder.toHtmlEscaped()), this);
  link->setObjectName(QStringLiteral("Folder"));
  link->setToolTip(QStringLiteral("フォルダを開きます"));
  connect(link, &QLabel::linkActivated, this, [&form, folder] {
    const QUrl url = QUrl::fromLocalFile(folder);
    // When OpenUrl is set it opens the folder in place of the desktop service.
    if (form.OpenUrl) form.OpenUrl(url.toString());
    else QDesktopServices::openUrl(url);
  });
  column->addWidget(link);
  auto* row = new QHBoxLayout;
  column->addLayout(row, 1);
  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("List"));
  FList->setRootIsDecorated(false);
  // Several rows can be selected for deletion, while editing and moving act on the current row
  // alone.
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("スクリプトファイル"), QStringLiteral("言語"),
                          QStringLiteral("ショートカットキー")});
  FList->header()->setStretchLastSection(true);
  FList->setColumnWidth(0, 140);
  FList->setColumnWidth(1, 200);
  row->addWidget(FList, 1);
  auto* side = new QVBoxLayout;
  row->addLayout(side);
  auto button = [this, side](const QString& text, const char* name, auto slot) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, slot);
    side->addWidget(b);
  };
  button(QStringLiteral("追加(&A)"), "Add", [this] { Add(); });
  button(QStringLiteral("編集(&E)"), "Edit", [this] { EditSelected(); });
  button(QStringLiteral("削除(&D)"), "Delete", [this] { DeleteSelected(); });
  button(QStringLiteral("全削除(&L)"), "DeleteAll", [this] { DeleteAll(); });
  button(QStringLiteral("↑(&U)"), "Up", [this] { Move(-1); });
  button(QStringLiteral("↓(&N)"), "Down", [this] { Move(1); });
  side->addStretch(1);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("O K"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  Fill();
  resize(680, 360);
}

// Makes row r show Entries[r], which the row-based edits rely on. Clearing the tree destroys its
// items and the selection, so callers keep the row number, not the item, and call SelectOnly
// afterwards.
void TMacroSetDialog::Fill() {
  FList->clear();
  for (const TMacroEntry& e : Entries)
    new QTreeWidgetItem(FList, {Q(e.Name), Q(e.Src), Q(e.Language), MacroShortcutText(e.Key)});
}

void TMacroSetDialog::SelectOnly(int row) {
  FList->clearSelection();
  // An index outside the list just leaves nothing selected; DeleteSelected passes -1 when the last
  // entry is gone.
  if (row < 0 || row >= FList->topLevelItemCount()) return;
  QTreeWidgetItem* item = FList->topLevelItem(row);
  item->setSelected(true);
  // EditSelected and Move start from the current item, so selecting the row is not enough for
  // them.
  FList->setCurrentItem(item);
  FList->scrollToItem(item);
}

// Changes the entry only when the dialog is accepted with both name and file filled in, and
// returns whether it did. On false the caller leaves its list alone.
bool TMacroSetDialog::RunEntry(TMacroEntry& entry, bool adding) {
  TMacroEntryDialog dlg(FForm, entry, adding, this);
  if (!RunDialog(FForm, dlg)) return false;
  const TMacroEntry edited = dlg.Entry();
  // OK stays off without them; a hook that accepts anyway changes nothing.
  if (edited.Name.empty() || edited.Src.empty()) return false;
  entry = edited;
  return true;
}

void TMacroSetDialog::Add() {
  TMacroEntry entry;
  if (!RunEntry(entry, true)) return;
  Entries.push_back(entry);
  Fill();
  SelectOnly(int(Entries.size()) - 1);
}

void TMacroSetDialog::EditSelected() {
  QTreeWidgetItem* item = FList->currentItem();
  // With extended selection an item can stay current after Ctrl+click has deselected it. Nothing
  // is edited then, since the user sees no row marked.
  if (!item || !item->isSelected()) return;
  const int row = FList->indexOfTopLevelItem(item);
  if (row < 0 || !RunEntry(Entries[row], false)) return;
  Fill();
  SelectOnly(row);
}

void TMacroSetDialog::DeleteSelected() {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : FList->selectedItems()) rows.push_back(FList->indexOfTopLevelItem(item));
  if (rows.empty()) return;
  // The highest row goes first, so that an erase does not shift the rows still to be erased.
  // Deleting rows 1 and 3 of A, B, C, D removes D, then B, and leaves A, C.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) Entries.erase(Entries.begin() + r);
  Fill();
  // After a single deletion the entry that moved up is selected, or the new last one: removing row
  // 2 of three gives min(2, 1) = 1. Removing the sole entry gives min(0, -1) = -1, so nothing is
  // selected.
  if (rows.size() == 1) SelectOnly(std::min(rows.front(), int(Entries.size()) - 1));
}

void TMacroSetDialog::DeleteAll() {
  if (Entries.empty()) return;
  if (WideMessageDlg(u"すべての項目を削除しますか？", u"全削除。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                     TMsgDlgType::Confirmation) != TModalResult::Yes)
    return;
  Entries.clear();
  Fill();
}

void TMacroSetDialog::Move(int step) {
  QTreeWidgetItem* item = FList->currentItem();
  if (!item || !item->isSelected()) return;
  const int row = FList->indexOfTopLevelItem(item);
  const int to = row + step;
  // The first entry cannot go up nor the last one down; the list does not wrap around.
  if (row < 0 || to < 0 || to >= int(Entries.size())) return;
  std::swap(Entries[row], Entries[to]);
  Fill();
  // The selection follows the moved entry, so pressing the button again carries the same one
  // further.
  SelectOnly(to);
}

// ---------------------------------------------------------------- the menu

TMacroListUi::TMacroListUi(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("MacroList"));
}

void TMacroListUi::RebuildMenu() {
  QMenu* menu = FForm.findChild<QMenu*>(QStringLiteral("MenuMacroScript"));
  // Deleting an action also takes it out of the menu and the window. Left in place, it would hold
  // the same shortcut as its replacement, and Qt would treat that key as ambiguous.
  for (QAction* a : FEntries) delete a;
  FEntries.clear();
  if (!menu) return;
  // Everything but the separator and the settings command at the end.
  QList<QAction*> items = menu->actions();
  // With five items, indexes 0 to 2 are removed and the last two stay; with two or fewer, none is
  // removed.
  for (qsizetype i = 0; i + 2 < items.size(); ++i) menu->removeAction(items[i]);
  FMacros.clear();
  if (FForm.Settings().Active()) FMacros = TSettings::ReadMacros(FForm.Settings());
  // Comes before the return below, so that the tree is emptied too when no settings are active.
  FillTree();
  if (!FForm.Settings().Active()) return;
  // Each entry is inserted before this same action, which puts them in list order above it. With
  // null, insertAction appends, and the order is the same.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  for (const TMacroEntry& m : FMacros) {
    auto* a = new QAction(Q(m.Name), &FForm);
    a->setObjectName(QStringLiteral("MacroEntry"));
    if (m.Key & 0xFF) {
      a->setShortcut(QKeySequence(QtFromShortcut(m.Key)));
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // The handler holds its own copy of the entry, so it does not depend on FMacros, which is
    // refilled on each rebuild. A shortcut pressed while a dialog is open does nothing.
    connect(a, &QAction::triggered, this, [this, m] {
      if (FForm.Modal()) return;
      Run(m);
    });
    // This also puts the entry among the window's actions, from which the key macro's shortcut
    // table is made.
    FForm.addAction(a);
    menu->insertAction(first, a);
    FEntries.push_back(a);
  }
}

void TMacroListUi::SetTree(QTreeWidget* tree) {
  FTree = tree;
  // Shows whatever list is loaded so far. Before the first RebuildMenu that is the root alone.
  FillTree();
}

void TMacroListUi::FillTree() {
  if (!FTree) return;
  FTree->clear();
  auto* root = new QTreeWidgetItem(FTree, QStringList(QStringLiteral("マクロ")));
  for (const TMacroEntry& m : FMacros) {
    auto* node = new QTreeWidgetItem(root, QStringList(Q(m.Name)));
    node->setToolTip(0, Q(m.Src));
  }
  root->setExpanded(true);
}

// Finds the macro by the item's position under the root, which FillTree fills in the order of
// FMacros. The root itself, a null item and items from elsewhere give null. The pointer holds only
// until the list is rebuilt.
const TMacroEntry* TMacroListUi::EntryOf(const QTreeWidgetItem* item) const {
  if (!FTree || !item || !item->parent() || item->parent() != FTree->topLevelItem(0)) return nullptr;
  const int k = item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item));
  return k >= 0 && k < int(FMacros.size()) ? &FMacros[k] : nullptr;
}

void TMacroListUi::RunNode(const QTreeWidgetItem* item) {
  if (FForm.Modal()) return;
  if (const TMacroEntry* m = EntryOf(item)) Run(*m);
}

void TMacroListUi::OpenNode(const QTreeWidgetItem* item) {
  const TMacroEntry* m = EntryOf(item);
  if (!m) return;
  const std::string& folder = FForm.Folders().MacroDir;
  // Folder and Src are joined without a separator, so one of them has to supply it. Src may have
  // been typed by hand instead of chosen with Browse, so the joined path is checked here again.
  const std::string real = ResolveInsideFolder(folder, folder + Q(m->Src).toStdString());
  if (real.empty()) {
    Refuse(OutsideMessage(folder));
    return;
  }
  TFileInfoRec r;
  r.Path = QString::fromStdString(real).toStdU16String();
  if (TWideEditor* e = TNewEdit(FForm).OpenDocument(r)) e->setFocus();
}

void TMacroListUi::Run(const TMacroEntry& entry) {
  // A macro started from the tree would otherwise leave the keyboard focus in the panel. An editor
  // that is hidden or takes no focus is left alone.
  if (TWideEditor* e = FForm.ActiveEditor())
    if (e->focusPolicy() != Qt::NoFocus && e->isVisible()) e->setFocus();
  const std::string& folder = FForm.Folders().MacroDir;
  const std::string real = ResolveInsideFolder(folder, folder + Q(entry.Src).toStdString());
  if (real.empty()) {
    Refuse(OutsideMessage(folder));
    return;
  }
  FForm.Events().RunScriptFile(entry.Language, QString::fromStdString(real).toStdU16String());
}

void TMacroListUi::SetDialog() {
  TMacroSetDialog dlg(FForm, &FForm);
  if (!RunDialog(FForm, dlg)) return;
  if (!FForm.Settings().Active()) return;
  // The settings are changed first, because RebuildMenu reads the list back from them. The file
  // comes last: if saving fails, the new list still applies in the running program and the user is
  // warned.
  TSettings::WriteMacros(FForm.Settings(), dlg.Entries);
  RebuildMenu();
  const std::string& path = FForm.Folders().SettingsFile;
  // Without a settings file the list lives in memory only, and no warning is given.
  if (path.empty()) return;
  if (auto error = SaveSettingsFile(FForm.Settings(), path))
    WideMessageDlg(*error + u"\n\n設定ファイルを書き込めませんでした。元のファイルはそのまま残っています。",
                   u"設定を保存できません。", u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

}  // namespace qarvin
