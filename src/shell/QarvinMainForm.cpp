/*
 * Runs the main window of a tabbed text editor: it loads settings and file types, registers named
 * commands, and opens, saves and closes documents. Actions, the document-switch keys and a tab's
 * close request go through Execute, which refuses a command while a dialog is up unless the
 * command is flagged for that. Edits flow from each connected editor into a recovery journal that
 * a timer flushes; saving or removing the document drops it, and journals found at the first
 * showing are offered for recovery before queued files are opened. FClosing tells RemoveDocument
 * not to replace the last document with a new one while the window is going away.
 */
#include "shell/QarvinMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStandardPaths>
#include <QScreen>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QThread>
#include <unistd.h>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/KeyMap.h"
#include "files/Backup.h"
#include "files/RecoveryJournal.h"
#include "editor/WideEditor.h"
#include "encoding/CodePage.h"
#include "encoding/TextFile.h"
#include "platform/WideMessageDlg.h"
#include "settings/CommandList.h"
#include "shell/CodeFileDialog.h"
#include "shell/ExChildForm.h"
#include "shell/Subsystems.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/ResidentTray.h"
#include "shell/WindowPlacement.h"
#include "shell/PreviewPane.h"
#include "syntax/Foundation.h"

namespace qarvin {

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

void Warn(const std::u16string& message, const std::u16string& heading) {
  WideMessageDlg(message, heading, u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

// Collects what recovery needs to find and check the base of the edits. Time and size come from
// the document's recorded DiskState and not from the disk now, so RestoreJournals can tell whether
// the file has changed since.
TJournalHeader HeaderOf(const TExChildForm& doc) {
  TJournalHeader h;
  h.FileName = doc.FileName.toStdU16String();
  h.HasFile = !doc.Untitled;
  h.CodePage = doc.CodePage;
  h.RetCode = doc.RetCode;
  h.BaseModifiedNs = doc.DiskState.ModifiedNs;
  h.BaseSize = doc.DiskState.Size;
  return h;
}

// Any value other than 0 and 1 reads as LF.
const char16_t* RetCodeName(int rc) {
  switch (rc) {
    case 0: return u"CRLF";
    case 1: return u"CR";
    default: return u"LF";
  }
}

}  // namespace

TQarvinMainForm::TQarvinMainForm(const TDataFolders& folders, QWidget* parent)
    : QMainWindow(parent), FFolders(folders) {
  setWindowTitle(QStringLiteral("Qarvin"));
  setObjectName(QStringLiteral("TQarvinMainForm"));
  // Settings come first: the file types, and later the keys, are read from them.
  LoadSettings();
  LoadFileTypes();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  FArea = new QMdiArea(central);
  FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FTabs = new TExTabCtrl(FArea, central);
  column->addWidget(FTabs);
  column->addWidget(FArea, 1);
  setCentralWidget(central);
  FTabs->OnChange = [this] { DocumentChanged(); };
  // ActClose works on the active tab, so the tab asked for is selected first. Going through
  // Execute keeps the request from closing anything while a dialog is open.
  FTabs->OnCloseRequest = [this](TExChildForm* doc) {
    const int index = FTabs->IndexOfDocument(doc);
    if (index < 0) return;
    FTabs->SelectTab(index);
    Execute("ActClose");
  };

  FTabs->OnWheel = [this](int step, Qt::KeyboardModifiers mods) {
    if (mods == Qt::NoModifier) NextDoc(step);
    else if (mods == Qt::ControlModifier) MoveActiveTab(step);
    else if (mods == Qt::ShiftModifier) FTabs->ScrollStrip(step);
  };

  BuildCommands();
  FResident = new TResidentTray(*this);
  BuildTabCommands();
  BuildShellCommands();
  BuildEditCommands();
  InstallSearch(*this);
  InstallTools(*this);
  InstallProject(*this);
  InstallOutput(*this);
  InstallClipHistory(*this);
  InstallSettingsDialogs(*this);
  InstallMacros(*this);
  LinkSubsystems(*this);
  BuildMenus();
  BuildToolBars();
  // Runs after the commands above are registered, since a key can only be put on an action that
  // exists.
  ApplyKeys();
  BuildStatusBar();
  // Installed on the application, so eventFilter sees keys before the focused control does,
  // whichever control that is.
  qApp->installEventFilter(this);

  const QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative or unset XDG_STATE_HOME is passed over for ~/.local/state; with /var/s the folder
  // is "/var/s/Qarvin v3/". JournalEdit appends the file name directly, so the closing slash has
  // to stay.
  FJournalDir = (state.startsWith(QLatin1Char('/')) ? state : QDir::homePath() + QStringLiteral("/.local/state")) +
                QStringLiteral("/Qarvin v3/");
  // Journals reach the disk at most about a second behind the typing, written off this thread.
  auto* flush = new QTimer(this);
  connect(flush, &QTimer::timeout, this, [this] { FlushJournals(false); });
  flush->start(1000);
}

TQarvinMainForm::~TQarvinMainForm() {
  qApp->removeEventFilter(this);
  // Dialogs of the window close below while it is no longer a main form: focus moves must not reach it.
  disconnect(qApp, nullptr, this, nullptr);
  // Documents refer to the file types; they go first.
  FClosing = true;
  // Waits for the flushes and backups handed to the pool, so none of them is still running when
  // the journals are dropped below.
  QThreadPool::globalInstance()->waitForDone();
  // Tabs go from the end, straight through DeleteTab: RemoveDocument would remember positions and
  // touch the settings side of a window that is being destroyed.
  while (FTabs->Count() > 0) {
    FTabs->Document(FTabs->Count() - 1)->DropJournal();
    FTabs->DeleteTab(FTabs->Count() - 1);
  }
}

// ---- settings and types ------------------------------------------------------------------------

void TQarvinMainForm::LoadSettings() {
  // No settings file means FSettings stays as it was constructed; later readers check Active()
  // where that matters to them.
  if (FFolders.SettingsFile.empty()) return;
  TStartupSettings startup;
  try {
    TSettings::LoadSettings(FSettings, FFolders.SettingsFile, startup);
  } catch (const TSettingsError& e) {
    // The error is shown and the start goes on, so a damaged settings file does not keep the
    // program from opening.
    WideMessageDlg(e.Message(), e.Heading(), u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Error);
  }
}

void TQarvinMainForm::LoadFileTypes() {
  if (FFolders.UserDataDir.empty()) return;
  std::vector<std::u16string> names;
  // The list in the settings decides which types exist and in which order. The folder is searched
  // only when that list is missing or empty.
  if (FSettings.Active()) names = TSettings::ReadFileTypes(FSettings);
  if (names.empty()) {
    // "FileType" is appended straight to the folder name, so UserDataDir must end in a slash.
    const QStringList files = QDir(QString::fromStdString(FFolders.UserDataDir) + QStringLiteral("FileType"))
                                  .entryList({QStringLiteral("*.qfd")}, QDir::Files, QDir::Name);
    for (const QString& f : files) names.push_back(U16(QFileInfo(f).completeBaseName()));
    // Puts "Text" in front and leaves the rest sorted: C, Html, Text becomes Text, C, Html. Index
    // 0 is the type that NewDocument(0) asks for, so the order here decides what a new document
    // gets.
    std::stable_partition(names.begin(), names.end(), [](const std::u16string& n) { return n == u"Text"; });
  }
  std::vector<std::string> paths;
  for (const std::u16string& n : names) paths.push_back(ProfilePath(FFolders.UserDataDir, n));
  FFoundList.LoadProfiles(paths);
}

// Asks whether to throw the edits away and with which code page to read again. codePage is written
// only when the user accepts; a cancelled dialog leaves the caller's value alone. ReloadAsk, when
// set, answers in place of the dialog.
bool TQarvinMainForm::ReloadPrompt(TExChildForm& doc, std::int32_t& codePage) {
  if (ReloadAsk) return ReloadAsk(doc, codePage);
  QDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("ファイルを読み直す"));
  auto* column = new QVBoxLayout(&dlg);
  column->addWidget(new QLabel(QStringLiteral("編集中のドキュメントを破棄して読み直します。"), &dlg));
  auto* list = new QComboBox(&dlg);
  list->addItem(QStringLiteral("日本語自動判別"), -1);
  for (int id : DialogCodePages()) list->addItem(Q(CodePageLabel(id)), id);
  // findData gives -1 for a code page that is not in the list; max turns that into entry 0,
  // automatic detection.
  list->setCurrentIndex(std::max(0, list->findData(doc.CodePage)));
  column->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  column->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return false;
  codePage = list->currentData().toInt();
  return true;
}

void TQarvinMainForm::PlaceWindow() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Without a screen, a work area of 1024 by 768 is assumed so the arithmetic below still has
  // something to fit into.
  const QRect work = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
  const TWindowPlacement placement = FSettings.Active() ? TSettings::ReadWindow(FSettings) : TWindowPlacement{};
  const TRect r = TSettings::WindowRect({work.left(), work.top(), work.width(), work.height()}, placement);
  QList<QRect> workAreas;
  int primaryIndex = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // Taken before the append, when the list's size is the index this screen is about to get.
    if (screen == primary) primaryIndex = static_cast<int>(workAreas.size());
    workAreas.append(screen->availableGeometry());
  }
  if (workAreas.isEmpty()) workAreas.append(work);
  // The normal rectangle is set before the maximised state below, so un-maximising has a place to
  // return to. FitWindowRect gets the work areas of all screens, since the stored place may be on
  // a screen that is no longer connected.
  setGeometry(FitWindowRect(QRect(r.Left, r.Top, r.Width, r.Height), workAreas, primaryIndex));
  // Minimised at exit starts restored; maximised keeps the normal placement for un-maximising.
  if (placement.State == 2) setWindowState(windowState() | Qt::WindowMaximized);
}

