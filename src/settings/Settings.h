#pragma once
// The settings file: one XML document loaded at start-up, read and written section by section by
// every part of the program, and written back to disk at the end.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "settings/CommandList.h"

namespace qarvin {

// A failure meant for the user; Message is the text the message box shows.
class TSettingsError : public std::runtime_error {
 public:
  explicit TSettingsError(std::u16string message, std::u16string heading = {}, std::u16string reason = {});
  const std::u16string& Message() const { return FMessage; }
  const std::u16string& Heading() const { return FHeading; }
  // Why a write failed, in the system's words ("No space left on device"), or empty.
  const std::u16string& Reason() const { return FReason; }

 private:
  std::u16string FMessage;
  std::u16string FHeading;
  std::u16string FReason;
};

enum class TSettingsLoad { Missing, Loaded, Unreadable };

// The in-memory settings document.
class TSettingsDocument {
 public:
  // Settings files are small; anything larger than this is not a settings file.
  static constexpr size_t kMaxFileSize = 64 * 1024 * 1024;
  static constexpr int kMaxDepth = 64;

  // Reads a file; a missing file leaves an empty document. A file that is not well-formed XML,
  // declares a document type, nests deeper than kMaxDepth or is too large is not read at all.
  TSettingsLoad LoadFromFile(const std::string& path);
  TSettingsLoad LoadFromBytes(std::string_view bytes);

  // UTF-8 with its declaration (which now names UTF-8), one TAB per level.
  std::string SaveToBytes();
  // Atomic replacement of the file; throws TSettingsError("データ保存エラー.") on failure. When the
  // file that was loaded could not be read, it is kept beside the new one as "<name>.broken"
  // rather than silently replaced.
  void SaveToFile(const std::string& path);

  bool Active() const { return static_cast<bool>(FDoc.document_element()); }
  TSettingsLoad Status() const { return FStatus; }
  pugi::xml_document& Doc() { return FDoc; }
  const pugi::xml_document& Doc() const { return FDoc; }
  // The document element; one named "Qarvin" is created when the document has none.
  pugi::xml_node Root();

