// Printing and HTML export: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallOutput(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
