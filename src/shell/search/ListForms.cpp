/*
 * Shows two lists over the active editor, the matches of its file type's fixed string and its
 * marks, and jumps to the chosen row. The shared base sets the order of work: Present shows the
 * window and calls the derived UpdateList, which fills its records between Begin and End; a double
 * click or O K goes through JumpSelected to the derived Jump. Row n of the tree is record n, so
 * the two are filled together and must stay in the same order. TSearchUi creates each window on
 * first use, and its StrFindSet edits the strings searched for.
 */
#include "shell/search/ListForms.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/WideEditor.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/search/SearchUi.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

// Underlines in red every match of the fixed string inside a row's text.
class TMatchUnderline : public QStyledItemDelegate {
 public:
  explicit TMatchUnderline(QObject* parent) : QStyledItemDelegate(parent) {}
  // Set by TStrFindListForm::UpdateList; an empty one turns the underlining off.
  std::u16string Pattern;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    if (index.column() != 1 || Pattern.empty()) return;
    const QString text = index.data().toString();
    const std::u16string row = ToU16(text);
    TSearchOptions o;
    o.MatchCase = true;
    o.Regexp = true;
    o.ZeroMatch = false;
    TSearchPattern pattern;
    // The base class has already drawn the row, so a pattern that does not compile just leaves it
    // without lines.
    if (!pattern.Compile(Pattern, o)) return;
    const QFontMetrics fm(option.font);
    p->save();
    p->setPen(QPen(Qt::red, 2));
    pattern.ForEach(row.data(), static_cast<int>(row.size()), 0, [&](const TMatch& m) {
      // The ends come from the width of the text before and through the match. In "foo bar" a
      // match at Pos 4 with Len 3 runs from the width of "foo " to the width of "foo bar".
      const int x0 = option.rect.left() + 7 + fm.horizontalAdvance(text.left(m.Pos));
      const int x1 = option.rect.left() + 7 + fm.horizontalAdvance(text.left(m.Pos + m.Len));
      const int y = option.rect.bottom() - 3;
      p->drawLine(x0, y, x1, y);
      return true;
    });
    p->restore();
  }
};

}  // namespace

