/*
 * Works out ranges and positions around the caret of a text model: parts of its line, the matching
 * bracket, marks, a line to go to and the next fixed-string match. Results are returned for the
 * caller to act on; only ToggleCaretLineMark changes the model. A logical line can span several
 * rows, so the code converts between the two. The mark functions need MarkList in ascending order,
 * and CompileFixedString must run before FindFixedString, which compiles nothing itself.
 */
#include "transform/Navigation.h"

#include <algorithm>

#include "search/OnigRegexp.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

// The row's characters without its line end.
int RowTextLength(const TBaseStrings& m, int row) {
  const int n = m.RowLength(row);
  return m.RowAttr(row)->RowEnd == 2 ? n - 1 : n;
}

// The first row of the caret's logical line.
int CaretLineFirstRow(const TBaseStrings& m) { return m.LineToRow(m.RowToLine(m.CaretPoint().Row)); }

struct TBracket {
  char16_t Partner;
  bool Opening;
  // The field of TBracketPairs that turns this kind of bracket on.
  bool TBracketPairs::*Switch;
};

std::optional<TBracket> BracketOf(char16_t c) {
  switch (c) {
    case u'(': return TBracket{u')', true, &TBracketPairs::Parens};
    case u')': return TBracket{u'(', false, &TBracketPairs::Parens};
    case u'[': return TBracket{u']', true, &TBracketPairs::Square};
    case u']': return TBracket{u'[', false, &TBracketPairs::Square};
    case u'{': return TBracket{u'}', true, &TBracketPairs::Braces};
    case u'}': return TBracket{u'{', false, &TBracketPairs::Braces};
    case u'<': return TBracket{u'>', true, &TBracketPairs::Angle};
    case u'>': return TBracket{u'<', false, &TBracketPairs::Angle};
  }
  return std::nullopt;
}

// Steps over nested pairs by depth. The scan starts on the bracket itself, which makes depth 1: in
// "(a(b))" from 0 it goes 1, 2, 1, 0 and stops at 5. Brackets of other kinds are not counted.
template <class TCharAt>
std::optional<int> FindPartner(TCharAt at, int length, int caret, const TBracketPairs& pairs) {
  if (caret < 0 || caret >= length) return std::nullopt;
  int p = caret;
  std::optional<TBracket> b = BracketOf(at(p));
  // The unit before the caret is tried only when the one at the caret is no bracket.
  if (!b && p > 0) b = BracketOf(at(--p));
  if (!b || !(pairs.*(b->Switch))) return std::nullopt;
  const char16_t self = at(p);
  int depth = 0;
  if (b->Opening) {
    for (int i = p; i < length; ++i) {
      const char16_t c = at(i);
      if (c == self) ++depth;
      else if (c == b->Partner && --depth == 0) return i;
    }
  } else {
    for (int i = p; i >= 0; --i) {
      const char16_t c = at(i);
      if (c == self) ++depth;
      else if (c == b->Partner && --depth == 0) return i;
    }
  }
  return std::nullopt;
}

