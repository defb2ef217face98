// The subsystems that live on the main window: each one adds its commands, dialogs, panels and menu
// fillings when the window is built, from its own folder under shell/. The window calls these before
// it builds its menus, so a command added here replaces the greyed placeholder of its name.
#pragma once

namespace qarvin {

class TQarvinMainForm;

void InstallSearch(TQarvinMainForm& form);           // find, replace, grep, fixed-string and mark lists
void InstallTools(TQarvinMainForm& form);            // external tools, the output panel, input completion
void InstallProject(TQarvinMainForm& form);          // the project tree and the folder tree
void InstallOutput(TQarvinMainForm& form);           // printing and HTML export
void InstallClipHistory(TQarvinMainForm& form);      // the clipboard history
void InstallSettingsDialogs(TQarvinMainForm& form);  // the settings dialogs
void InstallMacros(TQarvinMainForm& form);           // the key macro recorder and the macro list
// After every install: what one subsystem offers another (the grep's project mode searches the project
// tree's files). Neither knows the other; only this step does.
void LinkSubsystems(TQarvinMainForm& form);

}  // namespace qarvin
