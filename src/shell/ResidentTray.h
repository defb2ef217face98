#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace qarvin {

class TQarvinMainForm;

// The life of the main window around the notification area: hiding it with its documents
// (ActHide), staying resident after a close when the settings ask for it, showing it again from the
// icon or a second start, and the exit commands (ActExit, ActTerminate). Without a notification
// area nothing may vanish with the user's work: hiding minimises instead and closing ends the
// program as usual.
class TResidentTray : public QObject {
  Q_OBJECT

 public:
  enum class TMode { Shown, Resident, Hidden };

  // Adds ActHide, ActExit and ActTerminate to the form's commands.
  explicit TResidentTray(TQarvinMainForm& form);
  ~TResidentTray() override;

  // Whether the desktop offers a notification area now; tests replace it.
  std::function<bool()> TrayAvailable;

  TMode Mode() const { return FMode; }
  // 0 none, 1 normal, 2 maximised: how the window looked when it went to the notification area.
  int RememberedState() const { return FRememberedState; }
  // Null until the icon was first needed.
  QSystemTrayIcon* Icon() const { return FIcon.get(); }
  QMenu* ResideMenu() const { return FResideMenu.get(); }
  QMenu* HideMenu() const { return FHideMenu.get(); }

  // ActHide: the window goes to the notification area with its documents.
  void Hide();
  // After a confirmed close query: true when the window stays resident instead of closing (the
  // Reside setting, a notification area, and no ActTerminate under way).
  bool CloseToTray();
  // Shows the window as it was before it went away, with a document in it, and in front.
  void BringToFront();
  // Every showing after the first: the icon goes away.
  void Showing();
  // While the window is away: when the notification area is gone, the window comes back minimised.
  // A timer calls it.
  void CheckTray();

 private:
  void Iconify(TMode mode);
  void Restore(bool minimised);
  void EnsureIcon();
  void FillHistory(QMenu* menu);
  void OpenFromHistory(size_t index, const std::u16string& path);

  TQarvinMainForm& FForm;
  TMode FMode = TMode::Shown;
  int FRememberedState = 0;
  bool FTerminating = false;
  bool FQuitOnLastWindowClosed = true;
  std::unique_ptr<QSystemTrayIcon> FIcon;
  std::unique_ptr<QMenu> FResideMenu, FHideMenu;
  QTimer* FWatch = nullptr;
};

}  // namespace qarvin
