#pragma once
// The ordered list of file types, their profile files, and the choice of a type for a file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Settings.h"
#include "syntax/Foundation.h"

namespace qarvin {

// UserDataDir + "FileType/" + name + ".qfd" (UserDataDir ends with a separator).
std::string ProfilePath(const std::string& userDataDir, std::u16string_view name);

class TFoundList {
 public:
  TFoundList() = default;
  TFoundList(const TFoundList&) = delete;
  TFoundList& operator=(const TFoundList&) = delete;

  // Appends one type per readable file, named after the file; then resolves links. A missing file
  // is skipped, and so is a file that is not a profile file. Returns the number of files whose
  // reading ended early (their types keep what was read).
  size_t LoadProfiles(const std::vector<std::string>& paths);
  // Rewrites Common/FileTypes in list order and every profile file (version 2) in Folder
  // (UserDataDir + "FileType/"). A file that cannot be written is skipped; returns their number.
  size_t SaveProfiles(TSettingsDocument& doc, const std::string& folder) const;
  // Reads one profile file of either version into a new type at the end of the list; the caller
  // names it. Nullptr when the file cannot be read or is no profile file.
  TFoundation* ImportProfile(const std::string& path);
  void ResolveLinks();

  size_t ProfileCount() const { return FItems.size(); }
  TFoundation* Profile(size_t index) const { return index < FItems.size() ? FItems[index].get() : nullptr; }
  // The same over the types that have file masks (link-only types left out).
  size_t TypedProfileCount() const;
  TFoundation* TypedProfile(size_t index) const;
  TFoundation* FindProfile(std::u16string_view name) const;  // by name, ignoring case

  TFoundation* AddProfile(std::unique_ptr<TFoundation> type);
  void DeleteProfile(size_t index);
  void MoveProfile(size_t from, size_t to);
  // Deep copy of another list; links point into this list afterwards.
  void AssignProfiles(const TFoundList& other);

  // The type of a file: the first type in list order with a matching mask, else the default (0).
  size_t ProfileIndexForFile(std::u16string_view fileName) const;
  // The same among the typed profiles only, as opening a file uses it.
  size_t TypedProfileIndexForFile(std::u16string_view fileName) const;
  static bool ProfileMatchesFile(const TFoundation& type, std::u16string_view fileName);

 private:
  std::vector<std::unique_ptr<TFoundation>> FItems;
};

// ---- Checks of the type dialog ------------------------------------------------------------------

struct TTypeCheckError {
  size_t Index = 0;        // the type concerned
  std::u16string Message;  // the dialog text
  std::u16string Title;    // its heading
};

// The default type must have masks; every other type with masks needs a default extension.
std::optional<TTypeCheckError> CheckTypeList(const TFoundList& list);
// The default type cannot be deleted.
std::optional<TTypeCheckError> CheckDeleteProfile(const TFoundList& list, size_t index);
// A name for a new, duplicated, imported or renamed type (Except: the index being renamed).
// Returns the refusal text, or nothing when the name is accepted.
std::optional<std::u16string> CheckTypeName(const TFoundList& list, std::u16string_view name,
                                            std::optional<size_t> except = std::nullopt);

// ---- Completion dictionary ----------------------------------------------------------------------

enum class TKeywordCase { Lower, Upper, Capitalised, Unchanged };
inline constexpr char16_t kCompletionSaveFailed[] = u"保存に失敗しました";
inline constexpr char16_t kCompletionSaved[] = u"定義ファイルを保存しました。入力補完の設定を有効にしますか？";

// UserDataDir + "Complete/" + name + ".xml".
std::string CompletionDictionaryPath(const std::string& userDataDir, std::u16string_view name);
std::string CompletionDictionaryXml(const TFoundation& type, TKeywordCase letterCase);
bool WriteCompletionDictionary(const std::string& path, const TFoundation& type, TKeywordCase letterCase);

struct TCompletionEntry {
  std::u16string Element, Hint;
};
// The tag entries of a dictionary, in file order; an unreadable or refused file gives none.
std::vector<TCompletionEntry> ReadCompletionDictionary(const std::string& path);

}  // namespace qarvin
