/*
 * Runs external commands through `/bin/sh -c` for the editor and manages the tool list behind
 * them. A menu entry hands its settings to `RunTool`, which expands them against the active
 * document and picks one of three paths: captured, waited for, or detached. The first two run a
 * nested event loop inside the call and keep the process in `FRunning` meanwhile, so that closing
 * the program can kill it. Captured lines go to the output panel, and activating one there comes
 * back through `JumpTo` to open a file. The dialogs edit a copy of the tool list, and accepting it
 * writes the settings and rebuilds the menu.
 */
#include "shell/tools/ToolRunner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <stdexcept>

#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "files/OpenRequests.h"
#include "platform/WideMessageDlg.h"
#include "shell/ExChildForm.h"
#include "shell/QarvinMainForm.h"
#include "shell/tools/OutputPanel.h"
#include "tools/ToolOutput.h"

namespace qarvin {
namespace {

// The size is passed explicitly, so the view needs no terminating null.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U16(const QString& s) { return s.toStdU16String(); }

pugi::xml_node BarNode(TSettingsDocument& settings) {
  return GetNode(GetNode(settings.Root(), "Common"), "Bar");
}

// One stream of a running tool: bytes decoded with the locale's character set, a character or a line
// split between two reads kept whole. The read and decode buffers live as long as the run: a fresh
// one per read is large enough for the allocator to map and unmap it each time, its pages faulted
// in again on every read of a flood.
struct TStream {
  // The decoder and the splitter carry state from one read to the next, so each stream needs its
  // own pair. In a UTF-8 locale a read may end after E3 81 and the next begin with 82; the decoder
  // holds the first two bytes until the third completes the character, which bytes of the other
  // stream in between would spoil.
  QStringDecoder Decoder{QStringConverter::System};
  TLineSplitter Lines;
  QByteArray Bytes;
  QString Text;
};

// Key 0 stands for a tool without a shortcut.
QString KeyText(int32_t key) {
  if (key == 0) return QStringLiteral("なし");
  return QKeySequence(QtFromShortcut(key)).toString(QKeySequence::NativeText);
}

}  // namespace

// Relies on the object name set in the constructor; renaming it there makes this return nullptr.
TToolRunner* ToolsOf(TQarvinMainForm& form) { return form.findChild<TToolRunner*>(QStringLiteral("ToolRunner")); }

// The form is the QObject parent and so owns the runner, and `FForm` stays valid as long as the
// runner uses it. The panel starts hidden unless active settings hold a bar position marked
// visible. The saved height is applied even to a hidden panel.
TToolRunner::TToolRunner(TQarvinMainForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("ToolRunner"));
  FPanel = new TOutputPanel(&form);
  form.addDockWidget(Qt::BottomDockWidgetArea, FPanel);
  bool visible = false;
  if (form.Settings().Active()) {
    const TBarPosition p = TSettings::ReadBarPosition(BarNode(form.Settings()), "OutputPanel");
    visible = p.Present && p.Visible;
    if (p.DockHeight) FPanel->resize(FPanel->width(), *p.DockHeight);
  }
  FPanel->setVisible(visible);
  FPanel->OnLineActivated = [this](const QString& line) { JumpTo(line); };
  // Children never outlive the program.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { KillAll(); });
}

TToolRunner::~TToolRunner() { KillAll(); }

// The entries stay in `FRunning`: the processes belong to the run methods, which erase them when
// their loops end. Each process gets up to one second to go away, so several stubborn ones add up.
void TToolRunner::KillAll() {
  for (QProcess* p : FRunning) {
    p->kill();
    p->waitForFinished(1000);
  }
}

