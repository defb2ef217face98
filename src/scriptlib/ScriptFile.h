// Whole-file reading and writing for the objects scripts create: the editor's own decoding and
// encoding, with the looser code-page arguments that scripts pass.
#pragma once

#include <string>
#include <string_view>

namespace qarvin {

struct TScriptFileInfo {
  int CodePage = -1;  // the encoding found by the last successful read; -1 before
  int RetCode = -1;   // the line-end kind found by it; -1 before
};

// Reads Path into Text with every line end as LF, as the editor holds text, so that what a script
// appends with "\n" matches and the write converts the whole text alike. CodePage -1 and -2 detect;
// other values are normalised to a supported encoding. False (Text and Info unchanged) when the file
// is missing or unreadable.
bool ReadScriptFile(const std::string& path, int codePage, std::u16string& text, TScriptFileInfo& info);

// Writes Text with that encoding (normalised; -2 writes Shift-JIS) and line-end kind (outside 0..2:
// CR LF). AllowHidden as the editor's own save has it.
bool WriteScriptFile(const std::string& path, std::u16string_view text, int codePage, int retCode,
                     bool allowHidden);

}  // namespace qarvin
