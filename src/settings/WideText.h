#pragma once
// Comparing the wide strings of the settings. (Their UTF-8 conversion is the program's one UTF-8
// converter, encoding/Unicode.h: ill-formed input becomes U+FFFD, output is always well formed.)
#include <string>
#include <string_view>

namespace qarvin {

// Letter-case-insensitive equality as the settings lists use it (file history, type names):
// ASCII, Latin-1, Greek, Cyrillic and full-width Latin letters fold; everything else compares exactly.
char16_t FoldCase(char16_t c);
bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace qarvin
