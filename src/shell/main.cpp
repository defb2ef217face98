#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "shell/MainWindow.h"
#include "shell/QtMessageDlg.h"

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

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
  if (args.size() > 1) window.OpenFile(args.at(1));
  window.resize(900, 640);
  window.show();
  return app.exec();
}
