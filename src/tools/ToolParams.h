// External tools: what a tool is, and how its command line and working folder are made from the
// user's templates. The command line is run by /bin/sh -c, so every value that comes from the
// document, the selection or the project is quoted for the shell where it lands; the template itself
// is the user's and stays as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qarvin {

class TBaseStrings;

// One registered tool, as a menu entry carries it.
struct TToolInfo {
  std::u16string Src;      // program path as entered; may stand in double quotes
  std::u16string Param;    // parameter template
  std::u16string WorkDir;  // working-folder template
  uint8_t Console = 0;     // 1: hidden run with captured output
  uint8_t ImputMode = 0;   // standard input: 0 none, 1 the selection, 2 the whole text
};

// The values the %-codes stand for at the moment a tool starts.
struct TToolContext {
  std::u16string FileName;         // %f (%n, %d derive from it); empty for an untitled document
  std::u16string EditorPath;       // %e (%N, %D)
  std::u16string SystemRoot;       // %w
  std::u16string SystemFolder;     // %s
  std::u16string ProgramsFolder;   // %g
  std::u16string TempFolder;       // %t
  std::u16string DocumentsFolder;  // %p
  std::u16string ProjectItemPath;  // %j (working folders only)
  int CaretLine = 0;               // %r, from 1
  int CaretColumn = 0;             // %c, from 1 (0 at the end of the row)
};

// Quoting for one place of a shell command line.
enum class TShellContext { Bare, DoubleQuoted, SingleQuoted };

// Value quoted so that the shell reads it back as exactly one word (Bare), or as literal text inside
// the quotes it stands in. An empty value stays empty in every context.
std::u16string ShellQuote(std::u16string_view value, TShellContext where);

// The parameters with every code replaced, each value quoted for the context the template gives it;
// %W produces nothing and sets Wait. "%%" gives "%"; "%" before any other character gives "%" alone
// (the character is dropped), and a final single "%" is dropped.
std::u16string ExpandToolParams(const TToolContext& context, std::u16string_view templ, bool& wait);

// The working folder: the codes %%, %D, %d, %g, %j, %p, %s, %t and %w, values taken as they are (the
// folder is handed to the process, never to a shell). One pair of enclosing double quotes is removed.
std::u16string ExpandWorkDir(const TToolContext& context, std::u16string_view templ);

// %r and %c of the caret in a text model: its logical line from 1, and its column in that line from 1,
// or 0 when the caret stands at the end of its row. Read from the model's rows, never from a copy.
void CaretLineColumn(const TBaseStrings& strings, int& line, int& column);

// The program of a tool without one enclosing pair of double quotes, quoted for the shell when it
// needs it; a leading "~/" is the home folder.
std::u16string ToolProgram(std::u16string_view src, std::u16string_view home);

// The line /bin/sh -c runs: the program, then the expanded parameters when there are any.
std::u16string ToolCommandLine(std::u16string_view program, std::u16string_view params);

}  // namespace qarvin
