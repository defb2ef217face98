// The desktop's plain-text editor, for opening a document's file in another editor ("メモ帳で開く").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qarvin {

// The command line (program first) that opens Path in the application the desktop registers for
// text/plain, the user's default first. This program's own entry (SelfId) and entries that need a
// terminal are passed over: a terminal editor started without one would show nothing. Nothing when no
// such application is installed. The path is one argument; nothing goes through a shell.
std::optional<std::vector<std::string>> PlainTextEditorCommand(const std::string& path, const std::string& selfId);

}  // namespace qarvin
