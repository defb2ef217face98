#pragma once
// What the settings dialogs check before they store anything: every value they write is one the
// readers take as it is, never one they would refuse, clamp or replace by a default. Also the saving
// of the settings and the profiles with the reason of a failure, for the dialogs to show.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/FoundList.h"
#include "settings/Settings.h"

namespace qarvin {

struct TIntRange {
  int32_t Min = 0, Max = 0;
  constexpr bool Contains(int32_t v) const { return v >= Min && v <= Max; }
};

// The ranges the readers and the editor enforce.
inline constexpr TIntRange kBackupIntervalRange{10, 99};
inline constexpr TIntRange kClipboardMaxRange{5, 20};
inline constexpr TIntRange kTabBarWidthRange{0, 500};
inline constexpr TIntRange kMarginRange{0, 20};
inline constexpr TIntRange kGutterDigitsRange{1, 8};
inline constexpr TIntRange kWrapColumnRange{20, 1000};
inline constexpr TIntRange kGuideColumnRange{1, 2000};
inline constexpr TIntRange kLineSpacingRange{0, 20};
inline constexpr int32_t kTypeTabWidths[] = {2, 4, 6, 8};

// ---- Keys -----------------------------------------------------------------------------------------

// Someone that holds a shortcut: a command, a macro, a tool, a fixed form or a help entry.
struct TKeyHolder {
  std::u16string Label;  // as the dialogs name it
  int32_t Key = 0;
};
// Every key held more than once, with the positions of its holders (in list order). Zero is no key.
std::map<int32_t, std::vector<size_t>> FindKeyClashes(const std::vector<TKeyHolder>& holders);
// The holders of Key other than the one at Except.
std::vector<size_t> KeyHoldersOf(const std::vector<TKeyHolder>& holders, int32_t key,
                                 std::optional<size_t> except = std::nullopt);

// ---- Values ---------------------------------------------------------------------------------------

// A ';'-separated mask list ('"' quotes a mask): every mask must parse and name no folder.
std::optional<std::u16string> CheckFileMasks(std::u16string_view masks);
// A default extension: empty, or a dot followed by a file-name part.
std::optional<std::u16string> CheckDefaultExt(std::u16string_view ext);
// A regular expression the search engine compiles; the error is the library's own words.
std::optional<std::u16string> CheckRegex(const std::u16string& pattern, bool matchCase = true);

// Every value of one type that its file or its editor would not take as it is; Index is set to the
// type's position in List by CheckTypeValues.
std::optional<std::u16string> CheckTypeValues(const TFoundation& type);
std::optional<TTypeCheckError> CheckTypeListValues(const TFoundList& list);

// ---- Word lists -----------------------------------------------------------------------------------

// Words separated by blanks or line ends; duplicates after the first are dropped, order kept.
std::vector<std::u16string> ParseWordList(std::u16string_view text);
// One word per line, LF-terminated.
std::u16string WordListText(const std::vector<std::u16string>& words);

// The reserved words of a type in list order, and their replacement (colours and styles of words
// that stay are kept; new words take Colour).
std::vector<std::u16string> ReservedWords(const TFoundation& type);
void SetReservedWords(TFoundation& type, const std::vector<std::u16string>& words, const TReserveRec& colour);

// ---- Saving ---------------------------------------------------------------------------------------

// Writes the settings document atomically; on failure the file is unchanged and the reason returned.
std::optional<std::u16string> SaveSettingsFile(TSettingsDocument& doc, const std::string& path);

struct TProfileWriteError {
  std::u16string Name, Reason;
};
// Writes Common/FileTypes and every profile file atomically (Folder = UserDataDir + "FileType/",
// created when missing). A file that fails keeps its old content and is reported.
std::vector<TProfileWriteError> SaveProfileFiles(const TFoundList& list, TSettingsDocument& doc,
                                                 const std::string& folder);

}  // namespace qarvin
