/*
 * Replaces text across the files of a grep in two steps. Preview plans the changes on a worker
 * thread, keeps them in FPlans and shows them in a tree; the check boxes write back into those
 * plans, and Apply carries out what is still checked. Both steps show a modal progress dialog and
 * poll its Cancel flag. UpdateControls allows Apply only while the texts in the boxes match those
 * of the preview. Apply clears the plans at its end, so the next one needs a new preview.
 */
#include "shell/search/GrepReplaceForm.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

#include "editor/WideEditor.h"
#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "shell/search/GrepForms.h"
#include "shell/search/SearchUi.h"

namespace qarvin {

namespace {

constexpr int kPlanRole = Qt::UserRole;      // index into the plans
constexpr int kLineRole = Qt::UserRole + 1;  // index into the plan's preview lines, -1 on a file

// The reasons as the user reads them; the system's own words follow where there are some.
std::u16string ProblemText(const TFileReplacePlan& plan) {
  // Engine and WriteFailed show plan.Problem after the fixed text. The other named cases show the
  // fixed text alone, so short notes such as "changed" given to SetProblem do not reach the user.
  switch (plan.Kind) {
    case TReplaceProblem::None: return {};
    case TReplaceProblem::Engine: return u"検索エンジンが処理を中止しました (" + ToU16(QString::fromStdString(plan.Problem)) + u")";
    case TReplaceProblem::BytesChange: return u"この文字コードでは元のバイト列を保てません";
    case TReplaceProblem::CannotEncode: return u"置換後の文字をこの文字コードで表せません";
    case TReplaceProblem::ChangedOnDisk: return u"プレビューの後でファイルが変更されました";
    case TReplaceProblem::WriteFailed: return u"書き込めませんでした (" + ToU16(QString::fromStdString(plan.Problem)) + u")";
    case TReplaceProblem::Unsaved: return u"開いているドキュメントに保存されていない変更があります";
  }
  return ToU16(QString::fromStdString(plan.Problem));
}

// "置換の準備中..." / "置換中...": the path at work and a cancel button. The work runs in slices that
// return to the event loop, or on a thread that the dialog waits for.
class TReplaceProgress : public QDialog {
 public:
  // Application modality keeps the user from changing the texts, the tree or the documents while
  // the work runs. The button only sets a flag: the code doing the work stops at its next check
  // and hides the dialog itself.
  TReplaceProgress(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GrepReplaceProgress"));
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    FPath = new QLabel(this);
    FPath->setMinimumWidth(420);
    column->addWidget(FPath);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    column->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel = true; });
  }
  // The middle is cut out rather than the end, so the start of the path and the file name both
  // stay readable.
  void ShowPath(const QString& path) {
    FPath->setText(QFontMetrics(FPath->font()).elidedText(path, Qt::ElideMiddle, FPath->width()));
  }
  // Atomic because Preview's worker thread reads it, and may set it through the file hook, while
  // the window's thread sets it from the button.
  std::atomic<bool> Cancel{false};

 protected:
  // Closing only asks for the stop. If the event were accepted, the dialog would vanish while the
  // work went on. Escape ends in reject, which does the same.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Cancel = true;
  }
  void reject() override { Cancel = true; }

 private:
  QLabel* FPath = nullptr;
};

// The open document of a file, by the file's identity rather than the spelling of its path.
TExChildForm* OpenDocumentOf(TQarvinMainForm& form, const std::string& path, int* index) {
  // Links and dot parts are resolved, so /a/../b/x.txt and /b/x.txt find the same document. The
  // result is empty for a file that does not exist, hence the isEmpty test: without it a missing
  // file would match an open document whose own file is missing too. index is written only on a
  // match, so callers set it beforehand.
  const QString want = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
  TExTabCtrl& tabs = form.Tabs();
  for (int i = 0; i < tabs.Count(); ++i) {
    TExChildForm* doc = tabs.Document(i);
    if (!doc || doc->Untitled) continue;
    if (QFileInfo(doc->FileName).canonicalFilePath() == want && !want.isEmpty()) {
      if (index) *index = i;
      return doc;
    }
  }
  return nullptr;
}

}  // namespace

