/*
 * Keeps the editor's settings as one XML tree and converts its sections to and from plain structs.
 * TSettingsDocument owns the pugixml tree: it loads and checks the bytes, remembers how the load
 * went, and writes the tree back to disk. The TSettings readers fill in defaults for what is
 * missing, and the writers change the tree alone, so a change reaches the file when SaveToFile
 * runs, as at the end of SaveSettings. Lookups through FindNode leave the tree as it is, while
 * those through GetNode create the missing element, so even some readers add empty elements.
 * Handles into the tree last only until the next load, which resets it.
 */
#include "settings/Settings.h"

#include <algorithm>
#include <sys/stat.h>

#include "encoding/Unicode.h"
#include "platform/AtomicFile.h"
#include "settings/SettingsValues.h"
#include "settings/WideText.h"

namespace qarvin {
namespace {

// The tree holds narrow UTF-8 strings while the settings structs use UTF-16, so names and values
// are converted here on their way into pugixml.
std::string Utf8(std::u16string_view s) { return EncodeUtf8(s); }

// pugixml hands over the serialised document in chunks, so write must append and not assign.
struct TStringWriter : pugi::xml_writer {
  std::string FOut;
  void write(const void* data, size_t size) override { FOut.append(static_cast<const char*>(data), size); }
};

// Returns the deepest level below root, whose direct children count as 1. Text nodes count too:
// <a><b>x</b></a> gives 3. The walk stops at the first level past limit, so a result above limit
// says only that the tree is too deep, not how deep it is.
int Depth(const pugi::xml_node& root, int limit) {
  // Walks the tree without recursion so that a hostile nesting cannot exhaust the stack.
  int depth = 0, deepest = 0;
  pugi::xml_node node = root.first_child();
  if (!node) return 0;
  depth = 1;
  while (node) {
    deepest = std::max(deepest, depth);
    if (deepest > limit) return deepest;
    // Going down comes first; siblings are visited once a node without children has been reached.
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    // Climbs until some ancestor has a sibling still to visit. Arriving back at root means the
    // whole tree has been walked, and the test must come before root's own siblings are looked at.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == root) return deepest;
    }
    if (node) node = node.next_sibling();
  }
  return deepest;
}

// False for an empty path, for a failed stat and for anything but a regular file, such as a
// folder. stat follows symbolic links, so a link to a regular file counts.
bool FileExists(std::u16string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// This and the two helpers below create what they do not find, so a reader that goes through them
// can leave empty elements in the tree.
pugi::xml_node CommonNode(TSettingsDocument& doc) { return GetNode(doc.Root(), "Common"); }
pugi::xml_node OptionsNode(TSettingsDocument& doc) { return GetNode(CommonNode(doc), "Options"); }
pugi::xml_node OptionNode(TSettingsDocument& doc, const char* name) { return GetNode(OptionsNode(doc), name); }

// Empty texts are skipped and do not count towards max: with max 2, the texts "a", "", "b", "c"
// give "a" and "b". A null node gives an empty list.
std::vector<std::u16string> ReadTextChildren(pugi::xml_node node, const char* childName, size_t max) {
  std::vector<std::u16string> out;
  for (pugi::xml_node c = node.child(childName); c && out.size() < max; c = c.next_sibling(childName)) {
    auto text = NodeText(c);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// Replaces all children of node, whatever their names, but leaves its attributes alone. An empty
// item becomes an empty element, which ReadTextChildren will skip.
void WriteTextChildren(pugi::xml_node node, const char* childName, const std::vector<std::u16string>& items,
                       size_t max) {
  RemoveChildren(node);
  for (size_t i = 0; i < items.size() && i < max; ++i) SetNodeText(node.append_child(childName), items[i]);
}

// Moves item to the front, or inserts it there, and cuts the list to max. With max 3, adding "c"
// to a, b, c gives c, a, b; adding "d" to that gives d, c, a. When ignoreCase finds an entry in
// another spelling, the new spelling replaces it.
void AddToTop(std::vector<std::u16string>& list, std::u16string_view item, size_t max, bool ignoreCase) {
  auto it = std::find_if(list.begin(), list.end(), [&](const std::u16string& s) {
    return ignoreCase ? SameTextIgnoreCase(s, item) : s == item;
  });
  if (it != list.end()) list.erase(it);
  // The text is copied only after the erase above, so item must not be a view into list itself.
  list.insert(list.begin(), std::u16string(item));
  if (list.size() > max) list.resize(max);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// The position here is the index into TStartupSettings::Popups, so the order must not change on
// its own.
const char* kPopupNames[3] = {"Default", "Shift", "Ctrl"};

}  // namespace

// The base class is initialised before the members, so message is encoded for what() before it is
// moved into FMessage.
TSettingsError::TSettingsError(std::u16string message, std::u16string heading, std::u16string reason)
    : std::runtime_error(EncodeUtf8(message)), FMessage(std::move(message)), FHeading(std::move(heading)),
      FReason(std::move(reason)) {}

// ---- Document -----------------------------------------------------------------------------------

TSettingsLoad TSettingsDocument::LoadFromFile(const std::string& path) {
  // The old tree goes first, so a load that fails leaves an empty document and not the previous
  // settings.
  FDoc.reset();
  struct stat st;
  // Whatever makes stat fail, the result is Missing. The difference from Unreadable matters later:
  // only Unreadable makes SaveToFile keep a copy of the old file.
  if (::stat(path.c_str(), &st) != 0) return FStatus = TSettingsLoad::Missing;
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxFileSize)) return FStatus = TSettingsLoad::Unreadable;
  return LoadFromBytes(bytes);
}

// Accepts the bytes only if they are within the size limit, parse as XML, carry no document type
// and are not nested too deeply. pugixml takes its own copy of the buffer, so bytes need not
// outlive the call.
TSettingsLoad TSettingsDocument::LoadFromBytes(std::string_view bytes) {
  FDoc.reset();
  if (bytes.size() > kMaxFileSize) return FStatus = TSettingsLoad::Unreadable;
  // Neither extra flag is part of parse_default. Without parse_doctype the parser would skip a
  // document type silently and the loop below could not see it; parse_declaration keeps the
  // declaration as a node for SaveToBytes to rewrite.
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;
  pugi::xml_parse_result result = FDoc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
  bool ok = static_cast<bool>(result);
  // A document type declaration is refused outright: no entities, internal or external.
  for (pugi::xml_node n = FDoc.first_child(); ok && n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) ok = false;
  if (ok && Depth(FDoc, kMaxDepth) > kMaxDepth) ok = false;
  if (!ok) {
    // After a parse error pugixml keeps the part it has read. Clearing it makes Root start afresh
    // rather than build on half a file.
    FDoc.reset();
    return FStatus = TSettingsLoad::Unreadable;
  }
  return FStatus = TSettingsLoad::Loaded;
}

// Hands out the top element under whatever name the loaded file gave it; the name is not checked.
// Only a document without one, as after a missing or refused file, gets a new "Qarvin" element.
pugi::xml_node TSettingsDocument::Root() {
  pugi::xml_node root = FDoc.document_element();
  if (!root) root = FDoc.append_child("Qarvin");
  return root;
}

std::string TSettingsDocument::SaveToBytes() {
  // The declaration names UTF-8 whatever the loaded file declared.
  pugi::xml_node decl = FDoc.first_child();
  // In an empty document first_child is a null node of type node_null, so this test covers that
  // case as well as a file without a declaration.
  if (decl.type() != pugi::node_declaration) decl = FDoc.prepend_child(pugi::node_declaration);
  // Clearing first drops a foreign encoding and also fixes the order, since XML requires version
  // to stand before encoding.
  decl.remove_attributes();
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  TStringWriter writer;
  writer.FOut.reserve(64 * 1024);
  FDoc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  // FOut is a member of a local and not a local itself, so without std::move the return would copy
  // the whole text.
  return std::move(writer.FOut);
}

// Serialises first and then replaces the file atomically. If the last load ended as Unreadable,
// the old bytes are copied beside it with the ending ".broken" before the original is replaced,
// and a failure to write that copy throws while the original is still in place.
void TSettingsDocument::SaveToFile(const std::string& path) {
  const std::string bytes = SaveToBytes();
  if (FStatus == TSettingsLoad::Unreadable) {
    // The file we could not read may still be the user's only copy of their settings.
    std::string old, error;
    // No size limit here: exceeding kMaxFileSize is one of the reasons a file ends up Unreadable,
    // and such a file must be copied too.
    if (ReadWholeFile(path, old, SIZE_MAX) && !WriteFileAtomically(path + ".broken", old, &error))
      throw TSettingsError(u"データ保存エラー.", {}, DecodeUtf8(error));
  }
  std::string error;
  if (!WriteFileAtomically(path, bytes, &error)) throw TSettingsError(u"データ保存エラー.", {}, DecodeUtf8(error));
  // From now on the file is our own output. Without this the next save would overwrite the
  // ".broken" copy with the new settings. After a throw the status stays as it was, so a retry
  // makes the copy again.
  FStatus = TSettingsLoad::Loaded;
}

// ---- Node helpers -------------------------------------------------------------------------------

pugi::xml_node FindNode(pugi::xml_node parent, const char* name) { return parent ? parent.child(name) : pugi::xml_node(); }

// Returns the first child of that name, or appends one after the existing children. A null parent
// gives a null node back.
pugi::xml_node GetNode(pugi::xml_node parent, const char* name) {
  pugi::xml_node n = parent.child(name);
  return n ? n : parent.append_child(name);
}

// The default serves both for an absent attribute and as the fallback handed to ReadBool. In
// pugixml a null node has no attributes, so a section that FindNode did not find reads as all
// defaults.
bool AttrBool(pugi::xml_node node, const char* name, bool def) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? ReadBool(a.value(), def) : def;
}

int32_t AttrInt(pugi::xml_node node, const char* name, int32_t def) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? ReadInt(a.value(), def) : def;
}

