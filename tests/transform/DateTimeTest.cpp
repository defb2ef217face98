#include <gtest/gtest.h>

#include "transform/DateTime.h"

namespace qarvin {
namespace {

// Friday 2026-03-06 07:05:09.
const TDateTimeValue kMorning{2026, 3, 6, 5, 7, 5, 9};
// Sunday 2009-12-20 18:40:00.
const TDateTimeValue kEvening{2009, 12, 20, 0, 18, 40, 0};

TEST(FormatDateTime, PatternLetters) {
  struct {
    std::u16string Format;
    const TDateTimeValue& Value;
    std::u16string Out;
  } cases[] = {
      {u"yyyy/mm/dd", kMorning, u"2026/03/06"},
      {u"yy/m/d", kMorning, u"26/3/6"},
      // "mm" is the month and "nn" the minute, also right after an hour.
      {u"hh:nn:ss", kMorning, u"07:05:09"},
      {u"h:n:s", kMorning, u"7:5:9"},
      {u"hh:mm", kMorning, u"07:03"},
      {u"yyyy年m月d日(ddd)", kMorning, u"2026年3月6日(金)"},
      {u"dddd mmmm mmm", kEvening, u"日曜日 12月 12月"},
      {u"h:nn am/pm", kEvening, u"6:40 pm"},
      {u"hh:nn AM/PM", kMorning, u"07:05 AM"},
      {u"h am/pm", TDateTimeValue{2026, 1, 1, 4, 0, 0, 0}, u"12 am"},
      {u"h am/pm", TDateTimeValue{2026, 1, 1, 4, 12, 0, 0}, u"12 pm"},
      {u"HH:NN YYYY", kEvening, u"18:40 2009"},
      // Quoted text is copied as it stands, letters and all, without its quotes.
      {u"'today' yyyy \"mm\"", kMorning, u"today 2026 mm"},
      {u"\"unclosed dd", kMorning, u"unclosed dd"},
      {u"[x] - %", kMorning, u"[x] - %"},
      {u"", kMorning, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Format, c.Value), c.Out);
}

// The rules scripts add: "m" right after an hour letter is the minute (whatever separators or quoted
// text lie between), "z" and "zzz" the milliseconds, and the morning and afternoon markers given.
TEST(FormatDateTime, ScriptRules) {
  const TDateTimeValue value{2026, 3, 6, 5, 19, 5, 9, 42};
  TDateNames names = TDateNames::Japanese();
  names.AmText = u"午前";
  names.PmText = u"午後";
  const TDateRules rules{true, true};
  const struct {
    std::u16string Format;
    std::u16string Out;
  } cases[] = {
      {u"hh:mm:ss", u"19:05:09"},
      {u"h'h'm", u"19h5"},
      {u"yyyy/mm/dd hh:mm", u"2026/03/06 19:05"},
      // Another letter between them makes it the month again.
      {u"hh dd mm", u"19 06 03"},
      {u"mmm hh mmm", u"3月 19 3月"},
      {u"ss.zzz s.z", u"09.042 9.42"},
      {u"h:nn AM/PM", u"7:05 午後"},
      {u"hh am/pm", u"07 午後"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Format, value, names, rules), c.Out);
  // Without the rules, the editing commands' letters stand.
  EXPECT_EQ(FormatDateTime(u"hh:mm z", value), u"19:03 z");
  EXPECT_EQ(FormatDateTime(u"h am/pm", value, names), u"7 午後");
}

TEST(FormatDateTime, NamesCanBeGiven) {
  TDateNames names = TDateNames::Japanese();
  names.ShortMonths[2] = u"Mar";
  names.LongDays[5] = u"Friday";
  EXPECT_EQ(FormatDateTime(u"dddd, mmm d", kMorning, names), u"Friday, Mar 6");
}

}  // namespace
}  // namespace qarvin
