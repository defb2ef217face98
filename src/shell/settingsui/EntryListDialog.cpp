/*
 * Edits one of three lists kept in the settings: tools, fixed forms or help entries. The
 * constructor reads the lists into vectors and builds the field widgets for the chosen kind once;
 * those widgets serve whichever entry FCur points at. Data flows to the screen through the
 * closures in FLoaders, which LoadEntry runs, and back through change handlers that write straight
 * into the vectors. FLoading tells the two directions apart, so filling a widget does not count as
 * an edit. The settings stay untouched until Apply writes the edited list, and Validate should
 * have passed before that.
 */
#include "shell/settingsui/EntryListDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/SettingsChecks.h"
#include "shell/QarvinMainForm.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {

// Each field is bound through an accessor that looks the entry up by index at the moment of use.
// No reference into a vector is held between events, so adding, deleting or swapping entries
// cannot leave a widget pointing at moved memory.
TEntryListDialog::TEntryListDialog(TQarvinMainForm& form, TKind kind, QWidget* parent)
    : QDialog(parent), FForm(form), FKind(kind) {
  setObjectName(QStringLiteral("EntryList"));
  setWindowTitle(kind == TKind::Tools ? QStringLiteral("ツールの設定")
                 : kind == TKind::FixedForms ? QStringLiteral("定型文の設定")
                                             : QStringLiteral("ヘルプの設定"));
  TSettingsDocument& doc = form.Settings();
  // The three lists are read even though one is edited, because Validate compares shortcut keys
  // across them. With no active document they stay empty.
  if (doc.Active()) {
    Tools = TSettings::ReadTools(doc);
    FixedForms = TSettings::ReadFixedForms(doc);
    Helps = TSettings::ReadHelps(doc);
  }
  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("Entries"));
  left->addWidget(FList, 1);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const QString& text, const char* name, std::function<void()> run) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, std::move(run));
    buttons->addWidget(b);
    return b;
  };
  button(QStringLiteral("追加"), "Add", [this] { AddEntry(); });
  button(QStringLiteral("削除"), "Delete", [this] {
    if (FCur < 0) return;
    const auto at = static_cast<size_t>(FCur);
    if (FKind == TKind::Tools) Tools.erase(Tools.begin() + static_cast<long>(at));
    else if (FKind == TKind::FixedForms) FixedForms.erase(FixedForms.begin() + static_cast<long>(at));
    else Helps.erase(Helps.begin() + static_cast<long>(at));
    // Keeps the selection on the entry that moved up into the gap. Deleting the last of three
    // gives min(2, 1) = 1; deleting the sole entry gives min(0, -1) = -1, the value for no current
    // entry.
    FCur = std::min(FCur, Count() - 1);
    FillList();
  });
  // Swaps the current entry with its neighbour and lets FCur follow it, so repeated clicks carry
  // the same entry along. At either end the target index falls outside the list and nothing
  // happens.
  auto move = [this](int step) {
    const int to = FCur + step;
    if (FCur < 0 || to < 0 || to >= Count()) return;
    const auto a = static_cast<size_t>(FCur), b = static_cast<size_t>(to);
    if (FKind == TKind::Tools) std::swap(Tools[a], Tools[b]);
    else if (FKind == TKind::FixedForms) std::swap(FixedForms[a], FixedForms[b]);
    else std::swap(Helps[a], Helps[b]);
    FCur = to;
    FillList();
  };
  button(QStringLiteral("上へ"), "Up", [move] { move(-1); });
  button(QStringLiteral("下へ"), "Down", [move] { move(1); });
  left->addLayout(buttons);
  row->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* fields = new QFormLayout;
  right->addLayout(fields);
  // Field widgets write into the current entry as they change.
  auto text = [this, fields](const QString& label, const char* name, auto field, bool browse, bool folder) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // The loader runs for an empty list too, so it tests FCur and blanks the field instead of
    // indexing.
    FLoaders.push_back([this, edit, field] { edit->setText(FCur >= 0 ? Q(field(FCur)) : QString()); });
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& t) {
      if (FLoading || FCur < 0) return;
      field(FCur) = U16(t);
      // The row caption comes from the name, so it is refreshed here while the user types. The
      // other text fields share this handler and just set the same caption again.
      if (FList->item(FCur)) FList->item(FCur)->setText(Label(FCur));
    });
    if (!browse) {
      fields->addRow(label, edit);
      return;
    }
    auto* line = new QHBoxLayout;
    line->addWidget(edit, 1);
    auto* b = new QPushButton(QStringLiteral("参照..."), this);
    b->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    connect(b, &QPushButton::clicked, this, [this, edit, folder] {
      const QString path = folder ? QFileDialog::getExistingDirectory(this, QString(), edit->text())
                                  : QFileDialog::getOpenFileName(this, QString(), edit->text());
      // Setting the text raises textChanged, and that handler stores the path in the entry. A
      // cancelled file dialog returns an empty path and leaves the field as it was.
      if (!path.isEmpty()) edit->setText(path);
    });
    line->addWidget(b);
    fields->addRow(label, line);
  };
  auto key = [this, fields](auto field) {
    auto* edit = new TKeyEdit(this);
    edit->setObjectName(QStringLiteral("Key"));
    FLoaders.push_back([this, edit, field] { edit->SetKey(FCur >= 0 ? field(FCur) : 0); });
    edit->OnChanged = [this, edit, field] {
      if (!FLoading && FCur >= 0) field(FCur) = edit->Key();
    };
    fields->addRow(QStringLiteral("ショートカットキー:"), edit);
  };
  if (kind == TKind::Tools) {
    text(QStringLiteral("名前:"), "Name", [this](int i) -> std::u16string& { return Tools[static_cast<size_t>(i)].Name; }, false, false);
    text(QStringLiteral("プログラム:"), "Src", [this](int i) -> std::u16string& { return Tools[static_cast<size_t>(i)].Src; }, true, false);
    text(QStringLiteral("パラメータ:"), "Param", [this](int i) -> std::u16string& { return Tools[static_cast<size_t>(i)].Param; }, false, false);
    text(QStringLiteral("作業フォルダ:"), "WorkDir", [this](int i) -> std::u16string& { return Tools[static_cast<size_t>(i)].WorkDir; }, true, true);
    key([this](int i) -> int32_t& { return Tools[static_cast<size_t>(i)].Key; });
    auto* console = new QCheckBox(QStringLiteral("コンソールプログラム (出力を取り込む)"), this);
    console->setObjectName(QStringLiteral("Console"));
    FLoaders.push_back([this, console] { console->setChecked(FCur >= 0 && Tools[static_cast<size_t>(FCur)].Console); });
    connect(console, &QCheckBox::toggled, this, [this](bool on) {
      if (!FLoading && FCur >= 0) Tools[static_cast<size_t>(FCur)].Console = on;
    });
    fields->addRow(console);
    auto* input = new QComboBox(this);
    input->setObjectName(QStringLiteral("InputMode"));
    input->addItems({QStringLiteral("なし"), QStringLiteral("選択範囲"), QStringLiteral("全文")});
    // The combo index is itself the stored value, so the order of the three items must not change.
    // A stored value outside 0 to 2 is clamped for display; 5 would show the last item.
    FLoaders.push_back([this, input] { input->setCurrentIndex(FCur >= 0 ? std::clamp(Tools[static_cast<size_t>(FCur)].ImputMode, 0, 2) : 0); });
    connect(input, &QComboBox::currentIndexChanged, this, [this](int i) {
      if (!FLoading && FCur >= 0) Tools[static_cast<size_t>(FCur)].ImputMode = i;
    });
    fields->addRow(QStringLiteral("標準入力:"), input);
    auto* test = new QPushButton(QStringLiteral("テスト実行"), this);
    test->setObjectName(QStringLiteral("TestRun"));
    connect(test, &QPushButton::clicked, this, [this] { TestRun(); });
    fields->addRow(test);
  } else if (kind == TKind::FixedForms) {
    text(QStringLiteral("名前:"), "Name", [this](int i) -> std::u16string& { return FixedForms[static_cast<size_t>(i)].Name; }, false, false);
    auto* phrase = new QPlainTextEdit(this);
    phrase->setObjectName(QStringLiteral("Description"));
    FLoaders.push_back([this, phrase] { phrase->setPlainText(FCur >= 0 ? Q(FixedForms[static_cast<size_t>(FCur)].Description) : QString()); });
    connect(phrase, &QPlainTextEdit::textChanged, this, [this, phrase] {
      if (!FLoading && FCur >= 0) FixedForms[static_cast<size_t>(FCur)].Description = U16(phrase->toPlainText());
    });
    fields->addRow(QStringLiteral("定型文 (\\n \\t が使えます):"), phrase);
    key([this](int i) -> int32_t& { return FixedForms[static_cast<size_t>(i)].Key; });
  } else {
    text(QStringLiteral("名前:"), "Name", [this](int i) -> std::u16string& { return Helps[static_cast<size_t>(i)].Name; }, false, false);
    text(QStringLiteral("ヘルプファイル:"), "Src", [this](int i) -> std::u16string& { return Helps[static_cast<size_t>(i)].Src; }, true, false);
    key([this](int i) -> int32_t& { return Helps[static_cast<size_t>(i)].Key; });
  }
  right->addStretch();
  auto* box = OkCancelButtons(*this, [this] { return Validate(); });
  right->addWidget(box);
  row->addLayout(right, 2);
  connect(FList, &QListWidget::currentRowChanged, this, [this](int r) {
    if (FLoading) return;
    FCur = r;
    LoadEntry();
  });
  // The default action starts the program detached, so it does not depend on this dialog staying
  // open. A caller can assign another function after construction.
  RunHook = [](const QString& program, const QStringList& arguments, const QString& dir) {
    QProcess::startDetached(program, arguments, dir);
  };
  FCur = Count() > 0 ? 0 : -1;
  FillList();
  resize(720, 420);
}

