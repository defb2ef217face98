#pragma once
// Every command of the main window, as data: the settings file, toolbars, popups, shortcut keys
// and scripts refer to commands by name, so the names and their categories live here in the core.
#include <cstddef>
#include <span>
#include <string_view>

namespace qarvin {

struct TCommandInfo {
  std::string_view Name;         // component name, "Act" + a word
  std::u16string_view Category;  // one of the eleven categories
  std::u16string_view Caption;   // menu text with its "&" accelerator
  std::u16string_view Hint;      // status-bar hint
  int Tag = 0;                   // the language of the five script-run commands, else 0
};

// All commands, grouped by category in menu order.
std::span<const TCommandInfo> CommandList();

// The command whose component name is exactly Name (with its "Act"), or nullptr.
const TCommandInfo* FindCommand(std::string_view name);

// The hint rule: the caption without its accelerator and without a trailing "...".
std::u16string HintFromCaption(std::u16string_view caption);

}  // namespace qarvin
