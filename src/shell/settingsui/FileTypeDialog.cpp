/*
 * Edits the file types on a private copy of the main form's list, with a live preview, and hands
 * the copy back in Apply. Simple fields write into the current type as they change, through
 * bindings registered in FLoaders; the keyword text and the tables are read back in bulk by
 * StoreTables. Code that switches types or uses the current type's table data must therefore call
 * StoreTables first, while FCur still names the old type. LoadType moves data the other way, with
 * FLoading set so that filling widgets is not taken for editing. Edits go through Changed, which
 * starts a short timer that leads to RefreshPreview.
 */
#include "shell/settingsui/FileTypeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/WideEditor.h"
#include "encoding/CodePage.h"
#include "platform/WideMessageDlg.h"
#include "settings/SettingsChecks.h"
#include "settings/WideText.h"
#include "shell/QarvinMainForm.h"
#include "shell/settingsui/SettingsUi.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

// Negative so that it cannot collide with an item number, which starts at 0.
constexpr int kUrlMailRow = -2;  // the one list entry that sets both the URL and the mail colour

const char16_t kSample[] =
    u"// コメント: a line comment\n"
    u"#include <stdio.h>\n"
    u"/* a block\n   comment */\n"
    u"int main(void) {\n"
    u"    char *s = \"string \\\"escaped\\\"\", c = 'x';\n"
    u"    return 0x1F + 0b101 + 42;\n"
    u"}\n"
    u"<tag attr=\"value\">text</tag>\n"
    u"ひらがな カタカナ 漢字 ＡＢＣ １２３ ｶﾀｶﾅ 한글 ①\n"
    u"https://example.com/ mail@example.com\n";

// The texts of an extended item and what they mean for it; empty labels hide the fields.
std::pair<QString, QString> TextLabels(int item) {
  if (item >= ciComment1 && item < ciComment1 + 4) return {QStringLiteral("開始文字列:"), {}};
  if (item >= ciQuote1 && item < ciQuote1 + 4) return {QStringLiteral("引用符:"), QStringLiteral("エスケープ文字:")};
  if (item == ciTag) return {QStringLiteral("開始文字:"), QStringLiteral("終了文字:")};
  if ((item >= ciHex1 && item < ciHex1 + 4) || (item >= ciBin1 && item < ciBin1 + 4) ||
      (item >= ciOct1 && item < ciOct1 + 4) || (item >= ciDec1 && item < ciDec1 + 4))
    return {QStringLiteral("接頭辞:"), {}};
  return {};
}

// Starts with no rows. The first column takes the spare width, as it holds the text the user
// types.
QTableWidget* Table(QWidget* parent, const char* name, const QStringList& headers) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setHorizontalHeaderLabels(headers);
  t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  t->verticalHeader()->hide();
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  return t;
}

// The flags leave out Qt::ItemIsEditable, so the cell can be ticked but no text can be typed into
// it.
QTableWidgetItem* CheckItem(bool on) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return item;
}

// A cell without an item counts as unticked, so half-filled rows can be read without a test at the
// call.
bool Checked(QTableWidget* t, int row, int col) {
  const QTableWidgetItem* item = t->item(row, col);
  return item && item->checkState() == Qt::Checked;
}

std::u16string CellText(QTableWidget* t, int row, int col) {
  const QTableWidgetItem* item = t->item(row, col);
  return item ? U16(item->text()) : std::u16string();
}

// The callback is attached after SetValue, so the initial colour cannot be reported as an edit. It
// is needed because a widget placed in a cell does not raise the table's itemChanged. The table
// takes ownership of the button.
TColorButton* CellColor(QTableWidget* t, int row, int col, uint32_t value, std::function<void()> changed) {
  auto* b = new TColorButton(t, true);
  b->SetValue(value);
  b->OnChanged = std::move(changed);
  t->setCellWidget(row, col, b);
  return b;
}

// qobject_cast accepts a null pointer, so a cell with no widget ends up as clNone as well.
uint32_t CellColorValue(QTableWidget* t, int row, int col) {
  auto* b = qobject_cast<TColorButton*>(t->cellWidget(row, col));
  return b ? b->Value() : clNone;
}

// Table buttons: add a row, delete the selected rows.
QHBoxLayout* TableButtons(QWidget* parent, QTableWidget* t, const char* name, std::function<void()> add,
                          std::function<void()> changed) {
  auto* row = new QHBoxLayout;
  auto* plus = new QPushButton(QStringLiteral("追加"), parent);
  plus->setObjectName(QString::fromLatin1(name) + QStringLiteral("Add"));
  auto* minus = new QPushButton(QStringLiteral("削除"), parent);
  minus->setObjectName(QString::fromLatin1(name) + QStringLiteral("Delete"));
  // The add callback fills the new row with FLoading set, which silences itemChanged; the change
  // is reported once here when the row is complete.
  QObject::connect(plus, &QPushButton::clicked, parent, [add, changed] {
    add();
    changed();
  });
  QObject::connect(minus, &QPushButton::clicked, parent, [t, changed] {
    // Removes the current row alone, even if several are selected. With no current row the index
    // is -1 and the table stays as it is. Removing a row does not raise itemChanged, hence the
    // explicit call of changed.
    const int r = t->currentRow();
    if (r >= 0) t->removeRow(r);
    changed();
  });
  row->addWidget(plus);
  row->addWidget(minus);
  row->addStretch();
  return row;
}

}  // namespace


// Ties a check box to a numeric field of whichever type is current. The accessor is applied to
// Cur() at each event, so one binding serves every type in the list. The loader dereferences Cur()
// without a test, which holds because LoadType returns early when there is no type. T is the
// field's own integer type, so the 1 or 0 is stored without a narrowing conversion.
template <class T, class F>
void TFileTypeDialog::BindCheck(QCheckBox* box, F field) {
  FLoaders.push_back([this, box, field] { box->setChecked(field(*Cur()) != 0); });
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (FLoading || !Cur()) return;
    field(*Cur()) = static_cast<T>(on ? 1 : 0);
    Changed();
  });
}

// The colour counterpart of BindCheck, with the same rule for loaders. The button reports through
// a single OnChanged function, so assigning another one later would cut this binding.
template <class F>
void TFileTypeDialog::BindColor(TColorButton* button, F field) {
  FLoaders.push_back([this, button, field] { button->SetValue(field(*Cur())); });
  button->OnChanged = [this, button, field] {
    if (FLoading || !Cur()) return;
    field(*Cur()) = button->Value();
    Changed();
  };
}

