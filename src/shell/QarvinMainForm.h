#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/TextFile.h"
#include "files/DataFolders.h"
#include "files/OpenRequests.h"
#include "settings/FoundList.h"
#include "settings/Settings.h"
#include "shell/ScriptEvents.h"

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QProgressBar;
class QToolButton;

namespace qarvin {

class TExChildForm;
class TExTabCtrl;
class TResidentTray;
class TPreviewFiles;
class TWideEditor;

// The main window: owns the documents (child windows in tabs), the settings document and the file
// types, and runs every user action through one command table.
class TQarvinMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Folders: where the settings and file types live (UserDataDir); an empty UserDataDir runs
  // without settings (the built-in defaults and no file types beyond a plain one).
  explicit TQarvinMainForm(const TDataFolders& folders, QWidget* parent = nullptr);
  ~TQarvinMainForm() override;

  // ---- commands
  struct TCommand {
    std::function<void()> Run;
    bool ModalSafe = false;  // runs even while a modal dialog is open
  };
  // Runs the command of that name ("ActFileSave"). False when there is none, when a modal dialog is
  // open (for the commands that are not modal-safe), or when it failed; a failure is shown in the
  // "Qarvin v3" box.
  bool Execute(std::string_view name);
  bool HasCommand(std::string_view name) const { return FCommands.count(std::string(name)) > 0; }
  // Adds (or replaces) a command and its action; menus, toolbars and keys find it by name. The key
  // map of the settings is applied to the commands present when the form is built.
  void AddCommand(const char* name, std::function<void()> run, bool modalSafe = false);
  QAction* Action(std::string_view name) const;
  // The toolbars of the settings file by their names ("File", "Edit", ...), or nullptr.
  QToolBar* ToolBar(const char* name) const;
  // While set (and while any modal dialog is open) commands and hand-over requests wait.
  bool Modal() const;
  void SetModal(bool on) { FModal = on; }

  // ---- documents
  TExTabCtrl& Tabs() const { return *FTabs; }
  TWideEditor* ActiveEditor() const;
  TExChildForm* ActiveDocument() const;
  TSettingsDocument& Settings() { return FSettings; }
  TFoundList& FoundList() { return FFoundList; }
  const TDataFolders& Folders() const { return FFolders; }
  int& UntitledCounter() { return FUntitledCounter; }

  // A command line (LF-separated arguments) from our own start or from a second start. Requests
  // that arrive before the first showing or during a modal dialog are queued.
  void OpenRequests(const std::u16string& text);
  void OpenFiles(const std::vector<TFileInfoRec>& requests);

  bool SaveDocument(int index);
  bool SaveDocumentAs(int index, bool addToRecent);
  // ActClose on the document at Index: the lock and modified questions, then the tab goes.
  bool CloseDocument(int index);
  // Closes every document from the last tab to the first with the five-button question; Locked
  // documents stay when SkipLocked. False when the user cancelled or a save failed.
  bool CloseAll(bool skipLocked);
  // Removes a document without asking (its caret is remembered); the frame never stays empty.
  void RemoveDocument(int index);
  // Closes the documents that are not locked on one side of the active one (Side -1 left, +1 right)
  // or on both (0), with the three-button question for modified ones. False when cancelled.
  bool CloseOthers(int side);
  // Where previews of unsaved text are written; their folder goes with the window.
  TPreviewFiles& PreviewFiles() { return *FPreviewFiles; }
  // The tab bar's popup menu: the commands the settings list for it.
  void FillTabPopup(QMenu& menu);
  // The tab bar above the documents or below them.
  void SetTabBarBottom(bool bottom);
  // The bar on the status bar while a large text is parsed, or none.
  QProgressBar* ParseProgress() const { return FParseProgress; }

  // Replaces the save dialog (tests): path, encoding and line ends; false = cancelled.
  std::function<bool(TExChildForm& doc, QString& path, std::int32_t& codePage, std::int32_t& retCode)> SaveAsPrompt;

  // Replaces the reload dialog (tests): the encoding to read with; false = cancelled.
  std::function<bool(TExChildForm& doc, std::int32_t& codePage)> ReloadAsk;

  // Replaces showing the file-property dialog (tests look at it instead).
  std::function<void(QDialog& dialog)> FilePropertyShown;
  // Replaces running the go-to-line and empty-line dialogs (tests fill them in): true = OK.
  std::function<bool(QDialog& dialog)> DialogShown;
  // Feeds one keystroke of a script (App.KeyEmulate) to View as the key macro replays it: the message
  // (0xBD00 key-down, 0xBD02 character, 0x286 input-method character), its code and the Shift, Ctrl
  // and Alt state bytes. Set by the key macro; unset, the view takes the key alone.
  std::function<void(TWideEditor& view, std::uint32_t message, char16_t code, std::uint8_t shift, std::uint8_t ctrl,
                     std::uint8_t alt)>
      EmulateKey;
  // Replaces handing a web address to the desktop's browser.
  std::function<void(const QString& address)> OpenUrl;
  // Replaces starting a program of the desktop (the file opener, the file manager, input-method tools):
  // the program and its arguments, each one argument, never through a shell. False = not started.
  std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
  // The enabled states of the edit commands (they follow the focused editor) and the check marks.
  void UpdateActions();
  void UpdateChecks();

