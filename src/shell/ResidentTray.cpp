#include "shell/ResidentTray.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

namespace {

// The program ships no image files; its icon is drawn once.
QIcon ProgramIcon() {
  if (!QApplication::windowIcon().isNull()) return QApplication::windowIcon();
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(44);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
  p.end();
  return QIcon(pixmap);
}

}  // namespace

TResidentTray::TResidentTray(TQarvinMainForm& form)
    : QObject(&form), TrayAvailable(&QSystemTrayIcon::isSystemTrayAvailable), FForm(form) {
  form.AddCommand("ActHide", [this, &form] {
    Hide();
    form.Events().Hidden();
  });
  // Both exits show the window first, so that the close questions have a window to belong to.
  form.AddCommand("ActExit", [this] {
    if (!FForm.isVisible()) BringToFront();
    FForm.close();
  });
  form.AddCommand("ActTerminate", [this] {
    if (!FForm.isVisible()) BringToFront();
    // Only this close may end a resident program; a cancelled one leaves the next close as it was.
    FTerminating = true;
    FForm.close();
    FTerminating = false;
  });

  // The two menus of the icon: after a resident close, and while hidden with documents.
  FResideMenu = std::make_unique<QMenu>();
  FResideMenu->setObjectName(QStringLiteral("MenuResideTask"));
  QAction* show = FResideMenu->addAction(QStringLiteral("表示する(&S)"), this, [this] { BringToFront(); });
  show->setObjectName(QStringLiteral("MenuResideShow"));
  QAction* open = FResideMenu->addAction(QStringLiteral("開く(&O)..."), this, [this] {
    BringToFront();
    FForm.Execute("ActFileOpen");
  });
  open->setObjectName(QStringLiteral("MenuResideOpen"));
  QMenu* history = FResideMenu->addMenu(QStringLiteral("ファイル履歴(&H)"));
  history->setObjectName(QStringLiteral("MenuResideHis"));
  // Filled as the icon's menu opens, so that an empty history shows disabled.
  connect(FResideMenu.get(), &QMenu::aboutToShow, this, [this, history] { FillHistory(history); });
  FResideMenu->addSeparator();
  QAction* terminate = FResideMenu->addAction(form.Action("ActTerminate")->text(), this,
                                              [this] { FForm.Execute("ActTerminate"); });
  terminate->setObjectName(QStringLiteral("MenuResideTerminate"));

  FHideMenu = std::make_unique<QMenu>();
  FHideMenu->setObjectName(QStringLiteral("MenuHideTask"));
  FHideMenu->addAction(QStringLiteral("表示する(&S)"), this, [this] { BringToFront(); })
      ->setObjectName(QStringLiteral("MenuHideShow"));
  FHideMenu->addSeparator();
  FHideMenu->addAction(form.Action("ActExit")->text(), this, [this] { FForm.Execute("ActExit"); })
      ->setObjectName(QStringLiteral("MenuHideExit"));
  FHideMenu->addAction(form.Action("ActTerminate")->text(), this, [this] { FForm.Execute("ActTerminate"); })
      ->setObjectName(QStringLiteral("MenuHideTerminate"));

  FWatch = new QTimer(this);
  FWatch->setInterval(2000);
  connect(FWatch, &QTimer::timeout, this, [this] { CheckTray(); });
}

TResidentTray::~TResidentTray() {
  if (FMode != TMode::Shown) QApplication::setQuitOnLastWindowClosed(FQuitOnLastWindowClosed);
}

void TResidentTray::EnsureIcon() {
  if (FIcon) return;
  FIcon = std::make_unique<QSystemTrayIcon>(ProgramIcon());
  FIcon->setToolTip(QStringLiteral("Qarvin"));
  connect(FIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Notification areas that speak the newer desktop protocol report one click and never a double
    // click; either shows the window.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) BringToFront();
  });
}

void TResidentTray::Iconify(TMode mode) {
  FRememberedState = FForm.isMaximized() ? 2 : 1;
  EnsureIcon();
  FIcon->setContextMenu(mode == TMode::Resident ? FResideMenu.get() : FHideMenu.get());
  FIcon->show();
  if (FMode == TMode::Shown) FQuitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
  // A dialog opened from the icon's menu and closed again must not end a program whose window is
  // hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  FMode = mode;
  FForm.hide();
  FWatch->start();
}

void TResidentTray::Hide() {
  if (!TrayAvailable()) {
    // Nothing would lead back to a hidden window and its unsaved documents: the task bar keeps it.
    FForm.showMinimized();
    return;
  }
  Iconify(TMode::Hidden);
}

bool TResidentTray::CloseToTray() {
  if (FTerminating || !FForm.Settings().Active() || !TSettings::ReadReside(FForm.Settings())) return false;
  // Without a notification area a resident program could only be found by starting it again.
  if (!TrayAvailable()) return false;
  Iconify(TMode::Resident);
  return true;
}

void TResidentTray::Restore(bool minimised) {
  if (!FForm.isVisible()) {
    Qt::WindowStates states = FForm.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (FRememberedState == 2) states |= Qt::WindowMaximized;
    if (minimised) states |= Qt::WindowMinimized;
    FForm.setWindowState(states);
    FForm.show();
  } else if (FForm.isMinimized() && !minimised) {
    FForm.setWindowState(FForm.windowState() & ~Qt::WindowMinimized);
  }
  // A resident program closed its documents; the frame is never shown empty.
  if (FForm.Tabs().Count() == 0) TNewEdit(FForm).NewDocument(0);
}

void TResidentTray::BringToFront() {
  Restore(false);
  FForm.raise();
  FForm.activateWindow();
}

void TResidentTray::Showing() {
  if (FIcon) FIcon->hide();
  if (FMode != TMode::Shown) QApplication::setQuitOnLastWindowClosed(FQuitOnLastWindowClosed);
  FMode = TMode::Shown;
  FWatch->stop();
}

void TResidentTray::CheckTray() {
  // The notification area went away (its host ended): the window comes back, minimised, before
  // anything it holds is out of reach.
  if (FMode != TMode::Shown && !TrayAvailable()) Restore(true);
}

void TResidentTray::FillHistory(QMenu* menu) {
  menu->clear();
  if (!FForm.Settings().Active()) return;
  const std::vector<std::u16string> files = TSettings::ReadFileHistory(FForm.Settings());
  for (size_t i = 0; i < files.size(); ++i) {
    const QString path = QString::fromStdU16String(files[i]);
    const QFileInfo info(path);
    QAction* a = menu->addAction(info.fileName() + QStringLiteral(" / ") + info.absolutePath());
    a->setStatusTip(path);
    connect(a, &QAction::triggered, this, [this, i, path] { OpenFromHistory(i, path.toStdU16String()); });
  }
  menu->setEnabled(!files.empty());
}

void TResidentTray::OpenFromHistory(size_t index, const std::u16string& path) {
  BringToFront();
  if (!QFileInfo(QString::fromStdU16String(path)).isFile()) {
    const TModalResult r = WideMessageDlg(path + u"\r\n\r\nこのファイルが見つかりませんでした。\r\n履歴から削除しますか？",
                                          u"ファイルが見つかりません。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                                          TMsgDlgType::Confirmation);
    if (r == TModalResult::Yes) TSettings::RemoveFileHistory(FForm.Settings(), index);
    return;
  }
  TFileInfoRec request;
  request.Path = path;
  FForm.OpenFiles({request});
}

}  // namespace qarvin