// For values whose absence matters: an empty result lets the caller keep its own default, or skip
// the attribute when writing.
std::optional<int32_t> AttrIntOpt(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? ParseInt(a.value()) : std::nullopt;
}

double AttrReal(pugi::xml_node node, const char* name, double def) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? ReadReal(a.value(), def) : def;
}

// An absent attribute has the value "" in pugixml, so absent and empty look the same here. Callers
// that must tell them apart test node.attribute(name) first.
std::u16string AttrText(pugi::xml_node node, const char* name) { return DecodeUtf8(node.attribute(name).value()); }

// Reusing an existing attribute keeps its place in the element and prevents a second one of the
// same name, which XML forbids.
static pugi::xml_attribute Attr(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? a : node.append_attribute(name);
}

void SetAttr(pugi::xml_node node, const char* name, bool value) { Attr(node, name).set_value(BoolText(value)); }
void SetAttr(pugi::xml_node node, const char* name, int32_t value) {
  Attr(node, name).set_value(std::to_string(value).c_str());
}
void SetAttrReal(pugi::xml_node node, const char* name, double value) {
  Attr(node, name).set_value(RealText(value).c_str());
}
// Pass a std::u16string or a view, not a bare u"..." literal: a pointer converts to bool by a
// standard conversion, so overload resolution would choose the bool version and store a truth
// value.
void SetAttr(pugi::xml_node node, const char* name, std::u16string_view value) {
  Attr(node, name).set_value(Utf8(value).c_str());
}

// Takes the first text or CDATA child; a null node or an element without text gives an empty
// string.
std::u16string NodeText(pugi::xml_node node) { return DecodeUtf8(node.text().get()); }

void SetNodeText(pugi::xml_node node, std::u16string_view text) {
  // An empty text must stay an empty element rather than gain an empty text node.
  if (text.empty()) {
    // Only text and CDATA at the front are removed. The first child of another kind ends the loop,
    // so elements inside the node survive.
    while (pugi::xml_node c = node.first_child()) {
      if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) break;
      node.remove_child(c);
    }
    return;
  }
  node.text().set(Utf8(text).c_str());
}

// Asks for the first child again each time because the removed handle can no longer be stepped
// from. Attributes stay, which the writers of toolbars and of the quick search rely on.
void RemoveChildren(pugi::xml_node node) {
  while (pugi::xml_node c = node.first_child()) node.remove_child(c);
}

// Collects handles to the main sections, creating the missing ones. They point into doc's tree and
// must not be used after doc has been loaded again or the element removed.
TXmlList::TXmlList(TSettingsDocument& doc) {
  FRoot = doc.Root();
  FCommon = GetNode(FRoot, "Common");
  FOptions = GetNode(FCommon, "Options");
  FFileTypes = GetNode(FCommon, "FileTypes");
  FBar = GetNode(FCommon, "Bar");
  FFileHistories = GetNode(FCommon, "FileHistories");
  FDialogHistories = GetNode(FCommon, "DialogHistories");
  FFind = GetNode(FCommon, "Find");
  FReplace = GetNode(FCommon, "Replace");
  FKeys = GetNode(FRoot, "Keys");
  FMarks = GetNode(FRoot, "Marks");
  FMacros = GetNode(FRoot, "Macros");
}

// ---- Actions ------------------------------------------------------------------------------------

const TCommandInfo* TSettings::FindAction(std::u16string_view name, bool allowSeparator) {
  // A null result from this function means a separator and nothing else, because an unknown name
  // throws below.
  if (allowSeparator && name == u"Separator") return nullptr;
  if (const TCommandInfo* c = FindActionOrNil(name)) return c;
  throw TSettingsError(std::u16string(name) + u" ：このアクション名は無効です。");
}

// The settings store command names without their "Act" prefix; it is put back for the lookup, so
// "Xyz" is searched as "ActXyz". Empty names, names over 64 characters and non-ASCII ones give
// null without a lookup.
const TCommandInfo* TSettings::FindActionOrNil(std::u16string_view name) {
  if (name.empty() || name.size() > 64) return nullptr;
  std::string full = "Act";
  for (char16_t c : name) {
    if (c >= 0x80) return nullptr;  // command names are ASCII
    full.push_back(static_cast<char>(c));
  }
  return FindCommand(full);
}

// The inverse of the prefixing in FindActionOrNil: drops the three letters "Act". substr throws on
// a name shorter than that, so each command name must carry the prefix.
std::string TSettings::ActionName(const TCommandInfo& command) { return std::string(command.Name.substr(3)); }

// ---- Start-up -----------------------------------------------------------------------------------

