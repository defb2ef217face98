/*
 * Writes a date and time through a pattern of letters. FormatDateTime first looks for am/pm
 * anywhere in the pattern, then walks it from left to right, taking quoted text, an am/pm, a run
 * of one known letter or a single copied character at each step. LocalNow supplies a value to
 * format, and TDateNames::Japanese the default names, which are built once and shared by later
 * calls.
 */
#include "transform/DateTime.h"

#include <cstdio>
#include <ctime>

namespace qarvin {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// "am/pm" at I, in any case.
bool IsAmPm(std::u16string_view f, std::size_t i) {
  static constexpr std::u16string_view kAmPm = u"am/pm";
  if (f.size() - i < kAmPm.size()) return false;
  for (std::size_t k = 0; k < kAmPm.size(); ++k)
    if (Lower(f[i + k]) != kAmPm[k]) return false;
  return true;
}

// digits is a least width, filled with zeros: 7 with 2 gives "07", while a longer value is written
// whole.
void Number(std::u16string& out, int value, int digits) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(buf[i]));
}

}  // namespace

TDateTimeValue LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t t = now.tv_sec;
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0. Seconds and milliseconds come from one clock
  // reading, so they belong together.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

const TDateNames& TDateNames::Japanese() {
  static const TDateNames names = [] {
    TDateNames n;
    static const char16_t* const days[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int m = 0; m < 12; ++m) {
      std::u16string s;
      Number(s, m + 1, 1);
      s += u"月";
      n.ShortMonths[m] = n.LongMonths[m] = s;
    }
    for (int d = 0; d < 7; ++d) {
      n.ShortDays[d] = days[d];
      n.LongDays[d] = std::u16string(days[d]) + u"曜日";
    }
    return n;
  }();
  return names;
}

std::u16string FormatDateTime(std::u16string_view Format, const TDateTimeValue& Value, const TDateNames& Names,
                              const TDateRules& Rules) {
  // Must be known before the walk, because the hour can stand ahead of am/pm: "h:nn am/pm" at
  // 15:04 gives "3:04 pm".
  bool twelveHour = false;
  for (std::size_t i = 0; i < Format.size(); ++i)
    if (IsAmPm(Format, i)) twelveHour = true;
  std::u16string out;
  // Only the name lookups use these bounded indexes; the numeric forms write Value as it is.
  const int month = (Value.Month >= 1 && Value.Month <= 12) ? Value.Month - 1 : 0;
  const int day = (Value.DayOfWeek >= 0 && Value.DayOfWeek <= 6) ? Value.DayOfWeek : 0;
  std::size_t i = 0;
  char16_t lastLetter = 0;  // the last pattern letter met, lower case
  while (i < Format.size()) {
    const char16_t c = Format[i];
    if (c == u'"' || c == u'\'') {
      const std::size_t close = Format.find(c, i + 1);
      const std::size_t stop = close == std::u16string_view::npos ? Format.size() : close;
      out.append(Format.substr(i + 1, stop - i - 1));
      // With no closing quote the rest of the format is text, and this index past the end stops
      // the loop.
      i = stop + 1;
      continue;
    }
    if (IsAmPm(Format, i)) {
      const bool pm = Value.Hour >= 12;
      if (!Names.AmText.empty() && !Names.PmText.empty()) {
        out += pm ? Names.PmText : Names.AmText;
      } else {
        out.push_back(Format[i] == u'A' || Format[i] == u'P' ? (pm ? u'P' : u'A') : (pm ? u'p' : u'a'));
        out.push_back(Format[i + 1] == u'M' ? u'M' : u'm');
      }
      i += 5;
      lastLetter = u'a';
      continue;
    }
    char16_t l = Lower(c);
    const bool known = l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u'n' || l == u's' ||
                       (l == u'z' && Rules.Milliseconds);
    if (!known) {
      out.push_back(c);
      ++i;
      // A copied letter separates an hour from a following "mm"; a colon or a space does not.
      if (l >= u'a' && l <= u'z') lastLetter = l;
      continue;
    }
    std::size_t run = 1;
    while (i + run < Format.size() && Lower(Format[i + run]) == l) ++run;
    i += run;
    // With the rule on, "hh:mm" reads "mm" as the minute. lastLetter then becomes n, so another
    // "mm" after it is the month again.
    if (l == u'm' && run <= 2 && Rules.MinuteAfterHour && lastLetter == u'h') l = u'n';
    lastLetter = l;
    switch (l) {
      case u'y':
        if (run >= 3) Number(out, Value.Year, 4);
        else Number(out, Value.Year % 100, 2);
        break;
      case u'm':
        if (run >= 4) out += Names.LongMonths[month];
        else if (run == 3) out += Names.ShortMonths[month];
        else Number(out, Value.Month, static_cast<int>(run));
        break;
      case u'd':
        if (run >= 4) out += Names.LongDays[day];
        else if (run == 3) out += Names.ShortDays[day];
        else Number(out, Value.Day, static_cast<int>(run));
        break;
      case u'h': {
        int h = Value.Hour;
        // Hours 0 and 12 both become 12, and 15 becomes 3.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        Number(out, h, run >= 2 ? 2 : 1);
        break;
      }
      case u'n': Number(out, Value.Minute, run >= 2 ? 2 : 1); break;
      case u's': Number(out, Value.Second, run >= 2 ? 2 : 1); break;
      case u'z': Number(out, Value.Millisecond, run >= 2 ? 3 : 1); break;
    }
  }
  return out;
}

}  // namespace qarvin
