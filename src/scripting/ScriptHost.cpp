/*
 * Runs user scripts inside the editor and carries the window's events to them. A run creates a
 * site, which is a script engine with the global objects, puts it on the macro stack and hands its
 * text to RunScript, which lists the engine for the watchdog thread and sorts out failures
 * afterwards. In the other direction the event bridge receives window and view events and passes
 * them to Raise, which calls the handler on the application or document sink. FRunning is shared
 * with the watchdog thread and is touched only under FWatchMutex. InstallScripting ties it
 * together: host first, then commands and views, and the events script last.
 */
#include "scripting/ScriptHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <chrono>
#include <sys/stat.h>

#include "editor/KeyMap.h"
#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "platform/WideMessageDlg.h"
#include "scripting/AppObjects.h"
#include "scripting/DocObjects.h"
#include "scripting/forms/VclObjects.h"
#include "scripting/Messages.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"
#include "shell/ScriptEvents.h"

namespace qarvin {

namespace {

// Uses the steady clock, so setting the system time cannot make a script look as if it had overrun
// its limit.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// An events script in a folder other users share runs only when nobody else could have put it there.
bool SafeToRun(const std::string& path, bool shared) {
  if (!shared) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_uid == ::getuid() || st.st_uid == 0) && !(st.st_mode & S_IWOTH);
}

}  // namespace

// The window's events, turned into script events, and the view events the window does not pass on
// (keys and clicks), watched with an event filter on each view.
class TScriptEventBridge : public QObject, public TScriptEvents {
 public:
  // Being a child of the host, the bridge is deleted with it and needs no delete elsewhere.
  explicit TScriptEventBridge(TScriptHost& host) : QObject(&host), FHost(host) {}

