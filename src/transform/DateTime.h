// The date and time letters of the insert-date and insert-time commands. They are not the letters of
// strftime or of the GUI library: "m" and "mm" are the month, "n" and "nn" the minute.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qarvin {

struct TDateTimeValue {
  int Year = 2000;    // e.g. 2026
  int Month = 1;      // 1..12
  int Day = 1;        // 1..31
  int DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
  int Hour = 0;       // 0..23
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The local date and time now.
TDateTimeValue LocalNow();

// The names that "mmm", "mmmm", "ddd" and "dddd" write; Japanese by default ("1月", "日", "日曜日").
struct TDateNames {
  std::array<std::u16string, 12> ShortMonths, LongMonths;
  std::array<std::u16string, 7> ShortDays, LongDays;
  // What "am/pm" writes for the morning and the afternoon; empty: the letters "am"/"pm" as written.
  std::u16string AmText, PmText;
  static const TDateNames& Japanese();
};

// The letters some callers read beyond the editing commands' set: "m" and "mm" right after an hour
// letter (separators and quoted text between them do not count) as the minute, and "z" and "zzz" as
// the milliseconds. Off, "mm" is always the month and "z" is copied.
struct TDateRules {
  bool MinuteAfterHour = false;
  bool Milliseconds = false;
};

// Formats Value with Format. Letters in either case: "yy" two-digit and "yyyy" four-digit year ("y"
// and "yyy" as "yy" and "yyyy"); "m" month, "mm" with a leading zero, "mmm" and "mmmm" its short and
// long name; "d", "dd" day, "ddd" and "dddd" the weekday's short and long name; "h", "hh" hour; "n",
// "nn" minute; "s", "ss" second; "am/pm" writes "am" or "pm" (as the letters were written) and makes
// every hour of the format a twelve-hour one. Text in single or double quotes is copied without its
// quotes; every other character is copied.
std::u16string FormatDateTime(std::u16string_view Format, const TDateTimeValue& Value,
                              const TDateNames& Names = TDateNames::Japanese(), const TDateRules& Rules = {});

}  // namespace qarvin
