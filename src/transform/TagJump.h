// Reading a place to jump to from a line of text: a grep result ("path(line/column/length):text"),
// or a line that starts with the name of a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qarvin {

struct TTagJump {
  std::u16string Path;  // as found, made absolute against the document's folder when it was relative
  int Line = 0;         // as written (grep lines count from 1); 0 when not given
  int Column = 0;
  int Length = 0;       // characters to select
};

// Whether Path names a regular file (not a folder, not missing). Tests give their own.
using TRegularFileTest = std::function<bool(const std::u16string& Path)>;
bool IsRegularFile(const std::u16string& Path);

// The first prefix of LineText that names a regular file (a relative one is looked for in
// DocumentFolder) gives the path; nothing when no prefix does. When "(" follows the path, is not the
// last character and a "):" comes after it, the text between them is read as "line", "line/column" or
// "line/column/length" (a part that is not a number gives 0). So a path may hold spaces and
// parentheses: the shortest prefix that is a file wins.
std::optional<TTagJump> ParseTagJump(std::u16string_view LineText, std::u16string_view DocumentFolder,
                                     const TRegularFileTest& IsFile = IsRegularFile);

}  // namespace qarvin