// Builds the pages first and calls FillTypeList last, because building a page registers its
// loaders and the first LoadType runs them and draws into FPreview.
TFileTypeDialog::TFileTypeDialog(TQarvinMainForm& form, QWidget* parent) : QDialog(parent), FForm(form) {
  setObjectName(QStringLiteral("FileTypeSettings"));
  setWindowTitle(QStringLiteral("ファイルタイプ設定"));
  // Works on a copy, so cancelling needs no undo: the form's own list is untouched until Apply.
  FTypes.AssignProfiles(form.FoundList());
  // Starting a running timer restarts it, so a burst of keystrokes less than 150 ms apart leads to
  // one refresh after the last of them.
  FPreviewTimer.setSingleShot(true);
  FPreviewTimer.setInterval(150);
  connect(&FPreviewTimer, &QTimer::timeout, this, [this] { RefreshPreview(); });

  auto* column = new QVBoxLayout(this);
  auto* split = new QHBoxLayout;
  column->addLayout(split, 1);

  auto* left = new QVBoxLayout;
  FTypeList = new QListWidget(this);
  FTypeList->setObjectName(QStringLiteral("Types"));
  FTypeList->setMaximumWidth(180);
  left->addWidget(FTypeList, 1);
  auto button = [this, left](const QString& text, const char* name, std::function<void()> run) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, std::move(run));
    left->addWidget(b);
  };
  button(QStringLiteral("追加..."), "TypeAdd", [this] { AddType(false); });
  button(QStringLiteral("コピー..."), "TypeCopy", [this] { AddType(true); });
  button(QStringLiteral("名前の変更..."), "TypeRename", [this] { RenameType(); });
  button(QStringLiteral("削除"), "TypeDelete", [this] { DeleteType(); });
  button(QStringLiteral("上へ"), "TypeUp", [this] { MoveType(-1); });
  button(QStringLiteral("下へ"), "TypeDown", [this] { MoveType(1); });
  split->addLayout(left);

  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("Pages"));
  FPages->addTab(GeneralPage(), QStringLiteral("基本(&G)"));
  FPages->addTab(DisplayPage(), QStringLiteral("表示(&D)"));
  FPages->addTab(ColorPage(), QStringLiteral("色(&C)"));
  FPages->addTab(KeywordPage(), QStringLiteral("キーワード(&K)"));
  FPages->addTab(CommentPage(), QStringLiteral("コメント(&M)"));
  FPages->addTab(LinkPage(), QStringLiteral("リンク・ガイド(&L)"));
  auto* right = new QVBoxLayout;
  right->addWidget(FPages, 3);
  auto* previewLabel = new QLabel(QStringLiteral("プレビュー"), this);
  right->addWidget(previewLabel);
  FPreview = new TWideEditor(this);
  FPreview->setObjectName(QStringLiteral("Preview"));
  FPreview->setMinimumHeight(170);
  FPreview->SetText(kSample);
  FPreview->SetReadOnly(true);
  right->addWidget(FPreview, 2);
  split->addLayout(right, 1);

  auto* buttons = OkCancelButtons(*this, [this] { return Validate(); });
  column->addWidget(buttons);

  // Held as a callable member, like AskWordFile below, so the naming logic in PromptName does not
  // depend on how the name is asked for. It returns false on cancel.
  AskName = [this](const QString& title, QString& name) {
    bool ok = false;
    name = QInputDialog::getText(this, title, QStringLiteral("ファイルタイプの名前:"), QLineEdit::Normal, name, &ok);
    return ok;
  };
  AskWordFile = [this](bool save) {
    return save ? QFileDialog::getSaveFileName(this, QStringLiteral("キーワードのエクスポート"), {}, QStringLiteral("テキスト (*.txt);;すべて (*)"))
                : QFileDialog::getOpenFileName(this, QStringLiteral("キーワードのインポート"), {}, QStringLiteral("テキスト (*.txt);;すべて (*)"));
  };
  connect(FTypeList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (FLoading) return;
    // Must come before FCur changes: StoreTables writes into Cur(), so after the assignment the
    // old type's tables would land in the newly chosen type.
    StoreTables();
    FCur = row;
    LoadType();
  });
  FillTypeList();
  resize(980, 700);
}

// Members such as FTypes are destroyed before the QDialog base deletes its child widgets, so the
// preview outlives the types it points to unless it is detached here.
TFileTypeDialog::~TFileTypeDialog() {
  // The preview refers to a type of the copy; it lets go first.
  FPreview->SetFileType(nullptr);
}

// Null stands for no current type, and callers test for it. FillTypeList keeps FCur below the
// number of types after the list has shrunk.
TFoundation* TFileTypeDialog::Cur() const { return FCur >= 0 ? FTypes.Profile(static_cast<size_t>(FCur)) : nullptr; }

// Goes through the list widget so that its row handler stores the old type's tables and loads the
// new one. Choosing the row that is already current raises no signal and changes nothing.
void TFileTypeDialog::SelectType(int index) { FTypeList->setCurrentRow(index); }

// Call after the list of types or FCur has changed. The row handler is silenced throughout,
// because it would call StoreTables and write the tables still on screen, possibly those of a
// deleted type, into another type.
void TFileTypeDialog::FillTypeList() {
  FLoading = true;
  FTypeList->clear();
  for (size_t i = 0; i < FTypes.ProfileCount(); ++i) {
    const TFoundation* t = FTypes.Profile(i);
    QString label = Q(t->Options.TypeName);
    // The first type is marked as the default one; a later type with no extensions is marked as
    // meant for links.
    if (i == 0) label += QStringLiteral(" (既定)");
    else if (t->Options.Extensions.empty()) label += QStringLiteral(" (リンク用)");
    FTypeList->addItem(label);
  }
  FLoading = false;
  // After deleting the last of four types FCur is 3 and the count is 3, so it becomes 2. After
  // deleting one in the middle, FCur stays and names the type that followed.
  if (FCur >= static_cast<int>(FTypes.ProfileCount())) FCur = static_cast<int>(FTypes.ProfileCount()) - 1;
  if (FCur < 0 && FTypes.ProfileCount() > 0) FCur = 0;
  FLoading = true;
  FTypeList->setCurrentRow(FCur);
  FLoading = false;
  LoadType();
}

