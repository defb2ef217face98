#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <unistd.h>

#include "editor/WideEditor.h"
#include "files/DataFolders.h"
#include "batch/BatchOptions.h"
#include "files/OpenRequests.h"
#include "scripting/BatchRun.h"
#include "scripting/ScriptHost.h"
#include "shell/QarvinMainForm.h"
#include "shell/QtMessageDlg.h"
#include "shell/SingleInstance.h"

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

long PeakKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
  }
  return kb;
}

// For the open benchmark (QARVIN_EXIT_AFTER_FIRST_PAINT=1): once the editor has painted for the first
// time, print the monotonic clock and the peak memory so far, then quit. The benchmark subtracts the
// clock reading it took when it started the program.
class TFirstPaintProbe : public QObject {
 public:
  explicit TFirstPaintProbe(QWidget* painted) : QObject(painted) { painted->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && !FSeen) {
      FSeen = true;
      // After this paint event has been handled, not before it.
      QTimer::singleShot(0, [] {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("qarvin-first-paint monotonic-ns=%lld peak-kb=%ld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, PeakKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  bool FSeen = false;
};


// The shipped data beside the program, or the one the build made.
std::string ShippedDataDir(const std::string& programDir) {
  const std::string beside = programDir + "_Data/";
  if (QDir(QString::fromStdString(beside + "FileType")).exists()) return beside;
#ifdef QARVIN_BUILD_DATA_DIR
  const std::string built = std::string(QARVIN_BUILD_DATA_DIR) + "/";
  if (QDir(QString::fromStdString(built + "FileType")).exists()) return built;
#endif
  return beside;
}

}  // namespace

int main(int argc, char** argv) {
  {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (qarvin::IsBatchCommandLine(args)) return qarvin::RunBatch(argc, argv, ShippedDataDir);
  }
  // Without a display Qt would abort with a toolkit error; say what to do instead.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "qarvin: no display found; run it under a virtual X server: xvfb-run -a %s [file]\n",
                 argv[0]);
    return 1;
  }
  // The web preview's browser refuses to start its sandbox as root; it runs without one there.
  if (::geteuid() == 0 && !Set("QTWEBENGINE_DISABLE_SANDBOX")) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qarvin v3"));
  // The desktop entry names the program to the desktop; the icon is the installed theme's, or the
  // one built into the program when it runs from its build folder.
  QGuiApplication::setDesktopFileName(QStringLiteral("qarvin"));
  // Without a desktop session there is no icon theme: the toolbars fall back to one that is installed
  // with the program's dependencies. Set before the first icon lookup, which fixes the themes in use.
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qarvin"), QIcon(QStringLiteral(":/qarvin.svg"))));

  // Arguments are resolved against this process's own working folder before anything else, so that
  // the instance that opens them (this one or the running one) opens what the user named.
  std::vector<std::u16string> args;
  const QStringList qargs = QApplication::arguments();
  for (qsizetype i = 1; i < qargs.size(); ++i) args.push_back(qargs.at(i).toStdU16String());
  args = qarvin::ResolveArguments(args, QDir::currentPath().toStdString());
  const std::string payload = qarvin::EncodeHandOver(args);

  qarvin::TSingleInstance instance(qarvin::TSingleInstance::DefaultRuntimeDir());
  if (!instance.TryLock()) {
    // Another instance runs: hand it the command line and end either way.
    if (!instance.Send(payload)) std::fprintf(stderr, "qarvin: the running instance did not answer\n");
    return 0;
  }

  const std::string programDir = QApplication::applicationDirPath().toStdString() + "/";
  const qarvin::TDataFolders folders = qarvin::ComputeDataFolders(qarvin::TFolderEnvironment::System(programDir));
  qarvin::PrepareUserDataDir(ShippedDataDir(programDir), folders.UserDataDir);

  qarvin::TQtMessageDlg dialogs;
  qarvin::TWideMessageDlgScope scope(&dialogs);
  qarvin::TQarvinMainForm form(folders);
  qarvin::InstallScripting(form);
  instance.OnRequest = [&form](const std::u16string& text) { form.OpenRequests(text); };
  instance.Listen();
  // Our own arguments take the path of a second start's.
  std::u16string text;
  if (!payload.empty() && qarvin::DecodeHandOver(payload, text)) form.OpenRequests(text);
  if (Set("QARVIN_EXIT_AFTER_FIRST_PAINT")) {
    // The documents exist once the form has been shown; the probe watches the active one's first paint.
    form.OnFirstShow = [&form] {
      if (qarvin::TWideEditor* editor = form.ActiveEditor()) new TFirstPaintProbe(editor->viewport());
    };
  }
  form.PlaceWindow();
  form.show();
  return app.exec();
}
