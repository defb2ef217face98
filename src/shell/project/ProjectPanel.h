#pragma once
// The project tree's docked panel and the project commands that act on it.
#include <QByteArray>
#include <QDockWidget>
#include <QString>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "project/ProjectTree.h"

class QDialog;
class QTreeView;

namespace qarvin {

class TProjectModel;
class TQarvinMainForm;
struct TProjectSave;

class TProjectPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit TProjectPanel(TQarvinMainForm& form);

  TProjectModel& Model() const { return *FModel; }
  QTreeView* View() const { return FView; }
  TProjectNode* Selected() const;
  void Select(const TProjectNode* node);
  const QString& FileName() const { return FFileName; }
  bool Modified() const;

  // ---- the project file
  // Asks about unsaved changes (Question: the second line); false = the user cancelled or the save failed.
  bool QueryModified(const char16_t* question);
  bool NewProject();
  bool OpenProject();
  // Reads Path into a new tree and swaps it in on success; a damaged file leaves the project as it was.
  bool LoadProject(const QString& path, bool focus);
  bool SaveProject(const QString& path);
  bool Save();
  bool SaveAs();
  // A project file handed to the program (command line, open dialog, drop): asks about unsaved changes
  // first. True when Path is a project file (taken, whether or not it was loaded).
  bool TakeProjectFile(const QString& path);
  // The exit question; false keeps the window open.
  bool QueryClose();

  // ---- adding
  void AddFiles();
  void AddFilePaths(const QStringList& paths, TProjectNode* target);
  void AddGroup();
  // Content of a folder under Target as a linked group (cancel through the progress window).
  TProjectNode* AddFolder(TProjectNode* target, const QString& folder, const QString& caption, std::uint8_t kind,
                          bool withContent, const std::vector<std::u16string>& masks);
  void AddInternet();
  void AddNewFixedText();
  void AddFixedTextsFromFile();
  void AddNewFile();
  void AddActiveDocument();

  // ---- items
  void OpenItem(TProjectNode* node);   // double click
  void EditItem(TProjectNode* node);   // open in the editor
  void InsertFileText();
  void InsertFileName(bool fullPath);
  void Copy();
  void Cut();
  void Paste();
  void Delete();
  void EmptyRecycleBoxAsk();
  void Sort(bool deep, bool byExtension);
  void Rebuild();
  void Unify();
  void Properties();

  // The files a search of the project covers: file and macro items below the selected group (a leaf's
  // group; the project root when nothing is selected).
  std::vector<std::u16string> SearchFiles() const;

  // Starting programs (tests replace it): /bin/sh -c Command in WorkDir; with Wait the call returns
  // when the program has ended, the window staying responsive.
  std::function<void(const QString& command, const QString& workDir, bool wait)> StartProgram;
  // Handing an address or a file to the desktop (tests replace it).
  std::function<void(const QString& address)> OpenExternal;
  // Running a console application item with its output captured into the output panel, as console
  // tools run (the tool runner's, linked by LinkSubsystems; tests replace it). Without it such items
  // start as plain programs.
  std::function<void(const QString& command, const QString& workDir, const QByteArray& input)> RunConsole;

 private:
  bool RunDialog(QDialog& dialog);
  // Runs items that start programs only once the user agreed for this project (showing Command).
  bool AllowRun(const QString& command);
  void UpdateTitle();
  void ShowMenu(const QPoint& at);
  TProjectNode* Target() const;  // where new items go
  void InsertText(const std::u16string& text, std::ptrdiff_t caret);
  void RunApplication(const TProjectNode& node);
  void Start(const QString& command, const QString& workDir, bool wait);
  // Encodes and writes the project file (a large one behind a progress window).
  TProjectSave WriteProject(const QString& path);

  TQarvinMainForm& FForm;
  TProjectModel* FModel = nullptr;
  QTreeView* FView = nullptr;
  QString FFileName;
  std::set<QString> FTrusted;  // project files whose items the user agreed to run
  bool FTrustNew = false;      // the same for a project not saved yet
  QString FMasks;              // the masks last used for adding folders
};

// The panel of the main window, or nullptr before InstallProject.
TProjectPanel* ProjectPanelOf(const TQarvinMainForm& form);
// What a project search covers (the interface the grep uses).
std::vector<std::u16string> ProjectSearchFiles(const TQarvinMainForm& form);

}  // namespace qarvin