void TSettings::LoadSettings(TSettingsDocument& doc, const std::string& path, TStartupSettings& out) {
  // Resetting here as well as in ReadStartup means that a missing file hands back plain defaults
  // and not what the caller passed in.
  out = TStartupSettings{};
  if (doc.LoadFromFile(path) == TSettingsLoad::Missing) return;
  ReadStartup(doc, out);
}

// Gathers all that start-up needs in one pass. An unknown command name in a popup, a toolbar or
// the key list throws a TSettingsError out of here, and out is then only partly filled although
// Applied is already true.
void TSettings::ReadStartup(TSettingsDocument& doc, TStartupSettings& out) {
  out = TStartupSettings{};
  if (!doc.Active()) return;
  out.Applied = true;
  pugi::xml_node root = doc.Root();
  pugi::xml_node common = FindNode(root, "Common");
  if (common) {
    out.HasCommon = true;
    out.Project = ReadProjectLook(doc);
    pugi::xml_node options = FindNode(common, "Options");
    // FindNode accepts a null parent, so a missing Options or Dialog simply leaves DialogMode
    // unset. The value is passed on as stored, without the 0 to 4 range of ReadDialogMode.
    if (auto mode = AttrIntOpt(FindNode(options, "Dialog"), "Mode")) out.DialogMode = mode;
    out.Click = ReadEditOptions(doc).Click;
    out.Tab = ReadTabOptions(doc);
    out.FileTypes = ReadFileTypes(doc);

    pugi::xml_node dock = FindNode(common, "DockWindow");
    if (dock) {
      out.Layouts = LayoutNames(doc);
      out.LayoutIndex = AttrText(dock, "Index");
      // The stored index is used as an element name, so it is checked for that before the lookup.
      // If it names no existing layout, the positions below come from Bar.
      out.LayoutApplied = IsValidXmlName(out.LayoutIndex) && FindNode(dock, Utf8(out.LayoutIndex).c_str());
    }
    ReadPositions(doc, out.LayoutApplied ? std::u16string_view(out.LayoutIndex) : std::u16string_view(),
                  out.Toolbars, out.Panels);
    // Starts at 1, so slot 0 keeps its default content.
    for (size_t i = 1; i < kToolbarNames.size(); ++i) out.ToolbarContents[i] = ReadToolbarButtons(doc, kToolbarNames[i]);

    // Without a Popup element the defaults stay. If it is there but one of the three lists is not,
    // that list reads as empty.
    if (pugi::xml_node popup = FindNode(common, "Popup"))
      for (int i = 0; i < 3; ++i) out.Popups[i] = ReadEntries(FindNode(popup, kPopupNames[i]));
    if (pugi::xml_node tabPopup = FindNode(common, "TabPopup")) out.TabPopup = ReadEntries(tabPopup);
    out.FileHistory = ReadFileHistory(doc);
    out.DirTree = ReadDirTree(doc);
  }
  // Keys, macros, tools, fixed forms and helps sit directly under the root, so they are read even
  // when there is no Common.
  out.Keys = ReadKeys(doc);
  out.Macros = ReadMacros(doc);
  out.Tools = ReadTools(doc);
  out.FixedForms = ReadFixedForms(doc);
  out.Helps = ReadHelps(doc);
  // This reader creates Common and QuickSearch if they are missing, so HasCommon has to be settled
  // before it runs.
  out.QuickSearch = ReadQuickSearch(doc);
}

// Reads the places of the bars from the named layout if it exists, otherwise from Bar. The choice
// is made once for the whole set: a bar missing from the layout is not looked up in Bar but
// reported as not Present.
void TSettings::ReadPositions(TSettingsDocument& doc, std::u16string_view layout, std::array<TBarPosition, 8>& toolbars,
                              std::array<TBarPosition, 8>& panels) {
  pugi::xml_node common = CommonNode(doc);
  pugi::xml_node bar = GetNode(common, "Bar");
  pugi::xml_node source = bar;
  if (!layout.empty() && IsValidXmlName(layout)) {
    pugi::xml_node dock = FindNode(common, "DockWindow");
    if (pugi::xml_node l = FindNode(dock, Utf8(layout).c_str())) {
      source = l;
      GetNode(l, "QuickSearch");
    }
  }
  // ReadBarPosition reports an existing element as Present, even an empty one, and as visible by
  // default. Creating these elements first therefore changes what is read for those names, so it
  // has to precede the loops.
  GetNode(bar, "QuickSearch");
  GetNode(source, "ProjectPanel");
  // The name tables set the loop bounds, so neither may grow beyond the eight slots of the result
  // arrays.
  for (size_t i = 0; i < kToolbarNames.size(); ++i) toolbars[i] = ReadBarPosition(source, kToolbarNames[i]);
  for (size_t i = 0; i < kPanelNames.size(); ++i) panels[i] = ReadBarPosition(source, kPanelNames[i]);
}

// Numbers missing from the file stay unset and are not replaced by 0, so that WriteBarPosition can
// leave them out again.
TBarPosition TSettings::ReadBarPosition(pugi::xml_node parent, const char* name) {
  TBarPosition p;
  p.Name = name;
  pugi::xml_node n = FindNode(parent, name);
  if (!n) return p;
  p.Present = true;
  // An empty Parent attribute gives an empty string, an absent one leaves the field unset.
  if (n.attribute("Parent")) p.Parent = AttrText(n, "Parent");
  p.DockPos = AttrIntOpt(n, "DockPos");
  p.DockRow = AttrIntOpt(n, "DockRow");
  p.DockWidth = AttrIntOpt(n, "DockWidth");
  p.DockHeight = AttrIntOpt(n, "DockHeight");
  p.FloatPos = AttrIntOpt(n, "FloatPos");
  p.FloatRow = AttrIntOpt(n, "FloatRow");
  p.FloatWidth = AttrIntOpt(n, "FloatWidth");
  p.FloatHeight = AttrIntOpt(n, "FloatHeight");
  p.Visible = AttrBool(n, "Visible", true);
  return p;
}

// Updates the element's attributes in place and leaves its children alone, since a toolbar's
// buttons are stored under the same element. A number that is unset is not written, so an older
// value in the file remains. Width and height while docked, and the height while floating, are
// written for panels only.
void TSettings::WriteBarPosition(pugi::xml_node barParent, const TBarPosition& p, bool panel) {
  pugi::xml_node n = GetNode(barParent, p.Name.c_str());
  // Parent is always written; an unset one becomes an empty text and so reads back as set but
  // empty.
  SetAttr(n, "Parent", p.Parent ? std::u16string_view(*p.Parent) : std::u16string_view());
  auto put = [&](const char* name, const std::optional<int32_t>& v) {
    if (v) SetAttr(n, name, *v);
  };
  put("DockPos", p.DockPos);
  put("DockRow", p.DockRow);
  if (panel) {
    put("DockWidth", p.DockWidth);
    put("DockHeight", p.DockHeight);
  }
  put("FloatPos", p.FloatPos);
  put("FloatRow", p.FloatRow);
  put("FloatWidth", p.FloatWidth);
  if (panel) put("FloatHeight", p.FloatHeight);
  SetAttr(n, "Visible", p.Visible);
}