  // The shortcut keys of the settings, applied anew to every command (after the key dialog).
  void ApplyKeys();
  // Replaces the file types by an edited list (the type dialog's OK): every open document is bound to
  // the new type of its type's name (the default type when it is gone) and repainted, and the type
  // menus are refilled.
  void ReplaceFileTypes(const TFoundList& edited);

  // The fixed-form entries of the settings in their menu.
  void FillFixedFormMenu();

  // The status bar's items, by their names ("ItemNum", "ItemCode", ...).
  QWidget* StatusItem(const char* name) const;
  void UpdateStatus();
  void UpdateCaption();
  // The settings as they are written at close; false (and reported) when the file cannot be written.
  bool WriteSettings();
  // Size, place and state from the settings, within the work area of a screen that still exists.
  void PlaceWindow();
  // Hiding to the notification area, staying resident after a close, and showing again.
  TResidentTray& Resident() const { return *FResident; }

  // The folder of the recovery journals ($XDG_STATE_HOME/Qarvin v3/).
  const QString& JournalDir() const { return FJournalDir; }
  // After a crash: offers each journal left behind, restoring its document on Yes and deleting it on
  // No. A damaged journal, or one whose file changed since, is reported and set aside.
  void RestoreJournals();
  // Writes what the journals hold so far (normally a timer does it off the window's thread).
  void FlushJournals(bool wait);

  // Hooks of the subsystems that own files and state of their own (the project tree):
  // a file that a subsystem takes instead of opening it as text (command line, open dialog, drop);
  std::function<bool(const QString& path)> OpenSpecialFile;
  // asked on close after the documents, before the settings are written (false keeps the window);
  std::vector<std::function<bool()>> CloseQueries;
  // the project file the settings remember for the next start.
  std::function<std::u16string()> CurrentProjectFile;

  // Recovery journals and the backups taken while editing; off in a batch run, whose only writes are
  // the saves its script asks for.
  bool KeepSafetyCopies = true;

  // The script host's hook (none until one is installed): the window raises its events through it.
  TScriptEvents* ScriptEvents = nullptr;
  TScriptEvents& Events() { return ScriptEvents ? *ScriptEvents : FNoScriptEvents; }

  // Called once when the window is shown for the first time: the queued requests are opened, or one
  // untitled document when there are none.
  std::function<void()> OnFirstShow;
  // The longest text a file may decode to (UTF-16 units); lowered by tests, which need no 4 GiB file.
  std::size_t MaxTextLength() const { return FMaxTextLength; }
  void SetMaxTextLength(std::size_t length) { FMaxTextLength = length; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ChangeFormat(const std::function<void(TExChildForm&)>& change);
  bool WriteFile(const QString& path, TSaveRec& rec);
  void LoadSettings();
  void LoadFileTypes();
  void BuildCommands();
  void AddPlaceholders();
  void BuildShellCommands();
  void BuildEditCommands();
  void GoToLineDialog();
  void DeleteEmptyLinesDialog();
  void ShowFileProperty();
  void ApplyFont(TWideEditor& e, const QString& face, double size);
  bool FontSetDialog(QString& face, double& size);
  void AfterCopy(TWideEditor& e);
  void FillFontMenu();
  void BuildMenus();
  void FillTypeMenus();
  void FillStatusTypeMenu();
  void FillHistoryMenu();
  void OpenFromHistory(const std::u16string& path);
  void BuildToolBars();
  void BuildStatusBar();
  void DocumentChanged();
  void ConnectEditor(TExChildForm* doc);
  void TextChanged(TExChildForm* doc);
  void JournalEdit(TExChildForm* doc, int pos, int deleteLength, std::u16string_view insert);
  void SetJournalAside(const std::string& path, const std::u16string& why);
  void ProcessQueue();
  void NextDoc(int step);
  void MoveActiveTab(int where);  // 1 next, -1 previous, 0 head, 2 end
  void CommandOpen();
  bool ReloadPrompt(TExChildForm& doc, std::int32_t& codePage);
  void FillWindowMenu();
  // Tabs, split views, the preview and parse progress (MainFormTabs.cpp).
  void BuildTabCommands();
  void ToggleDivision(int mode);
  void UpdateDivisionChecks();
  void WatchParse(TExChildForm* doc);
  void EndParseProgress();
  bool ConfirmTypeChange(TExChildForm& doc);

  TDataFolders FFolders;
  TSettingsDocument FSettings;
  TFoundList FFoundList;
  QMdiArea* FArea = nullptr;
  TExTabCtrl* FTabs = nullptr;
  std::map<std::string, TCommand> FCommands;
  std::map<std::string, QAction*> FActions;
  QMenu* FWindowMenu = nullptr;
  QMenu* FHistoryMenu = nullptr;
  QMenu* FNewTypeMenu = nullptr;
  QMenu* FTypeMenu = nullptr;
  std::map<std::string, QToolBar*> FToolBars;
  std::map<std::string, QWidget*> FStatusItems;
  int FUntitledCounter = 1;
  bool FModal = false;
  bool FShown = false;
  bool FClosing = false;
  std::deque<std::u16string> FQueue;
  int FNextDocKey = 0, FPrevDocKey = 0;
  QString FJournalDir;
  std::size_t FMaxTextLength = TLoadRec{}.MaxLength;
  int FJournalSerial = 0;
  TResidentTray* FResident = nullptr;
  std::unique_ptr<TPreviewFiles> FPreviewFiles;
  QProgressBar* FParseProgress = nullptr;
  TWideEditor* FParseEditor = nullptr;
  TScriptEvents FNoScriptEvents;
};

}  // namespace qarvin
