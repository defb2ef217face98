// The key macro and the macro list: their commands on the main window.
#include <QAction>
#include <QTimer>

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
  form.Action("ActRecordMacro")->setCheckable(true);
  form.Action("ActStopMacro")->setCheckable(true);

  auto* list = new TMacroListUi(form);
  // The submenu's command itself does nothing.
  form.AddCommand("ActMacroScript", [] {});
  form.AddCommand("ActMacroSet", [list] { list->SetDialog(); });
  // The menus and the status bar are made after the subsystems are installed.
  QTimer::singleShot(0, list, [keys, list] {
    keys->AddIndicator();
    list->RebuildMenu();
  });
}

}  // namespace qarvin