int TEntryListDialog::Count() const {
  switch (FKind) {
    case TKind::Tools: return static_cast<int>(Tools.size());
    case TKind::FixedForms: return static_cast<int>(FixedForms.size());
    default: return static_cast<int>(Helps.size());
  }
}

QString TEntryListDialog::Label(int i) const {
  const auto at = static_cast<size_t>(i);
  const std::u16string& name = FKind == TKind::Tools ? Tools[at].Name : FKind == TKind::FixedForms ? FixedForms[at].Name : Helps[at].Name;
  return name.empty() ? QStringLiteral("(名前なし)") : Q(name);
}

// Rebuilds the rows from the vector and selects FCur. Clearing the list makes it report a changed
// current row, which would overwrite FCur, so the handler is held off by FLoading. As the handler
// is then silent, LoadEntry is called by hand.
void TEntryListDialog::FillList() {
  FLoading = true;
  FList->clear();
  for (int i = 0; i < Count(); ++i) FList->addItem(Label(i));
  FList->setCurrentRow(FCur);
  FLoading = false;
  LoadEntry();
}

// Ends by setting FLoading to false rather than restoring its earlier value, so it must be called
// after a guarded stretch and not inside one.
void TEntryListDialog::LoadEntry() {
  FLoading = true;
  for (const auto& load : FLoaders) load();
  FLoading = false;
}

