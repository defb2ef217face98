// Printing and HTML export: their commands on the main window.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/output/HtmlExportDialog.h"
#include "shell/output/HtmlPrintDialog.h"
#include "shell/output/PrintSetupDialog.h"

namespace qarvin {

void InstallOutput(TQarvinMainForm& form) {
  form.AddCommand("ActToHtml", [&form] { RunHtmlExport(form); });
  form.AddCommand("ActPrint", [&form] { RunPrint(form); });
  form.AddCommand("ActIEPrint", [&form] { RunHtmlPrint(form); });
}

}  // namespace qarvin
