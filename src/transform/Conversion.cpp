#include "transform/Conversion.h"

#include <memory>

#include "encoding/Buffer.h"
#include "encoding/JisTables.h"

namespace qarvin {
namespace {

constexpr char16_t kVoicedMark = 0xFF9E, kSemiVoicedMark = 0xFF9F;
constexpr char16_t kHalfKanaFirst = 0xFF61, kHalfKanaLast = 0xFF9F;
constexpr int kHalfKanaCount = kHalfKanaLast - kHalfKanaFirst + 1;  // 63

// A code unit to code unit map over the whole BMP, identity where nothing is said.
struct TUnitMap {
  char16_t To[65536];
  TUnitMap() {
    for (int c = 0; c < 65536; ++c) To[c] = static_cast<char16_t>(c);
  }
  void Pair(int upper, int lower, bool toLower) {
    if (toLower) To[upper] = static_cast<char16_t>(lower);
    else To[lower] = static_cast<char16_t>(upper);
  }
  // Upper First..First+Count-1 and lower From..From+Count-1.
  void Run(int upperFirst, int lowerFirst, int count, bool toLower) {
    for (int i = 0; i < count; ++i) Pair(upperFirst + i, lowerFirst + i, toLower);
  }
  // Alternating pairs: upper at First, First+2, ..., each lower right after it.
  void Alternating(int first, int last, bool toLower) {
    for (int c = first; c + 1 <= last; c += 2) Pair(c, c + 1, toLower);
  }
};

std::unique_ptr<TUnitMap> BuildCaseMap(bool toLower) {
  auto m = std::make_unique<TUnitMap>();
  m->Run('A', 'a', 26, toLower);
  // Latin-1: À..Þ and à..þ, except the multiplication and division signs.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) m->Pair(c, c + 0x20, toLower);
  m->Pair(0x178, 0xFF, toLower);  // Ÿ ÿ
  // Latin Extended-A: pairs, upper first, with the odd-based runs around the dotless i and ĸ.
  m->Alternating(0x100, 0x12F, toLower);
  m->Alternating(0x132, 0x137, toLower);
  m->Alternating(0x139, 0x148, toLower);
  m->Alternating(0x14A, 0x177, toLower);
  m->Alternating(0x179, 0x17E, toLower);
  // Greek: the basic letters (no capital at U+03A2), final sigma upper-cases to Σ, accented vowels.
  for (int c = 0x391; c <= 0x3A9; ++c)
    if (c != 0x3A2) m->Pair(c, c + 0x20, toLower);
  if (!toLower) m->To[0x3C2] = 0x3A3;
  m->Pair(0x386, 0x3AC, toLower);
  m->Run(0x388, 0x3AD, 3, toLower);
  m->Pair(0x38C, 0x3CC, toLower);
  m->Run(0x38E, 0x3CD, 2, toLower);
  // Cyrillic: Ѐ..Џ, А..Я, and the paired extensions.
  m->Run(0x400, 0x450, 16, toLower);
  m->Run(0x410, 0x430, 32, toLower);
  m->Alternating(0x460, 0x481, toLower);
  m->Alternating(0x48A, 0x4BF, toLower);
  m->Pair(0x4C0, 0x4CF, toLower);
  m->Alternating(0x4C1, 0x4CE, toLower);
  m->Alternating(0x4D0, 0x52F, toLower);
  // Roman numerals, circled letters, full-width letters.
  m->Run(0x2160, 0x2170, 16, toLower);
  m->Run(0x24B6, 0x24D0, 26, toLower);
  m->Run(0xFF21, 0xFF41, 26, toLower);
  return m;
}

std::unique_ptr<TUnitMap> BuildKanaMap(bool toHiragana) {
  auto m = std::make_unique<TUnitMap>();
  // ぁ..ゖ with ァ..ヶ, and the iteration marks ゝゞ with ヽヾ. ヷ..ヺ have no hiragana and stay.
  for (int c = 0x3041; c <= 0x3096; ++c) {
    if (toHiragana) m->To[c + 0x60] = static_cast<char16_t>(c);
    else m->To[c] = static_cast<char16_t>(c + 0x60);
  }
  for (int c = 0x309D; c <= 0x309E; ++c) {
    if (toHiragana) m->To[c + 0x60] = static_cast<char16_t>(c);
    else m->To[c] = static_cast<char16_t>(c + 0x60);
  }
  return m;
}

// The pairs of half-width and full-width forms outside katakana.
void ForEachWidthPair(void (*f)(TUnitMap&, int narrow, int wide), TUnitMap& m) {
  for (int c = 0x21; c <= 0x7E; ++c) f(m, c, c - 0x21 + 0xFF01);
  f(m, 0x20, 0x3000);
  static const int kSigns[][2] = {{0xA2, 0xFFE0}, {0xA3, 0xFFE1}, {0xAC, 0xFFE2}, {0xAF, 0xFFE3},
                                  {0xA6, 0xFFE4}, {0xA5, 0xFFE5}, {0x20A9, 0xFFE6}};
  for (const auto& s : kSigns) f(m, s[0], s[1]);
}

// Full width to half width. A voiced or semi-voiced katakana maps to its plain half-width letter;
// the mark that follows it comes from Marks.
struct TNarrowMap {
  TUnitMap Map;
  // For U+3000..U+30FF: the half-width mark to append, or 0.
  char16_t Marks[0x100] = {};
};

std::unique_ptr<TNarrowMap> BuildNarrowMap() {
  auto n = std::make_unique<TNarrowMap>();
  ForEachWidthPair([](TUnitMap& m, int narrow, int wide) { m.To[wide] = static_cast<char16_t>(narrow); }, n->Map);
  for (int k = 0; k < kHalfKanaCount; ++k) {
    const char16_t half = static_cast<char16_t>(kHalfKanaFirst + k);
    const char16_t plain = HalfKanaTable[k], voiced = HalfKanaTable[kHalfKanaCount + k],
                   semi = HalfKanaTable[2 * kHalfKanaCount + k];
    n->Map.To[plain] = half;
    if (voiced != plain) {
      n->Map.To[voiced] = half;
      n->Marks[voiced - 0x3000] = kVoicedMark;
    }
    if (semi != plain) {
      n->Map.To[semi] = half;
      n->Marks[semi - 0x3000] = kSemiVoicedMark;
    }
  }
  n->Map.To[0x30F4] = 0xFF73;  // ヴ is ｳﾞ
  n->Marks[0x30F4 - 0x3000] = kVoicedMark;
  return n;
}

std::unique_ptr<TUnitMap> BuildWideMap() {
  auto m = std::make_unique<TUnitMap>();
  ForEachWidthPair([](TUnitMap& m, int narrow, int wide) { m.To[narrow] = static_cast<char16_t>(wide); }, *m);
  for (int k = 0; k < kHalfKanaCount; ++k) m->To[kHalfKanaFirst + k] = HalfKanaTable[k];
  return m;
}

const TUnitMap& CaseMap(bool toLower) {
  static const std::unique_ptr<TUnitMap> lower = BuildCaseMap(true), upper = BuildCaseMap(false);
  return toLower ? *lower : *upper;
}
const TUnitMap& KanaMap(bool toHiragana) {
  static const std::unique_ptr<TUnitMap> hira = BuildKanaMap(true), kata = BuildKanaMap(false);
  return toHiragana ? *hira : *kata;
}
const TNarrowMap& NarrowMap() {
  static const std::unique_ptr<TNarrowMap> m = BuildNarrowMap();
  return *m;
}
const TUnitMap& WideMap() {
  static const std::unique_ptr<TUnitMap> m = BuildWideMap();
  return *m;
}
// Half-width katakana only, by the plain row of the encoding's table.
const TUnitMap& HalfKanaMap() {
  static const std::unique_ptr<TUnitMap> m = [] {
    auto k = std::make_unique<TUnitMap>();
    for (int i = 0; i < kHalfKanaCount; ++i) k->To[kHalfKanaFirst + i] = HalfKanaTable[i];
    return k;
  }();
  return *m;
}

bool MapUnits(const TUnitMap& m, std::u16string_view in, std::u16string& out) {
  out.clear();
  detail::GrowForWrite(out, in.size());
  const char16_t* src = in.data();
  char16_t* dst = out.data();
  const std::size_t n = in.size();
  char16_t diff = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = src[i], r = m.To[c];
    dst[i] = r;
    diff |= static_cast<char16_t>(c ^ r);
  }
  return diff != 0;
}

bool Narrow(std::u16string_view in, std::u16string& out) {
  const TNarrowMap& m = NarrowMap();
  const std::size_t n = in.size();
  // Sized exactly beforehand: a voiced katakana takes two units, every other unit one.
  std::size_t size = n;
  for (const char16_t c : in) size += c >= 0x3000 && c <= 0x30FF && m.Marks[c - 0x3000] != 0;
  out.clear();
  detail::GrowForWrite(out, size);
  char16_t* dst = out.data();
  std::size_t used = 0;
  bool changed = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = in[i], r = m.Map.To[c];
    dst[used++] = r;
    if (r != c) {
      changed = true;
      if (c >= 0x3000 && c <= 0x30FF && m.Marks[c - 0x3000]) dst[used++] = m.Marks[c - 0x3000];
    }
  }
  return changed;
}

