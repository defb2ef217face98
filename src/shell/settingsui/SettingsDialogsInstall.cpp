// The settings dialogs: their commands on the main window. Each dialog edits copies; OK writes them
// into the settings (and the profiles), stores the files and applies them at once; Cancel drops them.
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/settingsui/CommonSettingsDialog.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {

void InstallSettingsDialogs(TQarvinMainForm& form) {
  TQarvinMainForm* f = &form;
  auto common = [f](const QString& page) {
    TCommonSettingsDialog dialog(*f, f);
    if (!page.isEmpty()) dialog.ShowPage(page);
    if (RunSettingsDialog(*f, dialog) && dialog.Validate()) dialog.Apply();
  };
  form.AddCommand("ActCommonSet", [common] { common({}); });
  form.AddCommand("ActTabBarSet", [common] { common(QStringLiteral("タブ")); });
}

}  // namespace qarvin
