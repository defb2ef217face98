// The clipboard history: its watcher, panel and commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"

namespace qarvin {

void InstallClipHistory(TQarvinMainForm& form) { (void)form; }

}  // namespace qarvin
