// The project tree and the folder tree: their commands and panels on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallProject(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
