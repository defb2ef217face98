#pragma once

#include <string>
#include <vector>

#include "search/SearchPattern.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {

// What find next and find previous remember between two searches of a document.
struct TFindState {
  int LastMatchPos = -1;  // the start of the last match found, -1 = none
};

// Find next (Forward) or find previous from the model's selection: forward, the first match at or after
// the selection start (one further with a selection, so that a found match is not found again; after P
// when P is the last match's start); backward, the last match at or before it. FromTop starts at the
// text's start (forward) or end (backward). Never wraps around. Found: Match is set and remembered.
TSearchStatus FindInModel(TBaseStrings& Model, TSearchPattern& Pattern, bool Forward, bool FromTop,
                          TFindState& State, TMatch& Match);

// The result of replacing every match of a text: the replaced span Start..End of the original text
// becomes Text, holding Count replacements.
struct TReplacedSpan {
  int Start = 0;
  int End = 0;
  std::u16string Text;
  int Count = 0;
  // One replacement: where its match was in the original text, and where its replacement is in the new.
  struct TEdit {
    int OldPos = 0, OldLen = 0, NewPos = 0, NewLen = 0;
  };
};

// Replaces every match in one pass, with the results of the loop that searches the partly replaced
// text: the search goes on behind each inserted replacement (one unit further after an empty match),
// and what it sees to its left (look-behind, "^", "\b", whole words) is the replaced text. Found when
// something was replaced; NotFound with Count 0; Error or Cancelled leave Span to be thrown away.
// Edits, when given, receives every replacement in order. The search starts at From; the text before
// it is left alone but still seen as context.
TSearchStatus ReplaceAllInText(const char16_t* Text, int Length, TSearchPattern& Pattern, TReplacedSpan& Span,
                               std::vector<TReplacedSpan::TEdit>* Edits = nullptr, int From = 0);

struct TReplaceAllResult {
  TSearchStatus Status = TSearchStatus::NotFound;
  int Count = 0;
  TEditError EditError = TEditError::None;  // the model refused the change (too long, out of memory)
  std::string Error;                         // the engine's words when Status is Error
};

// Replace all in the whole text or in the (stream) selection, whose edges then count as the text's
// edges: one change of the model, one undo record. The pattern's replacement must be set. Nothing
// changes unless every match was replaced: an engine error or a cancel leaves the text as it was.
TReplaceAllResult ReplaceAllInModel(TBaseStrings& Model, TSearchPattern& Pattern, bool InSelection);

}  // namespace qarvin
