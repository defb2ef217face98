#include "scripting/BatchRun.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "batch/BatchAnswers.h"
#include "batch/BatchOptions.h"
#include "encoding/TextFile.h"
#include "files/DataFolders.h"
#include "platform/WideMessageDlg.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptSite.h"
#include "shell/ExChildForm.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

enum : int { kExitOk = 0, kExitScriptError = 1, kExitStart = 2, kExitInterrupted = 3, kExitNoEngine = 4 };

std::string Utf8(std::u16string_view s) { return QString::fromUtf16(s.data(), s.size()).toStdString(); }

// Line breaks of a message shown on one line of standard error.
std::string OneLine(std::u16string_view s) {
  std::u16string flat;
  flat.reserve(s.size());
  bool inBreak = false;
  for (char16_t c : s) {
    if (c == u'\r' || c == u'\n') {
      inBreak = true;
      continue;
    }
    if (inBreak && !flat.empty()) flat += u" / ";
    inBreak = false;
    flat += c;
  }
  return Utf8(flat);
}

void Say(const std::string& text) { std::fprintf(stderr, "qarvin: %s\n", text.c_str()); }

// ---- Ctrl+C
// A signal may arrive on any thread and at any moment (in the middle of a save as well): the handler
// only notes it and wakes a watcher thread, which asks the running engine to stop at its next
// statement. Whatever the program does at that moment (writing a file) finishes first.
volatile std::sig_atomic_t gInterruptRequested = 0;
int gWakePipe[2] = {-1, -1};

extern "C" void OnInterruptSignal(int) {
  gInterruptRequested = 1;
  const int saved = errno;
  const char c = 'i';
  [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &c, 1);
  errno = saved;
}

class TInterrupt {
 public:
  TInterrupt() {
    if (::pipe2(gWakePipe, O_CLOEXEC) != 0) return;
    struct sigaction sa = {};
    sa.sa_handler = OnInterruptSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &FOldInt);
    ::sigaction(SIGTERM, &sa, &FOldTerm);
    FThread = std::thread([this] { Watch(); });
  }
  ~TInterrupt() {
    if (!FThread.joinable()) return;
    ::sigaction(SIGINT, &FOldInt, nullptr);
    ::sigaction(SIGTERM, &FOldTerm, nullptr);
    const char c = 'q';
    [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &c, 1);
    FThread.join();
    ::close(gWakePipe[0]);
    ::close(gWakePipe[1]);
    gWakePipe[0] = gWakePipe[1] = -1;
  }
  bool Requested() const { return gInterruptRequested != 0; }
  // The engine to stop (nullptr: none runs any more).
  void SetEngine(QJSEngine* engine) {
    std::lock_guard<std::mutex> lock(FMutex);
    FEngine = engine;
    if (FEngine && Requested()) FEngine->setInterrupted(true);
  }

 private:
  void Watch() {
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(gWakePipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == 'q') return;
      std::lock_guard<std::mutex> lock(FMutex);
      if (FEngine) FEngine->setInterrupted(true);
    }
  }

  struct sigaction FOldInt = {}, FOldTerm = {};
  std::thread FThread;
  std::mutex FMutex;
  QJSEngine* FEngine = nullptr;
};

// ---- questions

// Every message box and dialog of the run: answered by the answers file or the policy, and told on
// standard error, so that the log shows what was decided in the user's place.
class TBatchDialogs : public QObject, public IWideMessageDlg {
 public:
  explicit TBatchDialogs(const TBatchAnswers& answers) : FAnswers(answers) {}

  TModalResult Show(const std::u16string& message, const std::u16string& heading, const std::u16string& caption,
                    std::uintptr_t, int focusButton, int, TMsgDlgButtons buttons, TMsgDlgType) override {
    const TBatchQuestion question = ClassifyMessage(heading);
    TModalResult answer = PolicyAnswer(question, buttons, focusButton);
    std::string how = "policy";
    const std::string texts = Utf8(heading) + "\n" + Utf8(message) + "\n" + Utf8(caption);
    if (const TBatchAnswerRule* rule = FAnswers.Find(question, texts)) {
      const TModalResult fitted = rule->Answer == TModalResult::None ? answer : FitAnswer(rule->Answer, buttons);
      if (fitted == TModalResult::None) {
        how = "answers line " + std::to_string(rule->Line) + " names a button this box lacks; policy";
      } else {
        answer = fitted;
        how = "answers line " + std::to_string(rule->Line);
      }
    }
    Say("[" + Utf8(caption) + "] " + Utf8(heading) + (heading.empty() ? "" : " ") + OneLine(message) + " -> " +
        AnswerName(answer) + " (" + QuestionName(question) + ", " + how + ")");
    return answer;
  }