// Builds the window both lists share. Everything sits in FBody, so rolling up can hide it in one
// step. modeSection names the settings section for this list's after-jump choice; a stored value
// outside 0 to 2, such as 5, falls back to 0.
TListFormBase::TListFormBase(TSearchUi& ui, const char* name, const QString& title, const char* modeSection)
    : QDialog(&ui.Form()), FUi(ui), FModeSection(modeSection) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(this);
  FBody = new QWidget(this);
  outer->addWidget(FBody);
  auto* column = new QVBoxLayout(FBody);
  column->setContentsMargins(0, 0, 0, 0);
  PathLabel = new QLabel(FBody);
  PathLabel->setObjectName(QStringLiteral("Path"));
  PathLabel->setTextFormat(Qt::RichText);
  connect(PathLabel, &QLabel::linkActivated, this, [this] { ListedDocument(); });
  column->addWidget(PathLabel);
  List = new QTreeWidget(FBody);
  List->setObjectName(QStringLiteral("List"));
  List->setRootIsDecorated(false);
  List->setHeaderLabels({QStringLiteral("行番号"), QStringLiteral("行文字列")});
  List->setMinimumSize(520, 260);
  column->addWidget(List, 1);
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { JumpSelected(); });

  auto* modes = new QGroupBox(QStringLiteral("ジャンプ後の動作(&P)"), FBody);
  auto* modeRow = new QHBoxLayout(modes);
  AfterJump = new QButtonGroup(this);
  const char* captions[] = {"なし", "ダイアログを閉じる", "ダイアログの縮小"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(captions[i]), modes);
    // The id is the number kept in the settings and tested in JumpSelected, so reordering the
    // captions would change the meaning of stored values.
    AfterJump->addButton(b, i);
    modeRow->addWidget(b);
  }
  TSettingsDocument& settings = ui.Form().Settings();
  const int mode = settings.Active() ? TSettings::ReadListMode(settings, modeSection) : 0;
  if (QAbstractButton* b = AfterJump->button(mode >= 0 && mode <= 2 ? mode : 0)) b->setChecked(true);
  column->addWidget(modes);

  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  OkButton = new QPushButton(QStringLiteral("O K"), FBody);
  OkButton->setObjectName(QStringLiteral("Ok"));
  OkButton->setDefault(true);
  auto* update = new QPushButton(QStringLiteral("更新(&R)"), FBody);
  update->setObjectName(QStringLiteral("Update"));
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), FBody);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(update);
  buttons->addWidget(cancel);
  connect(OkButton, &QPushButton::clicked, this, [this] { JumpSelected(); });
  connect(update, &QPushButton::clicked, this, [this] { UpdateList(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

TListFormBase::~TListFormBase() = default;

// Called from both closeEvent and reject: Escape goes to reject, while the cancel button, the
// title bar and a jump that closes the window go through close.
void TListFormBase::SaveMode() {
  TSettingsDocument& settings = FUi.Form().Settings();
  if (settings.Active()) TSettings::WriteListMode(settings, FModeSection, AfterJump->checkedId());
}

void TListFormBase::closeEvent(QCloseEvent* e) {
  SaveMode();
  e->accept();
}

void TListFormBase::reject() {
  SaveMode();
  QDialog::reject();
}

void TListFormBase::SetRolledUp(bool on) {
  FRolledUp = on;
  FBody->setVisible(!on);
  adjustSize();
}

// Turns minimizing into rolling up. The minimized bit is taken off again and the rolled state
// flips, so one press hides the body and the next brings it back. Taking the bit off is a state
// change too, but it is no longer minimized and stops at the test.
void TListFormBase::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    SetRolledUp(!FRolledUp);
    show();
  }
}

// Also brings back a window that is rolled up or behind others. The list is made anew on each
// call, for the editor active at that moment.
void TListFormBase::Present() {
  SetRolledUp(false);
  show();
  raise();
  activateWindow();
  UpdateList();
}

// First half of a refresh. UpdateList must reach End afterwards, or the main form stays disabled.
// FEditor is fixed here: later jumps go to it even when another tab has become active.
void TListFormBase::Begin() {
  FEditor = FUi.Form().ActiveEditor();
  List->clear();
  QString path;
  for (int i = 0; i < FUi.Form().Tabs().Count(); ++i) {
    TExChildForm* doc = FUi.Form().Tabs().Document(i);
    if (doc->Editor() == FEditor || doc->SubEditor() == FEditor) path = doc->FileName;
  }
  // The path is shortened before it is escaped and put in the link, so the cut cannot fall inside
  // a tag or an entity.
  const QString shown = QFontMetrics(PathLabel->font()).elidedText(path, Qt::ElideMiddle, std::max(200, List->width()));
  PathLabel->setText(QStringLiteral("<a href=\"doc\">%1</a>").arg(shown.toHtmlEscaped()));
  FUi.Form().setEnabled(false);  // the document stays as it is while it is listed
}

// Enables the main form again and selects the first row, so Enter can jump at once. With no rows O
// K is disabled.
void TListFormBase::End() {
  FUi.Form().setEnabled(true);
  OkButton->setEnabled(List->topLevelItemCount() > 0);
  if (List->topLevelItemCount() > 0) {
    List->setCurrentItem(List->topLevelItem(0));
    List->setFocus();
  }
}

// Looks for the listed editor among the open tabs, as main or second editor, because its document
// may have been closed since the list was made. A match is brought to the front; otherwise the
// user is told and null comes back, which stops JumpSelected.
TExChildForm* TListFormBase::ListedDocument() {
  TExTabCtrl& tabs = FUi.Form().Tabs();
  for (int i = 0; FEditor && i < tabs.Count(); ++i) {
    TExChildForm* doc = tabs.Document(i);
    if (doc->Editor() == FEditor || doc->SubEditor() == FEditor) {
      tabs.SelectTab(i);
      return doc;
    }
  }
  TSearchUi::Tell(u"ドキュメントを閉じた可能性があります。", u"ドキュメントが見つかりません。", u"警告", true);
  return nullptr;
}

// The after-jump action runs only when Jump succeeds, so a failed jump leaves the window open with
// its list.
void TListFormBase::JumpSelected() {
  QTreeWidgetItem* item = List->currentItem();
  if (!item) return;
  const int row = List->indexOfTopLevelItem(item);
  if (!ListedDocument() || !FEditor) return;
  if (!Jump(*FEditor, row)) return;
  FEditor->ScrollCaret();
  FEditor->setFocus();
  switch (AfterJump->checkedId()) {
    case 1: close(); break;
    case 2: SetRolledUp(true); break;
    default: break;
  }
}

// ---- the fixed-string list

TStrFindListForm::TStrFindListForm(TSearchUi& ui)
    : TListFormBase(ui, "StrFindListForm", QStringLiteral("固定文字列の検索一覧"), "StrFind") {
  // setItemDelegate does not take ownership; List deletes the delegate as its parent. UpdateList
  // casts it back to this type, so another kind must not be set.
  List->setItemDelegate(new TMatchUnderline(List));
}

void TStrFindListForm::UpdateList() {
  Begin();
  FRecords.clear();
  auto* underline = static_cast<TMatchUnderline*>(List->itemDelegate());
  underline->Pattern.clear();
  if (FEditor) {
    List->setFont(FEditor->font());
    const std::u16string pattern = FEditor->FileType() ? FEditor->FileType()->Options.FindList : std::u16string();
    underline->Pattern = pattern;
    ListFixedStrings(FEditor->Strings(), pattern, FRecords);
    for (const TStrMarkRec& r : FRecords)
      List->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(r.Line + 1), ToQ(r.RowText)}));
  }
  End();
}

