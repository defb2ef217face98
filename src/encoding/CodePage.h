// Encoding identifiers, their names and the dialog list.
#pragma once

#include <span>
#include <string>

namespace qarvin {

inline constexpr int CodePageDetect = -1;
inline constexpr int CodePageZeroByte = -2;
inline constexpr int CodePageShiftJis = 932;
inline constexpr int CodePageJis = 50220;
inline constexpr int CodePageEucJp = 51932;
inline constexpr int CodePageUtf7 = 65000;
inline constexpr int CodePageUtf8 = 65001;
inline constexpr int CodePageUtf8Bom = 65002;
inline constexpr int CodePageUtf16Le = 1200;
inline constexpr int CodePageUtf16Be = 1201;
inline constexpr int CodePageUtf32Le = 12000;
inline constexpr int CodePageUtf32Be = 12001;

// Every value outside the table becomes 932; -2 stays, -1 becomes 932.
int NormalizeCodePage(int id);
// The name shown in messages; "Unknown" for anything outside the table.
std::u16string CodePageName(int id);
// The label in the open and save dialogs; empty for -2 and unknown values.
std::u16string CodePageLabel(int id);
// The encodings of the open and save dialogs, in their order.
std::span<const int> DialogCodePages();
// True for the code pages that go through the system converter (iconv).
bool IsSystemCodePage(int id);

}  // namespace qarvin