// Brings the tree up to date with the state at shutdown and then writes the file. Nothing touches
// the disk before the last line, which throws a TSettingsError on failure.
void TSettings::SaveSettings(TSettingsDocument& doc, const std::string& path, const TShutdownState& state) {
  pugi::xml_node common = CommonNode(doc);
  pugi::xml_node window = GetNode(common, "Window");
  SetAttr(window, "State", state.Window.State);
  // In state 2 the rectangle from an earlier save is kept, so the attributes may be older than
  // State.
  if (state.Window.State != 2) {
    SetAttr(window, "Top", state.NormalRect.Top);
    SetAttr(window, "Left", state.NormalRect.Left);
    SetAttr(window, "Width", state.NormalRect.Width);
    SetAttr(window, "Height", state.NormalRect.Height);
  }
  // A project file that no longer exists is stored as an empty text, which also clears the earlier
  // entry.
  SetNodeText(GetNode(OptionNode(doc, "Project"), "ProjectFile"),
              FileExists(state.ProjectFile) ? std::u16string_view(state.ProjectFile) : std::u16string_view());
  // Index is updated only if a DockWindow exists; none is created just to hold it.
  if (pugi::xml_node dock = FindNode(common, "DockWindow"); dock && state.LayoutIndex)
    SetAttr(dock, "Index", *state.LayoutIndex);
  // Positions go to Bar even while a layout is selected. Layouts change through SaveLayout only,
  // and at the next start a valid Index takes precedence over what is written here.
  pugi::xml_node bar = GetNode(common, "Bar");
  for (const auto& t : state.Toolbars)
    if (!t.Name.empty()) WriteBarPosition(bar, t, false);
  for (const auto& p : state.Panels)
    if (!p.Name.empty()) WriteBarPosition(bar, p, true);
  WriteQuickSearch(doc, state.QuickSearch);
  // A Now of 0 means the current time; a caller can pass its own value to get a repeatable result.
  // Pruning must come before the save to have an effect on the file.
  PruneMarks(doc, state.Now != 0 ? state.Now : NowStamp());
  doc.SaveToFile(path);
}

// ---- Window -------------------------------------------------------------------------------------

TWindowPlacement TSettings::ReadWindow(TSettingsDocument& doc) {
  TWindowPlacement w;
  // Uses FindNode throughout, so asking for the window does not create a section. Position and
  // size stay unset where the file has none, and WindowRect fills them in.
  pugi::xml_node n = FindNode(FindNode(doc.Root(), "Common"), "Window");
  if (!n) return w;
  w.State = AttrInt(n, "State", 0);
  w.Top = AttrIntOpt(n, "Top");
  w.Left = AttrIntOpt(n, "Left");
  w.Width = AttrIntOpt(n, "Width");
  w.Height = AttrIntOpt(n, "Height");
  w.Theme = AttrInt(n, "Theme", 1);
  return w;
}

// Insets the window by 30 from the corner of the work area and gives it three quarters of the
// size. The division comes first and rounds down: 1080 gives 270 * 3 = 810, and 1023 gives 255 * 3
// = 765.
TRect TSettings::DefaultWindowRect(const TRect& work) {
  TRect r;
  r.Left = work.Left + 30;
  r.Top = work.Top + 30;
  r.Width = std::abs(work.Width) / 4 * 3;
  r.Height = std::abs(work.Height) / 4 * 3;
  return r;
}

// Each stored value replaces its default separately, so a file with only Width still gets a usable
// position. The result is not checked against the work area.
TRect TSettings::WindowRect(const TRect& work, const TWindowPlacement& p) {
  TRect r = DefaultWindowRect(work);
  if (p.Top) r.Top = *p.Top;
  if (p.Left) r.Left = *p.Left;
  if (p.Width) r.Width = *p.Width;
  if (p.Height) r.Height = *p.Height;
  return r;
}

void TSettings::WriteTheme(TSettingsDocument& doc, int32_t theme) { SetAttr(GetNode(CommonNode(doc), "Window"), "Theme", theme); }

// ---- Options ------------------------------------------------------------------------------------

TOpenOptions TSettings::ReadOpenOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Open");
  // The values are matched to the struct by position, so this order must follow the order of the
  // fields in TOpenOptions.
  return {AttrBool(n, "CompareBackup", false), AttrBool(n, "Caret", false), AttrBool(n, "Mark", false)};
}

void TSettings::WriteOpenOptions(TSettingsDocument& doc, const TOpenOptions& o) {
  pugi::xml_node n = OptionNode(doc, "Open");
  SetAttr(n, "CompareBackup", o.CompareBackup);
  SetAttr(n, "Caret", o.Caret);
  SetAttr(n, "Mark", o.Mark);
}

TSaveOptions TSettings::ReadSaveOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Save");
  TSaveOptions o;
  o.SaveHidden = AttrBool(n, "SaveHidden", false);
  o.MakeBackup = AttrBool(n, "MakeBackup", false);
  o.BackupToRecycleBox = AttrBool(n, "BackupToRecycleBox", false);
  // Limited to 10 to 99 both here and when writing, so a hand-edited 5 reads as 10 and 250 as 99.
  o.BackupInterval = Clamp(AttrInt(n, "BackupInterval", 15), 10, 99);
  return o;
}

void TSettings::WriteSaveOptions(TSettingsDocument& doc, const TSaveOptions& o) {
  pugi::xml_node n = OptionNode(doc, "Save");
  SetAttr(n, "SaveHidden", o.SaveHidden);
  SetAttr(n, "MakeBackup", o.MakeBackup);
  SetAttr(n, "BackupToRecycleBox", o.BackupToRecycleBox);
  SetAttr(n, "BackupInterval", Clamp(o.BackupInterval, 10, 99));
}

// The limits apply to the caller's default as well: with no stored mode, a def of 7 gives 4.
int32_t TSettings::ReadDialogMode(TSettingsDocument& doc, int32_t def) {
  return Clamp(AttrInt(OptionNode(doc, "Dialog"), "Mode", def), 0, 4);
}

TClipboardOptions TSettings::ReadClipboardOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Clipboard");
  // Max defaults to 5, which is also its lower limit. The three values follow the field order of
  // TClipboardOptions.
  return {AttrBool(n, "Check", false), Clamp(AttrInt(n, "Max", 5), 5, 20), AttrBool(n, "Clear", false)};
}

void TSettings::WriteClipboardOptions(TSettingsDocument& doc, const TClipboardOptions& o) {
  pugi::xml_node n = OptionNode(doc, "Clipboard");
  SetAttr(n, "Check", o.Check);
  SetAttr(n, "Max", Clamp(o.Max, 5, 20));
  SetAttr(n, "Clear", o.Clear);
}

TEditOptions TSettings::ReadEditOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Edit");
  TEditOptions o;
  o.ClearSelection = AttrBool(n, "ClearSelection", false);
  o.Quote = AttrText(n, "Quote");
  o.Click.TripleClickSelectsLine = AttrBool(n, "TripleClick", true);
  o.Click.CtrlClickSelectsWord = AttrBool(n, "CtrlClick", false);
  return o;
}

void TSettings::WriteEditOptions(TSettingsDocument& doc, const TEditOptions& o) {
  pugi::xml_node n = OptionNode(doc, "Edit");
  SetAttr(n, "ClearSelection", o.ClearSelection);
  SetAttr(n, "Quote", o.Quote);
  SetAttr(n, "TripleClick", o.Click.TripleClickSelectsLine);
  SetAttr(n, "CtrlClick", o.Click.CtrlClickSelectsWord);
}

