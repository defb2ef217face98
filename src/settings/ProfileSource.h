#pragma once
// The readable text form of a file type, in which the shipped types are kept under version
// control and reviewed; the build turns each into its binary profile file.
//
//   # comment
//   [options]     key = value         masks, default-ext, code-page, line-end, tab-width, ...
//   [colors]      item = fore back style ["text1" ["text2"]]
//   [keywords]    case-sensitive = yes|no;  color = fore back style;  then words, blank-separated
//   [patterns]    "regex" fore back style [case] [word]
//   [comments]    "start" "end" "escape" fore back style [nest]
//   [links]       n = "start" "end" TypeName [start-regex] [end-regex] [start-case] [end-case]
//   [guides]      column color
//
// Colours are #RRGGBB, "none" or "sys:N"; styles are "-" or letters of "biu". Quoted texts know
// the escapes \" \\ \t and \n.
#include <string>
#include <string_view>

#include "syntax/Foundation.h"

namespace qarvin {

// Fills Type from Source (UTF-8). On failure returns false with "line N: what" in Error. The
// keywords keep the letter case they were written in: the keyword hash is not built here.
bool ParseProfileSource(std::string_view source, TFoundation& type, std::string& error);

}  // namespace qarvin