  void Shown() override {
    auto [type, tab] = Active();
    FHost.RaiseAppEvent(u"onShow", {type, tab});
  }
  bool CloseQuery() override {
    // Spares looking up the active tab when no script listens.
    if (FHost.AppEventSink().IsEmpty()) return true;
    auto [type, tab] = Active();
    std::optional<TVariant> r = FHost.RaiseAppEvent(u"onCloseQuery", {type, tab});
    if (!r) return true;  // no handler, or it failed: the window closes as without one
    TVariant b;
    // Once a handler has answered, the window closes only for a result that converts to true; one
    // that cannot be converted keeps it open.
    return ChangeType(*r, stBool, b) == S_Ok && b.AsBool();
  }
  void Hidden() override {
    auto [type, tab] = Active();
    FHost.RaiseAppEvent(u"onHide", {type, tab});
  }
  bool NewDocumentText(int type, std::u16string& text) override {
    std::optional<TVariant> r = FHost.RaiseDocumentEvent(u"onNewDocument", {type});
    TVariant s;
    // No handler, a failed one, and one that returned nothing all leave text untouched and give
    // false. An empty string is an answer of its own: it gives true and a blank text.
    if (!r || r->IsEmpty() || ChangeType(*r, stBstr, s) != S_Ok) return false;
    text = s.AsString();
    return true;
  }
  bool Loading(std::u16string& path) override {
    // The -1 takes the place of the file type, as in TypeAndTab when there is no document to ask.
    std::optional<TVariant> r = FHost.RaiseDocumentEvent(u"onLoading", {-1, path});
    if (!r) return true;  // no handler or a failed one lets the opening go on
    // Stricter than the other queries, since nothing is converted. True and the number -1, the
    // numeric form of True in VBScript, let the opening go on; 1, the string "True" or no value at
    // all refuse it.
    if (r->Kind() == TVariant::Bool) return r->AsBool();
    if (r->Kind() == TVariant::Int) return r->AsInt() == -1;
    if (r->Kind() == TVariant::Double) return r->AsDouble() == -1;
    return false;
  }
  void Loaded(TExChildForm& doc, bool readOnly, bool hidden) override {
    FHost.RaiseDocumentEvent(u"onLoad", {doc.FileTypeIndex, doc.FileName.toStdU16String(), doc.CodePage, doc.RetCode,
                                         readOnly, hidden});
  }
  bool Saving(TExChildForm& doc) override {
    // A plain save passes two arguments, the type and the tab. SavingAs raises the same event name
    // with five, so a handler tells the two apart by their number.
    std::optional<TVariant> r = FHost.RaiseDocumentEvent(u"onSaving", {doc.FileTypeIndex, Tab(doc)});
    return Allowed(r);
  }
  void Saved(TExChildForm& doc) override { FHost.RaiseDocumentEvent(u"onSave", {doc.FileTypeIndex, Tab(doc)}); }
  bool SavingAs(TExChildForm& doc, const std::u16string& path, const std::u16string& text, int codePage,
                int retCode) override {
    // Returns before the whole document text is copied into an argument that no handler would
    // read.
    if (FHost.DocumentEventSink().IsEmpty()) return true;
    std::optional<TVariant> r = FHost.RaiseDocumentEvent(u"onSaving", {doc.FileTypeIndex, path, text, codePage, retCode});
    return Allowed(r);
  }
  void SavedAs(TExChildForm& doc, const std::u16string& path, const std::u16string& text, int codePage,
               int retCode) override {
    FHost.RaiseDocumentEvent(u"onSave", {doc.FileTypeIndex, path, text, codePage, retCode});
  }
  // Wraps the callbacks the view already has instead of replacing them, and runs the earlier one
  // first. Call it once for a view: a second call would wrap the wrapper and raise each of these
  // events twice.
  void EditorConnected(TExChildForm& doc, TWideEditor& e) override {
    // The callbacks belong to the view and may still fire while its document is going away. The
    // QPointer turns null then, and the event is dropped.
    QPointer<TExChildForm> d(&doc);
    auto change = std::move(e.OnStrChange);
    e.OnStrChange = [this, change, d](TWideEditor* ed) {
      if (change) change(ed);
      // Changes in a document that is not the active one, for example from a script working on
      // another tab, raise no event.
      if (d && d == FHost.Form().ActiveDocument()) FHost.RaiseDocumentEvent(u"onChange", {d->FileTypeIndex});
    };
    auto modified = std::move(e.OnModifyChanged);
    e.OnModifyChanged = [this, modified, d](TWideEditor* ed, bool on) {
      if (modified) modified(ed, on);
      if (d && d == FHost.Form().ActiveDocument()) FHost.RaiseDocumentEvent(u"onModified", {d->FileTypeIndex, on});
    };
    auto selection = std::move(e.OnSelectionChange);
    e.OnSelectionChange = [this, selection, d](TWideEditor* ed, bool selected) {
      if (selection) selection(ed, selected);
      // Compares the view and not the document as above, so in a split window only the view in use
      // reports its selection.
      if (d && ed == FHost.Form().ActiveEditor()) FHost.RaiseDocumentEvent(u"onSelectionChange", {d->FileTypeIndex, selected});
    };
    // Both objects are watched: key events are taken from the view itself and mouse clicks from
    // its viewport.
    e.installEventFilter(this);
    e.viewport()->installEventFilter(this);
  }
  bool MouseGesture(std::u16string& gesture, bool done, std::u16string& status) override {
    auto [type, tab] = Active();
    std::optional<TVariant> r = FHost.RaiseAppEvent(u"onMouseGesture", {type, tab, gesture, done});
    TVariant s;
    // The event is raised while the gesture is being drawn and once more when it is done. Only an
    // answer to an unfinished gesture is used, as the status text; after the end the handler's
    // result is ignored.
    if (done || !r || ChangeType(*r, stBstr, s) != S_Ok) return false;
    status = s.AsString();
    return true;
  }
  void OutputListDblClick(std::u16string& line, std::u16string& folder) override {
    FHost.RaiseAppEvent(u"onOutputListDblClick", {line, folder});
  }
  bool RunScriptFile(const std::u16string& language, const std::u16string& path) override {
    FHost.RunFile(language, path);
    // True says that the request was taken, not that the script succeeded; RunFile shows its own
    // message for a missing file.
    return true;
  }
  bool RunScriptText(const std::u16string& language, const std::u16string& text, const std::u16string& fileName) override {
    FHost.RunText(language, text, fileName);
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::MouseButtonPress &&
        t != QEvent::MouseButtonDblClick)
      return false;
    // This runs for each key and click in each watched view, so it gives up early when no script
    // listens to document events.
    if (FHost.DocumentEventSink().IsEmpty()) return false;
    auto* view = qobject_cast<TWideEditor*>(watched);
    // The viewport is not a TWideEditor itself, but its parent is, so both watched objects lead to
    // the same view.
    if (!view) view = qobject_cast<TWideEditor*>(watched->parent());
    if (!view) return false;
    const int type = FHost.TypeAndTab(view).first;
    if (t == QEvent::MouseButtonPress) {
      // Clicks count only when they arrive at the viewport, and keys further down only at the
      // view, so one user action raises its event once even though two objects are watched.
      // Returning false lets the view handle the click as usual.
      if (watched != view) FHost.RaiseDocumentEvent(u"onClick", {type});
      return false;
    }
    if (t == QEvent::MouseButtonDblClick) {
      if (watched != view) FHost.RaiseDocumentEvent(u"onDblClick", {type});
      return false;
    }
    if (watched != view) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = key->modifiers();
    const int vk = VirtualKeyFromQt(key->key(), m);
    // The handler's result is not looked at, so onKeyDown and onKeyUp can observe a key but not
    // hold it back; onKeyPress below can.
    FHost.RaiseDocumentEvent(t == QEvent::KeyPress ? u"onKeyDown" : u"onKeyUp",
                             {type, vk, bool(m & Qt::ShiftModifier), bool(m & Qt::ControlModifier), bool(m & Qt::AltModifier)});
    if (t != QEvent::KeyPress || key->text().size() != 1) return false;
    const char16_t ch = key->text().at(0).unicode();
    // onKeyPress covers the characters 0x20 to 0xFF typed without Ctrl or Alt. Enter (0x0D) and
    // Japanese text such as U+3042 go straight to the view.
    if (ch < 0x20 || ch > 0xFF || (m & (Qt::ControlModifier | Qt::AltModifier))) return false;
    std::optional<TVariant> r = FHost.RaiseDocumentEvent(u"onKeyPress", {type, int(ch)});
    if (!r) return false;
    TVariant code;
    // Only the low byte counts. For a typed "a" (97), a result of 65 types "A", 97 leaves the key
    // to the view, and 0 or a result that is no number swallows it.
    const int replaced = ChangeType(*r, stI4, code) == S_Ok ? int(code.AsInt()) & 0xFF : 0;
    if (replaced == ch) return false;
    // The handler's character replaces the typed one; nothing at all when it gave none.
    if (replaced >= 0x20) view->TypeChar(char16_t(replaced));
    return true;
  }

 private:
  static bool Allowed(const std::optional<TVariant>& r) {
    if (!r) return true;  // a failed or missing handler lets the save go ahead
    // Save handlers have to return something that converts to true; after any other answer the
    // save does not take place.
    TVariant b;
    return ChangeType(*r, stBool, b) == S_Ok && b.AsBool();
  }
  int Tab(TExChildForm& doc) const { return FHost.Form().Tabs().IndexOfDocument(&doc); }
  std::pair<int, int> Active() const { return FHost.TypeAndTab(FHost.Form().ActiveEditor()); }

  TScriptHost& FHost;
};

