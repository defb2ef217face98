#pragma once
// What the project commands do to the tree, apart from any widget: making items from files and
// folders, the recycle box, sorting, unifying file items, repairing paths, fixed texts.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "project/ProjectTree.h"

namespace qarvin {

// A refused item operation; the message is the one the user sees.
class TProjectError : public std::runtime_error {
 public:
  explicit TProjectError(std::u16string message);
  const std::u16string& Message() const { return FMessage; }

 private:
  std::u16string FMessage;
};

// The file name after the last '/'; the folder before it (no final '/').
std::u16string ProjectFileName(std::u16string_view path);
std::u16string ProjectFolderOf(std::u16string_view path);
// The extension with its dot, as written (empty when none).
std::u16string ProjectExtension(std::u16string_view path);

// The script language a file name implies (".js" JScript, ".vbs" VBScript), or empty.
std::u16string ScriptLanguageOf(std::u16string_view path);

// The item a file becomes: an application for ".exe", a macro for a script, otherwise a file item.
std::unique_ptr<TProjectNode> MakeFileItem(std::u16string_view path);
std::unique_ptr<TProjectNode> MakeGroupItem(std::u16string caption, std::u16string folder, std::uint8_t kind);
std::unique_ptr<TProjectNode> MakeInternetItem(std::u16string caption, std::u16string address);
std::unique_ptr<TProjectNode> MakeFixedTextItem(std::u16string text);

// Adds Path under Parent as the first child; refused (TProjectError) when the project has no root or
// Parent lies in the recycle box.
TProjectNode* AddFileItem(TProjectTree& tree, TProjectNode* parent, std::u16string_view path);

// The fixed texts of a file's text: one per non-empty line, in the file's order.
std::vector<std::unique_ptr<TProjectNode>> FixedTextsFromText(std::u16string_view text);

// The content of a folder as items: subfolders become linked groups (kind 2) filled the same way,
// files that pass the masks become items. Linked folders are not entered (they may loop back) and
// only regular files are taken (never a FIFO or a device). Entries come in name order. Progress is
// called once per entry with the count so far; returning false stops after that entry.
struct TFolderScan {
  std::vector<std::u16string> Masks;  // empty: every file
  std::function<bool(std::size_t done)> Progress;
  std::size_t Done = 0;
  bool Cancelled = false;
};
std::vector<std::unique_ptr<TProjectNode>> ScanFolder(const std::u16string& folder, TFolderScan& scan);
// A mask list as the user types it ("*.c;*.h" or ".txt"): its masks in wildcard form.
std::vector<std::u16string> SplitProjectMasks(std::u16string_view masks);
bool MatchesProjectMasks(std::u16string_view name, const std::vector<std::u16string>& masks);

// The recycle box.
void MoveToRecycleBox(TProjectTree& tree, TProjectNode* node);
// Removes the box's content; false when it was empty.
bool EmptyRecycleBox(TProjectTree& tree);
// File items whose file, and application items whose program, is gone; groups without children.
// Only the project's own part counts (not what is already in the box).
std::vector<TProjectNode*> BrokenLinkItems(const TProjectTree& tree, const std::function<bool(const std::u16string&)>& exists);
std::vector<TProjectNode*> EmptyGroups(const TProjectTree& tree);

// Sorting the children of Node (a leaf sorts its parent's): groups first, then by caption without
// regard to ASCII case, or by extension and then caption. Deep sorts every group below as well.
void SortItems(TProjectTree& tree, TProjectNode* node, bool deep, bool byExtension);

// Gives every file item (optionally only those with the reference's extension) the chosen fields of
// the reference.
struct TUnifyChoice {
  bool WorkDir = false, AppPath = false, Params = false, Wait = false, Action = false;
  bool SameExtension = false;
};
int UnifyFileItems(TProjectTree& tree, const TProjectNode& reference, const TUnifyChoice& choice);

// Points file, application and macro items below Node at the file of the same name in their group's
// linked folder (the project root uses the project folder), when there is one. Returns the count
// repaired; Progress returning false stops.
int RebuildPaths(TProjectNode* node, const std::function<bool(const std::u16string&)>& exists,
                 const std::function<bool()>& progress = {});

// A fixed text with its escapes expanded: \n, \t, \\, \c (where the caret goes, first one only).
struct TFixedText {
  std::u16string Text;
  std::ptrdiff_t Caret = -1;  // offset in Text, or -1
};
TFixedText ExpandFixedText(std::u16string_view text);

// Placeholders of item parameters and working folders (%f, %d, %n, %e, %N, %D, %w, %s, %g, %t, %p,
// %j, %r, %c, %W, %%). In parameters every substituted value is quoted for /bin/sh in the context it
// stands in (bare, inside double quotes, inside single quotes): a file name can never become a
// command. The template itself is the user's and runs as written. Working folders are not a command
// line and take the values as they are.
struct TParamContext {
  std::u16string File;         // the active document ("" when untitled)
  std::u16string Program;      // the editor program
  std::u16string Temp, Documents, ProjectItem;
  int Line = 0, Column = 0;    // from 1
};
std::u16string ExpandItemParams(std::u16string_view text, const TParamContext& c);
std::u16string ExpandItemWorkDir(std::u16string_view text, const TParamContext& c);
// 'value' with every ' written as '\''.
std::u16string ShellQuote(std::u16string_view value);

// The files a search of the project covers: the file and macro items below Node, depth first (a
// leaf searches its parent group).
std::vector<std::u16string> ProjectItemFiles(const TProjectNode* node);

}  // namespace qarvin
