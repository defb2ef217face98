#pragma once
// File-mask wildcards as the file types use them to claim file names.
#include <string_view>

namespace qarvin {

// '*' any run, '?' one character, "[...]" one character of a set of characters and ranges
// ("[!...]" negated). ASCII letters compare without regard to case, other characters exactly. A
// mask that cannot be parsed (an unclosed set) matches nothing. Runs in O(mask × name).
bool MatchesMask(std::u16string_view name, std::u16string_view mask);

// True when Name matches one of the masks of a ';'-separated list ('"' quotes a mask).
bool MatchesMaskList(std::u16string_view name, std::u16string_view masks);

}  // namespace qarvin
