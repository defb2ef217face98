/*
 * Restores docking panels from the settings' Bar element, stores their visibility there again and
 * gives each a checkable command.
 */
#include "shell/DockPanels.h"

#include <QAction>
#include <QDockWidget>

#include "settings/Settings.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

void PlacePanel(TQarvinMainForm& form, QDockWidget* dock, const char* name) {
  pugi::xml_node bar = FindNode(FindNode(form.Settings().Root(), "Common"), "Bar");
  const TBarPosition p = TSettings::ReadBarPosition(bar, name);
  const bool right = p.Parent && p.Parent->find(u"Right") != std::u16string::npos;
  form.addDockWidget(right ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, dock);
  if (p.DockWidth && *p.DockWidth > 0) dock->resize(*p.DockWidth, dock->height());
  // A panel with no stored entry starts hidden.
  dock->setVisible(p.Present ? p.Visible : false);
}

void RememberPanel(TQarvinMainForm& form, QDockWidget* dock, const char* name) {
  pugi::xml_node bar = GetNode(GetNode(form.Settings().Root(), "Common"), "Bar");
  SetAttr(GetNode(bar, name), "Visible", dock->isVisible());
}

void TogglePanel(TQarvinMainForm& form, const char* command, QDockWidget* dock) {
  form.AddCommand(command, [dock] {
    dock->setVisible(!dock->isVisible());
    // Focus moves to the content only when the panel has just been shown.
    if (dock->isVisible()) dock->widget()->setFocus();
  });
  if (QAction* a = form.Action(command)) {
    a->setCheckable(true);
    a->setChecked(dock->isVisible());
    // The panel can also be closed from its own title bar, so the check follows the dock's signal.
    // With the action as context, the connection ends when the action does.
    QObject::connect(dock, &QDockWidget::visibilityChanged, a, [a, dock] { a->setChecked(dock->isVisible()); });
  }
}

}  // namespace qarvin
