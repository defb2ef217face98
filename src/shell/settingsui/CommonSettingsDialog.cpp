/*
 * Builds the common settings dialog and carries its values between the settings document, the
 * controls and the running main window. The constructor reads the options into members and then
 * builds the pages, whose controls write changes straight into those members. Validate is the
 * check given to the OK button; Apply writes the members to the document, updates the open tabs
 * and stores the settings. The data folder page stands apart: its values come from AllUser.txt in
 * the program's folder and go back there through WriteAllUserFile.
 */
#include "shell/settingsui/CommonSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "encoding/CodePage.h"
#include "platform/AtomicFile.h"
#include "settings/CommandList.h"
#include "settings/SettingsChecks.h"
#include "settings/SettingsValues.h"
#include "settings/SettingsWriters.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {
namespace {

// The box writes through the reference for as long as it lives, so field has to outlast the page;
// the callers pass members of the dialog. The state is set before the connection, so building the
// page changes no field.
QCheckBox* Check(QWidget* parent, QLayout* layout, const QString& text, bool& field, const char* name) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(field);
  QObject::connect(box, &QCheckBox::toggled, parent, [&field](bool on) { field = on; });
  layout->addWidget(box);
  return box;
}

QSpinBox* Spin(QWidget* parent, TIntRange range, int32_t& field, const char* name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(range.Min, range.Max);
  spin->setValue(std::clamp(field, range.Min, range.Max));
  // The clamped value goes back into the field, so a stored value out of range is corrected even
  // if the user leaves the box alone. With a range of 1 to 100, a stored 500 shows as 100 and is
  // written as 100.
  field = spin->value();
  QObject::connect(spin, &QSpinBox::valueChanged, parent, [&field](int v) { field = v; });
  return spin;
}

QLineEdit* Text(QWidget* parent, std::u16string& field, const char* name) {
  auto* edit = new QLineEdit(Q(field), parent);
  edit->setObjectName(QString::fromLatin1(name));
  // textChanged also fires when code sets the text. The browse button of the root folder relies on
  // that to get its choice into the field.
  QObject::connect(edit, &QLineEdit::textChanged, parent, [&field](const QString& t) { field = U16(t); });
  return edit;
}

QGroupBox* Group(const QString& title, QWidget* parent, QLayout* into) {
  auto* g = new QGroupBox(title, parent);
  // FilesPage, ClipboardPage and TreePage cast this layout back to QVBoxLayout to add rows, so the
  // type has to stay.
  g->setLayout(new QVBoxLayout);
  into->addWidget(g);
  return g;
}

TColorButton* Colour(QWidget* parent, int32_t& field, const char* name) {
  auto* b = new TColorButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetValue(static_cast<uint32_t>(field));
  // The button reports through a plain callback instead of a signal. The field is signed and the
  // button's value unsigned; the casts between them keep the same 32 bits.
  b->OnChanged = [b, &field] { field = static_cast<int32_t>(b->Value()); };
  return b;
}

}  // namespace