// The text may have become shorter since the search, so both ends are clamped. With 100 characters
// left, Pos 98 and Len 5 select 2 characters, and Pos 120 puts the caret at 100 with nothing
// selected.
bool TStrFindListForm::Jump(TWideEditor& e, int row) {
  if (row < 0 || row >= static_cast<int>(FRecords.size())) return false;
  const TStrMarkRec& r = FRecords[static_cast<size_t>(row)];
  const int pos = std::min(r.Pos, e.TextLength());
  e.SetSelStart(pos);
  e.SetSelLength(std::min(r.Len, e.TextLength() - pos));
  return true;
}

// ---- the mark list

TMarkListForm::TMarkListForm(TSearchUi& ui) : TListFormBase(ui, "MarkListForm", QStringLiteral("マークの一覧"), "Mark") {}

void TMarkListForm::UpdateList() {
  Begin();
  FRecords.clear();
  if (FEditor) {
    List->setFont(FEditor->font());
    ListMarks(FEditor->Strings(), FRecords);
    for (const TMarkRec& r : FRecords)
      List->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(r.Line), ToQ(r.RowText)}));
  }
  End();
}

// A mark is kept by its line, so the position is worked out at the time of the jump. A negative
// one means that the line was not found: the user is told, and false keeps the after-jump action
// from running.
bool TMarkListForm::Jump(TWideEditor& e, int row) {
  if (row < 0 || row >= static_cast<int>(FRecords.size())) return false;
  const int pos = LineStartPos(e.Strings(), FRecords[static_cast<size_t>(row)].Line);
  if (pos < 0) {
    TSearchUi::Tell(u"マーク検索後、ドキュメントが更新された可能性があり、見つかりませんでした。", u"指定した行がありません。",
                    u"警告", true);
    return false;
  }
  e.SetSelStart(pos);
  return true;
}

// ---- the commands

void TSearchUi::ShowStrFindList() {
  // Created once and kept for later calls, with the main form as its parent.
  if (!FStrFindList) FStrFindList = new TStrFindListForm(*this);
  FStrFindList->Present();
}

void TSearchUi::ShowMarkList() {
  if (!FMarkList) FMarkList = new TMarkListForm(*this);
  FMarkList->Present();
}

// Edits the fixed string of each file type on copies, one per profile in the order of the rows, so
// Cancel leaves the types as they were. A list already open shows the new string after its next
// UpdateList.
void TSearchUi::StrFindSet() {
  TFoundList& types = FForm.FoundList();
  QDialog dlg(&FForm);
  dlg.setObjectName(QStringLiteral("StrFindSetForm"));
  dlg.setWindowTitle(QStringLiteral("固定文字列検索の設定"));
  auto* column = new QVBoxLayout(&dlg);
  column->addWidget(new QLabel(QStringLiteral("固定文字列検索は常に設定した文字列を検索します。"), &dlg));
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("Types"));
  column->addWidget(list);
  auto* edit = new QLineEdit(&dlg);
  edit->setObjectName(QStringLiteral("FindText"));
  auto* label = new QLabel(QStringLiteral("検索文字列(&F)"), &dlg);
  label->setBuddy(edit);
  column->addWidget(label);
  column->addWidget(edit);
  std::vector<std::u16string> copies;
  int selected = 0;
  const TWideEditor* active = FForm.ActiveEditor();
  for (size_t i = 0; i < types.ProfileCount(); ++i) {
    TFoundation* type = types.Profile(i);
    list->addItem(ToQ(type->Options.TypeName));
    copies.push_back(type->Options.FindList);
    if (active && active->FileType() == type) selected = static_cast<int>(i);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O K"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  connect(list, &QListWidget::currentRowChanged, &dlg, [&](int row) {
    if (row >= 0 && row < static_cast<int>(copies.size())) edit->setText(ToQ(copies[static_cast<size_t>(row)]));
  });
  // textEdited fires for typing but not for setText, so showing another type's string does not
  // count as an edit.
  connect(edit, &QLineEdit::textEdited, &dlg, [&](const QString& text) {
    const int row = list->currentRow();
    if (row >= 0 && row < static_cast<int>(copies.size())) copies[static_cast<size_t>(row)] = ToU16(text);
  });
  // Comes after the connections, because the row change it causes fills the edit field for the
  // first time. The row is that of the active editor's type, or the first one.
  if (list->count() > 0) list->setCurrentRow(selected);
  FForm.SetModal(true);
  const bool ok = RunModal(FForm, dlg);
  FForm.SetModal(false);
  if (!ok) return;
  for (size_t i = 0; i < copies.size() && i < types.ProfileCount(); ++i) types.Profile(i)->Options.FindList = copies[i];
  // Without active settings or a user data folder the new strings stay in memory only. The
  // subfolder is appended as it stands, so UserDataDir must already end in a separator.
  if (FForm.Settings().Active() && !FForm.Folders().UserDataDir.empty())
    types.SaveProfiles(FForm.Settings(), FForm.Folders().UserDataDir + "FileType/");
  if (TWideEditor* e = FForm.ActiveEditor()) e->setFocus();
}

}  // namespace qarvin
