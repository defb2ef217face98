#pragma once
// The text encodings of settings values: every attribute of the settings file is text.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

// Shortcut values keep the virtual-key layout of the settings file: low byte key, plus modifiers.
inline constexpr int kShiftKey = 0x2000;
inline constexpr int kCtrlKey = 0x4000;
inline constexpr int kAltKey = 0x8000;

// "true"/"false" in any case; anything else gives Default.
bool ReadBool(std::string_view text, bool def);
const char* BoolText(bool value);

// A whole decimal 32-bit integer with an optional sign, or nothing.
std::optional<int32_t> ParseInt(std::string_view text);
int32_t ReadInt(std::string_view text, int32_t def);

// A decimal real. Files written under a locale with a decimal comma stay readable, so both "."
// and "," separate the fraction.
std::optional<double> ParseReal(std::string_view text);
double ReadReal(std::string_view text, double def);
std::string RealText(double value);

// Time stamps: days since 1899-12-30, the fraction being the local time of day.
double TimeToStamp(std::time_t t);
double NowStamp();

// Splits a list separated by ';' in which '"' quotes an entry; blanks around entries are dropped,
// and so are empty entries.
std::vector<std::u16string> SplitQuotedList(std::u16string_view text);
std::u16string JoinQuotedList(const std::vector<std::u16string>& items);

// An element name that an XML document accepts (layout names become element names).
bool IsValidXmlName(std::u16string_view name);

// A name that may stand as a file name in a data folder on every platform we share files with.
bool IsValidFileName(std::u16string_view name);

}  // namespace qarvin
