#pragma once
// Writers of the option sections that only start-up used to read; the settings dialogs write them.
#include "settings/Settings.h"

namespace qarvin {

void WriteDateTimeOptions(TSettingsDocument& doc, const TDateTimeOptions& o);
void WriteDialogMode(TSettingsDocument& doc, int32_t mode);  // 0..4
// The look of the tree panels; Path and ProjectFile are the project commands' and stay as they are.
void WriteProjectLook(TSettingsDocument& doc, const TProjectLook& p);
// The folder tree's masks, double-click masks, root and menu choice; the extra roots stay.
void WriteDirTree(TSettingsDocument& doc, const TDirTreeOptions& o);
void WriteWebSearchJapanese(TSettingsDocument& doc, bool yahoo, bool japanese);

}  // namespace qarvin