// Full width through M, a half-width katakana and its voiced or semi-voiced mark joined into one unit.
// JoinVu: ｳﾞ becomes ヴ, which the encoding's own table (and so the half-width kana command) leaves as
// ウ゛; the width command joins it, so that narrowing ヴ and widening it again gives ヴ back.
bool Wide(const TUnitMap& m, bool joinVu, std::u16string_view in, std::u16string& out) {
  const std::size_t n = in.size();
  out.clear();
  detail::GrowForWrite(out, n);
  char16_t* dst = out.data();
  std::size_t used = 0;
  bool changed = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = in[i];
    char16_t r = m.To[c];
    if (c >= kHalfKanaFirst && c <= kHalfKanaLast && i + 1 < n) {
      const int k = c - kHalfKanaFirst;
      const char16_t next = in[i + 1];
      char16_t joined = HalfKanaTable[k];
      if (next == kVoicedMark) joined = joinVu && c == 0xFF73 ? char16_t(0x30F4) : HalfKanaTable[kHalfKanaCount + k];
      else if (next == kSemiVoicedMark) joined = HalfKanaTable[2 * kHalfKanaCount + k];
      if (joined != HalfKanaTable[k]) {
        r = joined;
        ++i;
      }
    }
    dst[used++] = r;
    changed |= r != c;
  }
  out.resize(used);
  return changed;
}

}  // namespace

bool ConvertText(TConversion Kind, std::u16string_view Text, std::u16string& Out) {
  switch (Kind) {
    case TConversion::LowerCase: return MapUnits(CaseMap(true), Text, Out);
    case TConversion::UpperCase: return MapUnits(CaseMap(false), Text, Out);
    case TConversion::Hiragana: return MapUnits(KanaMap(true), Text, Out);
    case TConversion::Katakana: return MapUnits(KanaMap(false), Text, Out);
    case TConversion::NarrowCase: return Narrow(Text, Out);
    case TConversion::WideCase: return Wide(WideMap(), true, Text, Out);
    case TConversion::Zenkana: return Wide(HalfKanaMap(), false, Text, Out);
  }
  Out.assign(Text);
  return false;
}

std::u16string ConvertText(TConversion Kind, std::u16string_view Text) {
  std::u16string out;
  ConvertText(Kind, Text, out);
  return out;
}

}  // namespace qarvin
