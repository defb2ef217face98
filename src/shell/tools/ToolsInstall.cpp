// External tools, the output panel and input completion: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallTools(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
