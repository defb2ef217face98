// External tools on the main window: the tools menu built from the settings, running a tool on the
// active document (hidden with its output captured, waited for, or started and left alone), the
// output panel with its jump to the place a line names, and the tool dialogs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tools/ToolParams.h"

class QAction;
class QDialog;
class QProcess;

namespace qarvin {

class TOutputPanel;
class TQarvinMainForm;

class TToolRunner : public QObject {
  Q_OBJECT

 public:
  explicit TToolRunner(TQarvinMainForm& form);
  ~TToolRunner() override;

  // Runs one tool against the active document; nothing without one.
  void RunTool(const TToolInfo& tool);
  // Runs CommandLine through /bin/sh -c in Folder (empty: the current one) with Input on its standard
  // input, showing its standard output and error in the panel line by line when the panel is visible
  // as the run starts. The window stays usable meanwhile; returns the exit code (-1 after a crash or
  // when the program ended before the tool). Throws "Error" when the shell cannot be started.
  int RunConsoleTool(const QString& commandLine, const QString& folder, const QByteArray& input);
  // Starts CommandLine and keeps the main window disabled until it ends. False when it did not start.
  bool RunWaiting(const QString& commandLine, const QString& folder);

  // The values of the %-codes for the active document now.
  TToolContext Context() const;
  TOutputPanel& Panel() const { return *FPanel; }
  const QString& LastToolFolder() const { return FLastToolFolder; }
  // Tool runs still going (a console run or a waited-for program).
  int Running() const { return static_cast<int>(FRunning.size()); }

  // The tool entries of the tools menu, from the settings.
  void RebuildMenu();
  const std::vector<QAction*>& MenuEntries() const { return FEntries; }
  // ActToolSet: the list of tools; OK writes the settings and rebuilds the menu.
  void ToolSetDialog();
  // Adding or editing one tool; false when cancelled.
  bool EditToolDialog(TToolEntry& tool, bool adding);

  // The path of the selected project item (%j), when a project tree answers.
  std::function<std::u16string()> ProjectItemPath;

 private:
  bool ShowDialog(QDialog& dialog);
  void JumpTo(const QString& line);
  void KillAll();

  TQarvinMainForm& FForm;
  TOutputPanel* FPanel = nullptr;
  QString FLastToolFolder;
  std::vector<QProcess*> FRunning;
  std::vector<QAction*> FEntries;
};

// The form's tool runner (made by InstallTools), or nullptr.
TToolRunner* ToolsOf(TQarvinMainForm& form);

}  // namespace qarvin
