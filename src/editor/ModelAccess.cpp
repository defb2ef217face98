#include "editor/ModelAccess.h"

#include <algorithm>

namespace qarvin {

namespace {

constexpr uint16_t kSelectionKind = 41;
constexpr uint16_t kSearchMatchKind = 82;
// Brackets are searched this far from the caret; beyond it no pair is shown, so a keystroke never
// scans a whole large document.
constexpr int kBracketReach = 64 * 1024;

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= u'Ａ' && c <= u'Ｚ') return static_cast<char16_t>(c + 32);
  return c;
}

bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}

}  // namespace

int LogicalLineCount(const TBaseStrings& s) { return LogicalLinesBefore(s, s.RowCount()) + 1; }

int LogicalLinesBefore(const TBaseStrings& s, int row) {
  int n = 0;
  row = std::min(row, s.RowCount());
  for (int r = 0; r < row; ++r)
    if (s.RowAttr(r)->RowEnd == 2) ++n;
  return n;
}

std::vector<std::pair<int, uint32_t>> VertLinesOf(const TFoundation* type) {
  std::vector<std::pair<int, uint32_t>> lines;
  if (!type) return lines;
  for (const TVertLine& v : type->VertLines) lines.emplace_back(v.Column, v.Color);
  return lines;
}

void SelectionColors(const TFoundation* type, uint32_t& fore, uint32_t& back) {
  fore = back = 0x1FFFFFFF;
  if (!type) return;
  TColumnAttr a;
  type->Colors.KindColor(kSelectionKind, a);
  fore = a.Fore;
  back = a.Back;
}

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
  if (!tryAt(pos)) tryAt(pos - 1);
}

void ForEachHighlightMatch(const char16_t* text, int length, const std::u16string& pattern, int flags,
                           const std::function<void(int, int)>& found) {
  if (pattern.empty() || length <= 0) return;
  if (flags & 8) return;  // regular expressions need the expression engine
  const bool matchCase = flags & 1;
  const bool wholeWord = flags & 2;
  const int n = static_cast<int>(pattern.size());
  for (int i = 0; i + n <= length;) {
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) {
      const char16_t a = text[i + k], b = pattern[static_cast<size_t>(k)];
      ok = matchCase ? a == b : FoldCase(a) == FoldCase(b);
    }
    if (ok && wholeWord) {
      if (i > 0 && IsWordChar(text[i - 1]) && IsWordChar(text[i])) ok = false;
      if (i + n < length && IsWordChar(text[i + n]) && IsWordChar(text[i + n - 1])) ok = false;
    }
    if (ok) {
      found(i, i + n);
      i += n;
    } else {
      ++i;
    }
  }
}

}  // namespace qarvin
