// External tools, the output panel and input completion: their commands on the main window.
#include <QAction>
#include <QTimer>

#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/tools/CompForm.h"
#include "shell/tools/OutputPanel.h"
#include "shell/tools/ToolRunner.h"

namespace qarvin {

void InstallTools(TQarvinMainForm& form) {
  auto* tools = new TToolRunner(form);
  // The submenu's command itself does nothing.
  form.AddCommand("ActTool", [] {});
  form.AddCommand("ActToolSet", [tools] { tools->ToolSetDialog(); });
  form.AddCommand("ActOutputPanel", [&form, tools] {
    TOutputPanel& panel = tools->Panel();
    panel.setVisible(panel.isHidden());
    if (form.Settings().Active())
      SetAttr(GetNode(GetNode(GetNode(form.Settings().Root(), "Common"), "Bar"), "OutputPanel"), "Visible",
              !panel.isHidden());
  }, true);
  QAction* toggle = form.Action("ActOutputPanel");
  toggle->setCheckable(true);
  toggle->setChecked(!tools->Panel().isHidden());
  QObject::connect(&tools->Panel(), &QDockWidget::visibilityChanged, toggle,
                   [tools, toggle] { toggle->setChecked(!tools->Panel().isHidden()); });
  // The tools menu is made after the subsystems are installed: its entries go in once it exists.
  QTimer::singleShot(0, tools, [tools] { tools->RebuildMenu(); });
  new TCompletion(form);
}

}  // namespace qarvin