// The small builders below (text, combo, spin, flag, brace) each make a widget, register its
// loader and connect its change handler. A new option needs one call with its field, and neither
// LoadTables nor StoreTables has to know of it.
QWidget* TFileTypeDialog::GeneralPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  auto text = [this, page](const char* name, std::u16string TFoundationOptions::*field) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    FLoaders.push_back([this, edit, field] { edit->setText(Q(Cur()->Options.*field)); });
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& t) {
      if (FLoading || !Cur()) return;
      Cur()->Options.*field = U16(t);
      Changed();
    });
    return edit;
  };
  form->addRow(QStringLiteral("拡張子 (*.txt;*.log):"), text("Masks", &TFoundationOptions::Extensions));
  form->addRow(QStringLiteral("デフォルトの拡張子:"), text("DefaultExt", &TFoundationOptions::DefaultExt));
  form->addRow(QStringLiteral("固定文字列検索:"), text("FindList", &TFoundationOptions::FindList));

  auto combo = [this, page](const char* name, const std::vector<std::pair<QString, int>>& items, auto field) {
    auto* c = new QComboBox(page);
    c->setObjectName(QString::fromLatin1(name));
    // The items go in before the signal is connected, since adding the first item already changes
    // the current index.
    for (const auto& [label, value] : items) c->addItem(label, value);
    // findData gives -1 for a value without an entry, and max turns that into the first one. A tab
    // width of 3 would show as 2, but because FLoading is set the stored 3 stays until the user
    // picks another entry.
    FLoaders.push_back([this, c, field] { c->setCurrentIndex(std::max(0, c->findData(static_cast<int>(field(*Cur()))))); });
    connect(c, &QComboBox::currentIndexChanged, this, [this, c, field](int i) {
      if (FLoading || !Cur() || i < 0) return;
      // The cast takes its target from the accessor's return type, so the same builder serves
      // int32_t fields such as TabWidth and uint8_t fields such as WrapMode.
      field(*Cur()) = static_cast<std::remove_reference_t<decltype(field(*Cur()))>>(c->itemData(i).toInt());
      Changed();
    });
    return c;
  };
  std::vector<std::pair<QString, int>> codePages;
  for (int id : DialogCodePages()) codePages.emplace_back(Q(CodePageLabel(id)), id);
  form->addRow(QStringLiteral("文字コード:"),
               combo("CodePage", codePages, [](TFoundation& t) -> int32_t& { return t.Options.DefaultCodePage; }));
  form->addRow(QStringLiteral("改行コード:"),
               combo("RetCode", {{QStringLiteral("CRLF"), 0}, {QStringLiteral("CR"), 1}, {QStringLiteral("LF"), 2}},
                     [](TFoundation& t) -> int32_t& { return t.Options.DefaultRetCode; }));
  form->addRow(QStringLiteral("タブの幅:"), combo("TabWidth", {{QStringLiteral("2"), 2}, {QStringLiteral("4"), 4}, {QStringLiteral("6"), 6}, {QStringLiteral("8"), 8}},
                                               [](TFoundation& t) -> int32_t& { return t.Options.TabWidth; }));

  auto* font = new QComboBox(page);
  font->setObjectName(QStringLiteral("Font"));
  font->addItems(EditorFontFamilies());
  FLoaders.push_back([this, font] {
    const QString face = Q(Cur()->Options.FontName);
    // A type may name a font that this system does not list. Without the added entry,
    // setCurrentText on a combo that is not editable would find no match and leave the previous
    // type's font showing.
    if (font->findText(face) < 0) font->insertItem(0, face);
    font->setCurrentText(face);
  });
  connect(font, &QComboBox::currentTextChanged, this, [this](const QString& face) {
    if (FLoading || !Cur() || face.isEmpty()) return;
    Cur()->Options.FontName = U16(face);
    Changed();
  });
  auto* size = new QDoubleSpinBox(page);
  size->setObjectName(QStringLiteral("FontSize"));
  // The range is set before the signal is connected, so lifting the initial 0 to 4 is not seen as
  // an edit. A stored size outside 4 to 72 is shown clamped and is left alone until the user
  // changes it.
  size->setRange(4, 72);
  size->setSingleStep(0.5);
  FLoaders.push_back([this, size] { size->setValue(Cur()->Options.FontSize); });
  connect(size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (FLoading || !Cur()) return;
    Cur()->Options.FontSize = static_cast<float>(v);
    Changed();
  });
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(font, 1);
  fontRow->addWidget(size);
  form->addRow(QStringLiteral("フォント:"), fontRow);

  auto spin = [this, page](const char* name, TIntRange range, int32_t TFoundationOptions::*field) {
    auto* s = new QSpinBox(page);
    s->setObjectName(QString::fromLatin1(name));
    // Set before the connect for the same reason as the font size above.
    s->setRange(range.Min, range.Max);
    FLoaders.push_back([this, s, field] { s->setValue(Cur()->Options.*field); });
    connect(s, &QSpinBox::valueChanged, this, [this, field](int v) {
      if (FLoading || !Cur()) return;
      Cur()->Options.*field = v;
      Changed();
    });
    return s;
  };
  auto* margins = new QHBoxLayout;
  margins->addWidget(new QLabel(QStringLiteral("左"), page));
  margins->addWidget(spin("LeftMargin", kMarginRange, &TFoundationOptions::LeftMargin));
  margins->addWidget(new QLabel(QStringLiteral("上"), page));
  margins->addWidget(spin("TopMargin", kMarginRange, &TFoundationOptions::TopMargin));
  margins->addWidget(new QLabel(QStringLiteral("行番号の桁数"), page));
  margins->addWidget(spin("GutterDigits", kGutterDigitsRange, &TFoundationOptions::MinGutterDigits));
  margins->addStretch();
  form->addRow(QStringLiteral("マージン:"), margins);
  auto* wrap = new QHBoxLayout;
  wrap->addWidget(combo("WrapMode",
                        {{QStringLiteral("折り返さない"), 0}, {QStringLiteral("指定桁で折り返す"), 1}, {QStringLiteral("ウィンドウ幅で折り返す"), 2}},
                        [](TFoundation& t) -> uint8_t& { return t.Options.WrapMode; }));
  wrap->addWidget(spin("WrapColumn", kWrapColumnRange, &TFoundationOptions::WrapColumn));
  wrap->addStretch();
  form->addRow(QStringLiteral("折り返し:"), wrap);

  auto* flags = new QHBoxLayout;
  auto flag = [this, page, flags](const QString& label, const char* name, auto field) {
    auto* b = new QCheckBox(label, page);
    b->setObjectName(QString::fromLatin1(name));
    flags->addWidget(b);
    // T is deduced from the accessor, as AutoIndent is an int32_t while the other two flags are
    // uint8_t.
    BindCheck<std::remove_reference_t<decltype(field(*Cur()))>>(b, field);
  };
  flag(QStringLiteral("自動インデント"), "AutoIndent", [](TFoundation& t) -> int32_t& { return t.Options.AutoIndent; });
  flag(QStringLiteral("キャレット位置の記憶"), "KeepColumn", [](TFoundation& t) -> uint8_t& { return t.Options.KeepColumn; });
  flag(QStringLiteral("スクロールでキャレットも移動"), "ScrollMovesCaret", [](TFoundation& t) -> uint8_t& { return t.Options.ScrollMovesCaret; });
  flags->addStretch();
  form->addRow(flags);
  auto* braces = new QHBoxLayout;
  auto brace = [this, page, braces](const QString& label, const char* name, uint8_t TFoundationOptions::*field) {
    auto* b = new QCheckBox(label, page);
    b->setObjectName(QString::fromLatin1(name));
    braces->addWidget(b);
    BindCheck<uint8_t>(b, [field](TFoundation& t) -> uint8_t& { return t.Options.*field; });
  };
  brace(QStringLiteral("{ }"), "HighlightBraces", &TFoundationOptions::HighlightBraces);
  brace(QStringLiteral("( )"), "HighlightParens", &TFoundationOptions::HighlightParens);
  brace(QStringLiteral("[ ]"), "HighlightSquare", &TFoundationOptions::HighlightSquare);
  brace(QStringLiteral("< >"), "HighlightAngle", &TFoundationOptions::HighlightAngle);
  auto* bracketColor = new TColorButton(page);
  bracketColor->setObjectName(QStringLiteral("BracketColor"));
  BindColor(bracketColor, [](TFoundation& t) -> uint32_t& { return t.Options.BracketColor; });
  braces->addWidget(bracketColor);
  braces->addStretch();
  form->addRow(QStringLiteral("対応する括弧の強調:"), braces);

  auto* completion = new QHBoxLayout;
  auto* enabled = new QCheckBox(QStringLiteral("入力補完を使う"), page);
  enabled->setObjectName(QStringLiteral("CompletionEnabled"));
  BindCheck<uint8_t>(enabled, [](TFoundation& t) -> uint8_t& { return t.Options.CompletionEnabled; });
  completion->addWidget(enabled);
  completion->addWidget(combo("CompletionMode", {{QStringLiteral("ノーマルモード"), 0}, {QStringLiteral("タグモード"), 1}},
                              [](TFoundation& t) -> uint8_t& { return t.Options.CompletionMode; }));
  // Not bound to a type: the choice applies to the next WriteDictionary call, which casts the
  // index to TKeywordCase. The order of the items must therefore match that enumeration.
  FDictionaryCase = new QComboBox(page);
  FDictionaryCase->setObjectName(QStringLiteral("DictionaryCase"));
  FDictionaryCase->addItems({QStringLiteral("小文字"), QStringLiteral("大文字"), QStringLiteral("先頭だけ大文字"), QStringLiteral("そのまま")});
  FDictionaryCase->setCurrentIndex(3);
  completion->addWidget(FDictionaryCase);
  auto* dictionary = new QPushButton(QStringLiteral("キーワードから辞書を作成"), page);
  dictionary->setObjectName(QStringLiteral("WriteDictionary"));
  connect(dictionary, &QPushButton::clicked, this, [this] { WriteDictionary(); });
  completion->addWidget(dictionary);
  completion->addStretch();
  form->addRow(QStringLiteral("入力補完:"), completion);
  return page;
}

