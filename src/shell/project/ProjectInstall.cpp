// The project tree and the folder tree: their commands and panels on the main window.
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>

#include "project/ProjectFile.h"
#include "settings/Settings.h"
#include "shell/DockPanels.h"
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/project/DirTreeView.h"
#include "shell/project/ProjectModel.h"
#include "shell/project/ProjectPanel.h"

namespace qarvin {

namespace {

// Copies the characters by explicit length, so the view needs no terminating zero and may end
// before the result does.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Builds the two docks as children of the form, which therefore deletes them. The commands and
// callbacks set below hold plain pointers to the docks, so they must not run once the form has
// begun to delete its children.
void InstallProject(TQarvinMainForm& form) {
  auto* panel = new TProjectPanel(form);
  PlacePanel(form, panel, "ProjectPanel");
  TogglePanel(form, "ActTreePanel", panel);

  auto* folders = new QDockWidget(QStringLiteral("エクスプローラ"), &form);
  folders->setObjectName(QStringLiteral("FolderPanel"));
  auto* tree = new TWideDirTreeView(form, folders);
  folders->setWidget(tree);
  tree->LoadSettings();
  PlacePanel(form, folders, "FolderPanel");
  TogglePanel(form, "ActExpPanel", folders);

  // The stored command holds a copy of the panel pointer and owns run, so nothing in it refers to
  // this function's locals after it returns.
  auto on = [&form, panel](const char* name, std::function<void(TProjectPanel&)> run) {
    form.AddCommand(name, [panel, run = std::move(run)] { run(*panel); });
  };
  on("ActProjectNewP", [](TProjectPanel& p) { p.NewProject(); });
  on("ActProjectOpenP", [](TProjectPanel& p) { p.OpenProject(); });
  on("ActProjectSaveP", [](TProjectPanel& p) { p.Save(); });
  on("ActProjectSaveAsP", [](TProjectPanel& p) { p.SaveAs(); });
  on("ActAddFilesP", [](TProjectPanel& p) { p.AddFiles(); });
  on("ActAddGroupP", [](TProjectPanel& p) { p.AddGroup(); });
  on("ActAddFixedFormP", [](TProjectPanel& p) { p.AddNewFixedText(); });
  on("ActAddFixedFormFromFileP", [](TProjectPanel& p) { p.AddFixedTextsFromFile(); });
  on("ActAddInternetP", [](TProjectPanel& p) { p.AddInternet(); });
  on("ActAddNewFileP", [](TProjectPanel& p) { p.AddNewFile(); });
  // With nothing selected Selected() gives null, which EditItem and OpenItem ignore.
  on("ActFileOpenP", [](TProjectPanel& p) { p.EditItem(p.Selected()); });
  on("ActExecP", [](TProjectPanel& p) { p.OpenItem(p.Selected()); });
  on("ActRebuildP", [](TProjectPanel& p) { p.Rebuild(); });
  on("ActInsertFileP", [](TProjectPanel& p) { p.InsertFileText(); });
  on("ActInsertFileNameP", [](TProjectPanel& p) { p.InsertFileName(false); });
  on("ActInsertFullPathP", [](TProjectPanel& p) { p.InsertFileName(true); });
  on("ActCutP", [](TProjectPanel& p) { p.Cut(); });
  on("ActCopyP", [](TProjectPanel& p) { p.Copy(); });
  on("ActPasteP", [](TProjectPanel& p) { p.Paste(); });
  on("ActDeleteP", [](TProjectPanel& p) { p.Delete(); });
  on("ActClearRecycleBoxP", [](TProjectPanel& p) { p.EmptyRecycleBoxAsk(); });
  // The flags are deep, then byExtension; the four sort commands cover the four combinations.
  on("ActSortP", [](TProjectPanel& p) { p.Sort(false, false); });
  on("ActDeepSortP", [](TProjectPanel& p) { p.Sort(true, false); });
  on("ActSortExtP", [](TProjectPanel& p) { p.Sort(false, true); });
  on("ActDeepSortExtP", [](TProjectPanel& p) { p.Sort(true, true); });
  on("ActUnificationP", [](TProjectPanel& p) { p.Unify(); });
  on("ActItemPropertyP", [](TProjectPanel& p) { p.Properties(); });
  form.AddCommand("ActAddProject", [panel] { panel->AddActiveDocument(); }, true);

  // Project files reach the tree however they are opened; the last one comes back at the next start.
  form.OpenSpecialFile = [panel](const QString& path) { return panel->TakeProjectFile(path); };
  form.CurrentProjectFile = [panel] { return panel->FileName().toStdU16String(); };
  // A refused close returns before the layout is stored, so RememberPanel runs only when this
  // query lets the window go.
  form.CloseQueries.push_back([&form, panel, folders] {
    if (!panel->QueryClose()) return false;
    RememberPanel(form, panel, "ProjectPanel");
    RememberPanel(form, folders, "FolderPanel");
    return true;
  });
  // The handler set earlier is taken out and called first; a plain assignment would lose it.
  auto previous = std::move(form.OnFirstShow);
  form.OnFirstShow = [&form, panel, previous = std::move(previous)] {
    if (previous) previous();
    // A project that is already there wins over the remembered one. The tree is checked too,
    // because a new unsaved project has items but no file name.
    if (!panel->FileName().isEmpty() || !panel->Model().Tree().Empty()) return;
    const std::u16string last = TSettings::ReadProjectLook(form.Settings()).ProjectFile;
    // The isFile test keeps a project that has since been deleted or moved from raising
    // LoadProject's error box at start. Passing false leaves the keyboard focus where it is.
    if (!last.empty() && QFileInfo(Q(last)).isFile()) panel->LoadProject(Q(last), false);
  };
}

}  // namespace qarvin
