// The system code-page converter (glibc iconv) for the Chinese, Korean, Thai, Russian and European
// code pages, plus 932 and UTF-8 through the own fast paths, behind one interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qarvin {

// The iconv name of a code page, or nullptr when it is not one of the converter's.
const char* IconvName(int codePage);

// Strict: false at the first invalid or unmappable sequence (`out` then holds garbage). Lenient:
// every invalid sequence becomes U+FFFD and the result is true. False also when the converter is
// missing.
bool CodePageDecode(int codePage, const unsigned char* data, std::size_t size, bool strict,
                    std::u16string& out);
// Unmappable characters become the default character '?'; `usedDefault` reports whether any did.
std::string CodePageEncode(int codePage, std::u16string_view text, bool* usedDefault = nullptr);
bool CodePageCanEncode(int codePage, std::u16string_view text);

}  // namespace qarvin