TDateTimeOptions TSettings::ReadDateTimeOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "DateTime");
  return {AttrText(n, "Date"), AttrText(n, "Time")};
}

TTabOptions TSettings::ReadTabOptions(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Tab");
  TTabOptions o;
  o.Bottom = AttrBool(n, "Bottom", false);
  o.MultiLine = AttrBool(n, "MultiLine", false);
  // A negative width becomes 0, the same as no stored width; there is no upper limit.
  o.Width = std::max<int32_t>(0, AttrInt(n, "Width", 0));
  o.DrawIcon = AttrBool(n, "DrawIcon", true);
  o.CloseButton = AttrBool(n, "CloseButton", false);
  // Unlike the popups and keys, an unknown name here does not throw but leaves the tab without an
  // action.
  o.Action = FindActionOrNil(AttrText(n, "Action"));
  return o;
}

void TSettings::WriteTabOptions(TSettingsDocument& doc, const TTabOptions& o) {
  pugi::xml_node n = OptionNode(doc, "Tab");
  SetAttr(n, "Bottom", o.Bottom);
  SetAttr(n, "MultiLine", o.MultiLine);
  SetAttr(n, "Width", o.Width);
  SetAttr(n, "DrawIcon", o.DrawIcon);
  SetAttr(n, "CloseButton", o.CloseButton);
  // No action is written as an empty text, which FindActionOrNil turns back into null.
  SetAttr(n, "Action", o.Action ? DecodeUtf8(ActionName(*o.Action)) : std::u16string());
}

bool TSettings::ReadReside(TSettingsDocument& doc) { return AttrBool(OptionNode(doc, "Reside"), "Reside", false); }
void TSettings::WriteReside(TSettingsDocument& doc, bool reside) { SetAttr(OptionNode(doc, "Reside"), "Reside", reside); }

TProjectLook TSettings::ReadProjectLook(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Project");
  TProjectLook p;
  p.FontName = AttrText(n, "FontName");
  // FontSize is touched only if the attribute exists; otherwise it keeps the default of
  // TProjectLook.
  if (pugi::xml_attribute a = n.attribute("FontSize")) p.FontSize = ParseReal(a.value());
  p.BaseColor = AttrInt(n, "BaseColor", 0);
  p.BaseBkColor = AttrInt(n, "BaseBkColor", 0xFFFFFF);
  p.FocusedColor = AttrInt(n, "FocusedColor", 0xFFFFFF);
  p.FocusedBkColor = AttrInt(n, "FocusedBkColor", 0xFF0000);
  p.SelectedColor = AttrInt(n, "SelectedColor", 0);
  p.SelectedBkColor = AttrInt(n, "SelectedBkColor", 0xFFEDA6);
  p.BuildCheck = AttrBool(n, "BuildCheck", true);
  p.Path = AttrText(n, "Path");
  // The project file is the text of a child element and not an attribute, matching what
  // SaveSettings writes.
  p.ProjectFile = NodeText(FindNode(n, "ProjectFile"));
  return p;
}

TDirTreeOptions TSettings::ReadDirTree(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "DirTreeView");
  TDirTreeOptions o;
  o.Mask = SplitQuotedList(AttrText(n, "Mask"));
  o.DblMask = SplitQuotedList(AttrText(n, "DblMask"));
  // The attribute Root and the child elements Root are separate settings: the attribute is a
  // single text, the children below form the list Roots.
  o.Root = AttrText(n, "Root");
  o.DefaultMenu = AttrBool(n, "DefaultMenu", false);
  o.Roots = ReadTextChildren(n, "Root", SIZE_MAX);
  return o;
}

TCompleteSize TSettings::ReadCompleteSize(TSettingsDocument& doc) {
  pugi::xml_node n = OptionNode(doc, "Complete");
  TCompleteSize s;
  s.Height = Clamp(AttrInt(n, "Height", 250), 100, 600);
  s.ListWidth = Clamp(AttrInt(n, "Width", 250), 100, 800);
  s.ValueWidth = Clamp(AttrInt(n, "Width", 255), 100, 800);
  return s;
}

// The flags are attributes of Options itself and not of a child element; both default to true.
bool TSettings::ReadWebSearchJapanese(TSettingsDocument& doc, bool yahoo) {
  return AttrBool(OptionsNode(doc), yahoo ? "Yahoo" : "Google", true);
}

int32_t TSettings::ReadListMode(TSettingsDocument& doc, const char* section) {
  return AttrInt(OptionNode(doc, section), "Mode", 0);
}

void TSettings::WriteListMode(TSettingsDocument& doc, const char* section, int32_t mode) {
  SetAttr(OptionNode(doc, section), "Mode", mode);
}

void TSettings::WriteStatusVisible(TSettingsDocument& doc, bool visible) {
  SetAttr(GetNode(GetNode(CommonNode(doc), "Bar"), "Status"), "Visible", visible);
}

// ---- File types ---------------------------------------------------------------------------------

std::vector<std::u16string> TSettings::ReadFileTypes(TSettingsDocument& doc) {
  std::vector<std::u16string> names;
  pugi::xml_node n = FindNode(FindNode(doc.Root(), "Common"), "FileTypes");
  // Takes elements of any name as entries, although WriteFileTypes writes them as FileType.
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    auto name = NodeText(c);
    // A type name becomes a file name in the data folder: one that could escape it is never used.
    // Names are unique in the list; a repeated one would load the same file twice.
    if (!IsValidFileName(name)) continue;
    // Compares without regard to case and keeps the first spelling: "Cpp" followed by "CPP" gives
    // just "Cpp".
    if (std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return SameTextIgnoreCase(n, name); }))
      continue;
    names.push_back(std::move(name));
  }
  return names;
}

// Stores the names as given and without a limit; invalid and repeated ones are dropped on reading.
void TSettings::WriteFileTypes(TSettingsDocument& doc, const std::vector<std::u16string>& names) {
  WriteTextChildren(GetNode(CommonNode(doc), "FileTypes"), "FileType", names, SIZE_MAX);
}

// ---- Bars, popups, keys -------------------------------------------------------------------------

TMenuEntries TSettings::ReadEntries(pugi::xml_node node) {
  TMenuEntries entries;
  // The element's name is the entry. A separator becomes a null pointer, and a single unknown name
  // throws and so abandons the whole list.
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) entries.push_back(FindAction(DecodeUtf8(c.name()), true));
  return entries;
}

// The inverse of ReadEntries, with null written as "Separator". Only the children are replaced, so
// attributes of node such as a bar's position survive.
void TSettings::WriteEntries(pugi::xml_node node, const TMenuEntries& entries) {
  RemoveChildren(node);
  for (const TCommandInfo* e : entries) node.append_child(e ? ActionName(*e).c_str() : "Separator");
}

TMenuEntries TSettings::ReadPopup(TSettingsDocument& doc, const char* which) {
  return ReadEntries(FindNode(FindNode(FindNode(doc.Root(), "Common"), "Popup"), which));
}

void TSettings::WritePopup(TSettingsDocument& doc, const char* which, const TMenuEntries& entries) {
  WriteEntries(GetNode(GetNode(CommonNode(doc), "Popup"), which), entries);
}