 private:
  pugi::xml_document FDoc;
  TSettingsLoad FStatus = TSettingsLoad::Missing;
};

// Helpers over element nodes. Names are the file's ASCII element and attribute names.
pugi::xml_node FindNode(pugi::xml_node parent, const char* name);  // search, no creation
pugi::xml_node GetNode(pugi::xml_node parent, const char* name);   // created when missing
bool AttrBool(pugi::xml_node node, const char* name, bool def);
int32_t AttrInt(pugi::xml_node node, const char* name, int32_t def);
std::optional<int32_t> AttrIntOpt(pugi::xml_node node, const char* name);
double AttrReal(pugi::xml_node node, const char* name, double def);
std::u16string AttrText(pugi::xml_node node, const char* name);
void SetAttr(pugi::xml_node node, const char* name, bool value);
void SetAttr(pugi::xml_node node, const char* name, int32_t value);
void SetAttrReal(pugi::xml_node node, const char* name, double value);
void SetAttr(pugi::xml_node node, const char* name, std::u16string_view value);
std::u16string NodeText(pugi::xml_node node);
void SetNodeText(pugi::xml_node node, std::u16string_view text);
void RemoveChildren(pugi::xml_node node);

// The cache of frequently used section nodes; every cached section exists once it is built.
class TXmlList {
 public:
  explicit TXmlList(TSettingsDocument& doc);
  pugi::xml_node FRoot, FCommon, FOptions, FFileTypes, FBar, FFileHistories, FDialogHistories, FFind,
      FReplace, FKeys, FMarks, FMacros;
};

// ---- Section records -------------------------------------------------------------------------

struct TProjectLook {
  std::u16string FontName;
  std::optional<double> FontSize;
  int32_t BaseColor = 0, BaseBkColor = 0xFFFFFF, FocusedColor = 0xFFFFFF, FocusedBkColor = 0xFF0000,
          SelectedColor = 0, SelectedBkColor = 0xFFEDA6;
  bool BuildCheck = true;
  std::u16string Path;
  std::u16string ProjectFile;
};

struct TTabOptions {
  bool Bottom = false, MultiLine = false;
  int32_t Width = 0;
  bool DrawIcon = true, CloseButton = false;
  const TCommandInfo* Action = nullptr;  // double click on the tab bar
};

struct TClickOptions {
  bool TripleClickSelectsLine = true;
  bool CtrlClickSelectsWord = false;
};

struct TOpenOptions { bool CompareBackup = false, Caret = false, Mark = false; };
struct TSaveOptions {
  bool SaveHidden = false, MakeBackup = false, BackupToRecycleBox = false;
  int32_t BackupInterval = 15;  // 10..99
  int32_t EditorBackupInterval() const { return MakeBackup ? BackupInterval : 0; }
};
struct TClipboardOptions { bool Check = false; int32_t Max = 5; bool Clear = false; };
struct TEditOptions {
  bool ClearSelection = false;
  std::u16string Quote;
  TClickOptions Click;
};
struct TDateTimeOptions { std::u16string Date, Time; };
struct TDirTreeOptions {
  std::vector<std::u16string> Mask, DblMask;
  std::u16string Root;
  bool DefaultMenu = false;
  std::vector<std::u16string> Roots;
};
struct TCompleteSize { int32_t Height = 250, ListWidth = 250, ValueWidth = 255; };

// One entry of a toolbar or menu: a command, or a separator (nullptr).
using TMenuEntries = std::vector<const TCommandInfo*>;

inline constexpr std::array<const char*, 8> kToolbarNames = {"Menu", "File", "Edit", "Search",
                                                             "Macro", "Window", "Project", "QuickSearch"};
inline constexpr std::array<const char*, 8> kPanelNames = {"ProjectPanel", "FolderPanel", "FindPanel",
                                                           "FixedPanel", "ScriptPanel", "ClipPanel",
                                                           "MarkPanel", "OutputPanel"};

// Position of a toolbar or panel; an absent value keeps the control's current one.
struct TBarPosition {
  std::string Name;
  bool Present = false;
  std::optional<std::u16string> Parent;
  std::optional<int32_t> DockPos, DockRow, DockWidth, DockHeight, FloatPos, FloatRow, FloatWidth, FloatHeight;
  bool Visible = true;
  // Toolbars dock only to "DockTop"; anything else floats.
  bool ToolbarFloats() const { return !Parent || *Parent != u"DockTop"; }
};

struct TToolbarContent {
  bool HasButtons = false;  // the element had children
  TMenuEntries Buttons;
};

struct TWindowPlacement {
  int32_t State = 0;  // 0 normal, 1 minimised, 2 maximised
  std::optional<int32_t> Top, Left, Width, Height;
  int32_t Theme = 1;
};
struct TRect { int32_t Left = 0, Top = 0, Width = 0, Height = 0; };

struct TKeyEntry { const TCommandInfo* Command = nullptr; int32_t Key = 0; };
struct TMacroEntry { std::u16string Name; int32_t Key = 0; std::u16string Src, Language = u"JScript"; };
struct TToolEntry {
  std::u16string Name;
  int32_t Key = 0;
  std::u16string Src, Param, WorkDir;
  bool Console = false;
  int32_t ImputMode = 0;  // 0 none, 1 the selection, 2 the whole text
};
struct TFixedFormEntry { std::u16string Name, Description; int32_t Key = 0; };
struct THelpEntry { std::u16string Name, Src; int32_t Key = 0; };

struct TQuickSearchState {
  bool MatchCase = false, WholeWord = false, Regexp = false;
  std::vector<std::u16string> Items;
};
struct TFindOptions { bool MatchCase = false, WholeWord = false, Regexp = false, EscSeq = false, Highlight = false, AutoClose = false; };
struct TReplaceOptions {
  bool MatchCase = true, WholeWord = false, Regexp = false, EscSeq = false, Highlight = false, Confirm = false,
       AutoClose = false;
};
struct TGrepOptions {
  bool MatchCase = true, WholeWord = false, Regexp = false, EscSeq = false, Sub = true;
  int32_t CodePage = 0, Mode = 0;
};

struct TFileMemory {
  int32_t SelStart = 0;
  double Date = 0;
  std::vector<int32_t> Marks;
};

// Everything start-up reads, in the order it reads it; the shell builds its window from this.
struct TStartupSettings {
  bool Applied = false;  // a document with a document element was read
  bool HasCommon = false;
  TProjectLook Project;
  std::optional<int32_t> DialogMode;
  TClickOptions Click;
  TTabOptions Tab;
  std::vector<std::u16string> FileTypes;  // type names in list order, each a valid file name
  std::vector<std::u16string> Layouts;
  std::u16string LayoutIndex;
  bool LayoutApplied = false;  // positions came from the named layout
  std::array<TBarPosition, 8> Toolbars;
  std::array<TToolbarContent, 8> ToolbarContents;
  std::array<TBarPosition, 8> Panels;
  std::array<TMenuEntries, 3> Popups;  // Default, Shift, Ctrl
  TMenuEntries TabPopup;
  std::vector<std::u16string> FileHistory;
  TDirTreeOptions DirTree;
  std::vector<TKeyEntry> Keys;
  std::vector<TMacroEntry> Macros;
  std::vector<TToolEntry> Tools;
  std::vector<TFixedFormEntry> FixedForms;
  std::vector<THelpEntry> Helps;
  TQuickSearchState QuickSearch;
};

// The state the shell hands over when it saves.
struct TShutdownState {
  TWindowPlacement Window;
  TRect NormalRect;
  std::u16string ProjectFile;  // empty, or a project file; kept only when it exists
  std::optional<std::u16string> LayoutIndex;
  std::array<TBarPosition, 8> Toolbars;
  std::array<TBarPosition, 8> Panels;
  TQuickSearchState QuickSearch;
  double Now = 0;  // time stamp; 0 takes the clock
};

class TSettings {
 public:
  static constexpr int kMaxFileHistory = 20;
  static constexpr int kMaxDialogHistory = 10;
  static constexpr int kMaxFonts = 10;
  static constexpr int kMaxSearchHistory = 30;
  static constexpr double kMarkDays = 7;