// Both groups write straight into the current type's options through BindCheck and BindColor, so
// nothing on this page has to be collected by StoreTables.
QWidget* TFileTypeDialog::DisplayPage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  auto* marks = new QGroupBox(QStringLiteral("表示"), page);
  auto* markColumn = new QVBoxLayout(marks);
  auto show = [this, marks, markColumn](const QString& label, const char* name, uint8_t TFoundationOptions::*field) {
    auto* b = new QCheckBox(label, marks);
    b->setObjectName(QString::fromLatin1(name));
    markColumn->addWidget(b);
    BindCheck<uint8_t>(b, [field](TFoundation& t) -> uint8_t& { return t.Options.*field; });
  };
  show(QStringLiteral("ルーラー"), "ShowRuler", &TFoundationOptions::ShowRuler);
  show(QStringLiteral("行番号"), "ShowLeftBar", &TFoundationOptions::ShowLeftBar);
  show(QStringLiteral("半角スペース"), "ShowSpaceMark", &TFoundationOptions::ShowSpaceMark);
  show(QStringLiteral("全角スペース"), "ShowDBSpaceMark", &TFoundationOptions::ShowDBSpaceMark);
  show(QStringLiteral("タブ"), "ShowTabMark", &TFoundationOptions::ShowTabMark);
  show(QStringLiteral("EOF"), "ShowEofMark", &TFoundationOptions::ShowEofMark);
  show(QStringLiteral("改行"), "ShowRetMark", &TFoundationOptions::ShowRetMark);
  show(QStringLiteral("折り返し"), "ShowWrapMark", &TFoundationOptions::ShowWrapMark);
  show(QStringLiteral("カーソル行の下線"), "ShowCaretLine", &TFoundationOptions::ShowCaretLine);
  markColumn->addStretch();
  row->addWidget(marks);
  auto* colors = new QGroupBox(QStringLiteral("色"), page);
  auto* form = new QFormLayout(colors);
  auto colour = [this, colors, form](const QString& label, const char* name, uint32_t TFoundationOptions::*field) {
    auto* b = new TColorButton(colors);
    b->setObjectName(QString::fromLatin1(name));
    BindColor(b, [field](TFoundation& t) -> uint32_t& { return t.Options.*field; });
    form->addRow(label, b);
  };
  colour(QStringLiteral("ルーラーの文字:"), "RulerColor", &TFoundationOptions::RulerColor);
  colour(QStringLiteral("ルーラーの背景:"), "RulerBackColor", &TFoundationOptions::RulerBackColor);
  colour(QStringLiteral("ルーラーのキャレット位置:"), "RulerCaretColor", &TFoundationOptions::RulerCaretColor);
  colour(QStringLiteral("行番号の文字:"), "LeftBarColor", &TFoundationOptions::LeftBarColor);
  colour(QStringLiteral("行番号の背景:"), "LeftBarBackColor", &TFoundationOptions::LeftBarBackColor);
  colour(QStringLiteral("カーソル行の下線:"), "CaretLineColor", &TFoundationOptions::CaretLineColor);
  colour(QStringLiteral("半角スペース:"), "SpaceMarkColor", &TFoundationOptions::SpaceMarkColor);
  colour(QStringLiteral("全角スペース:"), "DBSpaceMarkColor", &TFoundationOptions::DBSpaceMarkColor);
  colour(QStringLiteral("タブ:"), "TabMarkColor", &TFoundationOptions::TabMarkColor);
  colour(QStringLiteral("EOF:"), "EofMarkColor", &TFoundationOptions::EofMarkColor);
  colour(QStringLiteral("改行:"), "RetMarkColor", &TFoundationOptions::RetMarkColor);
  colour(QStringLiteral("折り返し:"), "WrapMarkColor", &TFoundationOptions::WrapMarkColor);
  colour(QStringLiteral("マーク:"), "MarkColor", &TFoundationOptions::MarkColor);
  colour(QStringLiteral("マークの枠:"), "MarkBorderColor", &TFoundationOptions::MarkBorderColor);
  row->addWidget(colors, 1);
  return page;
}