TCommonSettingsDialog::TCommonSettingsDialog(TQarvinMainForm& form, QWidget* parent) : QDialog(parent), FForm(form) {
  setObjectName(QStringLiteral("CommonSettings"));
  setWindowTitle(QStringLiteral("共通設定"));
  TSettingsDocument& doc = form.Settings();
  // With no active document the members keep their initial values, and the pages show those. The
  // reads come before the pages because a control takes its start value from its member while it
  // is being built.
  if (doc.Active()) {
    FOpen = TSettings::ReadOpenOptions(doc);
    FSave = TSettings::ReadSaveOptions(doc);
    FDialogMode = TSettings::ReadDialogMode(doc, 3);
    FEdit = TSettings::ReadEditOptions(doc);
    FDateTime = TSettings::ReadDateTimeOptions(doc);
    FFind = TSettings::ReadFindOptions(doc);
    FReplace = TSettings::ReadReplaceOptions(doc);
    FGrep = TSettings::ReadGrepOptions(doc);
    // The flag picks the site, false for Google and true for Yahoo!. Apply has to write with the
    // same pairing, or the two settings would change places.
    FGoogleJapanese = TSettings::ReadWebSearchJapanese(doc, false);
    FYahooJapanese = TSettings::ReadWebSearchJapanese(doc, true);
    FClipboard = TSettings::ReadClipboardOptions(doc);
    FReside = TSettings::ReadReside(doc);
    FTab = TSettings::ReadTabOptions(doc);
    FLook = TSettings::ReadProjectLook(doc);
    FTree = TSettings::ReadDirTree(doc);
  }
  // The lists are edited as one line of text each. FTree.Mask and FTree.DblMask do not follow the
  // typing; Apply splits the texts back into them.
  FTreeMask = JoinQuotedList(FTree.Mask);
  FTreeDblMask = JoinQuotedList(FTree.DblMask);

  auto* column = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("Pages"));
  FPages->addTab(FilesPage(), QStringLiteral("ファイル"));
  FPages->addTab(EditPage(), QStringLiteral("編集"));
  FPages->addTab(SearchPage(), QStringLiteral("検索"));
  FPages->addTab(ClipboardPage(), QStringLiteral("クリップボード・常駐"));
  FPages->addTab(TabPage(), QStringLiteral("タブ"));
  FPages->addTab(TreePage(), QStringLiteral("ツリー"));
  // DataPage fills FAllUser, FAllUserRead and FAllUserWritable while it is built, so Validate and
  // WriteAllUserFile depend on this page having been made.
  FPages->addTab(DataPage(), QStringLiteral("データフォルダ"));
  column->addWidget(FPages);
  auto* buttons = OkCancelButtons(*this, [this] { return Validate(); });
  column->addWidget(buttons);
}

// Pages are found by their tab title, so the titles Validate passes must match those given to
// addTab. A title that no tab has leaves the current page in front.
void TCommonSettingsDialog::ShowPage(const QString& title) {
  for (int i = 0; i < FPages->count(); ++i)
    if (FPages->tabText(i) == title) FPages->setCurrentIndex(i);
}

