// Find, replace, grep and the lists: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallSearch(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