  // Reads the file into Doc and, when it holds a document, everything start-up needs. A toolbar,
  // popup or key entry naming no command stops the reading with TSettingsError; what was read
  // before stays in Out.
  static void LoadSettings(TSettingsDocument& doc, const std::string& path, TStartupSettings& out);
  static void ReadStartup(TSettingsDocument& doc, TStartupSettings& out);
  static void SaveSettings(TSettingsDocument& doc, const std::string& path, const TShutdownState& state);

  // "Act" + Name; the name "Separator" gives nullptr when AllowSeparator. Throws
  // TSettingsError(Name + " ：このアクション名は無効です。") for a name that is no command.
  static const TCommandInfo* FindAction(std::u16string_view name, bool allowSeparator);
  static const TCommandInfo* FindActionOrNil(std::u16string_view name);
  // The name a command is stored under: its component name without "Act".
  static std::string ActionName(const TCommandInfo& command);

  // Window.
  static TWindowPlacement ReadWindow(TSettingsDocument& doc);
  static TRect DefaultWindowRect(const TRect& workArea);
  static TRect WindowRect(const TRect& workArea, const TWindowPlacement& placement);
  static void WriteTheme(TSettingsDocument& doc, int32_t theme);

  // Options.
  static TOpenOptions ReadOpenOptions(TSettingsDocument& doc);
  static void WriteOpenOptions(TSettingsDocument& doc, const TOpenOptions& o);
  static TSaveOptions ReadSaveOptions(TSettingsDocument& doc);
  static void WriteSaveOptions(TSettingsDocument& doc, const TSaveOptions& o);
  static int32_t ReadDialogMode(TSettingsDocument& doc, int32_t def);
  static TClipboardOptions ReadClipboardOptions(TSettingsDocument& doc);
  static void WriteClipboardOptions(TSettingsDocument& doc, const TClipboardOptions& o);
  static TEditOptions ReadEditOptions(TSettingsDocument& doc);
  static void WriteEditOptions(TSettingsDocument& doc, const TEditOptions& o);
  static TDateTimeOptions ReadDateTimeOptions(TSettingsDocument& doc);
  static TTabOptions ReadTabOptions(TSettingsDocument& doc);
  static void WriteTabOptions(TSettingsDocument& doc, const TTabOptions& o);
  static bool ReadReside(TSettingsDocument& doc);
  static void WriteReside(TSettingsDocument& doc, bool reside);
  static TProjectLook ReadProjectLook(TSettingsDocument& doc);
  static TDirTreeOptions ReadDirTree(TSettingsDocument& doc);
  static TCompleteSize ReadCompleteSize(TSettingsDocument& doc);
  static bool ReadWebSearchJapanese(TSettingsDocument& doc, bool yahoo);
  static int32_t ReadListMode(TSettingsDocument& doc, const char* section);  // "StrFind" or "Mark"
  static void WriteListMode(TSettingsDocument& doc, const char* section, int32_t mode);
  static void WriteStatusVisible(TSettingsDocument& doc, bool visible);

  // File types.
  static std::vector<std::u16string> ReadFileTypes(TSettingsDocument& doc);
  static void WriteFileTypes(TSettingsDocument& doc, const std::vector<std::u16string>& names);

