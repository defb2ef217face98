#include <QApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/DataFolders.h"
#include "files/OpenRequests.h"
#include "shell/QarvinMainForm.h"
#include "shell/QtMessageDlg.h"
#include "shell/SingleInstance.h"

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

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
  // Without a display Qt would abort with a toolkit error; say what to do instead.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "qarvin: no display found; run it under a virtual X server: xvfb-run -a %s [file]\n",
                 argv[0]);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qarvin v3"));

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
  instance.OnRequest = [&form](const std::u16string& text) { form.OpenRequests(text); };
  instance.Listen();
  // Our own arguments take the path of a second start's.
  std::u16string text;
  if (!payload.empty() && qarvin::DecodeHandOver(payload, text)) form.OpenRequests(text);
  form.PlaceWindow();
  form.show();
  return app.exec();
}