// A whole number from 1 up, spaces around it allowed.
std::optional<int> PositiveNumber(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  // Ten digits cannot overflow the long long, and the range test at the end keeps the result
  // within int: 2147483648 is refused.
  if (s.empty() || s.size() > 10) return std::nullopt;
  long long v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  if (v < 1 || v > 0x7FFFFFFF) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

std::optional<TTextRange> CaretLineRange(const TBaseStrings& Model, TLinePart Part) {
  const int total = Model.TextLength();
  if (total == 0) return std::nullopt;
  const int line = Model.RowToLine(Model.CaretPoint().Row);
  const int first = Model.LineToRow(line), last = Model.LineLastRow(line);
  const int start = Model.RowOffset(first);
  const int end = Model.RowOffset(last) + RowTextLength(Model, last);
  // Keeps the two partial lengths from going negative if the caret lies outside the line's text.
  const int caret = std::clamp(Model.CaretPos(), start, end);
  switch (Part) {
    // Takes in the line end, except on a last line that has none: in "ab\ncd" the first line is
    // {0, 3} and the second {3, 2}.
    case TLinePart::Whole: return TTextRange{start, std::min(end + 1, total) - start};
    case TLinePart::RightOfCaret: return TTextRange{caret, end - caret};
    case TLinePart::LeftOfCaret: return TTextRange{start, caret - start};
  }
  return std::nullopt;
}

std::optional<int> MatchingBracket(std::u16string_view Text, int Caret, const TBracketPairs& Pairs) {
  return FindPartner([Text](int i) { return Text[static_cast<std::size_t>(i)]; }, static_cast<int>(Text.size()),
                     Caret, Pairs);
}

std::optional<int> MatchingBracket(const TBaseStrings& Model, int Caret, const TBracketPairs& Pairs) {
  return FindPartner([&Model](int i) { return Model.Chars(i); }, Model.TextLength(), Caret, Pairs);
}

bool ToggleCaretLineMark(TBaseStrings& Model) {
  // Each wrapped row of a line leads to the same position, so a second toggle from another row
  // still removes the mark.
  const int pos = Model.RowOffset(CaretLineFirstRow(Model));
  const std::vector<int>& marks = Model.MarkList();
  const auto it = std::lower_bound(marks.begin(), marks.end(), pos);
  if (it != marks.end() && *it == pos) {
    Model.DeleteMark(static_cast<int>(it - marks.begin()));
    return false;
  }
  Model.AddMark(pos, true);
  return true;
}

std::optional<int> NextMark(const TBaseStrings& Model) {
  const int row = Model.CaretPoint().Row;
  if (row + 1 >= Model.RowCount()) return std::nullopt;
  const int from = Model.RowOffset(row + 1);
  const std::vector<int>& marks = Model.MarkList();
  const auto it = std::lower_bound(marks.begin(), marks.end(), from);
  if (it == marks.end() || *it > Model.TextLength()) return std::nullopt;
  return *it;
}

std::optional<int> PrevMark(const TBaseStrings& Model) {
  const int row = Model.CaretPoint().Row;
  if (row <= 0) return std::nullopt;
  const int upTo = Model.RowOffset(row - 1);
  const std::vector<int>& marks = Model.MarkList();
  // Finds the first mark after the previous row's start, then steps back to the last one at or
  // before it: with marks 0 and 10 and upTo 10, the result is 10.
  const auto it = std::upper_bound(marks.begin(), marks.end(), upTo);
  if (it == marks.begin()) return std::nullopt;
  return *(it - 1);
}

std::optional<int> GoToLinePosition(const TBaseStrings& Model, std::u16string_view Number, bool LogicalLines,
                                    bool LastRow) {
  // LastRow wins over Number, which is then not read.
  if (LastRow) return Model.RowOffset(Model.RowCount() - 1);
  const std::optional<int> n = PositiveNumber(Number);
  if (!n) return std::nullopt;
  if (LogicalLines) {
    if (*n > Model.LineCount()) return std::nullopt;
    return Model.RowOffset(Model.LineToRow(*n - 1));
  }
  if (*n > Model.RowCount()) return std::nullopt;
  return Model.RowOffset(*n - 1);
}

bool CompileFixedString(TOnigRegexp& Re, const std::u16string& Pattern) {
  Re.MatchCase = true;
  Re.ZeroMatch = false;
  Re.WholeWord = false;
  return Re.Compile(Pattern, true);
}

std::optional<TTextRange> FindFixedString(TOnigRegexp& Re, const char16_t* Text, int Length, int SelStart,
                                          int SelLength, int Caret, bool Forward) {
  int from;
  // Starts one past the selection's start, so a selected match is not found again but one
  // overlapping it can be. Going backward from a selection at 0 gives -1, hence no result.
  if (Forward) from = SelLength > 0 ? SelStart + 1 : Caret;
  else from = SelLength > 0 ? SelStart - 1 : Caret;
  if (from < 0 || from > Length) return std::nullopt;
  Re.Forward = Forward;
  Re.SetSubject(Text);
  // The regexp counts positions from 1, so the start gains 1 and MatchPos loses 1: MatchPos 5
  // means offset 4.
  if (!Re.SearchWord(from + 1, Length, Forward ? Length : 0)) return std::nullopt;
  return TTextRange{Re.MatchPos - 1, Re.MatchLen};
}

}  // namespace qarvin
