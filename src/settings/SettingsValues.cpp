/*
 * Converts settings values between text and typed values and validates names. The Parse functions
 * return nothing unless the whole text is a valid number, and the Read functions build on them by
 * putting the caller's default in place of nothing. Numbers go through from_chars and to_chars,
 * which ignore the locale, so a file reads the same on every machine. SplitQuotedList and
 * JoinQuotedList handle the ';' lists, and the two name checks guard names that become XML
 * elements or files.
 */
#include "settings/SettingsValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qarvin {
namespace {

// Folds only A to Z by adding 32, so the result does not depend on the locale; other bytes must be
// identical.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// The whole text is compared, so "1" or " true" with a leading blank gives the default.
bool ReadBool(std::string_view text, bool def) {
  if (EqualsIgnoreAsciiCase(text, "true")) return true;
  if (EqualsIgnoreAsciiCase(text, "false")) return false;
  return def;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

std::optional<int32_t> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
  if (*first == '+') ++first;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Text left over ("12px") and values beyond 32 bits ("2147483648") are refused, not cut short or
  // clamped. A lone "+" leaves nothing to read and is refused as well.
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return value;
}

int32_t ReadInt(std::string_view text, int32_t def) { return ParseInt(text).value_or(def); }

std::optional<double> ParseReal(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string copy(text);
  for (char& c : copy) {
    // "1,5" becomes "1.5". A grouping comma is not understood: "1,234.5" becomes "1.234.5",
    // parsing stops at the second point and the text is refused.
    if (c == ',') c = '.';
  }
  const char* first = copy.data();
  const char* last = copy.data() + copy.size();
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  // from_chars also accepts "inf" and "nan", which the isfinite test keeps out of the settings.
  if (ec != std::errc() || ptr != last || first == last || !std::isfinite(value)) return std::nullopt;
  return value;
}

double ReadReal(std::string_view text, double def) { return ParseReal(text).value_or(def); }

std::string RealText(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

double TimeToStamp(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  // Adding the zone offset in force at t makes the fraction local time. For t = 0 at UTC+9 this
  // gives 32400 seconds, or 0.375 of a day, and the stamp 25569.375: 09:00 on 1 January 1970.
  const double seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
  return 25569.0 + seconds / 86400.0;
}

double NowStamp() { return TimeToStamp(std::time(nullptr)); }

std::vector<std::u16string> SplitQuotedList(std::u16string_view text) {
  std::vector<std::u16string> out;
  std::u16string current;
  bool quoted = false;
  bool wasQuoted = false;
  auto flush = [&] {
    size_t b = 0, e = current.size();
    // Blanks are trimmed only from entries without quotes; in a quoted entry they may be part of
    // the name.
    if (!wasQuoted) {
      while (b < e && IsBlank(current[b])) ++b;
      while (e > b && IsBlank(current[e - 1])) --e;
    }
    if (e > b) out.emplace_back(current.substr(b, e - b));
    current.clear();
    wasQuoted = false;
  };
  for (char16_t c : text) {
    // The quote switches the state and is not stored, so the text *.c;"a;b" gives the entries *.c
    // and a;b. If the closing quote is missing, the rest of the text belongs to the entry,
    // including each ';'.
    if (c == u'"') {
      quoted = !quoted;
      wasQuoted = true;
    } else if (c == u';' && !quoted) {
      flush();
    } else {
      current.push_back(c);
    }
  }
  // The last entry has no ';' after it and would be lost without this call.
  flush();
  return out;
}

std::u16string JoinQuotedList(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(u';');
    const auto& item = items[i];
    // A ';' would split the entry on reading, so such an item goes inside quotes. A quote within
    // the item is dropped, so an item containing one does not come back unchanged.
    bool quote = item.find_first_of(u"; \"") != std::u16string::npos;
    if (quote) {
      out.push_back(u'"');
      for (char16_t c : item)
        if (c != u'"') out.push_back(c);  // a quote cannot stand inside a quoted mask
      out.push_back(u'"');
    } else {
      out += item;
    }
  }
  return out;
}

bool IsValidXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  // The gaps are deliberate parts of the rule: 0xD7 and 0xF7, the multiplication and division
  // signs, lie among the Latin-1 letters but are not name characters.
  auto nameStart = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
  };
  // Digits, '-' and '.' may follow but not begin a name: "a1" is valid, "1a" is not.
  auto nameChar = [&](char16_t c) {
    return nameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
  };
  if (!nameStart(name[0])) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;  // supplementary planes up to U+EFFFF are name characters
      continue;
    }
    if (!nameChar(c)) return false;
  }
  // Names beginning with "xml" in any case are reserved.
  if (name.size() >= 3 && (name[0] | 0x20) == u'x' && (name[1] | 0x20) == u'm' && (name[2] | 0x20) == u'l')
    return false;
  return true;
}

// Used for type names and for the part of a default extension after its dot. Characters outside
// the refused set, Japanese ones included, pass; "a.b" is valid, while "a." is refused for its
// last character.
bool IsValidFileName(std::u16string_view name) {
  if (name.empty() || name.size() > 200) return false;
  if (name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case u'/': case u'\\': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return false;
      default:
        break;
    }
  }
  // Names that other systems sharing the data folder refuse.
  if (name.back() == u'.' || name.back() == u' ') return false;
  return true;
}

}  // namespace qarvin