QWidget* TCommonSettingsDialog::FilesPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  QGroupBox* open = Group(QStringLiteral("ファイルを開くとき"), page, column);
  Check(page, open->layout(), QStringLiteral("バックアップの方が新しければ知らせる"), FOpen.CompareBackup, "OpenCompareBackup");
  Check(page, open->layout(), QStringLiteral("前回閉じたときのキャレット位置を復元する"), FOpen.Caret, "OpenCaret");
  Check(page, open->layout(), QStringLiteral("前回閉じたときのマークを復元する"), FOpen.Mark, "OpenMark");
  QGroupBox* save = Group(QStringLiteral("保存とバックアップ"), page, column);
  Check(page, save->layout(), QStringLiteral("隠しファイルにも上書き保存する"), FSave.SaveHidden, "SaveHidden");
  Check(page, save->layout(), QStringLiteral("バックアップを作成する"), FSave.MakeBackup, "MakeBackup");
  Check(page, save->layout(), QStringLiteral("作成したバックアップをごみ箱へ移す"), FSave.BackupToRecycleBox, "BackupToTrash");
  auto* interval = new QHBoxLayout;
  interval->addWidget(new QLabel(QStringLiteral("バックアップの間隔(編集回数):"), page));
  interval->addWidget(Spin(page, kBackupIntervalRange, FSave.BackupInterval, "BackupInterval"));
  interval->addStretch();
  // QLayout itself has no addLayout, hence the cast; it succeeds because Group installs a
  // QVBoxLayout.
  qobject_cast<QVBoxLayout*>(save->layout())->addLayout(interval);
  auto* mode = new QHBoxLayout;
  mode->addWidget(new QLabel(QStringLiteral("ファイルダイアログの表示:"), page));
  auto* modes = new QComboBox(page);
  modes->setObjectName(QStringLiteral("DialogMode"));
  modes->addItems({QStringLiteral("縮小版"), QStringLiteral("並べて表示"), QStringLiteral("アイコン"), QStringLiteral("一覧"),
                   QStringLiteral("詳細")});
  // The index is the stored value, so the order of the entries above is part of the settings:
  // moving one would change the meaning of values already saved.
  modes->setCurrentIndex(FDialogMode);
  connect(modes, &QComboBox::currentIndexChanged, this, [this](int i) { FDialogMode = i; });
  mode->addWidget(modes);
  mode->addStretch();
  column->addLayout(mode);
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::EditPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  Check(page, column, QStringLiteral("コピーした後に選択を解除する"), FEdit.ClearSelection, "ClearSelection");
  Check(page, column, QStringLiteral("トリプルクリックで行を選択する"), FEdit.Click.TripleClickSelectsLine, "TripleClick");
  Check(page, column, QStringLiteral("Ctrl+クリックで単語を選択する"), FEdit.Click.CtrlClickSelectsWord, "CtrlClick");
  auto* form = new QFormLayout;
  // The quote and the two formats are kept as typed; Validate does not look at them.
  form->addRow(QStringLiteral("引用符:"), Text(page, FEdit.Quote, "Quote"));
  form->addRow(QStringLiteral("日付の書式:"), Text(page, FDateTime.Date, "DateFormat"));
  form->addRow(QStringLiteral("時刻の書式:"), Text(page, FDateTime.Time, "TimeFormat"));
  column->addLayout(form);
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::SearchPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  QGroupBox* find = Group(QStringLiteral("検索"), page, row);
  // The dialog of the search over all documents reads and writes these same find options, so what
  // is stored on one side shows up on the other the next time it opens.
  Check(page, find->layout(), QStringLiteral("大文字と小文字を区別"), FFind.MatchCase, "FindMatchCase");
  Check(page, find->layout(), QStringLiteral("単語単位"), FFind.WholeWord, "FindWholeWord");
  Check(page, find->layout(), QStringLiteral("正規表現"), FFind.Regexp, "FindRegexp");
  Check(page, find->layout(), QStringLiteral("エスケープシーケンス"), FFind.EscSeq, "FindEscSeq");
  Check(page, find->layout(), QStringLiteral("一致を強調表示"), FFind.Highlight, "FindHighlight");
  Check(page, find->layout(), QStringLiteral("自動で閉じる"), FFind.AutoClose, "FindAutoClose");
  QGroupBox* replace = Group(QStringLiteral("置換"), page, row);
  Check(page, replace->layout(), QStringLiteral("大文字と小文字を区別"), FReplace.MatchCase, "ReplaceMatchCase");
  Check(page, replace->layout(), QStringLiteral("単語単位"), FReplace.WholeWord, "ReplaceWholeWord");
  Check(page, replace->layout(), QStringLiteral("正規表現"), FReplace.Regexp, "ReplaceRegexp");
  Check(page, replace->layout(), QStringLiteral("エスケープシーケンス"), FReplace.EscSeq, "ReplaceEscSeq");
  Check(page, replace->layout(), QStringLiteral("一致を強調表示"), FReplace.Highlight, "ReplaceHighlight");
  Check(page, replace->layout(), QStringLiteral("置換の確認"), FReplace.Confirm, "ReplaceConfirm");
  Check(page, replace->layout(), QStringLiteral("自動で閉じる"), FReplace.AutoClose, "ReplaceAutoClose");
  QGroupBox* grep = Group(QStringLiteral("Grep"), page, row);
  Check(page, grep->layout(), QStringLiteral("大文字と小文字を区別"), FGrep.MatchCase, "GrepMatchCase");
  Check(page, grep->layout(), QStringLiteral("単語単位"), FGrep.WholeWord, "GrepWholeWord");
  Check(page, grep->layout(), QStringLiteral("正規表現"), FGrep.Regexp, "GrepRegexp");
  Check(page, grep->layout(), QStringLiteral("エスケープシーケンス"), FGrep.EscSeq, "GrepEscSeq");
  Check(page, grep->layout(), QStringLiteral("サブフォルダも検索"), FGrep.Sub, "GrepSub");
  auto* codes = new QComboBox(page);
  codes->setObjectName(QStringLiteral("GrepCodePage"));
  codes->addItem(QStringLiteral("日本語自動判別"), 0);
  for (int id : DialogCodePages()) codes->addItem(Q(CodePageLabel(id)), id);
  // A code page that is not in the list gives -1 from findData, and max turns that into entry 0,
  // the automatic one. The connection is made afterwards, so the field keeps the stored code page
  // until the user picks another.
  codes->setCurrentIndex(std::max(0, codes->findData(FGrep.CodePage)));
  connect(codes, &QComboBox::currentIndexChanged, this, [this, codes](int i) { FGrep.CodePage = codes->itemData(i).toInt(); });
  grep->layout()->addWidget(codes);
  QGroupBox* web = Group(QStringLiteral("Web 検索"), page, column);
  Check(page, web->layout(), QStringLiteral("Google では日本語のページを検索"), FGoogleJapanese, "GoogleJapanese");
  Check(page, web->layout(), QStringLiteral("Yahoo! では日本語のページを検索"), FYahooJapanese, "YahooJapanese");
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::ClipboardPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  QGroupBox* clip = Group(QStringLiteral("クリップボード履歴"), page, column);
  Check(page, clip->layout(), QStringLiteral("クリップボードを監視して履歴を残す"), FClipboard.Check, "ClipCheck");
  auto* max = new QHBoxLayout;
  max->addWidget(new QLabel(QStringLiteral("履歴の数:"), page));
  // Spin also brings an earlier stored count into kClipboardMaxRange, so Apply writes a count
  // inside the range.
  max->addWidget(Spin(page, kClipboardMaxRange, FClipboard.Max, "ClipMax"));
  max->addStretch();
  qobject_cast<QVBoxLayout*>(clip->layout())->addLayout(max);
  Check(page, clip->layout(), QStringLiteral("終了時に履歴を消去する"), FClipboard.Clear, "ClipClear");
  QGroupBox* tray = Group(QStringLiteral("常駐"), page, column);
  Check(page, tray->layout(), QStringLiteral("ウィンドウを閉じても通知領域に常駐する"), FReside, "Reside");
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::TabPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  Check(page, column, QStringLiteral("タブバーを下に表示"), FTab.Bottom, "TabBottom");
  Check(page, column, QStringLiteral("マルチライン"), FTab.MultiLine, "TabMultiLine");
  Check(page, column, QStringLiteral("ファイルのアイコンを表示"), FTab.DrawIcon, "TabDrawIcon");
  Check(page, column, QStringLiteral("閉じるボタンを表示"), FTab.CloseButton, "TabCloseButton");
  auto* form = new QFormLayout;
  QSpinBox* width = Spin(page, kTabBarWidthRange, FTab.Width, "TabWidth");
  // Qt shows this text in place of the number when the box is at its minimum, so the lowest width
  // of the range reads as fitting the text.
  width->setSpecialValueText(QStringLiteral("文字列に合わせる"));
  form->addRow(QStringLiteral("タブの幅:"), width);
  auto* action = new QComboBox(page);
  action->setObjectName(QStringLiteral("TabAction"));
  // The item data holds the command's name, and a choice is looked up again by that name. The
  // order of the list can therefore change without touching stored settings.
  action->addItem(QStringLiteral("(なし)"), QString());
  for (const TCommandInfo& c : CommandList())
    action->addItem(Q(c.Category) + QStringLiteral(": ") + Q(HintFromCaption(c.Caption)),
                    QString::fromLatin1(c.Name.data(), static_cast<qsizetype>(c.Name.size())));
  // Without a stored command the first entry stays current. A command missing from the list falls
  // back to that entry on screen too, but the field keeps it until the user chooses, because the
  // connection is made below.
  if (FTab.Action)
    action->setCurrentIndex(std::max(0, action->findData(QString::fromLatin1(FTab.Action->Name.data(),
                                                                         static_cast<qsizetype>(FTab.Action->Name.size())))));
  connect(action, &QComboBox::currentIndexChanged, this,
          [this, action](int i) { FTab.Action = FindCommand(action->itemData(i).toString().toStdString()); });
  form->addRow(QStringLiteral("タブバーのダブルクリック:"), action);
  column->addLayout(form);
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::TreePage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  QGroupBox* look = Group(QStringLiteral("ツリーの表示"), page, column);
  auto* form = new QFormLayout;
  auto* font = new QFontComboBox(page);
  font->setObjectName(QStringLiteral("TreeFont"));
  // An empty name leaves the box on its own font. Since the connection follows, that font is not
  // taken for a choice, and FontName stays empty until the user picks one.
  if (!FLook.FontName.empty()) font->setCurrentFont(QFont(Q(FLook.FontName)));
  connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) { FLook.FontName = U16(f.family()); });
  auto* size = new QDoubleSpinBox(page);
  size->setObjectName(QStringLiteral("TreeFontSize"));
  size->setRange(0, 72);
  size->setSpecialValueText(QStringLiteral("既定"));
  // 0 stands for no size of its own: a missing size shows as 0, which the box displays as "既定",
  // and going back to 0 stores nullopt again. A 10.5 is stored as 10.5.
  size->setValue(FLook.FontSize.value_or(0));
  connect(size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    FLook.FontSize = v > 0 ? std::optional<double>(v) : std::nullopt;
  });
  form->addRow(QStringLiteral("フォント:"), font);
  form->addRow(QStringLiteral("サイズ:"), size);
  auto pair = [&](const QString& label, int32_t& fore, int32_t& back, const char* name) {
    auto* row = new QHBoxLayout;
    // The joined name is a temporary that lives to the end of this statement, which is enough
    // because Colour copies it into the object name. "TreeBase" gives "TreeBaseFore" and
    // "TreeBaseBack".
    row->addWidget(Colour(page, fore, (std::string(name) + "Fore").c_str()));
    row->addWidget(Colour(page, back, (std::string(name) + "Back").c_str()));
    row->addStretch();
    form->addRow(label, row);
  };
  pair(QStringLiteral("通常 (文字/背景):"), FLook.BaseColor, FLook.BaseBkColor, "TreeBase");
  pair(QStringLiteral("フォーカス:"), FLook.FocusedColor, FLook.FocusedBkColor, "TreeFocused");
  pair(QStringLiteral("選択:"), FLook.SelectedColor, FLook.SelectedBkColor, "TreeSelected");
  qobject_cast<QVBoxLayout*>(look->layout())->addLayout(form);
  Check(page, look->layout(), QStringLiteral("パスを再構築する前に確認する"), FLook.BuildCheck, "BuildCheck");
  QGroupBox* tree = Group(QStringLiteral("フォルダツリー"), page, column);
  auto* treeForm = new QFormLayout;
  treeForm->addRow(QStringLiteral("表示するファイル:"), Text(page, FTreeMask, "TreeMask"));
  treeForm->addRow(QStringLiteral("ダブルクリックで開くファイル:"), Text(page, FTreeDblMask, "TreeDblMask"));
  auto* rootRow = new QHBoxLayout;
  QLineEdit* root = Text(page, FTree.Root, "TreeRoot");
  rootRow->addWidget(root);
  auto* browse = new QPushButton(QStringLiteral("参照..."), page);
  connect(browse, &QPushButton::clicked, this, [this, root] {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("ルートフォルダ"), root->text());
    // Cancelling the folder dialog returns an empty string, and the old root stays. Otherwise
    // setText carries the folder into FTree.Root through the field's own connection.
    if (!dir.isEmpty()) root->setText(dir);
  });
  rootRow->addWidget(browse);
  treeForm->addRow(QStringLiteral("ルートフォルダ:"), rootRow);
  qobject_cast<QVBoxLayout*>(tree->layout())->addLayout(treeForm);
  Check(page, tree->layout(), QStringLiteral("デスクトップ既定のメニューを使う"), FTree.DefaultMenu, "TreeDefaultMenu");
  column->addStretch();
  return page;
}