TScriptHost::TScriptHost(TQarvinMainForm& form, const std::string& libraryPath) : QObject(&form), FForm(form) {
  // A path given by the caller wins over the form's own, and it also rules out the fallback below,
  // so a wrong explicit path shows up as a failure. A host without its library is still built; the
  // error comes when a script is first started.
  std::string path = libraryPath.empty() ? form.Folders().TypeLibraryPath : libraryPath;
  if (!FLibraries.Load(path)) {
#ifdef QARVIN_SCRIPTYPES_BUILD_PATH
    if (libraryPath.empty()) FLibraries.Load(QARVIN_SCRIPTYPES_BUILD_PATH);
#endif
  }
  FEvents = new TScriptEventBridge(*this);
  // Set before the thread starts, so the watchdog has a valid time to compare with from its first
  // pass.
  FLastBeat = NowMs();
  auto* beat = new QTimer(this);
  connect(beat, &QTimer::timeout, this, [this] { Beat(); });
  // The timer fires only while the event loop turns, and that makes it the sign of life: a script
  // that blocks the window also stops the beats.
  beat->start(100);
  FWatchdog = std::thread([this] { WatchdogLoop(); });
}

TScriptHost::~TScriptHost() {
  {
    // The flag is set under the mutex the loop holds between its waits. The thread therefore sees
    // it at its next test or is woken by the notify, and cannot miss both.
    std::lock_guard<std::mutex> lock(FWatchMutex);
    FWatchStop = true;
  }
  FWatchWake.notify_all();
  // The thread uses members of this object, so it has to end before they are destroyed.
  FWatchdog.join();
  // The form is being destroyed around its children (this host among them): it is not touched here.
  FAppSink = TVariant();
  FDocumentSink = TVariant();
  FMacroSites.clear();
  FEventsSite.reset();
}

void TScriptHost::Beat() { FLastBeat = NowMs(); }

