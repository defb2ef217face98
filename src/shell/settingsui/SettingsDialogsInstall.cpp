// The settings dialogs: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallSettingsDialogs(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
