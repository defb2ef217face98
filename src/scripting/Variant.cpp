/*
 * Converts script values between the types of the object model. ChangeType picks the rule by
 * target type: the integer targets go through ToInteger with their range, and the other numeric
 * readings through ToNumber, which also parses strings. Failures come back as status codes, and
 * the output is written just before a successful return, so a failed conversion leaves it as it
 * was.
 */
#include "scripting/Variant.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>

#include "scriptypes/ScripTypes.h"

namespace qarvin {

namespace {

// Folds the letters A to Z alone, which is enough for the two words it is compared with.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::u16string_view Trim(std::u16string_view s) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A string read as a number the way automation reads one: blanks around it, a sign, digits with an
// optional fraction and exponent, or a hexadecimal "&H" form. False when it is none of these.
bool ParseNumber(std::u16string_view s, double& value) {
  s = Trim(s);
  // The length limit bounds the copy made below; blanks are already gone by then.
  if (s.empty() || s.size() > 64) return false;
  std::string narrow;
  for (char16_t c : s) {
    if (c > 0x7f) return false;
    narrow += char(c);
  }
  // "&HFF" gives 255. A bare "&H" is too short for this branch and then fails as a decimal number;
  // digits beyond 64 bits fail here.
  if (narrow.size() > 2 && narrow[0] == '&' && (narrow[1] == 'H' || narrow[1] == 'h')) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(narrow.data() + 2, narrow.data() + narrow.size(), v, 16);
    if (ec != std::errc() || end != narrow.data() + narrow.size()) return false;
    value = double(v);
    return true;
  }
  const char* begin = narrow.data();
  // from_chars accepts a minus sign but no plus sign, so the plus is skipped by hand.
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, narrow.data() + narrow.size(), value);
  // The whole text has to be used up, so "12px" is no number. from_chars also reads "inf" and
  // "nan", which isfinite turns away.
  return ec == std::errc() && end == narrow.data() + narrow.size() && std::isfinite(value);
}

// Half to even, whatever rounding mode the process happens to run in.
double RoundEven(double v) {
  // nearbyint follows the current rounding mode, so the mode is switched for the call and put
  // back: 2.5 gives 2 and 3.5 gives 4.
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(v);
  if (mode != FE_TONEAREST) std::fesetround(mode);
  return r;
}

THResult ToNumber(const TVariant& in, double& v) {
  switch (in.Kind()) {
    case TVariant::Empty: v = 0; return S_Ok;
    // True counts as -1 in automation, not 1.
    case TVariant::Bool: v = in.AsBool() ? -1 : 0; return S_Ok;
    case TVariant::Int: v = double(in.AsInt()); return S_Ok;
    case TVariant::Double: v = in.AsDouble(); return std::isnan(v) ? Disp_E_Overflow : S_Ok;
    case TVariant::String: return ParseNumber(in.AsString(), v) ? S_Ok : Disp_E_TypeMismatch;
    default: return Disp_E_TypeMismatch;
  }
}

THResult ToInteger(const TVariant& in, int64_t low, int64_t high, TVariant& out) {
  // An integer is compared directly, without the detour through double and rounding.
  if (in.Kind() == TVariant::Int) {
    if (in.AsInt() < low || in.AsInt() > high) return Disp_E_Overflow;
    out = TVariant(in.AsInt());
    return S_Ok;
  }
  double v = 0;
  if (THResult hr = ToNumber(in, v); hr != S_Ok) return hr;
  v = RoundEven(v);
  // The range is tested after rounding: for stUI1, 255.4 becomes 255 and passes, while 255.5
  // becomes 256 and overflows.
  if (!(v >= double(low) && v <= double(high))) return Disp_E_Overflow;
  out = TVariant(int64_t(v));
  return S_Ok;
}

}  // namespace

std::u16string NumberText(double v) {
  if (std::isnan(v)) return u"NaN";
  if (std::isinf(v)) return v < 0 ? u"-Infinity" : u"Infinity";
  char buf[32];
  // Without a format argument to_chars writes the shortest text that reads back as the same value,
  // so 0.1 stays "0.1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::u16string(buf, end);
}

THResult ChangeType(const TVariant& in, unsigned short type, TVariant& out) {
  switch (type) {
    case stVariant:
      out = in;
      return S_Ok;
    case stNone:
      out = TVariant();
      return S_Ok;
    case stI4: return ToInteger(in, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), out);
    case stUI4: return ToInteger(in, 0, std::numeric_limits<uint32_t>::max(), out);
    case stUI2: return ToInteger(in, 0, 0xFFFF, out);
    case stUI1: return ToInteger(in, 0, 0xFF, out);
    case stBool: {
      // The two words are tried first; another string has to be a number, so "2" is true, "0" is
      // false and "yes" is a type mismatch.
      if (in.Kind() == TVariant::String) {
        std::u16string_view s = Trim(in.AsString());
        if (SameIgnoringCase(s, u"True")) {
          out = TVariant(true);
          return S_Ok;
        }
        if (SameIgnoringCase(s, u"False")) {
          out = TVariant(false);
          return S_Ok;
        }
      }
      if (in.Kind() == TVariant::Bool) {
        out = in;
        return S_Ok;
      }
      double v = 0;
      if (in.Kind() == TVariant::Double && std::isnan(in.AsDouble())) {
        out = TVariant(true);  // NaN is not zero
        return S_Ok;
      }
      if (THResult hr = ToNumber(in, v); hr != S_Ok) return hr;
      out = TVariant(v != 0);
      return S_Ok;
    }
    case stBstr:
      switch (in.Kind()) {
        case TVariant::Empty: out = TVariant(std::u16string()); return S_Ok;
        case TVariant::Bool: out = TVariant(std::u16string(in.AsBool() ? u"True" : u"False")); return S_Ok;
        case TVariant::Int: out = TVariant(NumberText(double(in.AsInt()))); return S_Ok;
        case TVariant::Double: out = TVariant(NumberText(in.AsDouble())); return S_Ok;
        case TVariant::String: out = in; return S_Ok;
        default: return Disp_E_TypeMismatch;
      }
    case stDispatch:
      switch (in.Kind()) {
        case TVariant::Object: out = in; return S_Ok;
        case TVariant::Empty:
        // The result is of kind Object but holds a null pointer, so whoever takes an object must
        // test the pointer as well as the kind.
        case TVariant::Null: out = TVariant(std::shared_ptr<TScriptObject>()); return S_Ok;
        default: return Disp_E_TypeMismatch;
      }
    default: return Disp_E_TypeMismatch;
  }
}

}  // namespace qarvin
