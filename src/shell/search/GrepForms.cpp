/*
 * Runs a text search over many files from a modal grep dialog and shows the hits and totals.
 * TSearchUi::Grep opens TGrepForm, which restores its options and histories from the settings and
 * turns its controls into a TGrepRequest. Start passes that request to a TGrepDlgForm, whose Run
 * searches open documents on the GUI thread and disk or project files on a worker thread. Both
 * paths are stopped through the shared flag FCancel and come back as a TGrepOutcome, which Start
 * shows and reports. OpenReplace hands the same kind of request to TGrepReplaceForm instead. The
 * dialog writes its state back when it is destroyed.
 */
#include "shell/search/GrepForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

#include "editor/WideEditor.h"
#include "encoding/CodePage.h"
#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/search/GrepReplaceForm.h"
#include "shell/search/SearchUi.h"

namespace qarvin {

// ---- the progress dialog

TGrepDlgForm::TGrepDlgForm(TSearchUi& ui, TGrepMode mode, TGrepRequest request, QWidget* parent)
    : QDialog(parent), FUi(ui), FMode(mode), FRequest(std::move(request)) {
  setObjectName(QStringLiteral("GrepDlgForm"));
  setWindowTitle(QStringLiteral("検索中..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);  // no close command
  // Run uses show() rather than exec(), so this modality is what blocks input to the other windows
  // while events are being pumped during the search.
  setWindowModality(Qt::ApplicationModal);
  auto* column = new QVBoxLayout(this);
  FPath = new QLabel(this);
  FPath->setObjectName(QStringLiteral("Path"));
  FPath->setMinimumWidth(420);
  column->addWidget(FPath);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel->setObjectName(QStringLiteral("Cancel"));
  column->addWidget(cancel, 0, Qt::AlignRight);
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

// A close request is only taken as a cancel. The window has to stay until the search has noticed
// the flag, and Run hides it then.
void TGrepDlgForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  Cancel();
}

// Returns only when the search has ended or has been cancelled. The events are processed once
// after show() so that the dialog can appear before the work starts.
TGrepOutcome TGrepDlgForm::Run() {
  show();
  QApplication::processEvents();
  TGrepOutcome out = FMode == TGrepMode::Documents ? RunDocuments() : RunFiles();
  hide();
  return out;
}

// Searches the editors' text on the GUI thread, one tab after another. The pattern is compiled
// once, up front, so a bad pattern ends the run with Error before a document is read.
TGrepOutcome TGrepDlgForm::RunDocuments() {
  TGrepOutcome out;
  TSearchOptions options = FRequest.Options;
  // Cleared in a local copy; FRequest keeps the caller's options.
  options.ZeroMatch = false;
  TSearchPattern pattern;
  if (!pattern.Compile(FRequest.FindText, options)) {
    out.Status = TSearchStatus::Error;
    out.Error = pattern.ErrorText();
    return out;
  }
  TExTabCtrl& tabs = FUi.Form().Tabs();
  for (int i = 0; i < tabs.Count(); ++i) {
    // The loop occupies the GUI thread, so a click on the cancel button arrives only here.
    // Cancelling therefore takes effect between documents, not in the middle of one.
    QApplication::processEvents();
    if (FCancel) break;
    TExChildForm* doc = tabs.Document(i);
    // Hits are reported under a file name, so a tab that is untitled, or whose file is no longer
    // on disk, is skipped without being listed in NotSearched.
    if (!doc || doc->Untitled || !QFileInfo(doc->FileName).isFile()) continue;
    FPath->setText(doc->FileName);
    // The model is read here, on its own thread, and searched in place: unsaved changes count.
    TBaseStrings& model = doc->Editor()->Strings();
    const int len = model.TextLength();
    TGrepTextResult hits;
    const TSearchStatus s = GrepText(pattern, model.CharPtr(0, len), len, ToU16(doc->FileName), hits);
    // An error in one document does not stop the run. The document is listed with its reason, and
    // hits gathered before the error still count below.
    if (s == TSearchStatus::Error) out.NotSearched.emplace_back(doc->FileName.toStdString(), pattern.ErrorText());
    if (hits.Matches == 0) continue;
    ++out.Files;
    out.Lines += hits.LineCount;
    out.Matches += hits.Matches;
    out.Text += hits.Lines;
  }
  // Cancelled wins over Found, but the text and totals collected so far stay in the outcome.
  // Stopping after two documents with 3 and 4 matches gives Cancelled with Matches = 7.
  out.Status = FCancel ? TSearchStatus::Cancelled : out.Matches > 0 ? TSearchStatus::Found : TSearchStatus::NotFound;
  return out;
}

// Runs RunGrep on a thread of its own while a local event loop keeps the dialog alive. The lambdas
// refer to locals of this function, so the thread must be joined before it returns.
TGrepOutcome TGrepDlgForm::RunFiles() {
  std::mutex lock;
  std::string current;
  std::atomic<bool> done{false};
  TGrepResult result;
  // Copied before the thread starts, so the thread does not have to read the member of FUi. The
  // hook itself is called off the GUI thread.
  const auto hook = FUi.GrepFileHook;
  // The worker threads see copies and atomics only: no model, no widget, no shared engine.
  std::thread worker([&] {
    result = RunGrep(FRequest, &FCancel, [&](const std::string& path) {
      {
        // The lock covers only the copy of the path. The hook runs after it is released, so a slow
        // hook cannot hold up the timer, which takes the same lock on the GUI thread.
        std::lock_guard<std::mutex> g(lock);
        current = path;
      }
      if (hook && hook(path)) FCancel = true;
    });
    // Set last, after result has been assigned, because the timer takes it as the signal to leave
    // the loop.
    done = true;
  });
  QEventLoop loop;
  QTimer tick;
  // The worker does not touch the label; it leaves the latest path in current and this tick shows
  // it. Paths that come and go between two ticks are not displayed.
  connect(&tick, &QTimer::timeout, &loop, [&] {
    {
      std::lock_guard<std::mutex> g(lock);
      const QString path = QString::fromStdString(current);
      // Elided in the middle, so that a long path keeps both its start and its file name within
      // the label.
      FPath->setText(QFontMetrics(FPath->font()).elidedText(path, Qt::ElideMiddle, FPath->width()));
    }
    if (done) loop.quit();
  });
  tick.start(30);
  // If the worker is already done, the loop is not entered. If it finishes just after this test,
  // the next tick sees done and quits, so the end cannot be missed.
  if (!done) loop.exec();
  // After the join nothing else writes to result, so it can be read and moved from without a lock.
  worker.join();
  TGrepOutcome out;
  out.Status = result.Status;
  out.Text = std::move(result.Text);
  out.Files = result.Files;
  out.Lines = result.Lines;
  out.Matches = result.Matches;
  out.NotSearched = std::move(result.NotSearched);
  out.Error = result.Error;
  return out;
}

// ---- the grep dialog

TGrepForm::TGrepForm(TSearchUi& ui) : QDialog(&ui.Form()), FUi(ui) {
  setObjectName(QStringLiteral("GrepForm"));
  setWindowTitle(QStringLiteral("ファイルから検索"));
  TSettingsDocument& settings = ui.Form().Settings();
  // Without active settings the histories stay empty and the options take the defaults of
  // TGrepOptions. Save makes the same test and then writes nothing.
  const bool stored = settings.Active();
  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  auto combo = [this](const char* name) {
    return TSearchUi::HistoryCombo(this, name, 36);
  };
  auto clearLabel = [this, &settings](QComboBox* box, const char* list) {
    auto* l = new QLabel(QStringLiteral("<a href=\"clear\">履歴削除</a>"), this);
    connect(l, &QLabel::linkActivated, this, [box, list, &settings] {
      // The box has to be emptied along with the stored list, since Save writes the box's items
      // back when the dialog goes.
      box->clear();
      if (settings.Active()) TSettings::WriteSearchHistory(settings, "Grep", list, {});
    });
    return l;
  };
  // Box points at the member itself, because the combo boxes do not exist until the loop below
  // creates them and stores them there.
  struct TRow {
    QComboBox** Box;
    const char* Name;
    const char* Caption;
    const char* List;
  };
  const TRow rows[] = {{&FindBox, "FindBox", "検索文字列(&N)", "FindHistories"},
                       {&MaskBox, "MaskBox", "ファイルマスク(&K)", "MaskHistories"},
                       {&FolderBox, "FolderBox", "検索対象フォルダ(&D)", "FolderHistories"}};
  int r = 0;
  for (const TRow& row : rows) {
    *row.Box = combo(row.Name);
    auto* label = new QLabel(QString::fromUtf8(row.Caption), this);
    label->setBuddy(*row.Box);
    grid->addWidget(label, r, 0);
    grid->addWidget(*row.Box, r, 1);
    grid->addWidget(clearLabel(*row.Box, row.List), r, 3);
    if (stored) {
      TSearchUi::FillCombo(*row.Box, TSettings::ReadSearchHistory(settings, "Grep", row.List));
      (*row.Box)->setCurrentIndex((*row.Box)->count() ? 0 : -1);
    }
    ++r;
  }
  FBrowse = new QPushButton(QStringLiteral("..."), this);
  FBrowse->setObjectName(QStringLiteral("Browse"));
  // Row 2 is the folder row, the third entry of rows; column 2 lies between the box and its clear
  // link in column 3.
  grid->addWidget(FBrowse, 2, 2);
  connect(FBrowse, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("検索対象フォルダを選択してください。"),
                                                          FolderBox->currentText());
    if (!dir.isEmpty()) FolderBox->setEditText(dir);
  });
  // Done after the histories are filled, so a selection in the active editor replaces the latest
  // stored search text. A selection that spans lines is ignored.
  if (TWideEditor* e = ui.Form().ActiveEditor()) {
    const std::u16string sel = e->SelLength() != 0 ? e->SelText() : std::u16string();
    if (!sel.empty() && sel.find(u'\n') == std::u16string::npos) FindBox->setEditText(ToQ(sel));
  }
  if (MaskBox->currentText().isEmpty()) MaskBox->setEditText(QStringLiteral("*.*"));

  Encoding = new QComboBox(this);
  Encoding->setObjectName(QStringLiteral("Encoding"));
  // The code page travels as the item's data, which BuildRequest reads. The settings keep the
  // item's index instead, so reordering kGrepCodePages changes what a stored choice means.
  for (int cp : kGrepCodePages)
    Encoding->addItem(cp == -1 ? QStringLiteral("日本語自動判別 (Unicode含む)") : ToQ(CodePageLabel(cp)), cp);
  auto* encodingLabel = new QLabel(QStringLiteral("文字コード(&C)"), this);
  encodingLabel->setBuddy(Encoding);
  grid->addWidget(encodingLabel, r, 0);
  grid->addWidget(Encoding, r, 1);

  auto* modes = new QGroupBox(QStringLiteral("検索対象"), this);
  auto* modeColumn = new QVBoxLayout(modes);
  ModeDisk = new QRadioButton(QStringLiteral("ディスクにあるファイル(&I)"), modes);
  ModeDocuments = new QRadioButton(QStringLiteral("開いているファイル(&O)"), modes);
  ModeProject = new QRadioButton(QStringLiteral("プロジェクトに登録されているファイル(&P)"), modes);
  ModeDisk->setObjectName(QStringLiteral("ModeDisk"));
  ModeDocuments->setObjectName(QStringLiteral("ModeDocuments"));
  ModeProject->setObjectName(QStringLiteral("ModeProject"));
  modeColumn->addWidget(ModeDisk);
  modeColumn->addWidget(ModeDocuments);
  modeColumn->addWidget(ModeProject);
  column->addWidget(modes);
  auto check = [this, column](const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), this);
    c->setObjectName(QString::fromLatin1(name));
    column->addWidget(c);
    return c;
  };
  Sub = check("Sub", "サブフォルダも検索(&U)");
  MatchCase = check("MatchCase", "大/小文字を区別(&M)");
  WholeWord = check("WholeWord", "単語単位で検索(&W)");
  Regexp = check("Regexp", "正規表現を使う(&G)");
  EscSeq = check("EscSeq", "エスケープシーケンスを使う(&E)");

  const TGrepOptions o = stored ? TSettings::ReadGrepOptions(settings) : TGrepOptions{};
  MatchCase->setChecked(o.MatchCase);
  WholeWord->setChecked(o.WholeWord);
  Regexp->setChecked(o.Regexp);
  EscSeq->setChecked(o.EscSeq);
  Sub->setChecked(o.Sub);
  // A stored index outside the list, such as one saved with a longer list, falls back to the first
  // entry.
  Encoding->setCurrentIndex(o.CodePage >= 0 && o.CodePage < Encoding->count() ? o.CodePage : 0);
  (o.Mode == 1 ? ModeDocuments : o.Mode == 2 ? ModeProject : ModeDisk)->setChecked(true);
  // With no project source the project mode cannot be chosen, and a stored choice of it turns into
  // the disk mode.
  if (!ui.ProjectSource()) {
    ModeProject->setEnabled(false);
    if (ModeProject->isChecked()) ModeDisk->setChecked(true);
  }

  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  StartButton = new QPushButton(QStringLiteral("検索開始(&S)"), this);
  StartButton->setObjectName(QStringLiteral("Start"));
  StartButton->setDefault(true);
  ReplaceButton = new QPushButton(QStringLiteral("置換(&R)..."), this);
  ReplaceButton->setObjectName(QStringLiteral("Replace"));
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  close->setObjectName(QStringLiteral("Close"));
  auto* help = new QPushButton(QStringLiteral("ヘルプ(&H)"), this);
  help->setEnabled(false);
  buttons->addStretch();
  buttons->addWidget(StartButton);
  buttons->addWidget(ReplaceButton);
  buttons->addWidget(close);
  buttons->addWidget(help);
  connect(StartButton, &QPushButton::clicked, this, [this] { Start(); });
  connect(ReplaceButton, &QPushButton::clicked, this, [this] { OpenReplace(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Connected only now, when the controls used by UpdateControls exist and have their initial
  // values. The call at the end then sets the enabled states once.
  for (QComboBox* box : {FindBox, MaskBox, FolderBox})
    connect(box, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
  for (QRadioButton* b : {ModeDisk, ModeDocuments, ModeProject})
    connect(b, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(Regexp, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  UpdateControls();
}

// Saves however the dialog was closed. The child widgets are deleted later, by the base class, so
// Save can still read them here.
TGrepForm::~TGrepForm() { Save(); }

TGrepMode TGrepForm::Mode() const {
  if (ModeDocuments->isChecked()) return TGrepMode::Documents;
  if (ModeProject->isChecked()) return TGrepMode::Project;
  return TGrepMode::Disk;
}

// Sets which inputs apply to the chosen mode and whether a search can start. Find text is always
// needed, a mask except for open documents, and a folder only for disk. Start and OpenReplace rely
// on the button states set here.
void TGrepForm::UpdateControls() {
  const TGrepMode mode = Mode();
  const bool disk = mode == TGrepMode::Disk;
  MaskBox->setEnabled(mode != TGrepMode::Documents);
  FolderBox->setEnabled(disk);
  FBrowse->setEnabled(disk);
  Sub->setEnabled(disk);
  Encoding->setEnabled(disk);
  EscSeq->setEnabled(!Regexp->isChecked());
  bool ready = !FindBox->currentText().isEmpty();
  if (mode != TGrepMode::Documents) ready = ready && !MaskBox->currentText().isEmpty();
  if (disk) ready = ready && !FolderBox->currentText().isEmpty();
  StartButton->setEnabled(ready);
  ReplaceButton->setEnabled(ready);
}

void TGrepForm::Save() {
  TSettingsDocument& settings = FUi.Form().Settings();
  if (!settings.Active()) return;
  TGrepOptions o;
  o.MatchCase = MatchCase->isChecked();
  o.WholeWord = WholeWord->isChecked();
  o.Regexp = Regexp->isChecked();
  o.EscSeq = EscSeq->isChecked();
  o.Sub = Sub->isChecked();
  o.CodePage = Encoding->currentIndex();
  const TGrepMode mode = Mode();
  // The constructor reads 1 as documents, 2 as project and anything else, so also this 3, as disk.
  o.Mode = mode == TGrepMode::Documents ? 1 : mode == TGrepMode::Project ? 2 : 3;
  TSettings::WriteGrepOptions(settings, o);
  TSettings::WriteSearchHistory(settings, "Grep", "FindHistories", TSearchUi::ComboItems(FindBox));
  TSettings::WriteSearchHistory(settings, "Grep", "MaskHistories", TSearchUi::ComboItems(MaskBox));
  TSettings::WriteSearchHistory(settings, "Grep", "FolderHistories", TSearchUi::ComboItems(FolderBox));
}

TGrepRequest TGrepForm::BuildRequest() const {
  TGrepRequest request;
  request.FindText = ToU16(FindBox->currentText());
  request.Options.MatchCase = MatchCase->isChecked();
  request.Options.WholeWord = WholeWord->isChecked();
  request.Options.Regexp = Regexp->isChecked();
  // A disabled check box keeps its tick, so the escape option has to be masked here when regular
  // expressions are on.
  request.Options.EscSeq = EscSeq->isChecked() && !request.Options.Regexp;
  request.Masks = ToU16(MaskBox->currentText());
  request.Sub = Sub->isChecked();
  request.CodePage = Encoding->currentData().toInt();
  request.Workers = FUi.GrepWorkers;
  const TGrepMode mode = Mode();
  if (mode == TGrepMode::Disk) {
    // A relative folder is resolved against the process's current directory.
    request.Folder = QDir(FolderBox->currentText()).absolutePath().toStdString();
  } else if (mode == TGrepMode::Project) {
    request.UseFiles = true;
    // The encoding box is disabled in project mode, so its value is replaced by -1, the entry for
    // automatic detection.
    request.CodePage = -1;
    if (IGrepProjectSource* source = FUi.ProjectSource()) request.Files = source->SelectedGroupFiles();
  }
  return request;
}

void TGrepForm::OpenReplace() {
  UpdateControls();
  if (!ReplaceButton->isEnabled()) return;
  // Disabled boxes are left out, so text that plays no part in this mode does not enter a history.
  for (QComboBox* box : {FindBox, MaskBox, FolderBox})
    if (box->isEnabled()) TSearchUi::PushCombo(box, box->currentText());
  TGrepReplaceForm dlg(FUi, Mode(), BuildRequest(), this);
  RunModal(FUi.Form(), dlg);
}

// Searches with the current input, then reports in order: a bad pattern, files that could not be
// searched, and the totals. The dialog stays open unless the user agrees to close it after a
// search with hits.
void TGrepForm::Start() {
  UpdateControls();
  if (!StartButton->isEnabled()) return;
  for (QComboBox* box : {FindBox, MaskBox, FolderBox})
    if (box->isEnabled()) TSearchUi::PushCombo(box, box->currentText());
  const TGrepRequest request = BuildRequest();
  const TGrepMode mode = Mode();
  TGrepOutcome out;
  {
    TGrepDlgForm progress(FUi, mode, request, this);
    out = progress.Run();
    // Depends on Matches and not on Status, so hits found before a cancel are shown too. The text
    // is moved out here; only the counts are used afterwards.
    if (out.Matches > 0) FUi.ShowGrepResult(std::move(out.Text), request.FindText, SearchFlags(request.Options));
  }
  // Treated as a bad pattern only when nothing was found. The focus goes back to the find text,
  // and no totals are shown.
  if (out.Status == TSearchStatus::Error && out.Matches == 0 && !out.Error.empty()) {
    TSearchUi::TellSyntaxError();
    FindBox->setFocus();
    return;
  }
  if (!out.NotSearched.empty()) {
    std::u16string list;
    // Keeps the message to 20 names. With 21 failures, the first 20 are listed and a line of dots
    // follows.
    for (size_t i = 0; i < out.NotSearched.size() && i < 20; ++i)
      list += ToU16(QString::fromStdString(out.NotSearched[i].first + " (" + out.NotSearched[i].second + ")")) + u"\r\n";
    if (out.NotSearched.size() > 20) list += u"...\r\n";
    TSearchUi::Tell(u"次のファイルは検索できませんでした。\r\n" + list, u"検索できないファイルがあります。", u"警告", true);
  }
  if (out.Matches > 0) {
    auto num = [](int n) { return ToU16(QString::number(n)); };
    const std::u16string message = u"検索文字列が含まれるファイル数 = " + num(out.Files) + u"\r\n" +
                                   u"検索文字列が含まれる行数 = " + num(out.Lines) + u"\r\n" + u"検索文字列が見つかった数 =" +
                                   num(out.Matches) + u"\r\n\r\n" + u"検索ダイアログを閉じますか？";
    if (WideMessageDlg(message, u"検索終了。", u"検索結果", 0, 0, 255, TMsgDlgButtons::YesNo,
                       TMsgDlgType::Confirmation) == TModalResult::Yes)
      accept();
  } else {
    WideMessageDlg(u"検索しましたが見つかりませんでした。", u"検索終了。", u"検索結果", 0, 0, 255, TMsgDlgButtons::Ok,
                   TMsgDlgType::Information);
  }
}

// The dialog lives on this stack, so its destructor, and with it Save, runs after the main form
// has left its modal state.
void TSearchUi::Grep() {
  TGrepForm dlg(*this);
  FForm.SetModal(true);
  RunModal(FForm, dlg);
  FForm.SetModal(false);
}

}  // namespace qarvin