bool TQarvinMainForm::WriteSettings() {
  // With no settings file there is nothing to write, and that counts as success.
  if (FFolders.SettingsFile.empty()) return true;
  TShutdownState state;
  state.Window.State = StoredWindowState(windowState());
  // The rectangle of the un-maximised window; geometry() would store the full work area as the
  // normal size when the window is maximised.
  const QRect r = normalGeometry();
  state.NormalRect = {r.left(), r.top(), r.width(), r.height()};
  if (CurrentProjectFile) state.ProjectFile = CurrentProjectFile();
  try {
    // The folder may not exist yet on a first run, so it is made before the file is written.
    QDir().mkpath(QFileInfo(QString::fromStdString(FFolders.SettingsFile)).absolutePath());
    TSettings::SaveSettings(FSettings, FFolders.SettingsFile, state);
    return true;
  } catch (const TSettingsError& e) {
    std::u16string message = U16(QString::fromStdString(FFolders.SettingsFile)) +
                              u"\r\n設定ファイルを書き込めませんでした。変更した設定は保存されません。";
    if (!e.Reason().empty()) message += u"\r\n" + e.Reason();
    WideMessageDlg(message, e.Message(), u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Error);
    return false;
  }
}

// ---- commands ----------------------------------------------------------------------------------

void TQarvinMainForm::AddCommand(const char* name, std::function<void()> run, bool modalSafe) {
  // Registering a name again replaces its function but keeps its QAction, so menus, tool bars and
  // shortcuts that hold the action go on working with the new function.
  FCommands[name] = TCommand{std::move(run), modalSafe};
  if (auto it = FActions.find(name); it != FActions.end()) {
    it->second->setEnabled(true);
    return;
  }
  const TCommandInfo* info = FindCommand(name);
  auto* action = new QAction(this);
  action->setObjectName(QString::fromLatin1(name));
  if (info) {
    action->setText(Q(info->Caption));
    action->setStatusTip(Q(info->Hint));
  } else {
    action->setText(QString::fromLatin1(name));
  }
  // Captures a copy of the name and looks the command up at each trigger. That is what makes a
  // later replacement take effect, and the caller's string need not outlive this call.
  connect(action, &QAction::triggered, this, [this, n = std::string(name)] { Execute(n); });
  addAction(action);
  FActions[name] = action;
}

QAction* TQarvinMainForm::Action(std::string_view name) const {
  auto it = FActions.find(std::string(name));
  return it == FActions.end() ? nullptr : it->second;
}

bool TQarvinMainForm::Modal() const { return FModal || QApplication::activeModalWidget() != nullptr; }

// Runs a command by name. True means it ran to its end; an unknown name, a command held back by a
// dialog and one that threw all give false. Exceptions stop here and become a message, because
// they must not travel on through Qt's event loop.
bool TQarvinMainForm::Execute(std::string_view name) {
  auto it = FCommands.find(std::string(name));
  if (it == FCommands.end()) return false;
  if (Modal() && !it->second.ModalSafe) return false;
  try {
    it->second.Run();
    // Also reached by a command that found nothing to do, for example an editor command with no
    // document.
    return true;
  } catch (const TSettingsError& e) {
    WideMessageDlg(e.Message(), e.Heading(), u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Error);
  } catch (const std::exception& e) {
    WideMessageDlg(U16(QString::fromLocal8Bit(e.what())), u"", u"Qarvin v3", 0, 0, 255, TMsgDlgButtons::Ok,
                   TMsgDlgType::Error);
  }
  return false;
}