// These fields show one colour item of the current type, so they depend on two selections, the
// type and the row of the item list. That is why they are filled by LoadColorItem and not by a
// loader; LoadType calls it after a change of type, and the item list after a change of row.
QWidget* TFileTypeDialog::ColorPage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  FColorItems = new QListWidget(page);
  FColorItems->setObjectName(QStringLiteral("ColorItems"));
  std::vector<std::pair<int, int>> byPos;  // dialog position, item
  // Items with a negative dialog position are left out of the list. Sorting the pairs orders the
  // rest by position and, where positions are equal, by item number.
  for (int i = 0; i < ColorItemCount; ++i)
    if (ColorItemDialogPos(i) >= 0) byPos.emplace_back(ColorItemDialogPos(i), i);
  std::sort(byPos.begin(), byPos.end());
  for (const auto& [pos, item] : byPos) {
    auto* entry = new QListWidgetItem(Q(ColorItemName(item)), FColorItems);
    // Rows are in dialog order, so a row number says nothing about the item. The item number
    // travels in the user data, and readers must take it from there.
    entry->setData(Qt::UserRole, item);
  }
  auto* url = new QListWidgetItem(QStringLiteral("URL、メール"), FColorItems);
  url->setData(Qt::UserRole, kUrlMailRow);
  auto* itemColumn = new QVBoxLayout;
  auto* itemLabel = new QLabel(QStringLiteral("項目(&I):"), page);
  itemLabel->setBuddy(FColorItems);
  itemColumn->addWidget(itemLabel);
  itemColumn->addWidget(FColorItems);
  row->addLayout(itemColumn);

  auto* fields = new QVBoxLayout;
  auto* form = new QFormLayout;
  FItemFore = new TColorButton(page, true);
  FItemFore->setObjectName(QStringLiteral("ItemFore"));
  FItemBack = new TColorButton(page, true);
  FItemBack->setObjectName(QStringLiteral("ItemBack"));
  form->addRow(QStringLiteral("文字色(&F):"), FItemFore);
  form->addRow(QStringLiteral("背景色(&B):"), FItemBack);
  auto* styles = new QHBoxLayout;
  FItemBold = new QCheckBox(QStringLiteral("太字"), page);
  FItemBold->setObjectName(QStringLiteral("ItemBold"));
  FItemItalic = new QCheckBox(QStringLiteral("斜体"), page);
  FItemItalic->setObjectName(QStringLiteral("ItemItalic"));
  FItemUnderline = new QCheckBox(QStringLiteral("下線"), page);
  FItemUnderline->setObjectName(QStringLiteral("ItemUnderline"));
  styles->addWidget(FItemBold);
  styles->addWidget(FItemItalic);
  styles->addWidget(FItemUnderline);
  form->addRow(QStringLiteral("スタイル:"), styles);
  FText1Label = new QLabel(page);
  FText1 = new QLineEdit(page);
  FText1->setObjectName(QStringLiteral("ItemText1"));
  FText2Label = new QLabel(page);
  FText2 = new QLineEdit(page);
  FText2->setObjectName(QStringLiteral("ItemText2"));
  form->addRow(FText1Label, FText1);
  form->addRow(FText2Label, FText2);
  fields->addLayout(form);
  auto* urlOn = new QCheckBox(QStringLiteral("URL とメールアドレスを強調する"), page);
  urlOn->setObjectName(QStringLiteral("UrlMailOn"));
  BindCheck<uint8_t>(urlOn, [](TFoundation& t) -> uint8_t& { return t.Colors.UrlMailOn; });
  fields->addWidget(urlOn);
  fields->addStretch();
  row->addLayout(fields, 1);

  // Every change of the item's fields goes to the item (both items for URL and mail) at once.
  auto items = [this]() -> std::vector<TColorItem*> {
    std::vector<TColorItem*> out;
    // An empty result makes the store step below a loop over nothing, so it needs no test of its
    // own for a missing type or row.
    if (!Cur() || !FColorItems->currentItem()) return out;
    const int item = FColorItems->currentItem()->data(Qt::UserRole).toInt();
    if (item == kUrlMailRow) return {Cur()->Colors.Items(ciUrl), Cur()->Colors.Items(ciMail)};
    return {Cur()->Colors.Items(item)};
  };
  // Writes the whole set of fields, not just the one that changed. On the combined row
  // LoadColorItem shows the values of the URL item, so any edit there gives the mail item the same
  // colours and style.
  auto store = [this, items] {
    if (FLoading) return;
    for (TColorItem* c : items()) {
      c->Fore = FItemFore->Value();
      c->Back = FItemBack->Value();
      // Bit 1 is bold, 2 italic and 4 underline, matching the tests in LoadColorItem; bold with
      // underline gives 5.
      c->Style = static_cast<uint8_t>((FItemBold->isChecked() ? 1 : 0) | (FItemItalic->isChecked() ? 2 : 0) |
                                      (FItemUnderline->isChecked() ? 4 : 0));
      // Just the extended items carry texts. A text is written when its label is not empty;
      // otherwise the edit field was blanked by LoadColorItem, and storing it would wipe a text
      // the user never saw.
      if (auto* ex = dynamic_cast<TColorItemEx*>(c)) {
        if (FText1->isVisible() || !FText1Label->text().isEmpty()) ex->Text1 = U16(FText1->text());
        if (!FText2Label->text().isEmpty()) ex->Text2 = U16(FText2->text());
      }
    }
    Changed();
  };
  FItemFore->OnChanged = store;
  FItemBack->OnChanged = store;
  for (QCheckBox* b : {FItemBold, FItemItalic, FItemUnderline}) connect(b, &QCheckBox::toggled, this, store);
  // textEdited is raised by typing but not by setText, so filling the fields does not come back
  // here. The check boxes use toggled, which fires in both cases, and rely on FLoading.
  connect(FText1, &QLineEdit::textEdited, this, store);
  connect(FText2, &QLineEdit::textEdited, this, store);
  connect(FColorItems, &QListWidget::currentRowChanged, this, [this] { LoadColorItem(); });
  FColorItems->setCurrentRow(0);
  return page;
}

// Shows the selected item of the current type. The earlier value of FLoading is restored rather
// than cleared, so the method can be called from inside a guarded stretch as well as from a plain
// row change.
void TFileTypeDialog::LoadColorItem() {
  if (!Cur() || !FColorItems->currentItem()) return;
  const int item = FColorItems->currentItem()->data(Qt::UserRole).toInt();
  const TColorItem* c = Cur()->Colors.Items(item == kUrlMailRow ? ciUrl : item);
  const bool was = FLoading;
  FLoading = true;
  FItemFore->SetValue(c->Fore);
  FItemBack->SetValue(c->Back);
  FItemBold->setChecked(c->Style & 1);
  FItemItalic->setChecked(c->Style & 2);
  FItemUnderline->setChecked(c->Style & 4);
  const auto [label1, label2] = item == kUrlMailRow ? std::pair<QString, QString>() : TextLabels(item);
  const auto* ex = dynamic_cast<const TColorItemEx*>(c);
  FText1Label->setText(label1);
  FText1->setVisible(!label1.isEmpty());
  // The text is blanked when the item has no such label, so a text of the item shown before does
  // not linger in the hidden field.
  FText1->setText(ex && !label1.isEmpty() ? Q(ex->Text1) : QString());
  FText2Label->setText(label2);
  FText2->setVisible(!label2.isEmpty());
  FText2->setText(ex && !label2.isEmpty() ? Q(ex->Text2) : QString());
  FLoading = was;
}

// The case option is bound like a simple field, while the words and patterns live in the widgets
// until StoreTables reads them. Edits in either just start the preview timer, whose refresh does
// the storing.
QWidget* TFileTypeDialog::KeywordPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* caseSensitive = new QCheckBox(QStringLiteral("大文字と小文字を区別する"), page);
  caseSensitive->setObjectName(QStringLiteral("KeywordCase"));
  FLoaders.push_back([this, caseSensitive] { caseSensitive->setChecked(Cur()->ReserveList.CaseSensitive()); });
  connect(caseSensitive, &QCheckBox::toggled, this, [this](bool on) {
    if (FLoading || !Cur()) return;
    Cur()->ReserveList.SetCaseSensitive(on);
    Changed();
  });
  top->addWidget(caseSensitive);
  top->addWidget(new QLabel(QStringLiteral("キーワードの色:"), page));
  FKeywordFore = new TColorButton(page);
  FKeywordFore->setObjectName(QStringLiteral("KeywordFore"));
  // Choosing the keyword colour or style recolours every word of the list.
  auto recolour = [this] {
    if (FLoading || !Cur()) return;
    // Brings words typed since the last refresh into the list first, so the loop below colours
    // them too.
    StoreTables();
    TReserveList& words = Cur()->ReserveList;
    for (size_t i = 0; i < words.Count(); ++i) {
      words.Items(i)->Fore = FKeywordFore->Value();
      // Replaces the bold bit and keeps the others: a style of 6 becomes 7 with bold on and stays
      // 6 with it off.
      words.Items(i)->Style = static_cast<uint8_t>((words.Items(i)->Style & ~1) | (FKeywordBold->isChecked() ? 1 : 0));
    }
    Changed();
  };
  FKeywordFore->OnChanged = recolour;
  top->addWidget(FKeywordFore);
  FKeywordBold = new QCheckBox(QStringLiteral("太字"), page);
  FKeywordBold->setObjectName(QStringLiteral("KeywordBold"));
  connect(FKeywordBold, &QCheckBox::toggled, this, recolour);
  top->addWidget(FKeywordBold);
  top->addStretch();
  auto* import = new QPushButton(QStringLiteral("インポート..."), page);
  import->setObjectName(QStringLiteral("KeywordImport"));
  connect(import, &QPushButton::clicked, this, [this] { ImportWords(); });
  auto* exportButton = new QPushButton(QStringLiteral("エクスポート..."), page);
  exportButton->setObjectName(QStringLiteral("KeywordExport"));
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportWords(); });
  top->addWidget(import);
  top->addWidget(exportButton);
  column->addLayout(top);
  FKeywords = new QPlainTextEdit(page);
  FKeywords->setObjectName(QStringLiteral("Keywords"));
  FKeywords->setPlaceholderText(QStringLiteral("キーワードを 1 行に 1 つずつ"));
  connect(FKeywords, &QPlainTextEdit::textChanged, this, [this] { if (!FLoading) Changed(); });
  auto* wordsLabel = new QLabel(QStringLiteral("キーワード一覧(&W):"), page);
  wordsLabel->setBuddy(FKeywords);
  column->addWidget(wordsLabel);
  column->addWidget(FKeywords, 2);
  column->addWidget(new QLabel(QStringLiteral("正規表現キーワード (上から順に適用):"), page));
  FPatterns = Table(page, "Patterns", {QStringLiteral("正規表現"), QStringLiteral("色"), QStringLiteral("大小区別"), QStringLiteral("単語")});
  column->addWidget(FPatterns, 1);
  connect(FPatterns, &QTableWidget::itemChanged, this, [this] { if (!FLoading) Changed(); });
  column->addLayout(TableButtons(page, FPatterns, "Pattern", [this] {
    // Saves and restores the guard while the row is being filled. The preview is then scheduled
    // once, by the button handler, instead of once for each cell.
    const bool was = FLoading;
    FLoading = true;
    const int r = FPatterns->rowCount();
    FPatterns->insertRow(r);
    FPatterns->setItem(r, 0, new QTableWidgetItem);
    CellColor(FPatterns, r, 1, 0xFF0000, [this] { Changed(); });
    FPatterns->setItem(r, 2, CheckItem(true));
    FPatterns->setItem(r, 3, CheckItem(true));
    FPatterns->setCurrentCell(r, 0);
    FLoading = was;
  }, [this] { Changed(); }));
  return page;
}

