/*
 * Stores option values as attributes of nodes under Common/Options in the settings document. Each
 * writer sets only the attributes it names, which leaves the others on the same node as they were.
 * The document changes in memory here, and saving it is a separate step.
 */
#include "settings/SettingsWriters.h"

#include <algorithm>

#include "settings/SettingsValues.h"

namespace qarvin {
namespace {

pugi::xml_node OptionNode(TSettingsDocument& doc, const char* name) {
  return GetNode(GetNode(GetNode(doc.Root(), "Common"), "Options"), name);
}

}  // namespace

void WriteDateTimeOptions(TSettingsDocument& doc, const TDateTimeOptions& o) {
  pugi::xml_node n = OptionNode(doc, "DateTime");
  SetAttr(n, "Date", o.Date);
  SetAttr(n, "Time", o.Time);
}

void WriteDialogMode(TSettingsDocument& doc, int32_t mode) {
  // Out-of-range modes are moved to the nearest end: 7 is stored as 4 and -1 as 0.
  SetAttr(OptionNode(doc, "Dialog"), "Mode", std::clamp<int32_t>(mode, 0, 4));
}

void WriteProjectLook(TSettingsDocument& doc, const TProjectLook& p) {
  pugi::xml_node n = OptionNode(doc, "Project");
  SetAttr(n, "FontName", p.FontName);
  // An unset size removes the attribute; otherwise a size stored earlier would remain in force.
  if (p.FontSize) SetAttrReal(n, "FontSize", *p.FontSize);
  else n.remove_attribute("FontSize");
  SetAttr(n, "BaseColor", p.BaseColor);
  SetAttr(n, "BaseBkColor", p.BaseBkColor);
  SetAttr(n, "FocusedColor", p.FocusedColor);
  SetAttr(n, "FocusedBkColor", p.FocusedBkColor);
  SetAttr(n, "SelectedColor", p.SelectedColor);
  SetAttr(n, "SelectedBkColor", p.SelectedBkColor);
  SetAttr(n, "BuildCheck", p.BuildCheck);
}

void WriteDirTree(TSettingsDocument& doc, const TDirTreeOptions& o) {
  pugi::xml_node n = OptionNode(doc, "DirTreeView");
  // The masks are joined with quotes where needed, so SplitQuotedList can separate them again.
  SetAttr(n, "Mask", JoinQuotedList(o.Mask));
  SetAttr(n, "DblMask", JoinQuotedList(o.DblMask));
  SetAttr(n, "Root", o.Root);
  SetAttr(n, "DefaultMenu", o.DefaultMenu);
}

void WriteWebSearchJapanese(TSettingsDocument& doc, bool yahoo, bool japanese) {
  // The flag sits on the Options node itself. yahoo picks which attribute is written, and the
  // other engine's value stays.
  SetAttr(GetNode(GetNode(doc.Root(), "Common"), "Options"), yahoo ? "Yahoo" : "Google", japanese);
}

}  // namespace qarvin
