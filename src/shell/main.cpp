#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "editor/WideEditor.h"
#include "shell/MainWindow.h"
#include "shell/QtMessageDlg.h"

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

}  // namespace

int main(int argc, char** argv) {
  // Without a display Qt would abort with a toolkit error; say what to do instead.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "qarvin: no display found; run it under a virtual X server: xvfb-run -a %s [file]\n",
                 argv[0]);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qarvin v3"));
  qarvin::TQtMessageDlg dialogs;
  qarvin::TWideMessageDlgScope scope(&dialogs);
  qarvin::TMainWindow window;
  const QStringList args = QApplication::arguments();
  if (Set("QARVIN_EXIT_AFTER_FIRST_PAINT")) new TFirstPaintProbe(window.Editor()->viewport());
  if (args.size() > 1) window.OpenFile(args.at(1));
  window.resize(900, 640);
  window.show();
  return app.exec();
}
