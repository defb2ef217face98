#pragma once
// Conversions between the UTF-8 of XML files and the UTF-16 wide strings of the core.
#include <string>
#include <string_view>

namespace qarvin {

// Invalid sequences become U+FFFD: settings text is never trusted to be well formed.
std::u16string XmlToWide(std::string_view utf8);
std::string WideToXml(std::u16string_view utf16);

// Letter-case-insensitive equality as the settings lists use it (file history, type names):
// ASCII, Latin-1, Greek, Cyrillic and full-width Latin letters fold; everything else compares exactly.
char16_t FoldCase(char16_t c);
bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace qarvin