// A `DialogShown` callback set on the form replaces `exec` entirely, and its result counts as
// acceptance. Callers therefore can't assume that the user pressed OK in the dialog.
bool TToolRunner::ShowDialog(QDialog& dialog) {
  if (FForm.DialogShown) return FForm.DialogShown(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// Without an active document the file name and caret keep their defaults, and an untitled document
// still supplies its caret but no file name. `ProjectItemPath` is an optional callback, so it is
// tested before the call.
TToolContext TToolRunner::Context() const {
  TToolContext c;
  c.EditorPath = U16(QCoreApplication::applicationFilePath());
  c.SystemRoot = u"/";
  c.SystemFolder = u"/usr/bin";
  c.ProgramsFolder = u"/opt";
  c.TempFolder = U16(QDir::tempPath());
  c.DocumentsFolder = U16(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (ProjectItemPath) c.ProjectItemPath = ProjectItemPath();
  if (TExChildForm* doc = FForm.ActiveDocument()) {
    if (!doc->Untitled) c.FileName = U16(doc->FileName);
    CaretLineColumn(FForm.ActiveEditor()->Strings(), c.CaretLine, c.CaretColumn);
  }
  return c;
}

void TToolRunner::RunTool(const TToolInfo& tool) {
  TExChildForm* doc = FForm.ActiveDocument();
  TWideEditor* e = FForm.ActiveEditor();
  if (!doc || !e) return;
  // One context serves both the parameters and the working folder, so the two are expanded from
  // the same document state.
  const TToolContext context = Context();
  bool wait = false;
  const std::u16string params = ExpandToolParams(context, tool.Param, wait);
  const QString folder = Q(ExpandWorkDir(context, tool.WorkDir));
  const QString line = Q(ToolCommandLine(ToolProgram(tool.Src, U16(QDir::homePath())), params));
  // The console setting is tested first, so a console tool is captured even when its parameters
  // set `wait`.
  if (tool.Console) {
    std::u16string input;
    // Mode 1 sends the selection and mode 2 the whole text. With other values `input` stays empty,
    // and the tool meets end of file at once.
    if (tool.ImputMode == 1) input = e->SelText();
    else if (tool.ImputMode == 2) input = e->GetText();
    // Encoded with the system character set, the same one that `TStream` decodes the tool's output
    // with.
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(Q(input));
    RunConsoleTool(line, folder, bytes);
  } else if (wait) {
    RunWaiting(line, folder);
  } else {
    // Started and left alone; a program that cannot start is not reported (the shell says so on its
    // own error stream, which nobody reads).
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}, folder);
  }
}

int TToolRunner::RunConsoleTool(const QString& commandLine, const QString& folder, const QByteArray& input) {
  // Recorded before the start, since `JumpTo` uses it as the base folder for lines that the user
  // activates, even while the tool is still running.
  FLastToolFolder = folder;
  // Output is shown only when the panel was there to see it start.
  const bool show = !FPanel->isHidden();
  // This frame owns the process, and `FRunning` gets a bare pointer. That pointer has to be erased
  // before the function returns.
  auto process = std::make_unique<QProcess>();
  QProcess* p = process.get();
  p->setProgram(QStringLiteral("/bin/sh"));
  p->setArguments({QStringLiteral("-c"), commandLine});
  if (!folder.isEmpty()) p->setWorkingDirectory(folder);
  TStream streams[2];  // standard output, standard error
  TOutputList& list = *FPanel->List();
  auto add = [&list](std::u16string_view l) { list.Append(l); };
  auto channel = [p](int stream) {
    // `bytesAvailable` and `read` both act on the currently selected channel, so `available` and
    // `take` select theirs on each call instead of relying on the previous one.
    p->setReadChannel(stream == 0 ? QProcess::StandardOutput : QProcess::StandardError);
  };
  auto available = [p, &channel](int stream) {
    channel(stream);
    return static_cast<std::size_t>(p->bytesAvailable());
  };
  bool took = false;
  // Output nobody will see is read (so that the tool never blocks on a full pipe) and dropped.
  auto take = [&](int stream, std::size_t most) -> std::size_t {
    channel(stream);
    TStream& s = streams[stream];
    s.Bytes.resize(static_cast<qsizetype>(most));
    const qint64 got = p->read(s.Bytes.data(), static_cast<qint64>(most));
    // An error (-1) and an empty read (0) both count as nothing taken, and `took` stays as it was.
    if (got <= 0) return 0;
    took = true;
    if (show) {
      // `requiredSpace` gives an upper bound for the decoded length, so `Text` is usually longer
      // than what was decoded. The part up to `end` is the valid one; passing the whole string on
      // would feed leftovers from earlier reads to the splitter.
      s.Text.resize(s.Decoder.requiredSpace(got));
      const QChar* end = s.Decoder.appendToBuffer(s.Text.data(), QByteArrayView(s.Bytes.constData(), got));
      s.Lines.Feed(std::u16string_view(reinterpret_cast<const char16_t*>(s.Text.constData()),
                                       static_cast<std::size_t>(end - s.Text.constData())),
                   add);
    }
    return static_cast<std::size_t>(got);
  };
  // A pass takes at most 256 KB, a few milliseconds of decoding and storing, so that however much
  // output is waiting the window gets its turn between passes; the rest is left for the next pass.
  TStreamRounds rounds(256 * 1024);
  // New lines reach the screen at most every 30 ms: the window redraws once for many reads.
  QElapsedTimer published;
  published.start();
  QTimer late;  // what arrived just after a redraw is shown a little later
  late.setSingleShot(true);
  late.setInterval(30);
  QEventLoop loop;
  std::function<void()> drain;
  bool queued = false;
  QObject pump;  // made last, so its connections and pending passes are gone before anything they use
  connect(&late, &QTimer::timeout, &pump, [&] {
    list.Publish();
    published.restart();
  });
  // A pass as a posted call: it comes after the events that arrived meanwhile.
  auto later = [&] {
    // At most one pass is pending at a time. The flag is cleared before `drain` runs, so that this
    // pass can queue the next one itself.
    if (queued) return;
    queued = true;
    QMetaObject::invokeMethod(&pump, [&] {
      queued = false;
      drain();
    }, Qt::QueuedConnection);
  };
  drain = [&] {
    // `took` tells whether this pass read anything from either stream; without the reset a pass
    // that read nothing could still trigger a redraw.
    took = false;
    const bool left = rounds.Pass(available, take);
    if (left) later();
    // Quitting needs all three conditions: nothing left to read, no pass pending, and the process
    // ended. A pending pass makes this check again itself, so the loop still ends when the process
    // has finished before the last output is read.
    if (!left && !queued && p->state() == QProcess::NotRunning) loop.quit();
    if (!show || !took) return;
    // If the last redraw was at 0 ms, a line at 10 ms starts the timer, due at 40 ms. More lines
    // at 20 ms leave it running, because restarting it would let a steady flow put off the redraw.
    // A pass at 35 ms redraws at once and stops the timer, which would have nothing new to show.
    if (published.elapsed() >= 30) {
      list.Publish();
      published.restart();
      late.stop();
    } else if (!late.isActive()) {
      late.start();
    }
  };
  // The three signals lead to the same `drain`, which looks at both streams, so it doesn't matter
  // which of them fires. `finished` is needed for a tool that ends without writing anything more.
  connect(p, &QProcess::readyReadStandardOutput, &pump, [&] { drain(); });
  connect(p, &QProcess::readyReadStandardError, &pump, [&] { drain(); });
  connect(p, &QProcess::finished, &pump, [&] { drain(); });
  p->start();
  // Thrown before `p` enters `FRunning`, so no dangling pointer stays behind when the process is
  // destroyed on the way out.
  if (!p->waitForStarted(5000)) throw std::runtime_error("Error");
  FRunning.push_back(p);
  // Qt writes the input as the pipe takes it, between reads of the output: a tool that writes before
  // it has read everything cannot block the run. The pipe closes once all of it is written.
  if (!input.isEmpty()) p->write(input);
  p->closeWriteChannel();
  // The loop ends once the tool has ended and all it wrote has been taken, pass by pass; the first
  // pass sees to a tool that ended before the loop began.
  later();
  loop.exec();
  if (p->state() != QProcess::NotRunning) {  // the program is ending: so does the tool
    p->kill();
    p->waitForFinished(1000);
  }
  // Only a program that is ending leaves output behind in the loop; it is taken at once.
  while (rounds.Pass(available, take)) {
  }
  // Finishing comes after the last read and before the last `Publish`, so that lines handed over
  // here are shown too.
  streams[0].Lines.Finish(add);
  streams[1].Lines.Finish(add);
  if (show) list.Publish();
  std::erase(FRunning, p);
  // A normal end gives the shell's exit code, for example 3 for `exit 3`. A shell that was killed,
  // as in the branch above, ends as a crash and gives -1.
  return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

bool TToolRunner::RunWaiting(const QString& commandLine, const QString& folder) {
  auto process = std::make_unique<QProcess>();
  QProcess* p = process.get();
  p->setProgram(QStringLiteral("/bin/sh"));
  p->setArguments({QStringLiteral("-c"), commandLine});
  if (!folder.isEmpty()) p->setWorkingDirectory(folder);
  // The tool reads end of file at once instead of waiting on the editor's own standard input, and
  // its output goes to the editor's own streams rather than to the panel.
  p->setStandardInputFile(QProcess::nullDevice());
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start();
  if (!p->waitForStarted(5000)) return false;
  FRunning.push_back(p);
  // Disabling the window takes the focus from the editor; it is given back with the input.
  QPointer<QWidget> focus = QApplication::focusWidget();
  FForm.setEnabled(false);
  // The loop is entered only for a process that is still running: a `finished` signal sent before
  // the connection would never end it.
  if (p->state() != QProcess::NotRunning) {
    QEventLoop loop;
    connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::erase(FRunning, p);
  // Still running here means that the loop was ended by something other than the tool, so the tool
  // is killed before its `QProcess` goes out of scope.
  if (p->state() != QProcess::NotRunning) {
    p->kill();
    p->waitForFinished(1000);
  }
  FForm.setEnabled(true);
  FForm.raise();
  FForm.activateWindow();
  if (focus) focus->setFocus();
  return true;
}

void TToolRunner::JumpTo(const QString& line) {
  // A folder that is empty or has been removed since the run is replaced by the current directory,
  // which is also where a console tool without a working folder starts.
  const QString folder = !FLastToolFolder.isEmpty() && QFileInfo(FLastToolFolder).isDir() ? FLastToolFolder
                                                                                            : QDir::currentPath();
  const std::optional<TTagJump> jump = ParseOutputJump(U16(line), U16(QDir(folder).absolutePath()));
  if (!jump) return;
  TFileInfoRec request;
  request.Path = jump->Path;
  request.Line = jump->Line;
  request.Column = jump->Column;
  request.SelLength = jump->Length;
  FForm.OpenFiles({request});
}

// ---- the tools menu ------------------------------------------------------------------------------

void TToolRunner::RebuildMenu() {
  QMenu* menu = FForm.findChild<QMenu*>(QStringLiteral("MenuTool"));
  // Deleting an action also takes it off the form and the menu. This has to come before `first` is
  // looked up, which could otherwise point to a deleted entry.
  for (QAction* a : FEntries) delete a;
  FEntries.clear();
  if (!FForm.Settings().Active()) return;
  // Entries are inserted before the action that was first in the menu, so they keep the order of
  // the settings and stand above the fixed items. With an empty menu `first` is null and
  // `insertAction` appends.
  QAction* first = menu && !menu->actions().isEmpty() ? menu->actions().first() : nullptr;
  for (const TToolEntry& t : TSettings::ReadTools(FForm.Settings())) {
    auto* a = new QAction(Q(t.Name), &FForm);
    a->setObjectName(QStringLiteral("ToolEntry"));
    if (t.Key) {
      a->setShortcut(QKeySequence(QtFromShortcut(t.Key)));
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // The lambda below captures this by value, because `t` is gone after the loop. Changed
    // settings therefore reach the menu only through another `RebuildMenu`.
    TToolInfo info{t.Src, t.Param, t.WorkDir, static_cast<uint8_t>(t.Console ? 1 : 0),
                   static_cast<uint8_t>(t.ImputMode)};
    // Through the command table's rules: nothing while a modal dialog is open, errors in the box.
    connect(a, &QAction::triggered, this, [this, info] {
      if (FForm.Modal()) return;
      // `RunConsoleTool` throws when the shell doesn't start, and an exception must not pass
      // through Qt's signal delivery, so it ends here.
      try {
        RunTool(info);
      } catch (const std::exception& e) {
        WideMessageDlg(U16(QString::fromLocal8Bit(e.what())), u"", u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok,
                       TMsgDlgType::Error);
      }
    });
    FForm.addAction(a);
    if (menu) menu->insertAction(first, a);
    FEntries.push_back(a);
  }
}

// ---- the tool dialogs ----------------------------------------------------------------------------

bool TToolRunner::EditToolDialog(TToolEntry& tool, bool adding) {
  // `tool` is written only after the dialog has been accepted, so a cancelled edit leaves the
  // caller's entry as it was. The widgets belong to `dlg` and can still be read after it closes,
  // until this function returns.
  QDialog dlg(&FForm);
  dlg.setObjectName(QStringLiteral("ToolEdit"));
  dlg.setWindowTitle(adding ? QStringLiteral("ツールの追加") : QStringLiteral("ツールの編集"));
  auto* column = new QVBoxLayout(&dlg);
  auto* form = new QFormLayout;
  column->addLayout(form);
  auto* name = new QLineEdit(Q(tool.Name), &dlg);
  name->setObjectName(QStringLiteral("Name"));
  auto* path = new QLineEdit(Q(tool.Src), &dlg);
  path->setObjectName(QStringLiteral("Src"));
  auto* params = new QLineEdit(Q(tool.Param), &dlg);
  params->setObjectName(QStringLiteral("Param"));
  auto* folder = new QLineEdit(Q(tool.WorkDir), &dlg);
  folder->setObjectName(QStringLiteral("WorkDir"));
  auto* key = new QKeySequenceEdit(&dlg);
  key->setObjectName(QStringLiteral("Key"));
  if (tool.Key) key->setKeySequence(QKeySequence(QtFromShortcut(tool.Key)));
  auto withButton = [&dlg](QLineEdit* edit, QPushButton*& button) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    button = new QPushButton(QStringLiteral("..."), &dlg);
    row->addWidget(button);
    return row;
  };
  QPushButton *pathButton = nullptr, *folderButton = nullptr;
  form->addRow(QStringLiteral("名前(&N)"), name);
  form->addRow(QStringLiteral("ツールのフルパス(&T)"), withButton(path, pathButton));
  form->addRow(QStringLiteral("パラメータ(&P)"), params);
  form->addRow(QStringLiteral("作業フォルダ(&W)"), withButton(folder, folderButton));
  form->addRow(QStringLiteral("ショートカットキー(&K)"), key);
  auto* console = new QCheckBox(QStringLiteral("コンソールアプリケーション(&C)"), &dlg);
  console->setObjectName(QStringLiteral("Console"));
  console->setChecked(tool.Console);
  column->addWidget(console);
  auto* input = new QGroupBox(QStringLiteral("標準入力"), &dlg);
  auto* inputRow = new QHBoxLayout(input);
  // The array index is the stored `ImputMode`: 0 none, 1 selection, 2 whole text. The buttons
  // share one parent, which makes them exclusive.
  QRadioButton* modes[3] = {new QRadioButton(QStringLiteral("なし(&O)"), input),
                            new QRadioButton(QStringLiteral("選択文字列(&S)"), input),
                            new QRadioButton(QStringLiteral("すべて(&A)"), input)};
  for (int i = 0; i < 3; ++i) {
    modes[i]->setObjectName(QStringLiteral("Input%1").arg(i));
    inputRow->addWidget(modes[i]);
  }
  // The value comes from the settings and may be out of range: 7 selects the last button, -1 the
  // first.
  modes[std::clamp(tool.ImputMode, 0, 2)]->setChecked(true);
  column->addWidget(input);
  auto* note = new QLabel(QStringLiteral(
      "%f 編集中のファイルのパス　%n 編集中ファイルのファイル名　%d 編集中ファイルのフォルダのパス\n"
      "%e エディタのパス　%N エディタのファイル名　%D エディタのフォルダのパス\n"
      "%w ルートフォルダ　%s システムのプログラムフォルダ　%g プログラムフォルダ　%t 一時フォルダ\n"
      "%p ドキュメントフォルダ　%r キャレットの行　%c キャレットの桁　%W ツールの終了を待つ　%% %\n"
      "ファイル名などの値はシェル用に自動で引用されます。"), &dlg);
  note->setWordWrap(true);
  column->addWidget(note);
  auto* required = new QLabel(QStringLiteral("名前、ツールのフルパスは必須項目です。"), &dlg);
  column->addWidget(required);
  auto* buttons = new QDialogButtonBox(&dlg);
  QPushButton* ok = buttons->addButton(QStringLiteral("O K"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OK"));
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  auto update = [=] { ok->setEnabled(!name->text().isEmpty() && !path->text().isEmpty()); };
  connect(name, &QLineEdit::textChanged, &dlg, update);
  connect(path, &QLineEdit::textChanged, &dlg, update);
  // Called once by hand, because the fields were filled before the connections were made; a new
  // tool starts with OK disabled.
  update();
  connect(pathButton, &QPushButton::clicked, &dlg, [&dlg, path] {
    QString current = path->text();
    // Takes off the quotes that this handler adds below: `"/opt/my tool/run"` is looked up without
    // them, and the file dialog opens in `/opt/my tool`. The minimum of 3 characters leaves a bare
    // pair of quotes alone; it names no file, so the dialog opens in `/usr/bin`.
    if (current.size() >= 3 && current.startsWith(QLatin1Char('"')) && current.endsWith(QLatin1Char('"')))
      current = current.mid(1, current.size() - 2);
    const QString start = QFileInfo(current).isFile() ? QFileInfo(current).absolutePath() : QStringLiteral("/usr/bin");
    QString chosen = QFileDialog::getOpenFileName(&dlg, QString(), start, QStringLiteral("すべてのファイル (*)"));
    if (chosen.isEmpty()) return;
    // The field holds a piece of a command line, so a path with a space is quoted to stay one
    // word.
    if (chosen.contains(QLatin1Char(' '))) chosen = QLatin1Char('"') + chosen + QLatin1Char('"');
    path->setText(chosen);
  });
  connect(folderButton, &QPushButton::clicked, &dlg, [&dlg, folder] {
    const QString chosen = QFileDialog::getExistingDirectory(&dlg, QStringLiteral("作業フォルダを選択してください。"),
                                                             folder->text());
    if (!chosen.isEmpty()) folder->setText(chosen);
  });
  // The button is checked as well because `ShowDialog` may report acceptance without a click on
  // it, and an entry without a name or path must not get through.
  if (!ShowDialog(dlg) || !ok->isEnabled()) return false;
  tool.Name = U16(name->text());
  tool.Src = U16(path->text());
  tool.Param = U16(params->text());
  tool.WorkDir = U16(folder->text());
  const QKeySequence seq = key->keySequence();
  // The editor widget can record several key strokes in a row; the first one is kept, and an empty
  // sequence is stored as 0.
  tool.Key = seq.isEmpty() ? 0 : ShortcutFromQt(seq[0].key(), seq[0].keyboardModifiers());
  tool.Console = console->isChecked();
  tool.ImputMode = modes[1]->isChecked() ? 1 : modes[2]->isChecked() ? 2 : 0;
  return true;
}

void TToolRunner::ToolSetDialog() {
  if (!FForm.Settings().Active()) return;
  // A working copy: the buttons below change `rows` alone, and cancelling the dialog drops it
  // without touching the settings.
  std::vector<TToolEntry> rows = TSettings::ReadTools(FForm.Settings());
  QDialog dlg(&FForm);
  dlg.setObjectName(QStringLiteral("ToolSet"));
  dlg.setWindowTitle(QStringLiteral("ツールの設定"));
  dlg.resize(640, 360);
  auto* column = new QVBoxLayout(&dlg);
  column->addWidget(new QLabel(QStringLiteral("ツールを登録します。"), &dlg));
  auto* middle = new QHBoxLayout;
  column->addLayout(middle, 1);
  auto* list = new QTreeWidget(&dlg);
  list->setObjectName(QStringLiteral("ToolList"));
  list->setRootIsDecorated(false);
  list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("ツールのフルパス"), QStringLiteral("パラメータ"),
                         QStringLiteral("作業フォルダ"), QStringLiteral("ショートカットキー")});
  middle->addWidget(list, 1);
  auto* side = new QVBoxLayout;
  middle->addLayout(side);
  auto button = [&dlg, side](const char16_t* text, const char* name) {
    auto* b = new QPushButton(Q(text), &dlg);
    b->setObjectName(QString::fromLatin1(name));
    side->addWidget(b);
    return b;
  };
  QPushButton* add = button(u"追加(&A)", "Add");
  QPushButton* edit = button(u"編集(&E)", "Edit");
  QPushButton* remove = button(u"削除(&D)", "Delete");
  QPushButton* clear = button(u"全削除(&L)", "Clear");
  QPushButton* up = button(u"↑(&U)", "Up");
  QPushButton* down = button(u"↓(&N)", "Down");
  side->addStretch(1);
  // Rebuilds the whole list from `rows`, so that an item's index in the list is its index in
  // `rows`, which the handlers depend on; sorting the widget would break that. A `select` outside
  // the list selects nothing.
  auto refill = [&rows, list](int select) {
    list->clear();
    for (const TToolEntry& t : rows)
      new QTreeWidgetItem(list, {Q(t.Name), Q(t.Src), Q(t.Param), Q(t.WorkDir), KeyText(t.Key)});
    if (select >= 0 && select < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(select));
  };
  refill(0);
  // Gives -1 when no row is current, so each caller tests for it before indexing `rows`.
  auto current = [list] { return list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1; };
  connect(add, &QPushButton::clicked, &dlg, [&, this] {
    TToolEntry t;
    if (!EditToolDialog(t, true)) return;
    rows.push_back(std::move(t));
    refill(static_cast<int>(rows.size()) - 1);
  });
  auto editCurrent = [&, this] {
    const int i = current();
    if (i < 0) return;
    TToolEntry t = rows[static_cast<std::size_t>(i)];
    if (!EditToolDialog(t, false)) return;
    rows[static_cast<std::size_t>(i)] = std::move(t);
    refill(i);
  };
  connect(edit, &QPushButton::clicked, &dlg, editCurrent);
  connect(list, &QTreeWidget::itemDoubleClicked, &dlg, editCurrent);
  connect(remove, &QPushButton::clicked, &dlg, [&] {
    const int i = current();
    if (i < 0) return;
    rows.erase(rows.begin() + i);
    // Selects the row that moved up into the gap, or the new last one: deleting index 2 of 3 rows
    // gives min(2, 1) = 1. Deleting the only row gives -1, so nothing is selected.
    refill(std::min(i, static_cast<int>(rows.size()) - 1));
  });
  connect(clear, &QPushButton::clicked, &dlg, [&] {
    if (rows.empty()) return;
    if (WideMessageDlg(u"すべての項目を削除しますか？", u"全削除。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                       TMsgDlgType::Confirmation) != TModalResult::Yes)
      return;
    rows.clear();
    refill(-1);
  });
  auto move = [&](int step) {
    const int i = current();
    const int j = i + step;
    // Testing `j` alone is not enough: with no current row, a step down gives j = -1 + 1 = 0,
    // which looks valid. At either end of the list the move is ignored, and otherwise the
    // selection follows the moved row.
    if (i < 0 || j < 0 || j >= static_cast<int>(rows.size())) return;
    std::swap(rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(j)]);
    refill(j);
  };
  connect(up, &QPushButton::clicked, &dlg, [move] { move(-1); });
  connect(down, &QPushButton::clicked, &dlg, [move] { move(1); });
  auto* buttons = new QDialogButtonBox(&dlg);
  buttons->addButton(QStringLiteral("O K"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  // While this is set, the menu entries ignore their shortcuts, so no tool starts while the list
  // is being edited. It also covers the edit dialogs opened from here.
  FForm.SetModal(true);
  const bool accepted = ShowDialog(dlg);
  FForm.SetModal(false);
  if (!accepted) return;
  // Stored before the rebuild, since `RebuildMenu` reads the tools back from the settings and not
  // from `rows`.
  TSettings::WriteTools(FForm.Settings(), rows);
  RebuildMenu();
}

}  // namespace qarvin
