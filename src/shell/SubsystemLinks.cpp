// What the subsystems on the main window offer each other.
#include <QObject>
#include <QString>

#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/project/ProjectPanel.h"
#include "shell/search/SearchUi.h"
#include "shell/tools/ToolRunner.h"

namespace qarvin {
namespace {

// The grep's project mode searches the files of the project tree's selected group (the whole project
// when nothing is selected). Owned by the main form, like both sides.
class TProjectGrepSource : public QObject, public IGrepProjectSource {
 public:
  explicit TProjectGrepSource(TQarvinMainForm& form) : QObject(&form), FForm(form) {}
  std::vector<std::string> SelectedGroupFiles() override {
    std::vector<std::string> files;
    for (const std::u16string& f : ProjectSearchFiles(FForm))
      files.push_back(QString::fromStdU16String(f).toStdString());
    return files;
  }

 private:
  TQarvinMainForm& FForm;
};

}  // namespace

void LinkSubsystems(TQarvinMainForm& form) {
  if (TSearchUi* search = TSearchUi::Of(form); search && ProjectPanelOf(form))
    search->SetProjectSource(new TProjectGrepSource(form));
  // Console application items of the project run as console tools do, their output in the panel.
  if (TProjectPanel* project = ProjectPanelOf(form))
    if (TToolRunner* tools = ToolsOf(form)) {
      project->RunConsole = [tools](const QString& command, const QString& workDir, const QByteArray& input) {
        tools->RunConsoleTool(command, workDir, input);
      };
      // A tool's working folder may name the selected project item (%j).
      tools->ProjectItemPath = [project]() -> std::u16string {
        const TProjectNode* n = project->Selected();
        return n ? n->Data.Path : std::u16string();
      };
    }
}

}  // namespace qarvin
