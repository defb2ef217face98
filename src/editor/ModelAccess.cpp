/*
 * Reads display settings from a file type, finds bracket partners in the text and runs highlight
 * patterns over a piece of text. The free functions accept a null type and then report nothing or
 * a default. THighlightMatcher keeps its compiled pattern between calls, so its result depends on
 * the pattern and flags of the last call as well as on the text.
 */
#include "editor/ModelAccess.h"

#include <algorithm>

#include "search/OnigRegexp.h"

namespace qarvin {

namespace {

constexpr uint16_t kSearchMatchKind = 82;
// Brackets are searched this far from the caret; beyond it no pair is shown, so a keystroke never
// scans a whole large document.
constexpr int kBracketReach = 64 * 1024;

}  // namespace

std::vector<std::pair<int, uint32_t>> VertLinesOf(const TFoundation* type) {
  std::vector<std::pair<int, uint32_t>> lines;
  if (!type) return lines;
  for (const TVertLine& v : type->VertLines) lines.emplace_back(v.Column, v.Color);
  return lines;
}

// Both outputs start as the "none" colour, so a null type still leaves them defined.
void SelectionColors(const TFoundation* type, uint32_t& fore, uint32_t& back) {
  fore = back = 0x1FFFFFFF;
  if (!type) return;
  // The selection item colours no run kind; it is read directly.
  const TColorItem* item = type->Colors.Items(ciSelection);
  fore = item->Fore;
  back = item->Back;
}

// The outputs stay untouched when there is no type or neither colour is set, so the caller must
// fill in its defaults first. If just one colour is set, the other is passed on as "none".
void SearchMatchColors(const TFoundation* type, uint32_t& fore, uint32_t& back, uint8_t& style) {
  if (!type) return;
  TColumnAttr a;
  type->Colors.KindColor(kSearchMatchKind, a);
  if (a.Fore != 0x1FFFFFFF || a.Back != 0x1FFFFFFF) {
    fore = a.Fore;
    back = a.Back;
    style = a.Style;
  }
}

uint32_t BracketColorOf(const TFoundation* type) { return type ? type->Options.BracketColor : 0x0000FF; }

void FindBracketPair(const TFoundation* type, TBaseStrings& s, int pos, int& p1, int& p2) {
  p1 = p2 = -1;
  if (!type) return;
  const TFoundationOptions& o = type->Options;
  struct TPair {
    char16_t Open, Close;
    bool On;
  };
  const TPair pairs[] = {{u'{', u'}', o.HighlightBraces != 0},
                         {u'(', u')', o.HighlightParens != 0},
                         {u'[', u']', o.HighlightSquare != 0},
                         {u'<', u'>', o.HighlightAngle != 0}};
  const int len = s.TextLength();
  // The bracket at the start position brings depth to 1, and its partner brings it back to 0. In
  // "(a(b))" from index 0 the depth runs 1, 1, 2, 2, 1, 0, so p2 is 5. p1 is the bracket next to
  // the caret, which means p1 > p2 when that is a closing one.
  auto tryAt = [&](int at) -> bool {
    if (at < 0 || at >= len) return false;
    const char16_t c = s.Chars(at);
    for (const TPair& pr : pairs) {
      if (!pr.On || (c != pr.Open && c != pr.Close)) continue;
      const bool forward = c == pr.Open;
      int depth = 0;
      const int limit = forward ? std::min(len, at + kBracketReach) : std::max(-1, at - kBracketReach);
      for (int i = at; i != limit; i += forward ? 1 : -1) {
        const char16_t d = s.Chars(i);
        if (d == pr.Open) depth += forward ? 1 : -1;
        else if (d == pr.Close) depth += forward ? -1 : 1;
        if (depth == 0) {
          p1 = at;
          p2 = i;
          return true;
        }
      }
      return false;
    }
    return false;
  };
  // The bracket before the caret is also tried when the one at the caret has no partner within
  // reach.
  if (!tryAt(pos)) tryAt(pos - 1);
}

THighlightMatcher::THighlightMatcher() = default;
THighlightMatcher::~THighlightMatcher() = default;

void THighlightMatcher::ForEachMatch(const std::u16string& pattern, int flags, const char16_t* text, int length,
                                     const std::function<void(int, int)>& found) {
  if (pattern.empty() || length <= 0) return;
  if (!FRegex || pattern != FPattern || flags != FFlags) {
    if (!FRegex) FRegex = std::make_unique<TOnigRegexp>();
    FPattern = pattern;
    FFlags = flags;
    FRegex->MatchCase = (flags & 1) != 0;
    FRegex->ZeroMatch = false;
    const std::u16string compiled = (flags & 4) ? TOnigRegexp::Unescape(pattern) : pattern;
    // A failed compile is remembered too, so a bad pattern is not compiled again for each row.
    FValid = !compiled.empty() && FRegex->Compile(compiled, (flags & 8) != 0);
    ++FCompilations;
  }
  if (!FValid) return;
  TOnigRegexp& re = *FRegex;
  re.WholeWord = (flags & 2) != 0;
  re.Forward = true;
  re.SetSubject(text);
  int start = 1;
  while (start <= length && re.SearchWord(start, length, length)) {
    // The matcher counts from 1 and callers from 0: MatchPos 3 with length 2 reports (2, 4) and
    // resumes at 5. An empty match advances by one, so the loop ends.
    const int from = re.MatchPos - 1;
    const int len = std::max(0, re.MatchLen);
    if (len > 0) found(from, from + len);
    start = re.MatchPos + std::max(1, len);
  }
}

}  // namespace qarvin