// The first three columns are plain text, the fourth holds a colour button and the fifth a tick.
// LoadTables, StoreTables and the add callback below share these column numbers, so moving a
// column means changing them together.
QWidget* TFileTypeDialog::CommentPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(QStringLiteral("複数行コメント・ブロック (行末までのコメントと引用符は「色」で設定します):"), page));
  FBrackets = Table(page, "Brackets", {QStringLiteral("開始"), QStringLiteral("終了"), QStringLiteral("エスケープ"), QStringLiteral("色"),
                                      QStringLiteral("入れ子")});
  connect(FBrackets, &QTableWidget::itemChanged, this, [this] { if (!FLoading) Changed(); });
  column->addWidget(FBrackets, 1);
  column->addLayout(TableButtons(page, FBrackets, "Bracket", [this] {
    const bool was = FLoading;
    FLoading = true;
    const int r = FBrackets->rowCount();
    FBrackets->insertRow(r);
    for (int c = 0; c < 3; ++c) FBrackets->setItem(r, c, new QTableWidgetItem);
    CellColor(FBrackets, r, 3, 0x008000, [this] { Changed(); });
    FBrackets->setItem(r, 4, CheckItem(false));
    FBrackets->setCurrentCell(r, 0);
    FLoading = was;
  }, [this] { Changed(); }));
  return page;
}

QWidget* TFileTypeDialog::LinkPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(QStringLiteral("リンク: 開始と終了の間を別のファイルタイプで色分けします"), page));
  FLinks = Table(page, "Links", {QStringLiteral("開始"), QStringLiteral("終了"), QStringLiteral("開始は正規表現"),
                                 QStringLiteral("終了は正規表現"), QStringLiteral("大小区別"), QStringLiteral("ファイルタイプ")});
  // The rows are fixed, as a type has five link slots; there are no add and delete buttons here,
  // and LoadTables refills the cells instead of rebuilding the rows.
  FLinks->setRowCount(5);
  connect(FLinks, &QTableWidget::itemChanged, this, [this] { if (!FLoading) Changed(); });
  column->addWidget(FLinks, 1);
  column->addWidget(new QLabel(QStringLiteral("ガイドライン:"), page));
  FGuides = Table(page, "Guides", {QStringLiteral("桁 (1～2000)"), QStringLiteral("色")});
  connect(FGuides, &QTableWidget::itemChanged, this, [this] { if (!FLoading) Changed(); });
  column->addWidget(FGuides, 1);
  column->addLayout(TableButtons(page, FGuides, "Guide", [this] {
    const bool was = FLoading;
    FLoading = true;
    const int r = FGuides->rowCount();
    FGuides->insertRow(r);
    // A new guide line starts with a valid column, so Validate has nothing to refuse if the user
    // leaves it as it is.
    FGuides->setItem(r, 0, new QTableWidgetItem(QStringLiteral("80")));
    CellColor(FGuides, r, 1, 0xC0C0C0, [this] { Changed(); });
    FGuides->setCurrentCell(r, 0);
    FLoading = was;
  }, [this] { Changed(); }));
  return page;
}

// Fills the pages from the current type. LoadColorItem and RefreshPreview come after the guard is
// cleared; the first sets its own, and the second reads the tables back at once, so the widgets
// must be complete by then. The loaders rely on the test for a missing type made here.
void TFileTypeDialog::LoadType() {
  if (!Cur()) return;
  FLoading = true;
  for (const auto& load : FLoaders) load();
  LoadTables();
  FLoading = false;
  LoadColorItem();
  RefreshPreview();
}

