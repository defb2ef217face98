// Open requests: what a command line (ours or one handed over by a second start) asks to open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

// One file to open and where to put the caret in it.
struct TFileInfoRec {
  std::u16string Path;
  std::int32_t Line = 0;       // 1-based logical line, 0 = none
  std::int32_t Column = 0;     // 1-based column within Line, 0 or 1 = line start
  std::int32_t SelLength = 0;  // characters to select from the caret, 0 = none
  std::int32_t Position = 0;   // absolute caret offset; wins over Line when > 0
  std::int32_t CodePage = -1;  // -1 = detect
  std::int32_t RetCode = 0;    // adopted only when the caller asks for it
  bool ReadOnly = false;
  bool operator==(const TFileInfoRec&) const = default;
};

// Tells whether a path names an existing regular file (injected so that tests need no disk).
using TFileExists = std::function<bool(const std::u16string& path)>;

// Turns the lines of a command line into open requests. A line naming an existing file starts a
// request; a later line of exactly a switch's form changes the newest request:
//   /n            the list is cut down to the newest request, which opens read-only
//   /r<n> /c<n> /s<n> /l<n>   line, column, position, selection length (only when n > 0)
//   /e<n>         encoding (any integer)
// Every other line is ignored, so "/etc/hosts" is a path (or nothing), never a switch.
std::vector<TFileInfoRec> ParseCommandLine(std::u16string_view text, const TFileExists& exists);
// The same against the real disk.
std::vector<TFileInfoRec> ParseCommandLine(std::u16string_view text);

// True when the whole argument is one of the switches above (with its number where it takes one).
bool IsCommandLineSwitch(std::u16string_view arg);

// Makes every argument that is not a switch absolute against the starting process's own working
// folder, so that the instance that receives them opens what the user named.
std::vector<std::u16string> ResolveArguments(const std::vector<std::u16string>& args, const std::string& workDir);

// The hand-over payload: the arguments joined with LF as UTF-16LE and closed by a NUL
// (2 x characters + 2 bytes); no arguments give an empty payload.
std::string EncodeHandOver(const std::vector<std::u16string>& args);
// The command-line text of a payload (lines joined by LF); false for a malformed payload or one
// longer than MaxBytes.
inline constexpr std::size_t kMaxHandOverBytes = 1u << 20;
bool DecodeHandOver(std::string_view payload, std::u16string& text, std::size_t maxBytes = kMaxHandOverBytes);

}  // namespace qarvin