// Takes the scope over from the grep dialog; it stays fixed from then on, and only the two texts
// can be edited. The boxes are filled before their signals are connected, so the UpdateControls
// call at the end sets the first state of the buttons. Apply starts disabled because there are no
// plans yet.
TGrepReplaceForm::TGrepReplaceForm(TSearchUi& ui, TGrepMode mode, TGrepRequest scope, QWidget* parent)
    : QDialog(parent), FUi(ui), FMode(mode), FScope(std::move(scope)) {
  setObjectName(QStringLiteral("GrepReplaceForm"));
  setWindowTitle(QStringLiteral("ファイルの置換"));
  resize(760, 480);
  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  auto combo = [this](const char* name) {
    return TSearchUi::HistoryCombo(this, name, 36);
  };
  FindBox = combo("FindBox");
  ReplaceBox = combo("ReplaceBox");
  TSettingsDocument& settings = ui.Form().Settings();
  if (settings.Active()) {
    TSearchUi::FillCombo(FindBox, TSettings::ReadSearchHistory(settings, "Grep", "FindHistories"));
    // The replace dialog's own history: a replacement typed in either is offered in both.
    TSearchUi::FillCombo(ReplaceBox, TSettings::ReadSearchHistory(settings, "Replace", "ReplaceHis"));
  }
  // Set after FillCombo, so the request's own find text shows whatever the history put in the box.
  FindBox->setEditText(ToQ(FScope.FindText));
  ReplaceBox->setEditText(QString());
  auto* findLabel = new QLabel(QStringLiteral("検索文字列(&N)"), this);
  findLabel->setBuddy(FindBox);
  auto* replaceLabel = new QLabel(QStringLiteral("置換文字列(&R)"), this);
  replaceLabel->setBuddy(ReplaceBox);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(FindBox, 0, 1);
  grid->addWidget(replaceLabel, 1, 0);
  grid->addWidget(ReplaceBox, 1, 1);
  QString where;
  if (FMode == TGrepMode::Documents)
    where = QStringLiteral("開いているファイル");
  else if (FMode == TGrepMode::Project)
    where = QStringLiteral("プロジェクトに登録されているファイル (%1)").arg(ToQ(FScope.Masks));
  else
    where = QStringLiteral("%1 (%2)%3")
                .arg(QString::fromStdString(FScope.Folder), ToQ(FScope.Masks),
                     FScope.Sub ? QStringLiteral("、サブフォルダも") : QString());
  auto* scopeLabel = new QLabel(QStringLiteral("対象: ") + where, this);
  scopeLabel->setObjectName(QStringLiteral("Scope"));
  grid->addWidget(scopeLabel, 2, 0, 1, 2);

  PreviewTree = new QTreeWidget(this);
  PreviewTree->setObjectName(QStringLiteral("PreviewTree"));
  PreviewTree->setColumnCount(3);
  PreviewTree->setHeaderLabels({QStringLiteral("ファイル / 行"), QStringLiteral("置換前"), QStringLiteral("置換後")});
  PreviewTree->setUniformRowHeights(true);
  PreviewTree->header()->setStretchLastSection(true);
  PreviewTree->setColumnWidth(0, 260);
  PreviewTree->setColumnWidth(1, 230);
  column->addWidget(PreviewTree, 1);
  Summary = new QLabel(this);
  Summary->setObjectName(QStringLiteral("Summary"));
  column->addWidget(Summary);

  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  PreviewButton = new QPushButton(QStringLiteral("プレビュー(&V)"), this);
  PreviewButton->setObjectName(QStringLiteral("Preview"));
  // Enter in a text box runs the preview, not the write.
  PreviewButton->setDefault(true);
  ApplyButton = new QPushButton(QStringLiteral("置換実行(&A)"), this);
  ApplyButton->setObjectName(QStringLiteral("Apply"));
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  close->setObjectName(QStringLiteral("Close"));
  buttons->addStretch();
  buttons->addWidget(PreviewButton);
  buttons->addWidget(ApplyButton);
  buttons->addWidget(close);
  connect(PreviewButton, &QPushButton::clicked, this, [this] { Preview(); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(PreviewTree, &QTreeWidget::itemChanged, this, &TGrepReplaceForm::ItemChanged);
  for (QComboBox* box : {FindBox, ReplaceBox})
    connect(box, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
  UpdateControls();
}

// Decides which buttons can be pressed. After a preview of foo to bar, typing baz as the
// replacement disables Apply; typing bar again enables it without a new preview, since the plans
// are kept. Apply calls this too and goes by the button's state, so the conditions for writing are
// kept here.
void TGrepReplaceForm::UpdateControls() {
  PreviewButton->setEnabled(!FindBox->currentText().isEmpty());
  // A preview made with other texts shows changes that would not be the ones written.
  const bool current = FindBox->currentText() == FPlannedFind && ReplaceBox->currentText() == FPlannedReplace;
  int checked = 0;
  // Plans with a problem are not counted, because Apply skips them whatever their lines say.
  for (const auto& plan : FPlans)
    if (plan.Kind == TReplaceProblem::None) checked += plan.CheckedCount();
  ApplyButton->setEnabled(current && checked > 0);
}

// Checks the pattern on the window's thread, gives the reading and planning to a worker, and waits
// in a local event loop so that the progress dialog still paints and takes clicks. An empty or
// faulty find text returns false before the history or the old plans are touched. A cancelled run
// returns true and keeps the plans made so far, which can be applied.
bool TGrepReplaceForm::Preview() {
  TSearchOptions options = FScope.Options;
  options.ZeroMatch = false;
  const std::u16string find = ToU16(FindBox->currentText());
  const std::u16string replacement = ToU16(ReplaceBox->currentText());
  {
    // A trial compile, so that an error can be shown here. The worker compiles the same text with
    // the same options and does not look at the result.
    TSearchPattern probe;
    if (find.empty() || !probe.Compile(find, options)) {
      TSearchUi::TellSyntaxError();
      FindBox->setFocus();
      return false;
    }
  }
  TSearchUi::PushCombo(FindBox, FindBox->currentText());
  TSearchUi::PushCombo(ReplaceBox, ReplaceBox->currentText());
  if (TSettingsDocument& settings = FUi.Form().Settings(); settings.Active())
    TSettings::WriteSearchHistory(settings, "Replace", "ReplaceHis", TSearchUi::ComboItems(ReplaceBox));
  TGrepRequest scope = FScope;
  if (FMode == TGrepMode::Documents) {
    // The open documents' files, as grep over them lists them.
    scope.UseFiles = true;
    scope.Masks = u"*";
    // Gathered before the worker starts, because the tabs and documents belong to the window's
    // thread. Untitled documents and those whose file is gone are left out.
    scope.Files.clear();
    TExTabCtrl& tabs = FUi.Form().Tabs();
    for (int i = 0; i < tabs.Count(); ++i)
      if (TExChildForm* doc = tabs.Document(i); doc && !doc->Untitled && QFileInfo(doc->FileName).isFile())
        scope.Files.push_back(doc->FileName.toStdString());
  }

  TReplaceProgress progress(QStringLiteral("置換の準備中..."), this);
  progress.show();
  QApplication::processEvents();
  std::mutex lock;
  std::string current;
  std::atomic<bool> done{false};
  std::vector<TFileReplacePlan> plans;
  const auto hook = FUi.GrepFileHook;
  // The worker sees copies and atomics only: no model, no widget, an engine of its own.
  std::thread worker([&] {
    // Listing and planning share one cancel flag, so the stop works in both.
    const std::vector<std::string> files = GrepFileList(scope, &progress.Cancel);
    TSearchPattern pattern;
    pattern.Compile(find, options);
    pattern.SetReplacement(replacement);
    pattern.SetCancel(&progress.Cancel);
    plans = PlanFileReplace(files, pattern, scope.CodePage, scope.MaxFileBytes, &progress.Cancel,
                            [&](const std::string& path) {
                              {
                                // Held only while the path is copied, since the timer reads it on
                                // the window's thread. The hook runs outside the lock, so a slow
                                // one does not block the window.
                                std::lock_guard<std::mutex> g(lock);
                                current = path;
                              }
                              if (hook && hook(path)) progress.Cancel = true;
                            });
    // The waiting loop ends on this, so it comes after plans is assigned.
    done = true;
  });
  QEventLoop loop;
  QTimer tick;
  connect(&tick, &QTimer::timeout, &loop, [&] {
    {
      std::lock_guard<std::mutex> g(lock);
      progress.ShowPath(QString::fromStdString(current));
    }
    if (done) loop.quit();
  });
  tick.start(30);
  // The timer polls done because a quit sent before exec would be lost. If the worker finishes
  // between this test and exec, the next tick sees it about 30 ms later.
  if (!done) loop.exec();
  // plans is an ordinary vector filled by the worker, so it is read only after the join. The
  // worker also uses lock, current and progress by reference and must end before they go out of
  // scope.
  worker.join();
  progress.hide();
  const bool cancelled = progress.Cancel;

  // An open document with unsaved changes is not what the preview read: it is left alone.
  for (TFileReplacePlan& plan : plans) {
    TExChildForm* doc = OpenDocumentOf(FUi.Form(), plan.Path, nullptr);
    // Only a plan that is still writable is changed, so an earlier reason is not overwritten.
    if (plan.Kind == TReplaceProblem::None && doc && doc->Editor() && doc->Editor()->Strings().Modified()) {
      plan.SetProblem(TReplaceProblem::Unsaved, "unsaved changes");
      for (auto& l : plan.Preview) l.Checked = false;
    }
  }
  FPlans = std::move(plans);
  FPlannedFind = FindBox->currentText();
  FPlannedReplace = ReplaceBox->currentText();
  FillTree();
  // The preview is read and chosen from the keyboard: arrows through the lines, space for the check box.
  if (QTreeWidgetItem* first = PreviewTree->topLevelItem(0)) {
    PreviewTree->setCurrentItem(first);
    PreviewTree->setFocus();
  }
  // FillTree has just set the summary; a note written before it would be lost.
  if (cancelled) Summary->setText(Summary->text() + QStringLiteral("（キャンセルしました: 途中までのプレビューです）"));
  UpdateControls();
  return true;
}

void TGrepReplaceForm::FillTree() {
  // itemChanged also fires for changes made by code; the flag keeps ItemChanged from taking them
  // for the user's clicks.
  FFilling = true;
  PreviewTree->clear();
  const QString base = FMode == TGrepMode::Disk ? QString::fromStdString(FScope.Folder) : QString();
  int files = 0, changes = 0;
  QList<QTreeWidgetItem*> top;
  for (size_t i = 0; i < FPlans.size(); ++i) {
    const TFileReplacePlan& plan = FPlans[i];
    QString shown = QString::fromStdString(plan.Path);
    if (!base.isEmpty()) shown = QDir(base).relativeFilePath(shown);
    auto* file = new QTreeWidgetItem;
    file->setText(0, QStringLiteral("%1 (%2)").arg(shown).arg(plan.Count));
    file->setToolTip(0, QString::fromStdString(plan.Path));
    file->setData(0, kPlanRole, static_cast<int>(i));
    file->setData(0, kLineRole, -1);
    const bool writable = plan.Kind == TReplaceProblem::None;
    if (writable) {
      // With auto-tristate Qt works out the file's box from its lines, and a click on it sets them
      // all. That is why the file item gets no check state of its own.
      file->setFlags(file->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
      ++files;
      // Uses Count and not CheckedCount, so the summary tells what can be replaced, not what is
      // selected.
      changes += plan.Count;
    } else {
      file->setFlags(file->flags() & ~Qt::ItemIsUserCheckable);
      file->setText(1, ToQ(ProblemText(plan)));
      file->setForeground(1, QColor(0x80, 0, 0));
    }
    for (size_t k = 0; k < plan.Preview.size(); ++k) {
      const TReplacePreviewLine& l = plan.Preview[k];
      auto* line = new QTreeWidgetItem(file);
      line->setText(0, QString::number(l.Line));
      line->setText(1, ToQ(l.Before));
      line->setText(2, ToQ(l.After));
      line->setData(0, kPlanRole, static_cast<int>(i));
      line->setData(0, kLineRole, static_cast<int>(k));
      if (writable) {
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(0, l.Checked ? Qt::Checked : Qt::Unchecked);
      } else {
        line->setFlags(line->flags() & ~Qt::ItemIsEnabled);
      }
    }
    top.push_back(file);
  }
  PreviewTree->addTopLevelItems(top);
  // An item can be expanded only once it is in the tree, so this waits for addTopLevelItems.
  for (QTreeWidgetItem* item : top) item->setExpanded(true);
  FFilling = false;
  const int skipped = static_cast<int>(FPlans.size()) - files;
  QString text = FPlans.empty() ? QStringLiteral("置換する箇所はありません。")
                                : QStringLiteral("%1 ファイル、%2 箇所を置換できます。").arg(files).arg(changes);
  if (skipped > 0) text += QStringLiteral(" 置換できないファイル: %1").arg(skipped);
  Summary->setText(text);
}

// Copies one line's check box into its plan. A click on a file's box arrives through its lines:
// each child that changes sends its own signal, while the file item's signal stops at the test for
// line < 0.
void TGrepReplaceForm::ItemChanged(QTreeWidgetItem* item, int column) {
  if (FFilling || column != 0) return;
  const int plan = item->data(0, kPlanRole).toInt();
  const int line = item->data(0, kLineRole).toInt();
  if (plan < 0 || plan >= static_cast<int>(FPlans.size()) || line < 0) return;
  auto& lines = FPlans[static_cast<size_t>(plan)].Preview;
  if (line < static_cast<int>(lines.size())) lines[static_cast<size_t>(line)].Checked = item->checkState(0) == Qt::Checked;
  UpdateControls();
}

// Goes through the plans in order. A file that is not open is written by ApplyFileReplace; an open
// one is changed in its document and then saved. A failure is noted in Skipped and the loop goes
// on. When the preview is stale or nothing is checked, an empty outcome comes back with no
// message.
TGrepReplaceOutcome TGrepReplaceForm::Apply() {
  TGrepReplaceOutcome out;
  UpdateControls();
  if (!ApplyButton->isEnabled()) return out;
  TQarvinMainForm& form = FUi.Form();
  TReplaceProgress progress(QStringLiteral("置換中..."), this);
  progress.show();
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  for (TFileReplacePlan& plan : FPlans) {
    // Events are handled at most every 50 ms, so many small files are not slowed by repainting.
    // Cancel takes effect between files, and those already written stay written.
    if (clock.elapsed() >= 50) {
      progress.ShowPath(QString::fromStdString(plan.Path));
      QApplication::processEvents();
      clock.restart();
    }
    if (progress.Cancel) {
      out.Cancelled = true;
      break;
    }
    if (plan.Kind != TReplaceProblem::None) {
      out.Skipped.emplace_back(plan.Path, ToQ(ProblemText(plan)).toStdString());
      continue;
    }
    const int count = plan.CheckedCount();
    // Unchecking every line is the user's choice, so the file is not reported as skipped.
    if (count == 0) continue;
    int index = -1;
    TExChildForm* doc = OpenDocumentOf(form, plan.Path, &index);
    if (!doc || !doc->Editor()) {
      if (ApplyFileReplace(plan)) {
        ++out.Files;
        out.Replacements += count;
      } else {
        out.Skipped.emplace_back(plan.Path, ToQ(ProblemText(plan)).toStdString());
      }
      continue;
    }
    // An open document takes the change itself, as one undo record, and is saved in its own encoding
    // and line ends; it must still hold what the preview read.
    TBaseStrings& model = doc->Editor()->Strings();
    std::string now;
    // The limit is one byte more than the preview read. For 100 old bytes it is 101, so a file
    // that has grown cannot be cut to 100 bytes and pass as equal.
    const bool sameOnDisk = ReadFileBounded(plan.Path, plan.OldBytes.size() + 1, now) && now == plan.OldBytes;
    const int len = model.TextLength();
    // The modified flag alone is not enough: a document edited and saved since the preview is
    // unmodified but holds other text.
    const bool sameText = !model.Modified() && static_cast<size_t>(len) == plan.Text.size() &&
                          std::u16string_view(model.CharPtr(0, len), static_cast<size_t>(len)) == plan.Text;
    if (!sameOnDisk || !sameText) {
      plan.SetProblem(model.Modified() ? TReplaceProblem::Unsaved : TReplaceProblem::ChangedOnDisk, "changed");
      out.Skipped.emplace_back(plan.Path, ToQ(ProblemText(plan)).toStdString());
      continue;
    }
    int start = 0, end = 0;
    std::u16string replacement;
    // One range and one text come back, so a single ReplaceRange does the change. With start 10
    // and end 25 it replaces 15 characters.
    CheckedReplacement(plan, start, end, replacement);
    if (!model.ReplaceRange(replacement, start, end - start)) {
      plan.SetProblem(TReplaceProblem::WriteFailed, "the document refused the change");
      out.Skipped.emplace_back(plan.Path, ToQ(ProblemText(plan)).toStdString());
      continue;
    }
    // index is the tab position looked up for this same plan; the loop handles no events in
    // between, so it still names this document.
    if (form.SaveDocument(index)) {
      ++out.Files;
      out.Replacements += count;
    } else {
      // The change stays in the document, modified and unsaved: nothing is lost.
      plan.SetProblem(TReplaceProblem::WriteFailed, "the document could not be saved");
      out.Skipped.emplace_back(plan.Path, ToQ(ProblemText(plan)).toStdString());
    }
  }
  progress.hide();
  // What was written is no longer what the preview shows.
  FPlans.clear();
  FPlannedFind.clear();
  FPlannedReplace.clear();
  // With no plans left this empties the tree and sets the summary of an empty preview, so the
  // totals must be written to Summary after it.
  FillTree();
  UpdateControls();

  auto num = [](int n) { return ToU16(QString::number(n)); };
  std::u16string message = u"置換したファイル数 = " + num(out.Files) + u"\r\n置換した数 = " + num(out.Replacements);
  if (out.Cancelled) message += u"\r\n\r\n途中でキャンセルしました。残りのファイルは変更していません。";
  if (!out.Skipped.empty()) {
    message += u"\r\n\r\n次のファイルは置換しませんでした。\r\n";
    // With 25 skipped files, 20 are named and an ellipsis follows. The returned outcome holds them
    // all.
    for (size_t i = 0; i < out.Skipped.size() && i < 20; ++i)
      message += ToU16(QString::fromStdString(out.Skipped[i].first + " (" + out.Skipped[i].second + ")")) + u"\r\n";
    if (out.Skipped.size() > 20) message += u"...\r\n";
  }
  Summary->setText(QStringLiteral("置換したファイル数 = %1、置換した数 = %2").arg(out.Files).arg(out.Replacements));
  WideMessageDlg(message, u"置換終了。", u"置換結果", 0, 0, 255, TMsgDlgButtons::Ok,
                 out.Skipped.empty() ? TMsgDlgType::Information : TMsgDlgType::Warning);
  return out;
}

}  // namespace qarvin
