// The script host of the main window: the type libraries, the site of the macro run in progress
// (a stack, since a script may start another through a command), the events script's site, the two
// event sinks, the triggers that start scripts, and the watchdog that stops a script holding the
// window. Installed on the form by InstallScripting (from main.cpp); the shell reaches it only
// through its TScriptEvents hook.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "scripting/ScriptSite.h"
#include "scripting/TypeLibraries.h"

class QAction;
class QMenu;
class QPoint;

namespace qarvin {

class TQarvinMainForm;
class TWideEditor;
class TScriptEventBridge;

class TScriptHost : public QObject {
  Q_OBJECT

 public:
  // LibraryPath: libscriptypes.so (empty: the form's TypeLibraryPath, then the build's own).
  explicit TScriptHost(TQarvinMainForm& form, const std::string& libraryPath = {});
  ~TScriptHost() override;

  TQarvinMainForm& Form() const { return FForm; }
  const TTypeLibraries& Libraries() const { return FLibraries; }

  // A started site of that language with its own App, Documents and VCL; throws TScriptError when
  // the language has no engine or the type libraries are missing.
  std::shared_ptr<TScriptSite> CreateScriptSite(const std::u16string& language);
  // Runs the text on the site as the macro in progress. A script error is reported (with the offer to
  // jump to its line); an error a program object raised is thrown on as TScriptError.
  void RunScript(const std::shared_ptr<TScriptSite>& site, const std::u16string& text);
  // Runs the text on the site as the macro in progress and hands back how it ended, reporting
  // nothing: for callers that report errors their own way (a batch run prints them).
  TScriptRunError RunUnreported(const std::shared_ptr<TScriptSite>& site, const std::u16string& text);
  // Parses more text into the active site (App.ImportFile); throws TScriptError on failure.
  void ImportScript(const std::u16string& text);
  TScriptSite* ActiveScriptSite() const;
  TScriptSite* EventsSite() const { return FEventsSite.get(); }

  // ---- the triggers
  // The whole text of the active document, as the run commands do.
  void RunActiveDocument(const std::u16string& language);
  // A script file (macro menu, project item, completion entry); a missing file is reported.
  void RunFile(const std::u16string& language, const std::u16string& path);
  // Text with no document behind it (key-macro playback).
  void RunText(const std::u16string& language, const std::u16string& text, const std::u16string& fileName);
  // The events script: the first of Events.js, .vbs, .pls, .rb, .pys in EventsDir; then onCreate.
  void StartEventsScript();

  // ---- events
  void SetAppEvent(const TVariant& sink) { FAppSink = sink; }
  void SetDocumentEvent(const TVariant& sink) { FDocumentSink = sink; }
  const TVariant& AppEventSink() const { return FAppSink; }
  const TVariant& DocumentEventSink() const { return FDocumentSink; }
  // Calls the handler Name of the sink. Nothing (nullopt) when there is no sink, no such handler,
  // the handler failed, or the same event is already running.
  std::optional<TVariant> RaiseAppEvent(const char16_t* name, std::vector<TVariant> args);
  std::optional<TVariant> RaiseDocumentEvent(const char16_t* name, std::vector<TVariant> args);
  // The file-type index and tab of a view's document (-1, -1 without one).
  std::pair<int, int> TypeAndTab(const TWideEditor* editor) const;

  // Replaces running a script's popup menu at a screen point (tests, runs without a screen): the
  // chosen action, or nullptr for none.
  std::function<QAction*(QMenu& menu, const QPoint& at)> PopupShown;

  // ---- the watchdog: a script that keeps the event loop from running for this long is stopped
  void SetWatchdogLimit(int milliseconds) { FWatchdogLimit = milliseconds; }
  int WatchdogLimit() const { return FWatchdogLimit; }

 private:
  friend TScriptHost& InstallScripting(TQarvinMainForm& form, bool runEventsScript);
  std::optional<TVariant> Raise(TVariant& sink, const char16_t* name, std::vector<TVariant>& args);
  void ReportScriptError(const TScriptSite& site, const TScriptRunError& error);
  void JumpToError(const TScriptSite& site, int line);
  void WatchdogLoop();
  void Beat();

  TQarvinMainForm& FForm;
  TTypeLibraries FLibraries;
  std::vector<std::shared_ptr<TScriptSite>> FMacroSites;  // innermost last
  std::shared_ptr<TScriptSite> FEventsSite;
  TVariant FAppSink, FDocumentSink;
  std::set<std::u16string> FRunningEvents;
  TScriptEventBridge* FEvents = nullptr;

  // The watchdog thread sees the time of the event loop's last beat and the engine that runs.
  std::atomic<int> FWatchdogLimit{5000};
  std::atomic<long long> FLastBeat{0};
  std::mutex FWatchMutex;
  std::condition_variable FWatchWake;
  std::vector<QJSEngine*> FRunning;  // under FWatchMutex
  bool FWatchStop = false;
  std::atomic<bool> FStoppedByWatchdog{false};
  std::thread FWatchdog;
};

// Creates the host on the form, enables the run-script commands, hooks the events and runs the
// events script (unless told not to: a batch run does not depend on the user's events script). The
// host is owned by the form.
TScriptHost& InstallScripting(TQarvinMainForm& form, bool runEventsScript = true);

}  // namespace qarvin
