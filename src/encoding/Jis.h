// The Japanese encodings the system converts itself: EUC-JP, JIS (ISO-2022-JP with its katakana
// and JIS X 0212 extensions), Shift-JIS through the code-page-932 tables, and half-width katakana.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qarvin {

void DecodeEucJp(const unsigned char* data, std::size_t size, std::u16string& out);
std::u16string DecodeEucJp(std::string_view bytes);
std::string EncodeEucJp(std::u16string_view text);
// Every code unit above 0x7F has a JIS code.
bool CanEncodeEucJp(std::u16string_view text);

void DecodeJis(const unsigned char* data, std::size_t size, std::u16string& out);
std::u16string DecodeJis(std::string_view bytes);
std::string EncodeJis(std::u16string_view text);

// Code page 932. Decoding stops at the first zero byte. Undefined or cut pairs become U+FFFD; the
// result is false when any did (strict callers refuse it).
bool DecodeShiftJis(const unsigned char* data, std::size_t size, std::u16string& out);
std::u16string DecodeShiftJis(std::string_view bytes);
// Characters without a mapping (no best fit) become '?'; `usedDefault` reports whether any did.
std::string EncodeShiftJis(std::u16string_view text, bool* usedDefault = nullptr);
bool CanEncodeShiftJis(std::u16string_view text);
std::size_t ShiftJisLength(std::u16string_view text);

std::u16string HanKanaToZenKana(std::u16string_view text);

}  // namespace qarvin