QWidget* TCommonSettingsDialog::DataPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // The file name is joined to ProgramDir without a separator, here and in WriteAllUserFile, so
  // ProgramDir has to end in one. An empty ProgramDir means nothing is read and the page cannot be
  // changed.
  const TDataFolders& f = FForm.Folders();
  // The mode lives in the program's folder, not in the settings: it says where the settings are.
  const std::string allUser = f.ProgramDir.empty() ? std::string() : f.ProgramDir + "AllUser.txt";
  // These defaults stay when the file does not exist or cannot be opened.
  FAllUserRead = TAllUserFile{};
  if (!allUser.empty()) {
    std::ifstream in(allUser, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      FAllUserRead = ReadAllUserText(text.str());
    }
  }
  // FAllUser follows the controls, while FAllUserRead stays as read, so that WriteAllUserFile can
  // tell whether anything changed and follow can restore an unknown mode.
  FAllUser = FAllUserRead;
  // An existing file has to be writable itself; a writable folder does not make up for a read-only
  // file. The folder counts when there is no file yet, since one would have to be created in it.
  FAllUserWritable = !allUser.empty() && (::access(allUser.c_str(), W_OK) == 0 ||
                                          (::access(allUser.c_str(), F_OK) != 0 && ::access(f.ProgramDir.c_str(), W_OK) == 0));
  // The position in this list is the mode number written to the file, 0 to 3, so the order must
  // not change.
  static const char16_t* const kModes[] = {u"ユーザーごと", u"全ユーザー共通", u"プログラムと同じフォルダ", u"指定したフォルダ"};
  auto* form = new QFormLayout;
  auto* mode = new QComboBox(page);
  mode->setObjectName(QStringLiteral("DataMode"));
  for (const char16_t* m : kModes) mode->addItem(Q(m));
  // A mode the program does not know counts as the per-user folder, as the start-up reads it.
  mode->setCurrentIndex(FAllUser.Mode >= 0 && FAllUser.Mode <= 3 ? FAllUser.Mode : 0);
  form->addRow(QStringLiteral("データフォルダの場所(&L):"), mode);
  auto* dataPath = new QLineEdit(QString::fromStdString(FAllUser.DataPath), page);
  dataPath->setObjectName(QStringLiteral("DataPath"));
  dataPath->setPlaceholderText(QStringLiteral("./ で始まるとプログラムのフォルダから"));
  form->addRow(QStringLiteral("指定したフォルダ(&D):"), dataPath);
  auto* macroPath = new QLineEdit(QString::fromStdString(FAllUser.MacroPath), page);
  macroPath->setObjectName(QStringLiteral("MacroPath"));
  form->addRow(QStringLiteral("共通のマクロフォルダ(&M):"), macroPath);
  auto* folder = new QLabel(QString::fromStdString(f.UserDataDir), page);
  folder->setObjectName(QStringLiteral("DataFolder"));
  folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(QStringLiteral("今のデータフォルダ:"), folder);
  column->addLayout(form);
  const auto follow = [this, mode, dataPath, macroPath] {
    const int m = mode->currentIndex();
    // An unknown mode, shown as the per-user folder, stays as it was unless the user picks another.
    const bool known = FAllUserRead.Mode >= 0 && FAllUserRead.Mode <= 3;
    // If the file says 7, the box shows entry 0 and Mode stays 7. Picking entry 2 gives 2, and
    // returning to entry 0 gives 7 again. If the file says 1, the mode is simply the index.
    FAllUser.Mode = m == (known ? FAllUserRead.Mode : 0) ? FAllUserRead.Mode : m;
    // The data path matters to mode 3 alone, and the macro path to the modes other than per user.
    // A field that is switched off keeps its text, so that path is still written with the rest.
    dataPath->setEnabled(FAllUserWritable && m == 3);
    macroPath->setEnabled(FAllUserWritable && m != 0);
  };
  connect(mode, &QComboBox::currentIndexChanged, this, follow);
  connect(dataPath, &QLineEdit::textChanged, this, [this](const QString& t) { FAllUser.DataPath = t.toStdString(); });
  connect(macroPath, &QLineEdit::textChanged, this, [this](const QString& t) { FAllUser.MacroPath = t.toStdString(); });
  mode->setEnabled(FAllUserWritable);
  // The index was set before the connection, so the two path fields get their first enabled state
  // from this direct call.
  follow();
  auto* note = new QLabel(FAllUserWritable
                              ? QStringLiteral("場所はプログラムのフォルダの AllUser.txt に書かれ、次の起動から有効になります。")
                              : QStringLiteral("場所はプログラムのフォルダの AllUser.txt で決まります。このフォルダには書き込めないため、ここでは変更できません。"),
                          page);
  note->setObjectName(QStringLiteral("DataNote"));
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  return page;
}