TMenuEntries TSettings::ReadTabPopup(TSettingsDocument& doc) {
  return ReadEntries(FindNode(FindNode(doc.Root(), "Common"), "TabPopup"));
}

void TSettings::WriteTabPopup(TSettingsDocument& doc, const TMenuEntries& entries) {
  WriteEntries(GetNode(CommonNode(doc), "TabPopup"), entries);
}

TToolbarContent TSettings::ReadToolbarButtons(TSettingsDocument& doc, const char* toolbar) {
  TToolbarContent content;
  // Buttons are not read for "Menu", whatever its element contains.
  if (std::string_view(toolbar) == "Menu") return content;
  pugi::xml_node n = FindNode(FindNode(FindNode(doc.Root(), "Common"), "Bar"), toolbar);
  // HasButtons tells a stored set of buttons from none at all. A toolbar element that carries only
  // its position has no children and counts as none, and so does one written with an empty list.
  if (!n.first_child()) return content;
  content.HasButtons = true;
  content.Buttons = ReadEntries(n);
  return content;
}

void TSettings::WriteToolbarButtons(TSettingsDocument& doc, const char* toolbar, const TMenuEntries& entries) {
  WriteEntries(GetNode(GetNode(CommonNode(doc), "Bar"), toolbar), entries);
}

std::vector<TKeyEntry> TSettings::ReadKeys(TSettingsDocument& doc) {
  std::vector<TKeyEntry> keys;
  pugi::xml_node n = FindNode(doc.Root(), "Keys");
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    // Elements without a Key are skipped before their name is looked up, so an unknown name throws
    // only if a key is attached to it.
    if (c.type() != pugi::node_element || !c.attribute("Key")) continue;
    keys.push_back({FindAction(DecodeUtf8(c.name()), false), AttrInt(c, "Key", 0)});
  }
  return keys;
}

// Replaces the whole key list. Entries without a command are left out, since the command supplies
// the element's name.
void TSettings::WriteKeys(TSettingsDocument& doc, const std::vector<TKeyEntry>& keys) {
  pugi::xml_node n = GetNode(doc.Root(), "Keys");
  RemoveChildren(n);
  for (const auto& k : keys)
    if (k.Command) SetAttr(n.append_child(ActionName(*k.Command).c_str()), "Key", k.Key);
}

// ---- Entry lists --------------------------------------------------------------------------------

std::vector<TMacroEntry> TSettings::ReadMacros(TSettingsDocument& doc) {
  std::vector<TMacroEntry> out;
  // pugixml gives an empty range for a null node, so without a Macros section the loop simply does
  // not run. The other entry lists below depend on this too.
  for (pugi::xml_node c : FindNode(doc.Root(), "Macros").children("Macro")) {
    TMacroEntry m;
    m.Name = AttrText(c, "Name");
    m.Key = AttrInt(c, "Key", 0);
    m.Src = AttrText(c, "Src");
    if (c.attribute("Language")) m.Language = AttrText(c, "Language");
    // Covers an empty attribute as well as a missing one, so a macro that has been read always has
    // a language.
    if (m.Language.empty()) m.Language = u"JScript";
    out.push_back(std::move(m));
  }
  return out;
}

void TSettings::WriteMacros(TSettingsDocument& doc, const std::vector<TMacroEntry>& macros) {
  pugi::xml_node n = GetNode(doc.Root(), "Macros");
  // The section is emptied and rebuilt in the order of the vector, so any other element in it is
  // lost. The writers for tools, fixed forms and helps work the same way.
  RemoveChildren(n);
  for (const auto& m : macros) {
    pugi::xml_node c = n.append_child("Macro");
    SetAttr(c, "Name", m.Name);
    SetAttr(c, "Key", m.Key);
    SetAttr(c, "Src", m.Src);
    SetAttr(c, "Language", m.Language);
  }
}

std::vector<TToolEntry> TSettings::ReadTools(TSettingsDocument& doc) {
  std::vector<TToolEntry> out;
  for (pugi::xml_node c : FindNode(doc.Root(), "Tools").children("Tool")) {
    TToolEntry t;
    t.Name = AttrText(c, "Name");
    t.Key = AttrInt(c, "Key", 0);
    t.Src = AttrText(c, "Src");
    t.Param = AttrText(c, "Param");
    t.WorkDir = AttrText(c, "WorkDir");
    t.Console = AttrBool(c, "Console", false);
    // "ImputMode" is the spelling in the file, used by reader and writer alike; changing it would
    // make stored values read as 0. Values outside 0 to 2 are brought into range here, but
    // WriteTools stores them unchanged.
    t.ImputMode = Clamp(AttrInt(c, "ImputMode", 0), 0, 2);
    out.push_back(std::move(t));
  }
  return out;
}

void TSettings::WriteTools(TSettingsDocument& doc, const std::vector<TToolEntry>& tools) {
  pugi::xml_node n = GetNode(doc.Root(), "Tools");
  RemoveChildren(n);
  for (const auto& t : tools) {
    pugi::xml_node c = n.append_child("Tool");
    SetAttr(c, "Name", t.Name);
    SetAttr(c, "Key", t.Key);
    SetAttr(c, "Src", t.Src);
    SetAttr(c, "Param", t.Param);
    SetAttr(c, "WorkDir", t.WorkDir);
    SetAttr(c, "Console", t.Console);
    SetAttr(c, "ImputMode", t.ImputMode);
  }
}

std::vector<TFixedFormEntry> TSettings::ReadFixedForms(TSettingsDocument& doc) {
  std::vector<TFixedFormEntry> out;
  for (pugi::xml_node c : FindNode(doc.Root(), "FixedForms").children("Item"))
    out.push_back({AttrText(c, "Name"), AttrText(c, "Description"), AttrInt(c, "Key", 0)});
  return out;
}

void TSettings::WriteFixedForms(TSettingsDocument& doc, const std::vector<TFixedFormEntry>& forms) {
  pugi::xml_node n = GetNode(doc.Root(), "FixedForms");
  RemoveChildren(n);
  for (const auto& f : forms) {
    pugi::xml_node c = n.append_child("Item");
    SetAttr(c, "Name", f.Name);
    SetAttr(c, "Description", f.Description);
    SetAttr(c, "Key", f.Key);
  }
}

std::vector<THelpEntry> TSettings::ReadHelps(TSettingsDocument& doc) {
  std::vector<THelpEntry> out;
  for (pugi::xml_node c : FindNode(doc.Root(), "Helps").children("Help"))
    out.push_back({AttrText(c, "Name"), AttrText(c, "Src"), AttrInt(c, "Key", 0)});
  return out;
}

void TSettings::WriteHelps(TSettingsDocument& doc, const std::vector<THelpEntry>& helps) {
  pugi::xml_node n = GetNode(doc.Root(), "Helps");
  RemoveChildren(n);
  for (const auto& h : helps) {
    pugi::xml_node c = n.append_child("Help");
    SetAttr(c, "Name", h.Name);
    SetAttr(c, "Src", h.Src);
    SetAttr(c, "Key", h.Key);
  }
}

// ---- Histories ----------------------------------------------------------------------------------

std::vector<std::u16string> TSettings::ReadFileHistory(TSettingsDocument& doc) {
  return ReadTextChildren(FindNode(FindNode(doc.Root(), "Common"), "FileHistories"), "File", kMaxFileHistory);
}

