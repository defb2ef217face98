// The clipboard history: its watcher, panel and commands on the main window.
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>

#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/cliphistory/WideClipWatch.h"

namespace qarvin {

namespace {

// Holds the watcher and the panel for the window's lifetime. The watcher starts when the window is
// first shown, takes the history file then, and writes it back when the window closes.
class TClipHistoryHost : public QObject {
 public:
  explicit TClipHistoryHost(TQarvinMainForm& form) : QObject(&form), FForm(form) {
    setObjectName(QStringLiteral("ClipHistoryHost"));
    form.installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { Save(); });
  }

  TWideClipWatch* Watch() const { return FWatch; }

  void Start() {
    if (FWatch) return;
    const TClipboardOptions o = TSettings::ReadClipboardOptions(FForm.Settings());
    FWatch = new TWideClipWatch(this, false);
    FWatch->setObjectName(QStringLiteral("ClipWatch"));
    const std::string file = FilePath();
    if (!file.empty() && o.Check && !o.Clear) {
      try {
        FWatch->History().LoadFromFile(file);
      } catch (...) {
        // A history that cannot be read is optional work: start empty.
      }
    }
    FWatch->History().SetMaxCount(o.Max);
    FWatch->SetEnabled(o.Check);
    FDock = new QDockWidget(QStringLiteral("クリップボード"), &FForm);
    FDock->setObjectName(QStringLiteral("ClipDock"));
    FPanel = new TClipPanel(FForm, *FWatch, FDock);
    FDock->setWidget(FPanel);
    FForm.addDockWidget(Qt::LeftDockWidgetArea, FDock);
    FDock->hide();
  }

  void Save() {
    if (!FWatch) return;
    const TClipboardOptions o = TSettings::ReadClipboardOptions(FForm.Settings());
    const std::string file = FilePath();
    if (file.empty() || !o.Check || o.Clear) return;
    try {
      FWatch->History().SaveToFile(file);
    } catch (...) {
      // Errors of optional work are swallowed.
    }
  }

  void TogglePanel() {
    Start();
    FDock->setVisible(!FDock->isVisible());
  }

  void ShowDialog() {
    if (!FWatch || FWatch->Count() == 0) {
      WideMessageDlg(u"クリップボードの履歴はありません。", u"履歴なし。", u"クリップボード履歴", 0, 0, 255,
                     TMsgDlgButtons::Ok, TMsgDlgType::Information);
      return;
    }
    TClipHistoryDialog dlg(FForm, *FWatch);
    if (FForm.DialogShown)
      FForm.DialogShown(dlg);
    else
      dlg.exec();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &FForm) {
      if (e->type() == QEvent::Show) Start();
      // Written at every close request: a close that is then cancelled loses nothing by it.
      if (e->type() == QEvent::Close) Save();
    }
    return false;
  }

 private:
  std::string FilePath() const {
    const std::string& dir = FForm.Folders().UserDataDir;
    return dir.empty() ? std::string() : dir + "Clip.dat";
  }

  TQarvinMainForm& FForm;
  TWideClipWatch* FWatch = nullptr;
  QDockWidget* FDock = nullptr;
  TClipPanel* FPanel = nullptr;
};

}  // namespace

void InstallClipHistory(TQarvinMainForm& form) {
  auto* host = new TClipHistoryHost(form);
  form.AddCommand("ActClipboard", [host] { host->ShowDialog(); });
  form.AddCommand("ActClipPanel", [host] { host->TogglePanel(); });
}

}  // namespace qarvin
