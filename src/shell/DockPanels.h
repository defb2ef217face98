// The docking panels of the main window (project, folders, macros, ...): where each one starts, the
// command that shows and hides it, and its visibility remembered in the settings' Bar element.
#pragma once

class QDockWidget;

namespace qarvin {

class TQarvinMainForm;

// Docks the panel where the Bar element says (left unless its dock is a right one), shown as stored.
void PlacePanel(TQarvinMainForm& form, QDockWidget* dock, const char* name);
// Stores the panel's visibility in the Bar element.
void RememberPanel(TQarvinMainForm& form, QDockWidget* dock, const char* name);
// The command that shows or hides the panel, checked while it is shown.
void TogglePanel(TQarvinMainForm& form, const char* command, QDockWidget* dock);

}  // namespace qarvin