void TQarvinMainForm::BuildCommands() {
  // Turns a function on an editor into a command. The active editor is looked up when the command
  // runs, not when it is registered, and nothing happens if there is none.
  auto editor = [this](auto fn) {
    return [this, fn] {
      if (TWideEditor* e = ActiveEditor()) fn(*e);
    };
  };
  AddCommand("ActFileNew", [this] {
    TNewEdit(*this).NewDocument(0);
  });
  AddCommand("ActFileOpen", [this] { CommandOpen(); });
  AddCommand("ActReload", [this] {
    TExChildForm* doc = ActiveDocument();
    if (!doc || doc->Untitled) return;
    std::int32_t codePage = doc->CodePage;
    // The question is asked only while the file exists. Otherwise ReloadDocument is called at once
    // with the document's present code page.
    if (QFileInfo(doc->FileName).isFile() && !ReloadPrompt(*doc, codePage)) return;
    TNewEdit(*this).ReloadDocument(FTabs->ActiveIndex(), codePage);
  });
  AddCommand("ActClose", [this] { CloseDocument(FTabs->ActiveIndex()); });
  AddCommand("ActCloseAll", [this] { CloseAll(true); });
  AddCommand("ActLock", [this] {
    const int i = FTabs->ActiveIndex();
    FTabs->SetLocked(i, !FTabs->Locked(i));
    UpdateStatus();
  });
  AddCommand("ActClearLockAll", [this] {
    for (int i = 0; i < FTabs->Count(); ++i) FTabs->SetLocked(i, false);
    UpdateStatus();
  });
  AddCommand("ActUndo", editor([](TWideEditor& e) { e.Undo(); }));
  AddCommand("ActRedo", editor([](TWideEditor& e) { e.Redo(); }));
  AddCommand("ActCut", editor([](TWideEditor& e) { e.CutToClipboard(); }));
  AddCommand("ActPaste", editor([](TWideEditor& e) { e.PasteFromClipboard(); }));
  AddCommand("ActSelectAll", editor([](TWideEditor& e) { e.SelectAll(); }));
  AddCommand("ActNextDoc", [this] { NextDoc(1); });
  AddCommand("ActPrevDoc", [this] { NextDoc(-1); });
  AddCommand("ActMoveNext", [this] { MoveActiveTab(1); });
  AddCommand("ActMovePrev", [this] { MoveActiveTab(-1); });
  AddCommand("ActMoveHead", [this] { MoveActiveTab(0); });
  AddCommand("ActMoveEnd", [this] { MoveActiveTab(2); });
  AddCommand("ActCopyDoc", [this] {
    TExChildForm* source = ActiveDocument();
    if (!source) return;
    // The text is taken before NewDocument makes another document. The copy gets the text and file
    // type but not the file name, and starts with no undo steps and no modified mark.
    const std::u16string text = source->Editor()->GetText();
    TWideEditor* copy = TNewEdit(*this).NewDocument(source->FileTypeIndex);
    copy->SetText(text);
    copy->ClearUndo();
    copy->ResetModified();
    copy->SetSelStart(0);
  });
  AddCommand("ActCopyAll", editor([](TWideEditor& e) {
    // The user's selection is theirs: it is the same after the copy.
    const int anchor = e.Strings().AnchorPos(), caret = e.Strings().CaretPos();
    e.SelectAll();
    e.CopyToClipboard();
    // Anchor first, then a signed length: anchor 10 and caret 4 give -6, so a selection made
    // backwards is not turned round.
    e.SetSelStart(anchor);
    e.SetSelLength(caret - anchor);
  }), true);
  AddCommand("ActTopMost", [this] {
    setWindowFlag(Qt::WindowStaysOnTopHint, !(windowFlags() & Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags change, so it has to be shown again. showEvent then takes
    // its branch for later showings.
    show();
    if (QAction* a = Action("ActTopMost")) a->setChecked(windowFlags() & Qt::WindowStaysOnTopHint);
  }, true);
  Action("ActTopMost")->setCheckable(true);
  AddCommand("ActCascade", [this] {
    FTabs->SetMaximize(false);
    FArea->cascadeSubWindows();
  });
  // Tiling: side by side or one above the other, in tab order.
  auto tile = [this](bool sideBySide) {
    const int n = FTabs->Count();
    if (n == 0) return;
    FTabs->SetMaximize(false);
    const QSize area = FArea->viewport()->size();
    for (int i = 0; i < n; ++i) {
      TExChildForm* doc = FTabs->Document(i);
      // Restores a minimised or maximised child first, so that it takes the rectangle given next.
      doc->showNormal();
      // Multiplying before dividing spreads the rounding: three windows in a width of 1000 start
      // at 0, 333 and 666, each 333 wide, and one pixel stays free at the right.
      if (sideBySide) doc->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
      else doc->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
    }
  };
  AddCommand("ActTileVertical", [tile] { tile(true); });
  AddCommand("ActTileHorizontal", [tile] { tile(false); });
}

void TQarvinMainForm::ApplyKeys() {
  // Keys come from the settings only; a command not built yet keeps its key for later. Applying
  // again (after the key dialog) starts from no keys at all.
  FNextDocKey = FPrevDocKey = 0;
  for (auto& [name, action] : FActions) action->setShortcuts({});
  if (!FSettings.Active()) return;
  std::vector<TKeyEntry> keys;
  try {
    keys = TSettings::ReadKeys(FSettings);
  } catch (const TSettingsError&) {
    // The old shortcuts are already gone here, so unreadable keys leave the actions with none.
    return;
  }
  for (const TKeyEntry& k : keys) {
    if (!k.Command || k.Key == 0) continue;
    const std::string name(k.Command->Name);
    // The document switches are honoured from any control (see eventFilter).
    if (name == "ActNextDoc") FNextDocKey = k.Key;
    // The filter holds one key for each direction: if a command is listed with several, the last
    // one counts there, while the action below gets them all.
    if (name == "ActPrevDoc") FPrevDocKey = k.Key;
    if (QAction* a = Action(name)) {
      // Appended to what the action has, since setShortcuts replaces the whole list and a command
      // may appear under more than one key.
      QList<QKeySequence> list = a->shortcuts();
      list.append(QKeySequence(QtFromShortcut(k.Key)));
      a->setShortcuts(list);
      a->setShortcutContext(Qt::WindowShortcut);
    }
  }
}

// Watches every event of the application for two kinds of key. Qt sends ShortcutOverride before it
// tries shortcuts; accepting it means the key is delivered as an ordinary KeyPress instead.
// Everything not handled goes on to the base class.
bool TQarvinMainForm::eventFilter(QObject* watched, QEvent* e) {
  // Alt with a navigation key is the editor's box selection: never a command's shortcut.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->modifiers() & Qt::AltModifier) && watched == ActiveEditor()) {
      switch (k->key()) {
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
          // Accepted, so the editor receives the key as a normal press and no action takes it,
          // even if the user has bound that combination.
          e->accept();
          return true;
        default:
          break;
      }
    }
  }
  if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) && (FNextDocKey || FPrevDocKey)) {
    auto* k = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys pressed in dialogs and other top-level windows are left to them.
    if (w && w->window() == this) {
      const int shortcut = ShortcutFromQt(k->key(), k->modifiers());
      const char* name = shortcut == FNextDocKey ? "ActNextDoc" : shortcut == FPrevDocKey ? "ActPrevDoc" : nullptr;
      if (name) {
        // The override only claims the key, and the press that follows runs the command. Running
        // it on both would switch two documents for one press; both are swallowed so the focused
        // control does not act on them as well.
        if (e->type() == QEvent::KeyPress) Execute(name);
        e->accept();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// ---- documents ---------------------------------------------------------------------------------

TWideEditor* TQarvinMainForm::ActiveEditor() const { return FTabs->ActiveEditor(); }
TExChildForm* TQarvinMainForm::ActiveDocument() const { return FTabs->ActiveDocument(); }

void TQarvinMainForm::NextDoc(int step) {
  const int n = FTabs->Count();
  if (n < 2) return;
  // Adding n keeps the left side from going negative: with three tabs, index 0 and step -1 this is
  // (0 - 1 + 3) % 3 = 2, the last tab.
  FTabs->SelectTab((FTabs->ActiveIndex() + step + n) % n);
}

void TQarvinMainForm::MoveActiveTab(int where) {
  const int n = FTabs->Count();
  const int from = FTabs->ActiveIndex();
  if (n < 2 || from < 0) return;
  int to = from;
  // 1 and -1 move by one place and wrap round, so the last of four tabs moved by 1 goes to index
  // 0. 0 means the front; any other value, such as the 2 from ActMoveEnd, means the end.
  switch (where) {
    case 1: to = (from + 1) % n; break;
    case -1: to = (from - 1 + n) % n; break;
    case 0: to = 0; break;
    default: to = n - 1; break;
  }
  FTabs->MoveTab(from, to);
}

void TQarvinMainForm::OpenRequests(const std::u16string& text) {
  FQueue.push_back(text);
  // Requests that come before the first showing stay queued; the timer set in showEvent works them
  // off once recovery is done.
  if (FShown) ProcessQueue();
}

void TQarvinMainForm::ProcessQueue() {
  if (Modal()) {
    // Held, not dropped: tried again once the dialog is gone.
    QTimer::singleShot(200, this, [this] { ProcessQueue(); });
    return;
  }
  while (!FQueue.empty()) {
    // Taken off the queue before it is opened: opening can put up a dialog whose event loop enters
    // ProcessQueue again, and the same request must not be opened twice.
    const std::u16string text = std::move(FQueue.front());
    FQueue.pop_front();
    OpenFiles(ParseCommandLine(text));
  }
  // Reached with an empty queue as well, so a request that names no file still brings the window
  // forward.
  FResident->BringToFront();
}

void TQarvinMainForm::OpenFiles(const std::vector<TFileInfoRec>& requests) {
  TNewEdit open(*this);
  // OpenSpecialFile, when set, sees the path first; if it answers true the file has been dealt
  // with and is not opened as text.
  for (const TFileInfoRec& r : requests)
    if (!OpenSpecialFile || !OpenSpecialFile(Q(r.Path))) open.OpenDocument(r);
}

void TQarvinMainForm::CommandOpen() {
  TCodeFileDialog dlg(this, TCodeFileDialog::TKind::Open, &FSettings);
  dlg.setWindowTitle(QStringLiteral("ファイルを開く"));
  TExChildForm* doc = ActiveDocument();
  dlg.setDirectory(doc && !doc->Untitled ? QFileInfo(doc->FileName).absolutePath()
                                         : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (dlg.exec() != QDialog::Accepted) return;
  const QStringList files = dlg.selectedFiles();
  TNewEdit open(*this);
  for (const QString& f : files) {
    if (OpenSpecialFile && OpenSpecialFile(f)) continue;
    TFileInfoRec r;
    r.Path = U16(f);
    // The code page chosen in the dialog applies to all the files selected in it.
    r.CodePage = dlg.CodePage();
    open.OpenDocument(r);
  }
}

// Writes Rec to Path; a failure is reported with its reason (nothing to report when the user declined a
// lossy save).
bool TQarvinMainForm::WriteFile(const QString& path, TSaveRec& rec) {
  // Read from the settings at every save, so a changed option counts from the next save on. Rec
  // carries results back too: the callers take the code page and time stamp from it after a
  // successful write.
  rec.AllowHidden = TSettings::ReadSaveOptions(FSettings).SaveHidden;
  // Successful calls do not reset errno, so an old value could otherwise be reported as the
  // reason. It is copied right after the save because the calls that build the message may change
  // it.
  errno = 0;
  if (SaveTextFile(path.toStdString(), rec)) return true;
  const int error = errno;
  if (rec.Cancelled) return false;
  std::u16string why = rec.ReadOnlyError ? u"このファイルは読み取り専用ファイルのため書き込みできません。"
                       : rec.HiddenError ? u"このファイルは隠し属性ファイルのため書き込みできません。"
                                         : u"このファイルの保存に失敗しました。";
  if (!rec.ReadOnlyError && !rec.HiddenError && error != 0)
    why += u"\r\n" + U16(QString::fromLocal8Bit(std::strerror(error)));
  Warn(U16(path) + u"\r\n" + why, u"保存できません。");
  return false;
}

// Saves over the document's own file. All questions and the Saving event come before the write,
// and a refusal at any of them returns false with the document unchanged by this method; callers
// that close a document rely on that result to stop.
bool TQarvinMainForm::SaveDocument(int index) {
  TExChildForm* doc = FTabs->Document(index);
  if (!doc) return false;
  const std::u16string path = U16(doc->FileName);
  // A document whose file has disappeared is treated like one that never had a file: the user
  // chooses where it goes.
  if (doc->Untitled || !QFileInfo(doc->FileName).isFile()) return SaveDocumentAs(index, true);
  // Compares the file as last recorded with the file as it is now, to catch writes by other
  // programs.
  if (ChangedSince(doc->DiskState, StatFile(doc->FileName.toStdString()))) {
    const TModalResult r = WideMessageDlg(path + u"\r\nこのファイルは他のプロセスにより変更されている可能性があります。\r\nこのまま上書き保存しますか？",
                                          u"タイムスタンプが更新されています。", u"確認", 0, 2, 255,
                                          TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation);
    if (r != TModalResult::Yes) return false;
  }
  if (doc->Binary() || doc->Damaged || doc->LoadedEmpty) {
    // What the editor holds is not what the file holds: overwriting it would lose data.
    const TModalResult r = WideMessageDlg(
        path + u"\r\nこのドキュメントはファイルの内容を正しく表していません（バイナリ、壊れた内容、または読み込めなかった内容）。\r\n"
               u"上書きするとファイルの元の内容は失われます。このまま上書き保存しますか？",
        u"元の内容が失われます。", u"確認", 0, 2, 255, TMsgDlgButtons::YesNo, TMsgDlgType::Warning);
    if (r != TModalResult::Yes) return false;
  }
  // Asked before the text is taken, so an edit made by a handler is part of what gets written.
  if (!Events().Saving(*doc)) return false;
  TSaveRec rec;
  const auto [before, after] = doc->Editor()->TextSpans();
  rec.Spans = {before, after};
  rec.CodePage = doc->Binary() ? 65001 : doc->CodePage;
  rec.RetCode = doc->RetCode;
  if (!WriteFile(doc->FileName, rec)) return false;
  // From here on the file holds the text. The journal is dropped only now, so a failed write
  // leaves the edits recoverable, and DiskState is read anew, or the next save would take this
  // write for a change by another process.
  doc->CodePage = rec.CodePage;
  doc->DropJournal();
  doc->DiskState = StatFile(doc->FileName.toStdString());
  doc->Damaged = doc->LoadedEmpty = false;
  doc->Editor()->TimeStamp = rec.TimeStamp;
  doc->Editor()->ResetModified();
  TNewEdit(*this).RememberPosition(*doc);
  FTabs->RefreshTab(index);
  UpdateCaption();
  UpdateStatus();
  Events().Saved(*doc);
  return true;
}

bool TQarvinMainForm::SaveDocumentAs(int index, bool addToRecent) {
  TExChildForm* doc = FTabs->Document(index);
  if (!doc) return false;
  QString path;
  std::int32_t codePage = doc->CodePage, retCode = doc->RetCode;
  // SaveAsPrompt, when set, replaces the dialog and fills in the path, code page and line ends
  // itself.
  if (SaveAsPrompt) {
    if (!SaveAsPrompt(*doc, path, codePage, retCode)) return false;
  } else {
    TCodeFileDialog dlg(this, TCodeFileDialog::TKind::Save, &FSettings);
    dlg.setWindowTitle(QStringLiteral("名前を付けて保存"));
    // A document without a file starts in the documents folder, never in the working folder.
    dlg.setDirectory(!doc->Untitled ? QFileInfo(doc->FileName).absolutePath()
                                    : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dlg.selectFile(doc->Untitled ? doc->DisplayName() + QStringLiteral(".txt") : doc->DisplayName());
    dlg.SetCodePage(doc->CodePage);
    dlg.SetRetCode(doc->RetCode);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = dlg.selectedFiles().first();
    codePage = dlg.CodePage();
    retCode = dlg.RetCode();
  }
  // Made absolute so that the stored name does not depend on the working folder later.
  path = QFileInfo(path).absoluteFilePath();
  TSaveRec rec;
  const auto [before, after] = doc->Editor()->TextSpans();
  rec.Spans = {before, after};
  rec.CodePage = codePage == -2 ? 65001 : codePage;
  rec.RetCode = retCode;
  if (!Events().SavingAs(*doc, U16(path), rec.Text, rec.CodePage, retCode)) return false;
  // Kept for the SavedAs event below, and copied only when script events are on; otherwise the
  // event gets an empty text.
  const std::u16string savedText = ScriptEvents ? rec.Text : std::u16string();
  if (!WriteFile(path, rec)) return false;
  // The document takes its new name and format only after the write has succeeded; until then it
  // still belongs to its old file.
  doc->CodePage = rec.CodePage;
  doc->RetCode = retCode;
  doc->FileName = path;
  doc->Untitled = false;
  doc->DropJournal();
  doc->DiskState = StatFile(path.toStdString());
  doc->Damaged = doc->LoadedEmpty = false;
  doc->Editor()->TimeStamp = rec.TimeStamp;
  doc->Editor()->ResetModified();
  TNewEdit edit(*this);
  edit.RememberPosition(*doc);
  // The new name can mean another file type, as when notes.txt is saved as notes.html, so the type
  // is looked up again from the bare file name.
  const int type = static_cast<int>(FFoundList.ProfileIndexForFile(U16(QFileInfo(path).fileName())));
  if (type != doc->FileTypeIndex) edit.ApplyFileType(*doc, type);
  if (addToRecent) TSettings::AddFileHistory(FSettings, U16(path));
  FTabs->RefreshTab(index);
  UpdateCaption();
  UpdateStatus();
  Events().SavedAs(*doc, U16(path), savedText, doc->CodePage, retCode);
  return true;
}

void TQarvinMainForm::RemoveDocument(int index) {
  TExChildForm* doc = FTabs->Document(index);
  if (!doc) return;
  // The position is remembered and the journal dropped while the document still exists; doc must
  // not be used after DeleteTab.
  TNewEdit(*this).RememberPosition(*doc);
  doc->DropJournal();
  FTabs->DeleteTab(index);
  if (FTabs->Count() == 0) {
    // With no document left, numbering of untitled documents starts again at 1.
    FUntitledCounter = 1;
    // The frame never stays empty, except on the way out.
    if (!FClosing) TNewEdit(*this).NewDocument(0);
  }
}

bool TQarvinMainForm::CloseDocument(int index) {
  TExChildForm* doc = FTabs->Document(index);
  if (!doc) return false;
  if (doc->Locked) {
    const TModalResult r = WideMessageDlg(U16(doc->DisplayName()) + u"\r\n\r\nこのドキュメントはロックされています。ロックを無視して閉じますか？",
                                          u"ロックされているドキュメントを閉じようとしました。", u"確認", 0, 0, 255,
                                          TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation);
    if (r != TModalResult::Yes) return false;
  }
  if (doc->Editor()->Modified()) {
    const TModalResult r = WideMessageDlg(U16(doc->DisplayName()) + u"\r\n\r\nこのドキュメントは変更があります。\r\n保存しますか？",
                                          u"変更あり。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNoCancel,
                                          TMsgDlgType::Confirmation);
    // None, a dialog closed without an answer, counts as Cancel. No goes on to the removal below
    // and gives up the edits together with their journal.
    if (r == TModalResult::Cancel || r == TModalResult::None) return false;
    // The index is looked up again because the dialog ran an event loop, during which tabs may
    // have moved.
    if (r == TModalResult::Yes && !SaveDocument(FTabs->IndexOfDocument(doc))) return false;
  }
  RemoveDocument(FTabs->IndexOfDocument(doc));
  return true;
}

// Closes the documents and returns false as soon as the user cancels or a save fails; those
// already closed stay closed. With skipLocked the locked ones are left open, without it they are
// closed with no question about the lock.
bool TQarvinMainForm::CloseAll(bool skipLocked) {
  bool noToAll = false, yesToAll = false;
  // Runs from the end so that a removal does not shift the tabs still to come.
  for (int i = FTabs->Count() - 1; i >= 0; --i) {
    // Dialogs and events may have removed further tabs meanwhile, so the index is checked again.
    if (i >= FTabs->Count()) continue;
    TExChildForm* doc = FTabs->Document(i);
    if (skipLocked && doc->Locked) continue;
    if (doc->Editor()->Modified() && !noToAll) {
      TModalResult r = yesToAll ? TModalResult::Yes : TModalResult::None;
      if (!yesToAll) {
        // Brings the document to the front so the user can see what the question is about.
        FTabs->SelectTab(i);
        r = WideMessageDlg(U16(doc->DisplayName()) + u"\r\n\r\nこのドキュメントは変更があります。\r\n保存しますか？",
                           u"変更あり。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNoCancelAll,
                           TMsgDlgType::Confirmation);
      }
      // The "all" answers are remembered for the later documents and turned into plain Yes or No
      // for this one. After "no to all" the modified documents that follow skip the question and
      // are removed.
      if (r == TModalResult::YesToAll) yesToAll = true, r = TModalResult::Yes;
      if (r == TModalResult::NoToAll) noToAll = true, r = TModalResult::No;
      if (r == TModalResult::Cancel || r == TModalResult::None) return false;
      if (r == TModalResult::Yes && !SaveDocument(i)) return false;
    }
    RemoveDocument(FTabs->IndexOfDocument(doc));
  }
  return true;
}

// ---- window life -------------------------------------------------------------------------------

void TQarvinMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Later showings, such as a return from the tray, start nothing anew.
  if (FShown) {
    FResident->Showing();
    Events().Shown();
    return;
  }
  FShown = true;
  // The first showing: what the command line (or a second start meanwhile) asked for, else one
  // untitled document.
  QTimer::singleShot(0, this, [this] {
    // Put off by a zero timer so that the window is up before any recovery question appears.
    // Recovered documents come before the queued files, and an empty document is made only if
    // neither produced one.
    RestoreJournals();
    ProcessQueue();
    if (FTabs->Count() == 0) TNewEdit(*this).NewDocument(0);
    if (TWideEditor* e = ActiveEditor()) e->setFocus();
    if (OnFirstShow) OnFirstShow();
    Events().Shown();
  });
}

// Asks in a fixed order: an open dialog, the CloseQuery event, the documents, then the registered
// queries. Each of them can stop the closing, and settings are written only when all have agreed.
void TQarvinMainForm::closeEvent(QCloseEvent* e) {
  if (Modal() && QApplication::activeModalWidget()) {
    e->ignore();
    return;
  }
  if (!Events().CloseQuery()) {
    e->ignore();
    return;
  }
  // Set before the documents go, or RemoveDocument would make a new untitled one after the last.
  FClosing = true;
  if (!CloseAll(false)) {
    FClosing = false;
    if (FTabs->Count() == 0) TNewEdit(*this).NewDocument(0);
    e->ignore();
    return;
  }
  for (const auto& query : CloseQueries)
    if (query && !query()) {
      // The documents are already closed at this point, so a window that stays open needs a fresh
      // one.
      FClosing = false;
      if (FTabs->Count() == 0) TNewEdit(*this).NewDocument(0);
      e->ignore();
      return;
    }
  // A settings file that cannot be written is reported; closing goes on.
  WriteSettings();
  // Lowered while the tray decides, because a window kept in the tray goes on being used. It is
  // raised again only when the close is accepted.
  FClosing = false;
  if (FResident->CloseToTray()) {
    e->ignore();
    return;
  }
  FClosing = true;
  e->accept();
}

// ---- status bar --------------------------------------------------------------------------------

// The encoding or line ends the next save writes, chosen from the status bar; a binary document has none.
void TQarvinMainForm::ChangeFormat(const std::function<void(TExChildForm&)>& change) {
  if (TExChildForm* doc = ActiveDocument(); doc && !doc->Binary()) {
    change(*doc);
    // The journal's header is written again, so a recovery uses the format chosen here and not the
    // one from the first edit.
    if (doc->Journal) doc->Journal->RecordHeader(HeaderOf(*doc));
  }
  // Runs even when nothing was changed: the click has already toggled the menu entry's tick, and
  // UpdateStatus sets the ticks from the document again.
  UpdateStatus();
}

void TQarvinMainForm::BuildStatusBar() {
  auto item = [this](const char* name, bool permanent) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 0, 4, 0);
    if (permanent) statusBar()->addPermanentWidget(label);
    else statusBar()->addWidget(label, 1);
    // Kept by name, since StatusItem and UpdateStatus find the items that way; the value may be a
    // label or a button.
    FStatusItems[name] = label;
  };
  // The encoding, line-end and type items open a menu that changes the active document.
  auto menuItem = [this](const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMenu(new QMenu(button));
    statusBar()->addPermanentWidget(button);
    FStatusItems[name] = button;
    return button->menu();
  };
  item("ItemSpace", false);
  item("ItemNum", true);
  item("ItemCode", true);
  QMenu* codePages = menuItem("ItemCodePage");
  for (int id : DialogCodePages()) {
    QAction* a = codePages->addAction(Q(CodePageLabel(id)));
    a->setCheckable(true);
    // The entry carries its value, which UpdateStatus compares with the document's to place the
    // tick.
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { ChangeFormat([id](TExChildForm& doc) { doc.CodePage = id; }); });
  }
  QMenu* retCodes = menuItem("ItemRetCode");
  const char16_t* names[] = {u"CRLF (Windows)", u"CR (Old Macintosh)", u"LF (UNIX)"};
  // The position in the list is the RetCode value itself, so the order of names must match
  // RetCodeName: 0 CRLF, 1 CR, 2 LF.
  for (int rc = 0; rc < 3; ++rc) {
    QAction* a = retCodes->addAction(Q(names[rc]));
    a->setCheckable(true);
    a->setData(rc);
    connect(a, &QAction::triggered, this, [this, rc] { ChangeFormat([rc](TExChildForm& doc) { doc.RetCode = rc; }); });
  }
  menuItem("ItemType");
  FillStatusTypeMenu();
  for (const char* n : {"ItemModified", "ItemLocked", "ItemEdit"}) item(n, true);
}

void TQarvinMainForm::FillStatusTypeMenu() {
  auto* button = qobject_cast<QToolButton*>(StatusItem("ItemType"));
  if (!button || !button->menu()) return;
  QMenu* types = button->menu();
  // Emptied first, so the menu can be filled again after the list of types has changed.
  types->clear();
  for (size_t i = 0; i < FFoundList.ProfileCount(); ++i) {
    const TFoundation* type = FFoundList.Profile(i);
    // Types without extensions are left out, so an entry's place can differ from its profile
    // index. If profile 1 is skipped, the second entry stands for profile 2; that is why the index
    // is stored in the entry.
    if (type->Options.Extensions.empty()) continue;
    QAction* a = types->addAction(Q(type->Options.TypeName));
    a->setCheckable(true);
    a->setData(static_cast<int>(i));
    connect(a, &QAction::triggered, this, [this, i] {
      if (TExChildForm* doc = ActiveDocument(); doc && ConfirmTypeChange(*doc))
        TNewEdit(*this).ApplyFileType(*doc, static_cast<int>(i));
      // Also after a declined change, to put the tick back on the type the document still has.
      UpdateStatus();
    });
  }
}

QWidget* TQarvinMainForm::StatusItem(const char* name) const {
  auto it = FStatusItems.find(name);
  return it == FStatusItems.end() ? nullptr : it->second;
}

// Fills the whole status bar from the active document, after refreshing the actions. It is called
// after edits and tab changes alike, and blanks every item when there is no document.
void TQarvinMainForm::UpdateStatus() {
  UpdateActions();
  auto set = [this](const char* name, const QString& text) {
    // An item is either a label or a tool button; the cast that does not fit gives null and is
    // skipped.
    if (auto* l = qobject_cast<QLabel*>(StatusItem(name))) l->setText(text);
    if (auto* b = qobject_cast<QToolButton*>(StatusItem(name))) b->setText(text);
  };
  TExChildForm* doc = ActiveDocument();
  if (!doc) {
    for (auto& [name, w] : FStatusItems) set(name.c_str(), QString());
    return;
  }
  TWideEditor* e = doc->Editor();
  const TBaseStrings& s = e->Strings();
  set("ItemNum", QStringLiteral("%1行/%2桁").arg(e->CaretLine() + 1).arg(s.CaretPoint().Col + 1));
  const int pos = s.CaretPos();
  QString code;
  // At the end of the text there is no character to read, so this is tested before Chars(pos).
  // Other characters show as at least four upper-case hex digits: "A" gives U+0041.
  if (pos >= s.TextLength()) code = QStringLiteral("[EOF]");
  else if (s.Chars(pos) == u'\n') code = QStringLiteral("改行");
  else code = QStringLiteral("U+%1").arg(static_cast<unsigned>(s.Chars(pos)), 4, 16, QLatin1Char('0')).toUpper();
  set("ItemCode", code);
  set("ItemCodePage", doc->Binary() ? QStringLiteral("バイナリ") : Q(CodePageName(doc->CodePage)));
  set("ItemRetCode", Q(RetCodeName(doc->RetCode)));
  // A binary document has no encoding or line ends to choose, so both menus are closed to it.
  StatusItem("ItemCodePage")->setEnabled(!doc->Binary());
  StatusItem("ItemRetCode")->setEnabled(!doc->Binary());
  const TFoundation* type = FFoundList.Profile(static_cast<size_t>(doc->FileTypeIndex));
  set("ItemType", type ? Q(type->Options.TypeName) : QString());
  // The open menus tick the document's values.
  auto tick = [this](const char* name, int value) {
    if (auto* b = qobject_cast<QToolButton*>(StatusItem(name)))
      for (QAction* a : b->menu()->actions()) a->setChecked(a->data().toInt() == value);
  };
  tick("ItemCodePage", doc->CodePage);
  tick("ItemRetCode", doc->RetCode);
  tick("ItemType", doc->FileTypeIndex);
  set("ItemModified", e->Modified() ? QStringLiteral("変更") : QString());
  set("ItemLocked", doc->Locked ? QStringLiteral("ロック") : QString());
  set("ItemEdit", e->ReadOnly() ? QStringLiteral("書禁") : e->OverWrite() ? QStringLiteral("上書") : QStringLiteral("挿入"));
}

void TQarvinMainForm::UpdateCaption() {
  TExChildForm* doc = ActiveDocument();
  if (!doc) {
    setWindowTitle(QStringLiteral("Qarvin"));
    return;
  }
  // A modified notes.txt gives "notes.txt * - Qarvin". Both values go into one arg call, so a "%2"
  // inside a file name is not taken for the second placeholder.
  setWindowTitle(QStringLiteral("%1%2 - Qarvin").arg(doc->DisplayName(), doc->Editor()->Modified() ? QStringLiteral(" *") : QString()));
}

void TQarvinMainForm::ConnectEditor(TExChildForm* doc) {
  TWideEditor* e = doc->Editor();
  // Besides its own work, this callback marks the editor as connected: DocumentChanged connects
  // the editors in which it is empty. The callbacks hold doc as a plain pointer, so the editor
  // must not call them once the document is gone.
  e->OnModifyChanged = [this, doc](TWideEditor*, bool) {
    FTabs->RefreshTab(FTabs->IndexOfDocument(doc));
    if (doc == ActiveDocument()) {
      UpdateCaption();
      UpdateStatus();
    }
  };
  e->OnChanged = [this, doc](TWideEditor*) {
    // Changes in a background document leave the status bar alone, as it describes the active one.
    if (doc == ActiveDocument()) UpdateStatus();
  };
  e->OnStrChange = [this, doc](TWideEditor*) { TextChanged(doc); };
  // Reports each replacement as position, deleted length and inserted text, the same three values
  // RestoreJournals replays.
  e->Strings().OnEdit = [this, doc](int pos, int deleteLength, std::u16string_view insert) {
    JournalEdit(doc, pos, deleteLength, insert);
  };
  e->OnOverWrite = [this, doc](TWideEditor*, bool) {
    if (doc == ActiveDocument()) UpdateStatus();
  };
  WatchParse(doc);
  e->OnDropFiles = [this](TWideEditor*, const QStringList& files) {
    TNewEdit open(*this);
    for (const QString& f : files) {
      if (OpenSpecialFile && OpenSpecialFile(f)) continue;
      TFileInfoRec r;
      r.Path = U16(f);
      open.OpenDocument(r);
    }
  };
  Events().EditorConnected(*doc, *e);
}


void TQarvinMainForm::JournalEdit(TExChildForm* doc, int pos, int deleteLength, std::u16string_view insert) {
  if (doc->JournalOff || !KeepSafetyCopies) return;
  if (!doc->Journal) {
    // The first edit since the load or the last save: the journal starts from the file (or nothing).
    QDir().mkpath(FJournalDir);
    auto journal = std::make_shared<TJournalWriter>();
    // Time, process id and a running number together keep names apart, even for two documents
    // first edited in the same millisecond or by two running programs.
    const QString name = QStringLiteral("%1-%2-%3.qjournal")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(static_cast<qint64>(::getpid()))
                             .arg(++FJournalSerial);
    // Without a journal the editing goes on; the next edit tries again.
    if (!journal->Open((FJournalDir + name).toStdString(), HeaderOf(*doc))) return;
    // Set only after the file was opened, so a non-null Journal can be written to.
    doc->Journal = std::move(journal);
  }
  doc->Journal->Record(pos, deleteLength, insert);
}

void TQarvinMainForm::FlushJournals(bool wait) {
  for (int i = 0; i < FTabs->Count(); ++i) {
    // The task holds its own shared pointer, so the journal stays alive until the flush ends even
    // if the document is closed meanwhile.
    std::shared_ptr<TJournalWriter> journal = FTabs->Document(i)->Journal;
    if (!journal || !journal->HasPending()) continue;
    if (wait) journal->Flush();
    else QThreadPool::globalInstance()->start([journal] { journal->Flush(); });
  }
}

// Tells the user why a journal cannot be used and renames it, x.qjournal to x.qjournal.damaged.
// Nothing is deleted, so the recorded edits stay on the disk.
void TQarvinMainForm::SetJournalAside(const std::string& path, const std::u16string& why) {
  WideMessageDlg(U16(QString::fromStdString(path)) + u"\r\n" + why + u"\r\nこの回復ファイルは適用せず、名前に \".damaged\" を付けて残します。",
                 u"回復できません。", u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
  ::rename(path.c_str(), (path + ".damaged").c_str());
}

// Goes through the journals left behind and offers each one that can still be applied. A journal
// that fails a check is set aside and the loop goes on with the next, so one bad file does not
// block the others.
void TQarvinMainForm::RestoreJournals() {
  for (const std::string& path : ListJournals(FJournalDir.toStdString())) {
    TJournalContents contents;
    std::string error;
    if (!ReadJournal(path, contents, &error)) {
      SetJournalAside(path, u"回復ファイルとして読めません。" + U16(QString::fromStdString(error)));
      continue;
    }
    const TJournalHeader& h = contents.Header;
    if (contents.Damaged) {
      SetJournalAside(path, h.FileName + u"\r\n回復ファイルが壊れています。");
      continue;
    }
    const QString file = QString::fromStdU16String(h.FileName);
    if (h.HasFile) {
      const TFileIdentity now = StatFile(file.toStdString());
      // Edits are stored as positions in the base text. If the file's time or size differs from
      // the header, those positions may point at other text, so the journal is not applied.
      if (!now.Exists || now.ModifiedNs != h.BaseModifiedNs || now.Size != h.BaseSize) {
        SetJournalAside(path, h.FileName + u"\r\nこのファイルは編集の後で変更されています。");
        continue;
      }
    }
    const TModalResult answer =
        WideMessageDlg(h.FileName + u"\r\n\r\nこのドキュメントは保存されないまま終了しました。\r\n編集内容を復元しますか？",
                       u"保存されていない編集があります。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                       TMsgDlgType::Confirmation);
    // Any answer but Yes gives the edits up and deletes the journal.
    if (answer != TModalResult::Yes) {
      ::unlink(path.c_str());
      continue;
    }
    // The base the edits were made on, checked against them before anything is shown.
    std::u16string base;
    if (h.HasFile) {
      TLoadRec rec;
      // Read with the recorded code page: another decoding could give a text of different length
      // and shift the positions.
      rec.CodePage = h.CodePage;
      if (!LoadTextFile(file.toStdString(), rec, 0, 2)) {
        SetJournalAside(path, h.FileName + u"\r\nファイルを読めません。");
        continue;
      }
      base = std::move(rec.Text);
    }
    // A trial run on a copy, so edits that do not fit are found before a document is opened.
    std::u16string check = base;
    if (!ApplyJournal(check, contents.Edits)) {
      SetJournalAside(path, h.FileName + u"\r\n編集内容がファイルと合いません。");
      continue;
    }
    TNewEdit edit(*this);
    TWideEditor* editor = nullptr;
    if (h.HasFile) {
      TFileInfoRec info;
      info.Path = h.FileName;
      info.CodePage = h.CodePage;
      editor = edit.OpenDocument(info);
    } else {
      editor = edit.NewDocument(0);
      TExChildForm* doc = FTabs->Document(FTabs->IndexOfEditor(editor));
      doc->FileName = file;
      FTabs->RefreshTab(FTabs->IndexOfDocument(doc));
    }
    // If the document could not be opened, the journal is left in place.
    if (!editor) continue;
    TExChildForm* doc = FTabs->Document(FTabs->IndexOfEditor(editor));
    // The recorded format may have been chosen from the status bar after the file was loaded, so
    // it overrides what opening it has set.
    doc->CodePage = h.CodePage;
    doc->RetCode = h.RetCode;
    // Replayed as edits: the document is modified, can be undone, and has a fresh journal.
    for (const TJournalEdit& e : contents.Edits)
      editor->Strings().ReplaceRange(e.Insert, static_cast<int>(e.Pos), static_cast<int>(e.DeleteLength));
    // Journal is null when safety copies are off or its file could not be opened.
    if (doc->Journal) doc->Journal->RecordHeader(HeaderOf(*doc));
    ::unlink(path.c_str());
    UpdateCaption();
    UpdateStatus();
  }
}

void TQarvinMainForm::TextChanged(TExChildForm* doc) {
  // Every BackupInterval-th change of a document that has a file writes its backup off this thread.
  if (doc->BackupInterval < 10 || doc->Untitled || !KeepSafetyCopies) return;
  // With an interval of 10 the first nine changes return here; the tenth sets the counter back to
  // 0 and goes on. An interval below 10 turns the backup off above.
  if (++doc->BackupCounter < doc->BackupInterval) return;
  doc->BackupCounter = 0;
  const TSaveOptions options = TSettings::ReadSaveOptions(FSettings);
  if (!options.MakeBackup || !QFileInfo(doc->FileName).isFile()) return;
  // Path and text are copied into the task, so the worker does not touch the document, which may
  // be edited or closed while it runs.
  QThreadPool::globalInstance()->start(
      [path = doc->FileName.toStdString(), text = doc->Editor()->GetText(), trash = options.BackupToRecycleBox] {
        // Backups never disturb the user: errors are dropped.
        if (WriteBackup(path, text) && trash && !IsBackupFile(path))
          QFile::moveToTrash(QString::fromStdString(BackupPath(path)));
      });
}

void TQarvinMainForm::DocumentChanged() {
  // Connects documents that have appeared since the last call. An editor with OnModifyChanged set
  // already has its callbacks and is passed over, so none is connected twice.
  for (int i = 0; i < FTabs->Count(); ++i)
    if (!FTabs->Editor(i)->OnModifyChanged) ConnectEditor(FTabs->Document(i));
  UpdateDivisionChecks();
  UpdateCaption();
  UpdateStatus();
}

}  // namespace qarvin