bool TCommonSettingsDialog::WriteAllUserFile() {
  const bool same = FAllUser.Mode == FAllUserRead.Mode && FAllUser.DataPath == FAllUserRead.DataPath &&
                    FAllUser.MacroPath == FAllUserRead.MacroPath;
  // Nothing to write counts as success, so Apply does not fail on a machine where the file is
  // read-only. It also means an unchanged page does not create the file.
  if (same || !FAllUserWritable) return true;
  const std::string path = FForm.Folders().ProgramDir + "AllUser.txt";
  std::string error;
  // On failure the user gets the path and the system's reason, and FAllUserRead keeps its old
  // values, so a later Apply tries the write again.
  if (!WriteFileAtomically(path, WriteAllUserText(FAllUser), &error)) {
    ShowRefusal(QString::fromStdString(path + "\r\n" + error).toStdU16String() +
                    u"\r\n\r\nデータフォルダの場所を書き込めませんでした。元のファイルはそのまま残っています。",
                u"設定を保存できません。");
    return false;
  }
  // What is on disk now becomes the basis for comparison, so another Apply without a new change
  // writes nothing.
  FAllUserRead = FAllUser;
  return true;
}

bool TCommonSettingsDialog::Validate() {
  // A trial run whose text is dropped: an empty result means that a path holds a line break and
  // cannot be put into the file.
  if (WriteAllUserText(FAllUser).empty()) {
    ShowPage(QStringLiteral("データフォルダ"));
    ShowRefusal(u"フォルダのパスに改行は使えません。", u"フォルダが正しくありません。");
    return false;
  }
  // The pointers spare a copy of the two texts. The first mask that fails ends the check, and its
  // page is brought to the front before the message so the user can see the field concerned.
  for (const std::u16string* masks : {&FTreeMask, &FTreeDblMask}) {
    if (auto e = CheckFileMasks(*masks)) {
      ShowPage(QStringLiteral("ツリー"));
      ShowRefusal(*e, u"ファイルマスクが正しくありません。");
      return false;
    }
  }
  return true;
}