  // A dialog: true to accept it as it stands.
  bool Dialog(const QDialog& dialog) {
    const QString title = dialog.windowTitle().isEmpty() ? dialog.objectName() : dialog.windowTitle();
    TModalResult answer = PolicyAnswer(TBatchQuestion::Dialog, TMsgDlgButtons::OkCancel, 0);
    std::string how = "policy";
    if (const TBatchAnswerRule* rule = FAnswers.Find(TBatchQuestion::Dialog, title.toStdString())) {
      const TModalResult fitted =
          rule->Answer == TModalResult::None ? answer : FitAnswer(rule->Answer, TMsgDlgButtons::OkCancel);
      if (fitted != TModalResult::None) {
        answer = fitted;
        how = "answers line " + std::to_string(rule->Line);
      }
    }
    Say("dialog \"" + title.toStdString() + "\" -> " + AnswerName(answer) + " (" + how + ")");
    return answer == TModalResult::Ok;
  }

 protected:
  // The safety net for a modal dialog that some code runs itself instead of through the window's
  // hook: it is answered as soon as it shows, so that nothing waits for a user who is not there.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      // A progress window asks nothing: cancelling it would stop the work it shows.
      if (dialog && dialog->isModal() && !qobject_cast<QProgressDialog*>(dialog)) {
        const bool accept = Dialog(*dialog);
        QTimer::singleShot(0, dialog, [dialog, accept] { accept ? dialog->accept() : dialog->reject(); });
      }
    }
    return false;
  }

 private:
  const TBatchAnswers& FAnswers;
};

// ---- console

class TBatchConsole : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void Write(int stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    FILE* out = stream == 2 ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
  }
};

// console.log and console.info write standard output, console.warn and console.error standard
// error; the arguments are joined by blanks as browsers and node do.
const char* const kConsole = R"JS(
(function (sink) {
  function text(args) {
    var s = '';
    for (var i = 0; i < args.length; ++i) {
      var a = args[i], t;
      if (typeof a === 'string') t = a;
      else { try { t = String(a); } catch (e) { t = '[object]'; } }
      s += i ? ' ' + t : t;
    }
    return s;
  }
  return {
    log: function () { sink.Write(1, text(arguments)); },
    info: function () { sink.Write(1, text(arguments)); },
    debug: function () { sink.Write(1, text(arguments)); },
    warn: function () { sink.Write(2, text(arguments)); },
    error: function () { sink.Write(2, text(arguments)); }
  };
})
)JS";

void InstallConsole(QJSEngine& engine, TBatchConsole& console) {
  QJSValue make = engine.evaluate(QString::fromLatin1(kConsole), QStringLiteral(":/qarvin/console.js"));
  QJSEngine::setObjectOwnership(&console, QJSEngine::CppOwnership);
  engine.globalObject().setProperty(QStringLiteral("console"), make.call({engine.newQObject(&console)}));
}

// ---- folders