// Goes through the list widget so that its row handler updates FCur and the fields.
void TEntryListDialog::SelectEntry(int index) { FList->setCurrentRow(index); }

// The new entry starts with an empty name, shown by the placeholder from Label, and Validate
// refuses the list until it gets one.
void TEntryListDialog::AddEntry() {
  if (FKind == TKind::Tools) Tools.push_back({});
  else if (FKind == TKind::FixedForms) FixedForms.push_back({});
  else Helps.push_back({});
  FCur = Count() - 1;
  FillList();
}

void TEntryListDialog::TestRun() {
  if (FKind != TKind::Tools || FCur < 0) return;
  const TToolEntry& t = Tools[static_cast<size_t>(FCur)];
  if (t.Src.empty()) {
    ShowRefusal(u"プログラムを指定してください。", u"テスト実行できません。");
    return;
  }
  // The parameters as they stand, without the document's placeholders filled in: a test of the
  // program and its folder, not of the template.
  RunHook(Q(t.Src), QProcess::splitCommand(Q(t.Param)), Q(t.WorkDir));
}

// Checks names in the edited list but keys across the three lists, since a tool and a help entry
// could otherwise claim the same shortcut.
bool TEntryListDialog::Validate() {
  std::vector<TKeyHolder> holders;
  for (const TToolEntry& t : Tools) holders.push_back({u"ツール: " + t.Name, t.Key});
  for (const TFixedFormEntry& f : FixedForms) holders.push_back({u"定型文: " + f.Name, f.Key});
  for (const THelpEntry& h : Helps) holders.push_back({u"ヘルプ: " + h.Name, h.Key});
  for (int i = 0; i < Count(); ++i) {
    const auto at = static_cast<size_t>(i);
    const bool unnamed = FKind == TKind::Tools ? Tools[at].Name.empty()
                         : FKind == TKind::FixedForms ? FixedForms[at].Name.empty() : Helps[at].Name.empty();
    if (unnamed) {
      // Selects the entry before the message appears, so the user sees which one lacks a name.
      SelectEntry(i);
      ShowRefusal(u"名前を入力してください。", u"名前がありません。");
      return false;
    }
  }
  const auto clashes = FindKeyClashes(holders);
  if (!clashes.empty()) {
    std::u16string message;
    for (const auto& [key, who] : clashes) {
      message += U16(ShortcutLabel(key)) + u": ";
      // who holds indices into holders, which is why holders must keep its order until the message
      // is built. Two holders give one line such as "key: ツール: A、ヘルプ: B".
      for (size_t i = 0; i < who.size(); ++i) message += (i ? u"、" : u"") + holders[who[i]].Label;
      message += u"\r\n";
    }
    ShowRefusal(message, u"キーが重複しています。");
    return false;
  }
  return true;
}

// Writes back the edited kind alone; the other two lists were read for comparison. The result is
// that of storing the settings.
bool TEntryListDialog::Apply() {
  TSettingsDocument& doc = FForm.Settings();
  doc.Root();
  if (FKind == TKind::Tools) TSettings::WriteTools(doc, Tools);
  else if (FKind == TKind::FixedForms) TSettings::WriteFixedForms(doc, FixedForms);
  else TSettings::WriteHelps(doc, Helps);
  return StoreSettings(FForm);
}

}  // namespace qarvin