// Writes the members whether or not they were touched, so defaults shown for a missing document
// are stored as well. It does no checking of its own and expects Validate to have passed.
bool TCommonSettingsDialog::Apply() {
  TSettingsDocument& doc = FForm.Settings();
  // The document can still be inactive, the case in which the constructor read nothing. Root() is
  // called for its effect on the document before the first write, and its result is not needed.
  if (!doc.Active()) doc.Root();
  TSettings::WriteOpenOptions(doc, FOpen);
  TSettings::WriteSaveOptions(doc, FSave);
  WriteDialogMode(doc, FDialogMode);
  TSettings::WriteEditOptions(doc, FEdit);
  WriteDateTimeOptions(doc, FDateTime);
  TSettings::WriteFindOptions(doc, FFind);
  TSettings::WriteReplaceOptions(doc, FReplace);
  TSettings::WriteGrepOptions(doc, FGrep);
  WriteWebSearchJapanese(doc, false, FGoogleJapanese);
  WriteWebSearchJapanese(doc, true, FYahooJapanese);
  TSettings::WriteClipboardOptions(doc, FClipboard);
  TSettings::WriteReside(doc, FReside);
  TSettings::WriteTabOptions(doc, FTab);
  WriteProjectLook(doc, FLook);
  // The edited texts go back into the lists before WriteDirTree, which would otherwise store the
  // masks as they were when the dialog opened.
  FTree.Mask = SplitQuotedList(FTreeMask);
  FTree.DblMask = SplitQuotedList(FTreeDblMask);
  WriteDirTree(doc, FTree);

  // What shows now follows at once; the rest is read where it is used.
  TExTabCtrl& tabs = FForm.Tabs();
  FForm.SetTabBarBottom(FTab.Bottom);
  tabs.SetDrawIcons(FTab.DrawIcon);
  tabs.SetCloseButton(FTab.CloseButton);
  tabs.SetTabWidth(FTab.Width);
  tabs.SetMultiLine(FTab.MultiLine);
  // Documents hold their own copy of the interval, so those already open have to be given the new
  // one here.
  for (int i = 0; i < tabs.Count(); ++i)
    tabs.Document(i)->BackupInterval = static_cast<std::uint8_t>(FSave.EditorBackupInterval());
  FForm.UpdateChecks();
  // The settings are stored first and the result is kept aside. WriteAllUserFile stands on the
  // left of && so that it runs even when storing failed; the other way round, a failed store would
  // skip the data folder's file. The dialog reports success when both went through.
  const bool stored = StoreSettings(FForm);
  return WriteAllUserFile() && stored;
}

}  // namespace qarvin
