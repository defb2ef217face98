#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/Find.h"
#include "search/SearchPattern.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

// The search-flags byte that the dialogs remember and the editor's highlight takes:
// bit 0 match case, bit 1 whole word, bit 2 escape sequences, bit 3 regular expression.
uint8_t SearchFlags(const TSearchOptions& Options);
TSearchOptions OptionsFromFlags(uint8_t Flags);

// What the find and replace dialogs and the find-next commands share for as long as the program runs.
struct TSearchState {
  std::u16string LastFindText;
  uint8_t LastFindFlags = 0;
  bool LastHighlight = false;
  TFindState Find;  // LastMatchPos
};

// Moves Text to the top of a history list, inserting it when absent; the list keeps at most Max entries.
void PushHistory(std::vector<std::u16string>& List, const std::u16string& Text, std::size_t Max = 30);

// The texts of the search messages.
std::u16string NotFoundText(std::u16string_view SearchText);
std::u16string ReplacedCountText(int Count);
std::u16string ReplaceQuestionText(std::u16string_view SearchText, std::u16string_view Replacement);
// When the engine gave up: the search or replacement was not carried out, and why.
std::u16string EngineErrorText(std::string_view Why);

// Where the replacement question goes: its top-left at the caret's point just below the caret row; above
// the row when its bottom would pass the work area's bottom; moved left to end at the work area's right
// edge when it would pass it. Screen pixels.
struct TScreenPoint {
  int X = 0, Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};
struct TWorkArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom excluded
};
TScreenPoint PlaceAtCaret(TScreenPoint BelowCaret, int RowTop, int Width, int Height, const TWorkArea& WorkArea);

// One match of a search over a whole text, with the line that holds its start (lines end at CR, LF or
// CR LF).
struct TLineMatch {
  int Line = 0;       // 1-based
  int LineStart = 0;  // offset of the line's first character
  int LineEnd = 0;    // offset of its line end (or of the text end)
  TMatch Match;
};

// Every match of Pattern in Text, in order. Overlapping: the next search starts one character after a
// match's start, so overlapping matches are all listed; otherwise at its end (one further after an empty
// match). OnMatch may return false to stop.
template <class F>
TSearchStatus ForEachLineMatch(TSearchPattern& Pattern, const char16_t* Text, int Length, bool Overlapping,
                               F&& OnMatch) {
  int line = 1, lineStart = 0, scanned = 0;
  TMatch m;
  int from = 0;
  while (from <= Length) {
    const TSearchStatus s = Pattern.FindForward(Text, Length, from, m);
    if (s == TSearchStatus::NotFound) break;
    if (s != TSearchStatus::Found) return s;
    for (; scanned < m.Pos; ++scanned) {
      const char16_t c = Text[scanned];
      if (c == u'\n' || (c == u'\r' && (scanned + 1 >= Length || Text[scanned + 1] != u'\n'))) {
        ++line;
        lineStart = scanned + 1;
      }
    }
    int end = m.Pos;
    while (end < Length && Text[end] != u'\n' && Text[end] != u'\r') ++end;
    if (!OnMatch(TLineMatch{line, lineStart, end, m})) break;
    from = Overlapping ? m.Pos + 1 : m.Pos + (m.Len > 0 ? m.Len : 1);
    if (from > Length || (from == Length && m.Pos == Length)) break;
  }
  return TSearchStatus::Found;
}

// The fixed-string list: one record per match of the type's pattern in the document.
struct TStrMarkRec {
  int Line = 0;  // logical, 0-based
  int Pos = 0;
  int Len = 0;
  std::u16string RowText;  // the row that holds the match start
};
// The mark list: one record per mark.
struct TMarkRec {
  int Line = 0;  // logical, 1-based
  std::u16string RowText;
};

// Matches of a fixed string (a regular expression, case-sensitive, no empty matches, without overlap).
// False when the pattern does not compile; Error when the engine gave up (the records found so far stay).
TSearchStatus ListFixedStrings(TBaseStrings& Model, const std::u16string& FindList, std::vector<TStrMarkRec>& Out,
                               std::string* Why = nullptr);
// The document's marks in mark order: the logical line of the row that starts at each mark, and that row.
void ListMarks(TBaseStrings& Model, std::vector<TMarkRec>& Out);

// The start of the first row of a logical line (1-based), or -1 when the document has no such line.
int LineStartPos(TBaseStrings& Model, int Line);

}  // namespace qarvin
