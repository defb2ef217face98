// The key macro and the macro list: their commands on the main window.
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "shell/DockPanels.h"
#include "shell/QarvinMainForm.h"
#include "shell/Subsystems.h"
#include "shell/macro/KeyMacroUi.h"
#include "shell/macro/MacroList.h"

namespace qarvin {

void InstallMacros(TQarvinMainForm& form) {
  auto* keys = new TKeyMacroUi(form);
  form.AddCommand("ActRecordMacro", [keys] { keys->Record(); });
  form.AddCommand("ActStopMacro", [keys] { keys->PauseResume(); });
  form.AddCommand("ActPlayMacro", [keys] { keys->Play(1); });
  form.AddCommand("ActRepeatMacro", [keys] { keys->Repeat(); });
  form.AddCommand("ActClearMacro", [keys] {
    const TKeyMacroState s = keys->Macro().State();
    if (s == TKeyMacroState::Ready) keys->Macro().Clear();
  });
  form.AddCommand("ActOpenMacro", [keys] { keys->Open(); });
  form.AddCommand("ActSaveMacro", [keys] { keys->Save(); });
  form.EmulateKey = [keys](TWideEditor& view, std::uint32_t message, char16_t code, std::uint8_t shift,
                           std::uint8_t ctrl, std::uint8_t alt) {
    // A script's keystroke carries no second parameter: it replays with 0, as a saved macro does.
    keys->Emulate(view, TWideKeyMacroData{message, code, 0, shift, ctrl, alt});
  };
  form.Action("ActRecordMacro")->setCheckable(true);
  form.Action("ActStopMacro")->setCheckable(true);

  auto* list = new TMacroListUi(form);
  // The submenu's command itself does nothing.
  form.AddCommand("ActMacroScript", [] {});
  form.AddCommand("ActMacroSet", [list] { list->SetDialog(); });
  // The macro panel: the same list as a tree; double click or Enter runs a macro, its menu also opens one.
  auto* dock = new QDockWidget(QStringLiteral("スクリプト"), &form);
  dock->setObjectName(QStringLiteral("ScriptPanel"));
  auto* tree = new QTreeWidget(dock);
  tree->setObjectName(QStringLiteral("MacroTree"));
  tree->header()->hide();
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  dock->setWidget(tree);
  list->SetTree(tree);
  QObject::connect(tree, &QTreeWidget::itemActivated, list, [list](QTreeWidgetItem* item) { list->RunNode(item); });
  QObject::connect(tree, &QWidget::customContextMenuRequested, list, [list, tree](const QPoint& at) {
    QTreeWidgetItem* item = tree->itemAt(at);
    if (!item || !item->parent()) return;
    QMenu menu(tree);
    QAction* run = menu.addAction(QStringLiteral("実行(&R)"));
    QAction* open = menu.addAction(QStringLiteral("開く(&O)"));
    QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(at));
    if (chosen == run) list->RunNode(item);
    if (chosen == open) list->OpenNode(item);
  });
  PlacePanel(form, dock, "ScriptPanel");
  TogglePanel(form, "ActScriptPanel", dock);
  form.CloseQueries.push_back([&form, dock] {
    RememberPanel(form, dock, "ScriptPanel");
    return true;
  });

  // The menus and the status bar are made after the subsystems are installed.
  QTimer::singleShot(0, list, [keys, list] {
    keys->AddIndicator();
    list->RebuildMenu();
  });
}

}  // namespace qarvin
