// Find, replace, grep and the lists: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/search/SearchUi.h"

namespace qarvin {

void InstallSearch(TQarvinMainForm& form) { new TSearchUi(form); }

}  // namespace qarvin