  // Bars, popups and keys. Reading is strict: a name that is no command throws.
  static TMenuEntries ReadEntries(pugi::xml_node node);
  static void WriteEntries(pugi::xml_node node, const TMenuEntries& entries);
  static TMenuEntries ReadPopup(TSettingsDocument& doc, const char* which);  // "Default", "Shift", "Ctrl"
  static void WritePopup(TSettingsDocument& doc, const char* which, const TMenuEntries& entries);
  static TMenuEntries ReadTabPopup(TSettingsDocument& doc);
  static void WriteTabPopup(TSettingsDocument& doc, const TMenuEntries& entries);
  static TToolbarContent ReadToolbarButtons(TSettingsDocument& doc, const char* toolbar);
  static void WriteToolbarButtons(TSettingsDocument& doc, const char* toolbar, const TMenuEntries& entries);
  static TBarPosition ReadBarPosition(pugi::xml_node node, const char* name);
  static void WriteBarPosition(pugi::xml_node barParent, const TBarPosition& position, bool panel);
  static std::vector<TKeyEntry> ReadKeys(TSettingsDocument& doc);
  static void WriteKeys(TSettingsDocument& doc, const std::vector<TKeyEntry>& keys);

  // Lists of entries.
  static std::vector<TMacroEntry> ReadMacros(TSettingsDocument& doc);
  static void WriteMacros(TSettingsDocument& doc, const std::vector<TMacroEntry>& macros);
  static std::vector<TToolEntry> ReadTools(TSettingsDocument& doc);
  static void WriteTools(TSettingsDocument& doc, const std::vector<TToolEntry>& tools);
  static std::vector<TFixedFormEntry> ReadFixedForms(TSettingsDocument& doc);
  static void WriteFixedForms(TSettingsDocument& doc, const std::vector<TFixedFormEntry>& forms);
  static std::vector<THelpEntry> ReadHelps(TSettingsDocument& doc);
  static void WriteHelps(TSettingsDocument& doc, const std::vector<THelpEntry>& helps);

  // Histories, most recent first.
  static std::vector<std::u16string> ReadFileHistory(TSettingsDocument& doc);
  static std::vector<std::u16string> AddFileHistory(TSettingsDocument& doc, std::u16string_view path);
  static void RemoveFileHistory(TSettingsDocument& doc, size_t index);
  static void ClearFileHistory(TSettingsDocument& doc);
  static std::vector<std::u16string> ReadDialogHistory(TSettingsDocument& doc);
  static std::vector<std::u16string> AddDialogHistory(TSettingsDocument& doc, std::u16string_view folder);
  static std::vector<std::u16string> ReadFonts(TSettingsDocument& doc);
  static void AddRecentFont(std::vector<std::u16string>& fonts, std::u16string_view face);
  static void WriteFonts(TSettingsDocument& doc, const std::vector<std::u16string>& fonts);
  // Search dialogs: Section "Find", "Replace" or "Grep"; List e.g. "Histories", "FindHis", "MaskHistories".
  static std::vector<std::u16string> ReadSearchHistory(TSettingsDocument& doc, const char* section, const char* list);
  static void WriteSearchHistory(TSettingsDocument& doc, const char* section, const char* list,
                                 const std::vector<std::u16string>& entries);
  static TQuickSearchState ReadQuickSearch(TSettingsDocument& doc);
  static void WriteQuickSearch(TSettingsDocument& doc, const TQuickSearchState& state);
  static TFindOptions ReadFindOptions(TSettingsDocument& doc);
  static void WriteFindOptions(TSettingsDocument& doc, const TFindOptions& o);
  static TReplaceOptions ReadReplaceOptions(TSettingsDocument& doc);
  static void WriteReplaceOptions(TSettingsDocument& doc, const TReplaceOptions& o);
  static TGrepOptions ReadGrepOptions(TSettingsDocument& doc);
  static void WriteGrepOptions(TSettingsDocument& doc, const TGrepOptions& o);

  // The caret and mark memory of closed files.
  static std::optional<TFileMemory> ReadFileMemory(TSettingsDocument& doc, std::u16string_view path);
  static void WriteFileMemory(TSettingsDocument& doc, std::u16string_view path, const TFileMemory& memory);
  static void PruneMarks(TSettingsDocument& doc, double now);

  // Layouts.
  static std::vector<std::u16string> LayoutNames(TSettingsDocument& doc);
  // Refuses a name that cannot be an element name ("利用できない文字が含まれています"); asks
  // ConfirmOverwrite before replacing a layout of that name and returns false when it says no.
  static bool SaveLayout(TSettingsDocument& doc, std::u16string_view name, const std::array<TBarPosition, 8>& toolbars,
                         const std::array<TBarPosition, 8>& panels,
                         const std::function<bool(std::u16string_view)>& confirmOverwrite);
  static void DeleteLayout(TSettingsDocument& doc, std::u16string_view name);
  static void ClearLayouts(TSettingsDocument& doc);
  // Positions from the named layout (or from Common/Bar when it does not exist).
  static void ReadPositions(TSettingsDocument& doc, std::u16string_view layout, std::array<TBarPosition, 8>& toolbars,
                            std::array<TBarPosition, 8>& panels);
};

}  // namespace qarvin
