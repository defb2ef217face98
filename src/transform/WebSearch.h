// The web-search commands: the selected text escaped for a query and the address to hand to the
// default browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qarvin {

// The byte encodings the query escaping can use; UTF-8 is what the commands use.
enum class TQueryEncoding : uint8_t { Utf8, ShiftJis, EucJp };

// Escapes Text for a query: CR, LF, space and the ideographic space become "+"; "%" becomes "%25" and
// "&" "%26"; the letters A-Z and a-z stay; every other character becomes its bytes in Encoding, each
// written "%" and two upper-case hexadecimal digits (so digits and punctuation are escaped too).
std::string EscapeSearchText(std::u16string_view Text, TQueryEncoding Encoding = TQueryEncoding::Utf8);

enum class TSearchEngine : uint8_t { Google, Yahoo, Wikipedia };

// The address of a search for Text. JapaneseOnly is the engine's language option (the Google and
// Yahoo settings, true by default); Wikipedia has none.
std::string SearchAddress(TSearchEngine Engine, bool JapaneseOnly, std::u16string_view Text);

}  // namespace qarvin