// The counterpart of StoreTables and the place where both must agree on columns. It expects a
// current type and FLoading set by the caller; otherwise each cell it fills would start the
// preview timer.
void TFileTypeDialog::LoadTables() {
  TFoundation& t = *Cur();
  FKeywords->setPlainText(Q(WordListText(ReservedWords(t))));
  // Words can have different colours, but the page has one button, so the first word stands for
  // the list. An empty list gets a fixed default colour and no bold.
  const TReserveRec* first = t.ReserveList.Count() ? t.ReserveList.Items(0) : nullptr;
  FKeywordFore->SetValue(first ? first->Fore : 0xFF0000);
  FKeywordBold->setChecked(first && (first->Style & 1));

  FPatterns->setRowCount(0);
  for (size_t i = 0; i < t.KeywordList.Count(); ++i) {
    const TKeywordRec* k = t.KeywordList.Items(i);
    const int r = FPatterns->rowCount();
    FPatterns->insertRow(r);
    FPatterns->setItem(r, 0, new QTableWidgetItem(Q(k->Pattern)));
    CellColor(FPatterns, r, 1, k->Fore, [this] { Changed(); });
    FPatterns->setItem(r, 2, CheckItem(k->MatchCase));
    FPatterns->setItem(r, 3, CheckItem(k->WholeWord));
  }
  FBrackets->setRowCount(0);
  for (size_t i = 0; i < t.Brackets.Count(); ++i) {
    const TBracketRec* b = t.Brackets.Items(i);
    const int r = FBrackets->rowCount();
    FBrackets->insertRow(r);
    FBrackets->setItem(r, 0, new QTableWidgetItem(Q(b->StartText)));
    FBrackets->setItem(r, 1, new QTableWidgetItem(Q(b->EndText)));
    FBrackets->setItem(r, 2, new QTableWidgetItem(Q(b->EscapeChar)));
    CellColor(FBrackets, r, 3, b->Fore, [this] { Changed(); });
    FBrackets->setItem(r, 4, CheckItem(b->Nest));
  }
  // Link slots are numbered from 1, while table rows and LinkNames count from 0: slot 5 is row 4.
  for (int n = 1; n <= 5; ++n) {
    const TBlockRec* link = t.Links.Items(n);
    const int r = n - 1;
    FLinks->setItem(r, 0, new QTableWidgetItem(Q(link->StartText)));
    FLinks->setItem(r, 1, new QTableWidgetItem(Q(link->EndText)));
    FLinks->setItem(r, 2, CheckItem(link->StartRegex));
    FLinks->setItem(r, 3, CheckItem(link->EndRegex));
    FLinks->setItem(r, 4, CheckItem(link->StartMatchCase));
    auto* types = new QComboBox(FLinks);
    types->addItem(QStringLiteral("リンクなし"), QString());
    // The current type is left out of the choices, so a type cannot be linked to itself here. The
    // name is stored as item data as well as label, since that data is what StoreTables reads.
    for (size_t i = 0; i < FTypes.ProfileCount(); ++i)
      if (static_cast<int>(i) != FCur) types->addItem(Q(FTypes.Profile(i)->Options.TypeName), Q(FTypes.Profile(i)->Options.TypeName));
    // MatchFixedString compares the whole name without regard to case. A name that matches no
    // other type gives -1, which becomes entry 0, no link, and the next StoreTables stores that as
    // an empty name.
    types->setCurrentIndex(std::max(0, types->findData(Q(t.LinkNames[static_cast<size_t>(r)]), Qt::UserRole,
                                                       Qt::MatchFixedString)));
    connect(types, &QComboBox::currentIndexChanged, this, [this] { if (!FLoading) Changed(); });
    FLinks->setCellWidget(r, 5, types);
  }
  FGuides->setRowCount(0);
  for (const TVertLine& v : t.VertLines) {
    const int r = FGuides->rowCount();
    FGuides->insertRow(r);
    FGuides->setItem(r, 0, new QTableWidgetItem(QString::number(v.Column)));
    CellColor(FGuides, r, 1, v.Color, [this] { Changed(); });
  }
}

// Reads the keyword text and the tables into the current type. It may run at any time and often,
// since it rebuilds the lists from the widgets and leaves the widgets alone. Rows with nothing
// usable are dropped from the type but stay on screen, so a half-typed row survives a preview
// refresh.
void TFileTypeDialog::StoreTables() {
  TFoundation* cur = Cur();
  if (!cur) return;
  TFoundation& t = *cur;
  TReserveRec colour;
  colour.Fore = FKeywordFore->Value();
  colour.Style = FKeywordBold->isChecked() ? 1 : 0;
  // Words keep their own colours (a type may colour groups of words differently); new words take
  // the page's keyword colour.
  SetReservedWords(t, ParseWordList(U16(FKeywords->toPlainText())), colour);
  // The list is rebuilt in row order, which matters because patterns are applied from top to
  // bottom.
  t.KeywordList.Clear();
  for (int r = 0; r < FPatterns->rowCount(); ++r) {
    TKeywordRec k;
    k.Pattern = CellText(FPatterns, r, 0);
    k.Fore = CellColorValue(FPatterns, r, 1);
    k.MatchCase = Checked(FPatterns, r, 2);
    k.WholeWord = Checked(FPatterns, r, 3);
    // A row just added has an empty pattern and is passed over until something is typed.
    if (!k.Pattern.empty()) t.KeywordList.Add(k);
  }
  // Brackets keep the fields the page does not show.
  std::vector<TBracketRec> brackets;
  for (int r = 0; r < FBrackets->rowCount(); ++r) {
    TBracketRec b;
    if (static_cast<size_t>(r) < t.Brackets.Count()) b = *t.Brackets.Items(static_cast<size_t>(r));
    else b.Spare = 1, b.Flag = 0;  // a new entry: flag 1 off, flag 2 on
    b.StartText = CellText(FBrackets, r, 0);
    b.EndText = CellText(FBrackets, r, 1);
    b.EscapeChar = CellText(FBrackets, r, 2);
    b.Fore = CellColorValue(FBrackets, r, 3);
    b.Nest = Checked(FBrackets, r, 4);
    // One of the two texts is enough to keep the row; a row with both empty is dropped.
    if (!b.StartText.empty() || !b.EndText.empty()) brackets.push_back(b);
  }
  t.Brackets.Clear();
  for (const TBracketRec& b : brackets) t.Brackets.Add(b);
  for (int n = 1; n <= 5; ++n) {
    TBlockRec* link = t.Links.Items(n);
    const int r = n - 1;
    link->StartText = CellText(FLinks, r, 0);
    link->EndText = CellText(FLinks, r, 1);
    link->StartRegex = Checked(FLinks, r, 2);
    link->EndRegex = Checked(FLinks, r, 3);
    // One tick stands for both ends of the link. LoadTables shows the value of the start, so after
    // a store the end follows the start.
    link->StartMatchCase = link->EndMatchCase = Checked(FLinks, r, 4);
    if (auto* types = qobject_cast<QComboBox*>(FLinks->cellWidget(r, 5)))
      t.LinkNames[static_cast<size_t>(r)] = U16(types->currentData().toString());
  }
  t.VertLines.clear();
  for (int r = 0; r < FGuides->rowCount(); ++r) {
    bool ok = false;
    // Text such as " 80 " gives 80, while "abc" leaves ok false.
    const int column = FGuides->item(r, 0) ? FGuides->item(r, 0)->text().trimmed().toInt(&ok) : 0;
    // A cell that is no number is kept as 0 so that the check names it.
    t.VertLines.push_back({ok ? column : 0, CellColorValue(FGuides, r, 1)});
  }
}

// Starts the delay only; the tables are stored when the timer fires. Code that needs the current
// table contents sooner has to call StoreTables itself.
void TFileTypeDialog::Changed() { FPreviewTimer.start(); }

// The order matters: the tables are stored first, so that the base colours and the links are
// worked out from what is on screen, and the type is given to the preview after both are up to
// date. Links are resolved for the whole copy, because the preview may colour a stretch by another
// type.
void TFileTypeDialog::RefreshPreview() {
  TFoundation* t = Cur();
  if (!t) return;
  StoreTables();
  t->SyncBaseColors();
  FTypes.ResolveLinks();
  ApplyProfile(*FPreview, *t);
  FPreview->SetFileType(t);
  FPreview->viewport()->update();
}

// Asks again until the name is accepted or the user cancels. The refused text stays in name and is
// offered again, so it can be corrected instead of retyped. RenameType passes the type's own index
// as the exception; AddType has none.
bool TFileTypeDialog::PromptName(const QString& title, QString& name, std::optional<size_t> except) {
  for (;;) {
    if (!AskName(title, name)) return false;
    const auto refusal = CheckTypeName(FTypes, U16(name), except);
    if (!refusal) return true;
    ShowRefusal(*refusal, u"この名前は使えません。");
  }
}