// Reads, reorders and rewrites the whole list, and returns the new one for display. Paths
// differing only in case count as the same file, and the newest spelling wins.
std::vector<std::u16string> TSettings::AddFileHistory(TSettingsDocument& doc, std::u16string_view path) {
  auto list = ReadFileHistory(doc);
  AddToTop(list, path, kMaxFileHistory, true);
  WriteTextChildren(GetNode(CommonNode(doc), "FileHistories"), "File", list, kMaxFileHistory);
  return list;
}

// index counts the File elements in document order, empty ones included. An index past the end
// does nothing.
void TSettings::RemoveFileHistory(TSettingsDocument& doc, size_t index) {
  pugi::xml_node n = GetNode(CommonNode(doc), "FileHistories");
  size_t i = 0;
  for (pugi::xml_node c = n.child("File"); c; c = c.next_sibling("File"), ++i) {
    if (i == index) {
      // The loop must end here, because c can no longer be asked for its next sibling once it has
      // been removed.
      n.remove_child(c);
      return;
    }
  }
}

void TSettings::ClearFileHistory(TSettingsDocument& doc) { RemoveChildren(GetNode(CommonNode(doc), "FileHistories")); }

std::vector<std::u16string> TSettings::ReadDialogHistory(TSettingsDocument& doc) {
  return ReadTextChildren(FindNode(FindNode(doc.Root(), "Common"), "DialogHistories"), "Dir", kMaxDialogHistory);
}

// Works like AddFileHistory but compares exactly, so two folders that differ in case are kept as
// separate entries.
std::vector<std::u16string> TSettings::AddDialogHistory(TSettingsDocument& doc, std::u16string_view folder) {
  auto list = ReadDialogHistory(doc);
  AddToTop(list, folder, kMaxDialogHistory, false);
  WriteTextChildren(GetNode(CommonNode(doc), "DialogHistories"), "Dir", list, kMaxDialogHistory);
  return list;
}

std::vector<std::u16string> TSettings::ReadFonts(TSettingsDocument& doc) {
  return ReadTextChildren(FindNode(FindNode(doc.Root(), "Common"), "Fonts"), "Font", kMaxFonts);
}

// Changes only the caller's list; it reaches the tree through WriteFonts. An empty face is
// ignored.
void TSettings::AddRecentFont(std::vector<std::u16string>& fonts, std::u16string_view face) {
  if (!face.empty()) AddToTop(fonts, face, kMaxFonts, false);
}

void TSettings::WriteFonts(TSettingsDocument& doc, const std::vector<std::u16string>& fonts) {
  WriteTextChildren(GetNode(CommonNode(doc), "Fonts"), "Font", fonts, kMaxFonts);
}

// Grep histories use "Item" for their entries and all other sections "Word". Reader and writer
// both ask here, so they cannot drift apart.
static const char* HistoryChild(const char* section) { return std::string_view(section) == "Grep" ? "Item" : "Word"; }

std::vector<std::u16string> TSettings::ReadSearchHistory(TSettingsDocument& doc, const char* section, const char* list) {
  return ReadTextChildren(FindNode(FindNode(FindNode(doc.Root(), "Common"), section), list), HistoryChild(section),
                          kMaxSearchHistory);
}

void TSettings::WriteSearchHistory(TSettingsDocument& doc, const char* section, const char* list,
                                   const std::vector<std::u16string>& entries) {
  WriteTextChildren(GetNode(GetNode(CommonNode(doc), section), list), HistoryChild(section), entries,
                    kMaxSearchHistory);
}

// Creates the section if it is missing, which also means creating Common.
TQuickSearchState TSettings::ReadQuickSearch(TSettingsDocument& doc) {
  pugi::xml_node n = GetNode(CommonNode(doc), "QuickSearch");
  TQuickSearchState s;
  s.MatchCase = AttrBool(n, "MatchCase", false);
  s.WholeWord = AttrBool(n, "WholeWord", false);
  s.Regexp = AttrBool(n, "Regexp", false);
  s.Items = ReadTextChildren(n, "Item", SIZE_MAX);
  return s;
}

void TSettings::WriteQuickSearch(TSettingsDocument& doc, const TQuickSearchState& s) {
  pugi::xml_node n = GetNode(CommonNode(doc), "QuickSearch");
  SetAttr(n, "MatchCase", s.MatchCase);
  SetAttr(n, "WholeWord", s.WholeWord);
  SetAttr(n, "Regexp", s.Regexp);
  // Replaces the children only, so the three attributes set just before stay. The number of items
  // is not limited here.
  WriteTextChildren(n, "Item", s.Items, SIZE_MAX);
}

TFindOptions TSettings::ReadFindOptions(TSettingsDocument& doc) {
  pugi::xml_node n = FindNode(FindNode(FindNode(doc.Root(), "Common"), "Find"), "Options");
  // Matched to TFindOptions by position, so the order must follow its fields.
  return {AttrBool(n, "MatchCase", false), AttrBool(n, "WholeWord", false), AttrBool(n, "Regexp", false),
          AttrBool(n, "EscSeq", false),    AttrBool(n, "Highlight", false), AttrBool(n, "AutoClose", false)};
}

void TSettings::WriteFindOptions(TSettingsDocument& doc, const TFindOptions& o) {
  pugi::xml_node n = GetNode(GetNode(CommonNode(doc), "Find"), "Options");
  SetAttr(n, "MatchCase", o.MatchCase);
  SetAttr(n, "WholeWord", o.WholeWord);
  SetAttr(n, "Regexp", o.Regexp);
  SetAttr(n, "EscSeq", o.EscSeq);
  SetAttr(n, "Highlight", o.Highlight);
  SetAttr(n, "AutoClose", o.AutoClose);
}

TReplaceOptions TSettings::ReadReplaceOptions(TSettingsDocument& doc) {
  pugi::xml_node n = FindNode(FindNode(FindNode(doc.Root(), "Common"), "Replace"), "Options");
  TReplaceOptions o;
  // Defaults to true here and for Grep, but to false in ReadFindOptions.
  o.MatchCase = AttrBool(n, "MatchCase", true);
  o.WholeWord = AttrBool(n, "WholeWord", false);
  o.Regexp = AttrBool(n, "Regexp", false);
  o.EscSeq = AttrBool(n, "EscSeq", false);
  o.Highlight = AttrBool(n, "Highlight", false);
  o.Confirm = AttrBool(n, "Confirm", false);
  o.AutoClose = AttrBool(n, "AutoClose", false);
  return o;
}

void TSettings::WriteReplaceOptions(TSettingsDocument& doc, const TReplaceOptions& o) {
  pugi::xml_node n = GetNode(GetNode(CommonNode(doc), "Replace"), "Options");
  SetAttr(n, "MatchCase", o.MatchCase);
  SetAttr(n, "WholeWord", o.WholeWord);
  SetAttr(n, "Regexp", o.Regexp);
  SetAttr(n, "EscSeq", o.EscSeq);
  SetAttr(n, "Highlight", o.Highlight);
  SetAttr(n, "Confirm", o.Confirm);
  SetAttr(n, "AutoClose", o.AutoClose);
}