void TScriptHost::WatchdogLoop() {
  std::unique_lock<std::mutex> lock(FWatchMutex);
  while (!FWatchStop) {
    // Waiting releases the mutex, which lets RunScript add and remove engines meanwhile. An early
    // wake does no harm, because the conditions are tested again each time.
    FWatchWake.wait_for(lock, std::chrono::milliseconds(100));
    if (FWatchStop || FRunning.empty()) continue;
    // The event loop has not run for the limit while a script runs: the script holds the window.
    if (NowMs() - FLastBeat.load() > FWatchdogLimit.load()) {
      // Macros can start other macros, so the whole list is interrupted and not just the innermost
      // engine. The mutex is held here, and RunScript takes its engine off the list under the same
      // mutex, so the pointers are still valid.
      for (QJSEngine* engine : FRunning) engine->setInterrupted(true);
      FStoppedByWatchdog = true;
    }
  }
}

// Callers fill in ScriptFileName or the source fields before they run the site, because
// JumpToError relies on them to find the faulty line. The global objects are made anew for each
// site.
std::shared_ptr<TScriptSite> TScriptHost::CreateScriptSite(const std::u16string& language) {
  if (!FLibraries.Loaded()) throw TScriptError(u"libscriptypes.so: " + QString::fromStdString(FLibraries.Error()).toStdU16String());
  std::shared_ptr<TScriptSite> site = TScriptSite::Create(language, FLibraries);
  site->AddGlobal(QStringLiteral("App"), std::make_shared<TApp>(*this));
  site->AddGlobal(QStringLiteral("Documents"), std::make_shared<TQDocuments>(*this));
  site->AddGlobal(QStringLiteral("VCL"), std::make_shared<TVCL>(*this));
  return site;
}

TScriptSite* TScriptHost::ActiveScriptSite() const {
  // The last macro started is the one running now. The events script is the answer when no macro
  // runs, and the result is null when there is neither.
  if (!FMacroSites.empty()) return FMacroSites.back().get();
  return FEventsSite.get();
}