// The user's folders; while the user has none (no start has made them yet) the shipped data is read
// in their place, since a batch run writes nothing of its own.
TDataFolders BatchFolders(const std::string& programDir, const std::string& shipped) {
  TDataFolders f = ComputeDataFolders(TFolderEnvironment::System(programDir));
  if (QFileInfo(QString::fromStdString(f.UserDataDir)).isDir() || shipped.empty()) return f;
  const std::string old = f.UserDataDir;
  for (std::string* path : {&f.SettingsFile, &f.EventsDir, &f.ProjectsDir, &f.MacroDir})
    if (path->rfind(old, 0) == 0) *path = shipped + path->substr(old.size());
  f.UserDataDir = shipped;
  return f;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// ---- the run

int Run(const TBatchOptions& options, const TBatchAnswers& answers, TInterrupt& interrupt,
        const std::function<std::string(const std::string&)>& shippedDataDir) {
  const std::string programDir = QApplication::applicationDirPath().toStdString() + "/";
  const TDataFolders folders = BatchFolders(programDir, shippedDataDir ? shippedDataDir(programDir) : std::string());

  // The script first: a run that cannot start should not pay for the window.
  const QString scriptPath = QFileInfo(QFile::decodeName(options.Script.c_str())).absoluteFilePath();
  if (!QFileInfo(scriptPath).isFile()) {
    Say(options.Script + ": no such script");
    return kExitStart;
  }
  const std::u16string language = EngineForExtension(scriptPath.toStdU16String());
  if (!EngineAvailable(language)) {
    Say(options.Script + ": no script engine for " + Utf8(language));
    return kExitNoEngine;
  }
  TLoadRec script;
  if (!LoadTextFile(QFile::encodeName(scriptPath).toStdString(), script, 0, RetCodeLf) || script.CodePage == -1) {
    Say(options.Script + ": the script cannot be read");
    return kExitStart;
  }

  TBatchDialogs dialogs(answers);
  TWideMessageDlgScope scope(&dialogs);
  qApp->installEventFilter(&dialogs);
  TQarvinMainForm form(folders);
  form.KeepSafetyCopies = false;
  form.DialogShown = [&dialogs](QDialog& dialog) { return dialogs.Dialog(dialog); };
  form.SaveAsPrompt = [](TExChildForm& doc, QString&, std::int32_t&, std::int32_t&) {
    Say("save as \"" + doc.DisplayName().toStdString() + "\" -> Cancel (a batch run saves only to a document's own file)");
    return false;
  };
  form.ReloadAsk = [](TExChildForm& doc, std::int32_t&) {
    Say("reload \"" + doc.DisplayName().toStdString() + "\" -> Cancel");
    return false;
  };
  form.FilePropertyShown = [](QDialog&) {};
  TScriptHost& host = InstallScripting(form, false);
  // The watchdog guards a window that a script holds; here nobody waits on one and long runs are the
  // point. Ctrl+C is the way to stop.
  host.SetWatchdogLimit(std::numeric_limits<int>::max());

  TNewEdit open(form);
  for (const std::string& name : options.Files) {
    const QFileInfo file(QFile::decodeName(name.c_str()));
    if (!file.isFile()) {
      Say(name + ": no such file");
      return kExitStart;
    }
    TFileInfoRec rec;
    rec.Path = file.absoluteFilePath().toStdU16String();
    form.OpenFiles({rec});
    const TExChildForm* doc = form.ActiveDocument();
    if (!doc || QFileInfo(doc->FileName) != file) {
      Say(name + ": the file cannot be opened as a document");
      return kExitStart;
    }
  }
  // As the window starts with one untitled document when it is given no file.
  if (options.Files.empty()) open.NewDocument(0);
  if (interrupt.Requested()) return kExitInterrupted;

  // Before the site: the engine may still refer to it while it goes.
  TBatchConsole console;
  std::shared_ptr<TScriptSite> site;
  try {
    site = host.CreateScriptSite(language);
  } catch (const TScriptError& e) {
    Say(options.Script + ": " + Utf8(e.Message()));
    return kExitNoEngine;
  }
  site->ScriptFileName = scriptPath.toStdU16String();
  InstallConsole(site->Engine(), console);

  interrupt.SetEngine(&site->Engine());
  TScriptRunError error;
  try {
    error = host.RunUnreported(site, script.Text);
  } catch (const std::exception& e) {
    error.Failed = true;
    error.Message = QString::fromUtf8(e.what()).toStdU16String();
  }
  interrupt.SetEngine(nullptr);
  std::fflush(stdout);
  if (interrupt.Requested() || error.Interrupted) {
    Say(options.Script + ": interrupted");
    return kExitInterrupted;
  }
  if (error.Failed) {
    const std::string where = error.Line > 0 ? options.Script + ":" + std::to_string(error.Line) : options.Script;
    std::fprintf(stderr, "%s: %s\n", where.c_str(), OneLine(error.Message).c_str());
    return kExitScriptError;
  }
  return kExitOk;
}

}  // namespace

int RunBatch(int argc, char** argv, const std::function<std::string(const std::string& programDir)>& shippedDataDir) {
  TBatchOptions options;
  std::string error;
  if (!ParseBatchOptions(Arguments(argc, argv), options, error)) {
    Say(error);
    std::fputs(BatchUsage(), stderr);
    return kExitStart;
  }
  TBatchAnswers answers;
  if (!options.AnswersFile.empty()) {
    QFile file(QFile::decodeName(options.AnswersFile.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
      Say(options.AnswersFile + ": " + file.errorString().toStdString());
      return kExitStart;
    }
    // Answers are a few lines; a file far larger than that is not an answers file.
    const QByteArray bytes = file.read(1 << 20);
    if (!answers.Parse(std::string_view(bytes.constData(), size_t(bytes.size())), error)) {
      Say(options.AnswersFile + ":" + error);
      return kExitStart;
    }
  }

  TInterrupt interrupt;
  // No window is ever shown: the off-screen platform needs no display, and starts faster than one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Our own arguments are not Qt's: a file named "-style" must not be taken for an option.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("Qarvin v3"));
  int status = Run(options, answers, interrupt, shippedDataDir);
  std::fflush(stdout);
  return status;
}

}  // namespace qarvin

#include "BatchRun.moc"