void TFileTypeDialog::AddType(bool copy) {
  // Without this a copy would miss table edits made since the last preview refresh, and those
  // edits would be lost to the current type when the new one is loaded.
  StoreTables();
  QString name;
  if (!PromptName(copy ? QStringLiteral("ファイルタイプのコピー") : QStringLiteral("ファイルタイプの追加"), name, std::nullopt))
    return;
  auto type = std::make_unique<TFoundation>();
  if (copy && Cur()) {
    type->Assign(*Cur());
    // DefaultExt is carried over explicitly beside Assign. The name is set afterwards, so the copy
    // ends up with the new name and not that of its source.
    type->Options.DefaultExt = Cur()->Options.DefaultExt;
  }
  type->Options.TypeName = U16(name);
  FTypes.AddProfile(std::move(type));
  FTypes.ResolveLinks();
  // New types go to the end; FillTypeList then selects and loads the one just added.
  FCur = static_cast<int>(FTypes.ProfileCount()) - 1;
  FillTypeList();
}

void TFileTypeDialog::RenameType() {
  if (!Cur()) return;
  StoreTables();
  QString name = Q(Cur()->Options.TypeName);
  // A copy, not a reference: the option is overwritten below, and the loop still needs the old
  // name to find the links.
  const std::u16string old = Cur()->Options.TypeName;
  if (!PromptName(QStringLiteral("名前の変更"), name, static_cast<size_t>(FCur))) return;
  Cur()->Options.TypeName = U16(name);
  // Links that named the type follow it.
  for (size_t i = 0; i < FTypes.ProfileCount(); ++i)
    for (std::u16string& link : FTypes.Profile(i)->LinkNames)
      if (SameTextIgnoreCase(link, old)) link = Cur()->Options.TypeName;
  FTypes.ResolveLinks();
  FillTypeList();
}

void TFileTypeDialog::DeleteType() {
  if (!Cur()) return;
  if (auto e = CheckDeleteProfile(FTypes, static_cast<size_t>(FCur))) {
    ShowRefusal(e->Message, e->Title);
    return;
  }
  // The preview points to the type about to be deleted, so it must let go first; FillTypeList
  // gives it the next current type.
  FPreview->SetFileType(nullptr);
  FTypes.DeleteProfile(static_cast<size_t>(FCur));
  FTypes.ResolveLinks();
  FillTypeList();
}

void TFileTypeDialog::MoveType(int step) {
  if (!Cur()) return;
  // The move ends in LoadType, which refills the tables from the type, so pending edits must be
  // stored before that.
  StoreTables();
  const int to = FCur + step;
  if (to < 0 || to >= static_cast<int>(FTypes.ProfileCount())) return;
  FTypes.MoveProfile(static_cast<size_t>(FCur), static_cast<size_t>(to));
  // FCur follows the moved type, so repeated clicks carry it further. Links need no change, as
  // they go by name and not by position.
  FCur = to;
  FillTypeList();
}

// Adds to the words on the page and does not replace them. The file is read as UTF-8.
void TFileTypeDialog::ImportWords() {
  const QString path = AskWordFile(false);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowRefusal(U16(path) + u"\r\n" + U16(file.errorString()), u"読み込めません。");
    return;
  }
  std::vector<std::u16string> words = ParseWordList(U16(QString::fromUtf8(file.readAll())));
  std::vector<std::u16string> all = ParseWordList(U16(FKeywords->toPlainText()));
  all.insert(all.end(), words.begin(), words.end());
  // The joined list goes through text and the parser once more, so imported words are treated
  // together with the typed ones. Setting the text outside FLoading raises textChanged, which
  // schedules the preview; the type itself gets the words at the next StoreTables.
  FKeywords->setPlainText(Q(WordListText(ParseWordList(WordListText(all)))));
}

// Writes the words as they stand in the edit field, in UTF-8, whether or not they have been stored
// in the type. An existing file is truncated on opening.
void TFileTypeDialog::ExportWords() {
  const QString path = AskWordFile(true);
  if (path.isEmpty()) return;
  QFile file(path);
  const QByteArray bytes = Q(WordListText(ParseWordList(U16(FKeywords->toPlainText())))).toUtf8();
  // A write that takes fewer bytes than asked counts as a failure, just like a file that cannot be
  // opened.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    ShowRefusal(U16(path) + u"\r\n" + U16(file.errorString()), u"書き込めません。");
}

// Writes a completion dictionary from the current type's words, under a path built from the type's
// name. The file is written at once and does not wait for Apply, so it remains if the dialog is
// cancelled.
void TFileTypeDialog::WriteDictionary() {
  if (!Cur()) return;
  StoreTables();
  const std::string dir = FForm.Folders().UserDataDir;
  if (dir.empty()) return;
  // The folder name is appended without a separator, so UserDataDir must end with one; Apply
  // relies on the same for its FileType folder. mkpath also succeeds when the folder already
  // exists.
  QDir().mkpath(QString::fromStdString(dir) + QStringLiteral("Complete"));
  const std::string path = CompletionDictionaryPath(dir, Cur()->Options.TypeName);
  if (!WriteCompletionDictionary(path, *Cur(), static_cast<TKeywordCase>(FDictionaryCase->currentIndex()))) {
    ShowRefusal(kCompletionSaveFailed, u"");
    return;
  }
  if (WideMessageDlg(kCompletionSaved, u"", u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation) ==
      TModalResult::Yes) {
    // Set in the type directly, so LoadType is needed to make the check box on the first page show
    // it. The tables were stored above and come back unchanged.
    Cur()->Options.CompletionEnabled = 1;
    LoadType();
  }
}

// Stores the tables first, so the check sees the current type as it is on screen. On a refusal the
// type at fault is selected before the message appears; the row change stores and reloads, which
// is harmless as the tables are already stored.
bool TFileTypeDialog::Validate() {
  StoreTables();
  if (auto e = CheckTypeListValues(FTypes)) {
    SelectType(static_cast<int>(e->Index));
    ShowRefusal(e->Message, e->Title);
    return false;
  }
  return true;
}

// Does not read the tables itself, so Validate, which stores them, has to run first. The types go
// to the form before the files are written, and SaveProfileFiles then works from the form's list,
// not from the copy.
bool TFileTypeDialog::Apply() {
  for (size_t i = 0; i < FTypes.ProfileCount(); ++i) FTypes.Profile(i)->SyncBaseColors();
  // Detaches the preview from the copy before the copy is passed to the form.
  FPreview->SetFileType(nullptr);
  FForm.ReplaceFileTypes(FTypes);
  const std::string& dir = FForm.Folders().UserDataDir;
  bool ok = true;
  // Without a user data folder the profile files are skipped, and the types take effect in the
  // form alone.
  if (!dir.empty()) {
    const auto failed = SaveProfileFiles(FForm.FoundList(), FForm.Settings(), dir + "FileType/");
    if (!failed.empty()) {
      std::u16string message;
      // Failures are gathered into one message, a line for each type, and do not stop the settings
      // from being stored below.
      for (const TProfileWriteError& f : failed) message += f.Name + u": " + f.Reason + u"\r\n";
      ShowRefusal(message + u"\r\nこれらのファイルタイプは保存できませんでした。元のファイルはそのまま残っています。",
                  u"ファイルタイプを保存できません。");
      ok = false;
    }
  }
  // StoreSettings stands first so that it runs even when a type file failed; with ok in front, the
  // short circuit would skip it. The result is true if both parts succeeded.
  return StoreSettings(FForm) && ok;
}

}  // namespace qarvin