TGrepOptions TSettings::ReadGrepOptions(TSettingsDocument& doc) {
  pugi::xml_node n = FindNode(FindNode(FindNode(doc.Root(), "Common"), "Grep"), "Options");
  TGrepOptions o;
  o.MatchCase = AttrBool(n, "MatchCase", true);
  o.WholeWord = AttrBool(n, "WholeWord", false);
  o.Regexp = AttrBool(n, "Regexp", false);
  o.EscSeq = AttrBool(n, "EscSeq", false);
  o.Sub = AttrBool(n, "Sub", true);
  o.CodePage = AttrInt(n, "CodePage", 0);
  o.Mode = AttrInt(n, "Mode", 0);
  return o;
}

void TSettings::WriteGrepOptions(TSettingsDocument& doc, const TGrepOptions& o) {
  pugi::xml_node n = GetNode(GetNode(CommonNode(doc), "Grep"), "Options");
  SetAttr(n, "MatchCase", o.MatchCase);
  SetAttr(n, "WholeWord", o.WholeWord);
  SetAttr(n, "Regexp", o.Regexp);
  SetAttr(n, "EscSeq", o.EscSeq);
  SetAttr(n, "Sub", o.Sub);
  SetAttr(n, "CodePage", o.CodePage);
  SetAttr(n, "Mode", o.Mode);
}

// ---- Caret and mark memory ----------------------------------------------------------------------

static pugi::xml_node FindMemoryItem(pugi::xml_node marks, std::u16string_view path) {
  // Compares the UTF-8 bytes exactly, so letter case matters here, unlike in the file history. If
  // a path occurs twice, the first item is used.
  const std::string key = Utf8(path);
  for (pugi::xml_node c : marks.children("Item"))
    if (key == c.attribute("Path").value()) return c;
  return {};
}

// An empty result means nothing is remembered for this path, as opposed to an item with position 0
// and no marks.
std::optional<TFileMemory> TSettings::ReadFileMemory(TSettingsDocument& doc, std::u16string_view path) {
  pugi::xml_node item = FindMemoryItem(FindNode(doc.Root(), "Marks"), path);
  if (!item) return std::nullopt;
  TFileMemory m;
  m.SelStart = std::max<int32_t>(0, AttrInt(item, "SelStart", 0));
  m.Date = AttrReal(item, "Date", 0);
  // A view into the attribute's own storage, valid only as long as the tree is not changed, which
  // holds for this loop.
  std::string_view marks = item.attribute("Marks").value();
  while (!marks.empty()) {
    size_t comma = marks.find(',');
    std::string_view part = marks.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Parts that are not numbers and negative ones are dropped without ending the list: "3, -1,12"
    // gives 3 and 12.
    if (auto v = ParseInt(part); v && *v >= 0) m.Marks.push_back(*v);
    // For the last part comma is npos, and npos + 1 wraps to 0. Without this exit nothing would be
    // removed and the loop would never end.
    if (comma == std::string_view::npos) break;
    marks.remove_prefix(comma + 1);
  }
  return m;
}

// Updates the item of a known path in place, so each path keeps a single item. An item written
// with Date 0 is removed at the next PruneMarks.
void TSettings::WriteFileMemory(TSettingsDocument& doc, std::u16string_view path, const TFileMemory& m) {
  pugi::xml_node marks = GetNode(doc.Root(), "Marks");
  pugi::xml_node item = FindMemoryItem(marks, path);
  if (!item) {
    item = marks.append_child("Item");
    SetAttr(item, "Path", path);
  }
  SetAttr(item, "SelStart", m.SelStart);
  SetAttrReal(item, "Date", m.Date);
  // Builds the comma-separated form that ReadFileMemory splits again: 3 and 12 become "3,12".
  // Without marks the attribute is written empty, which clears an older list.
  std::string list;
  for (size_t i = 0; i < m.Marks.size(); ++i) {
    if (i) list.push_back(',');
    list += std::to_string(m.Marks[i]);
  }
  (item.attribute("Marks") ? item.attribute("Marks") : item.append_attribute("Marks")).set_value(list.c_str());
}

// Forgets items older than kMarkDays, counted in the same unit as now. An item exactly that old
// stays, as does one dated in the future.
void TSettings::PruneMarks(TSettingsDocument& doc, double now) {
  pugi::xml_node marks = FindNode(doc.Root(), "Marks");
  pugi::xml_node c = marks.last_child();
  while (c) {
    // Fetched before the removal, because c may be gone by the time the loop moves on.
    pugi::xml_node prev = c.previous_sibling();
    if (std::string_view(c.name()) == "Item" && c.attribute("Date")) {
      double date = AttrReal(c, "Date", 0);
      // A date of 0 counts as no date and is removed. Items lacking the attribute altogether do
      // not get this far and stay.
      if (date == 0 || now - date > kMarkDays) marks.remove_child(c);
    }
    c = prev;
  }
}

// ---- Layouts ------------------------------------------------------------------------------------

std::vector<std::u16string> TSettings::LayoutNames(TSettingsDocument& doc) {
  std::vector<std::u16string> names;
  // A layout's name is the name of its element under DockWindow, which is why SaveLayout accepts
  // only valid XML names.
  for (pugi::xml_node c = FindNode(FindNode(doc.Root(), "Common"), "DockWindow").first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) names.push_back(DecodeUtf8(c.name()));
  return names;
}

// Stores the positions in the tree only; the caller still has to save the document. Returns false,
// with the layout unchanged, if overwriting was not confirmed.
bool TSettings::SaveLayout(TSettingsDocument& doc, std::u16string_view name, const std::array<TBarPosition, 8>& toolbars,
                           const std::array<TBarPosition, 8>& panels,
                           const std::function<bool(std::u16string_view)>& confirmOverwrite) {
  // Checked before anything is created, so a refused name leaves no trace in the tree.
  if (!IsValidXmlName(name)) throw TSettingsError(u"利用できない文字が含まれています", u"保存できません");
  pugi::xml_node dock = GetNode(CommonNode(doc), "DockWindow");
  const std::string key = Utf8(name);
  pugi::xml_node layout = FindNode(dock, key.c_str());
  if (layout) {
    // Without a callback an existing layout is not overwritten.
    if (!confirmOverwrite || !confirmOverwrite(name)) return false;
  } else {
    layout = dock.append_child(key.c_str());
  }
  // An existing layout is updated and not emptied, so bars that are not in the arrays keep their
  // earlier entries. Slots without a name are unused and skipped.
  for (const auto& t : toolbars)
    if (!t.Name.empty()) WriteBarPosition(layout, t, false);
  for (const auto& p : panels)
    if (!p.Name.empty()) WriteBarPosition(layout, p, true);
  return true;
}

void TSettings::DeleteLayout(TSettingsDocument& doc, std::u16string_view name) {
  if (!IsValidXmlName(name)) return;
  pugi::xml_node dock = FindNode(FindNode(doc.Root(), "Common"), "DockWindow");
  // Index may still name the deleted layout afterwards. ReadStartup then finds no such element and
  // takes the positions from Bar.
  if (pugi::xml_node l = FindNode(dock, Utf8(name).c_str())) dock.remove_child(l);
}

void TSettings::ClearLayouts(TSettingsDocument& doc) {
  pugi::xml_node common = FindNode(doc.Root(), "Common");
  // Removing the element itself drops Index together with the layouts.
  if (pugi::xml_node dock = FindNode(common, "DockWindow")) common.remove_child(dock);
}

}  // namespace qarvin
