// Where the navigation commands put the caret or the selection, computed from the text model without
// changing it: ranges of the caret's logical line, the partner of a bracket, the next and previous
// marked line, a line number, and the next match of the file type's fixed search pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarvin {

class TBaseStrings;
class TOnigRegexp;

struct TTextRange {
  int Pos = 0;
  int Length = 0;
  bool operator==(const TTextRange&) const = default;
};

// ---- ranges of the caret's logical line (a line spans all its wrapped rows)
enum class TLinePart : uint8_t {
  Whole,         // the line with its line end (clamped to the text end on the last line)
  RightOfCaret,  // from the caret to the line's end, without the line end
  LeftOfCaret,   // from the line's start to the caret
};
// Nothing when the text is empty.
std::optional<TTextRange> CaretLineRange(const TBaseStrings& Model, TLinePart Part);

// ---- brackets: ( ) [ ] { } < >, each pair only when the file type switches it on
struct TBracketPairs {
  bool Parens = true, Square = true, Braces = true, Angle = true;
};
// The caret position at the partner of the bracket at Caret, or of the one just before it when the
// character at Caret is no bracket. Nothing at or after the text end, for a pair switched off, or when
// the scan reaches the text's edge unbalanced. Quotes and comments are not looked at.
std::optional<int> MatchingBracket(std::u16string_view Text, int Caret, const TBracketPairs& Pairs);
std::optional<int> MatchingBracket(const TBaseStrings& Model, int Caret, const TBracketPairs& Pairs);

// ---- marks (the model keeps the start position of every marked logical line, ascending)
// Adds the mark of the caret's logical line, or deletes it when it is there. Returns whether it is
// now marked.
bool ToggleCaretLineMark(TBaseStrings& Model);
// The first mark on a row after the caret's row, or the last one on a row before it. No wrap-around.
std::optional<int> NextMark(const TBaseStrings& Model);
std::optional<int> PrevMark(const TBaseStrings& Model);

// ---- go to line: the position of the start of line Number (from 1), a logical line or a display
// row; or of the last row. Nothing when Number is not a whole number from 1 to the count.
std::optional<int> GoToLinePosition(const TBaseStrings& Model, std::u16string_view Number, bool LogicalLines,
                                    bool LastRow = false);

// ---- fixed-string search with the file type's pattern
// Compiles Pattern the way this search uses it: a regular expression, case-sensitive, no empty
// matches. False on a syntax error.
bool CompileFixedString(TOnigRegexp& Re, const std::u16string& Pattern);
// The next match after the selection's start (one character after it when something is selected,
// else from the caret), or the previous one before the selection. Nothing when there is none: no
// wrap-around.
std::optional<TTextRange> FindFixedString(TOnigRegexp& Re, const char16_t* Text, int Length, int SelStart,
                                          int SelLength, int Caret, bool Forward);

}  // namespace qarvin