void TScriptHost::RunScript(const std::shared_ptr<TScriptSite>& site, const std::u16string& text) {
  // The event loop is about to stop for the script: the watchdog counts from now.
  Beat();
  {
    std::lock_guard<std::mutex> lock(FWatchMutex);
    FRunning.push_back(&site->Engine());
  }
  TScriptRunError err = site->Run(text);
  {
    std::lock_guard<std::mutex> lock(FWatchMutex);
    // Searched by engine and not popped from the end, so the right entry goes whatever else is on
    // the list.
    FRunning.erase(std::find(FRunning.begin(), FRunning.end(), &site->Engine()));
  }
  if (!err.Failed) return;
  if (err.Interrupted || FStoppedByWatchdog.exchange(false)) {
    WideMessageDlg(scriptmsg::kStopped, scriptmsg::kStoppedHeading, scriptmsg::kErrorCaption, 0, 0, 255,
                   TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return;
  }
  // A fault raised by one of the program's own objects goes to the caller as an exception carrying
  // its message. Other script errors are shown here, with their line and the offer to jump to it.
  if (err.MemberError) throw TScriptError(err.Message);
  ReportScriptError(*site, err);
}

// Runs the text in the site that is active now, so what it defines is available to the calling
// script. No new site is made, and a failure is thrown back instead of shown.
void TScriptHost::ImportScript(const std::u16string& text) {
  TScriptSite* site = ActiveScriptSite();
  if (!site) throw TScriptError(scriptmsg::kImportFailed);
  TScriptRunError err = site->Import(text);
  if (err.Failed) throw TScriptError(err.Message);
}

void TScriptHost::ReportScriptError(const TScriptSite& site, const TScriptRunError& error) {
  // The quoted source line is cut to its first 30 characters, which keeps the message box small
  // when a script has very long lines.
  const std::u16string body = scriptmsg::kErrorIntro + QString::number(error.Line).toStdU16String() +
                              scriptmsg::kErrorCode + error.SourceLine.substr(0, 30) + scriptmsg::kErrorMessage +
                              error.Message + scriptmsg::kErrorJumpQuestion;
  if (WideMessageDlg(body, scriptmsg::kErrorHeading, scriptmsg::kErrorCaption, 0, 0, 255, TMsgDlgButtons::YesNo,
                     TMsgDlgType::Error) == TModalResult::Yes)
    JumpToError(site, error.Line);
}

void TScriptHost::JumpToError(const TScriptSite& site, int line) {
  TWideEditor* view = nullptr;
  // A script with a file on disk is opened from there. If the file has gone, or the script came
  // from a tab, the search below goes by the source document instead.
  if (!site.ScriptFileName.empty() && QFileInfo(QString::fromStdU16String(site.ScriptFileName)).isFile()) {
    TFileInfoRec rec;
    rec.Path = site.ScriptFileName;
    rec.Line = line;
    FForm.OpenFiles({rec});
    view = FForm.ActiveEditor();
  } else if (site.SourceDocument) {
    // The document is found by what it is, not by a tab index that may have moved since the run.
    for (int i = 0; i < FForm.Tabs().Count(); ++i) {
      if (FForm.Tabs().Document(i) != site.SourceDocument) continue;
      FForm.Tabs().SelectTab(i);
      // The script may have been started from the second half of a split window. If that view no
      // longer exists, view stays null and the message at the end tells the user.
      view = site.SourceIsMainView ? FForm.Tabs().Editor(i) : FForm.Tabs().SubEditor(i);
      if (view) {
        TBaseStrings& m = view->Strings();
        const int target = std::clamp(line - 1, 0, std::max(0, m.LineCount() - 1));
        view->SetSelStart(m.RowOffset(m.LineToRow(target)));
        view->ScrollCaret();
        view->setFocus();
      }
      break;
    }
  }
  if (!view)
    WideMessageDlg(scriptmsg::kJumpFailed, scriptmsg::kJumpFailedHeading, scriptmsg::kWarningCaption, 0, 0, 255,
                   TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

namespace {
// The macro slot for the length of one run; the site goes when the run ends, however it ends.
struct TMacroScope {
  std::vector<std::shared_ptr<TScriptSite>>& Stack;
  TMacroScope(std::vector<std::shared_ptr<TScriptSite>>& stack, std::shared_ptr<TScriptSite> site) : Stack(stack) {
    Stack.push_back(std::move(site));
  }
  // Removes whatever is last, so scopes must end in the reverse order of their start. As local
  // variables they do, also when a run leaves by an exception.
  ~TMacroScope() { Stack.pop_back(); }
};
}  // namespace

// For callers that deal with the failure themselves: the error is returned and no message is
// shown. The engine is not put on the watchdog's list either, as RunScript would do.
TScriptRunError TScriptHost::RunUnreported(const std::shared_ptr<TScriptSite>& site, const std::u16string& text) {
  TMacroScope scope(FMacroSites, site);
  return site->Run(text);
}

void TScriptHost::RunActiveDocument(const std::u16string& language) {
  TExChildForm* doc = FForm.ActiveDocument();
  TWideEditor* view = FForm.ActiveEditor();
  if (!doc || !view) return;
  std::shared_ptr<TScriptSite> site = CreateScriptSite(language);
  site->SourceTabIndex = FForm.Tabs().ActiveIndex();
  // Remembers which half of a split window held the script, so that an error jump returns to the
  // same view.
  site->SourceIsMainView = view == doc->Editor();
  site->SourceDocument = doc;
  // The site has to be on the stack before the run, or an import from inside the script would go
  // to an outer site or find none.
  TMacroScope scope(FMacroSites, site);
  RunScript(site, view->GetText());
}

void TScriptHost::RunFile(const std::u16string& language, const std::u16string& path) {
  if (!QFileInfo(QString::fromStdU16String(path)).isFile()) {
    WideMessageDlg(path + scriptmsg::kMissingFile, scriptmsg::kMissingFileHeading, scriptmsg::kWarningCaption, 0, 0, 255,
                   TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return;
  }
  TLoadRec rec;
  // A file that exists but cannot be loaded ends the call without a message, unlike the missing
  // file above.
  if (!LoadTextFile(Utf8(path), rec, 0, RetCodeLf)) return;
  std::shared_ptr<TScriptSite> site = CreateScriptSite(language);
  site->ScriptFileName = path;
  TMacroScope scope(FMacroSites, site);
  RunScript(site, rec.Text);
}

void TScriptHost::RunText(const std::u16string& language, const std::u16string& text, const std::u16string& fileName) {
  std::shared_ptr<TScriptSite> site = CreateScriptSite(language);
  // The text comes from the caller and the file is not read here; the name serves the jump to an
  // error line.
  site->ScriptFileName = fileName;
  TMacroScope scope(FMacroSites, site);
  RunScript(site, text);
}

void TScriptHost::StartEventsScript() {
  const TDataFolders& folders = FForm.Folders();
  if (folders.EventsDir.empty()) return;
  // The events folder is shared when it is not under the user's own data folder.
  const bool shared = folders.EventsDir.rfind(folders.UserDataDir, 0) != 0 || folders.UserDataDir.empty();
  // The order is the priority: the first file that exists is the one used, and the break below
  // ends the search even if it failed to run.
  for (const char* name : {"Events.js", "Events.vbs", "Events.pls", "Events.rb", "Events.pys"}) {
    // The name is simply appended, so EventsDir must end with a path separator.
    const std::string path = folders.EventsDir + name;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) continue;
    // A refused file ends the start altogether: the other names are not tried and onCreate is not
    // raised. A script that throws, in contrast, is swallowed below and onCreate still follows.
    if (!SafeToRun(path, shared)) return;
    const std::u16string upath = QString::fromStdString(path).toStdU16String();
    try {
      TLoadRec rec;
      if (!LoadTextFile(path, rec, 0, RetCodeLf)) return;
      // Stored in the member before the run, so that ActiveScriptSite finds this site when the
      // events script imports another file while it is starting.
      FEventsSite = CreateScriptSite(EngineForExtension(upath));
      FEventsSite->ScriptFileName = upath;
      RunScript(FEventsSite, rec.Text);
    } catch (const std::exception&) {
      // An events script that fails never stops the start.
    }
    break;
  }
  RaiseAppEvent(u"onCreate", {-1, -1});
}

std::pair<int, int> TScriptHost::TypeAndTab(const TWideEditor* editor) const {
  if (!editor) return {-1, -1};
  int tab = FForm.Tabs().IndexOfEditor(editor);
  // In a split window the second view is not the tab's main editor, so it is looked up separately;
  // both views give the same tab and type.
  if (tab < 0) tab = FForm.Tabs().IndexOfSubEditor(editor);
  if (tab < 0) return {-1, -1};
  return {FForm.Tabs().Document(tab)->FileTypeIndex, tab};
}

std::optional<TVariant> TScriptHost::RaiseAppEvent(const char16_t* name, std::vector<TVariant> args) {
  return Raise(FAppSink, name, args);
}

std::optional<TVariant> TScriptHost::RaiseDocumentEvent(const char16_t* name, std::vector<TVariant> args) {
  return Raise(FDocumentSink, name, args);
}

// Gives no value when there is no sink, when the same event is already running, or when the call
// failed. Callers cannot tell these apart and carry on as if there were no handler.
std::optional<TVariant> TScriptHost::Raise(TVariant& sink, const char16_t* name, std::vector<TVariant>& args) {
  if (sink.Kind() != TVariant::Object || !sink.AsObject()) return std::nullopt;
  // A handler that causes its own event (an onChange that edits) is not called into again.
  const std::u16string key = std::u16string(&sink == &FAppSink ? u"A" : u"D") + name;
  // If an onChange handler edits the text, the edit raises onChange again; the insert then finds
  // "DonChange" already present and the inner event is dropped. Different events may still nest.
  if (!FRunningEvents.insert(key).second) return std::nullopt;
  std::shared_ptr<TScriptObject> target = sink.AsObject();  // the handler may replace the sink
  TVariant result;
  std::u16string error;
  THResult hr = target->CallByName(name, args, result, error);
  // Comes before the result is tested, so a handler that failed is called again the next time.
  FRunningEvents.erase(key);
  if (hr != S_Ok) return std::nullopt;
  return result;
}

TScriptHost& InstallScripting(TQarvinMainForm& form, bool runEventsScript) {
  // The form becomes the host's parent and deletes it, so the caller must not.
  auto* host = new TScriptHost(form);
  form.ScriptEvents = host->FEvents;
  static const struct {
    const char* Command;
    const char16_t* Language;
  } kRun[] = {{"ActJScript", u"JScript"},
              {"ActVBScript", u"VBScript"},
              {"ActPerlScript", u"PerlScript"},
              {"ActRubyScript", u"RubyScript"},
              {"ActPython", u"Python"}};
  for (const auto& run : kRun)
    form.AddCommand(run.Command, [host, language = std::u16string(run.Language)] { host->RunActiveDocument(language); });
  // The views that exist already (documents opened before the host came) are watched too.
  for (int i = 0; i < form.Tabs().Count(); ++i)
    host->FEvents->EditorConnected(*form.Tabs().Document(i), *form.Tabs().Editor(i));
  // Comes last, so that handlers installed by the events script find the commands and the existing
  // views already connected.
  if (runEventsScript) host->StartEventsScript();
  return *host;
}

}  // namespace qarvin
