// Applying a command's text transform to the text model as one undo step: the selection (as a box in
// box mode) or the whole text. The GUI shows the message that goes with each outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transform/Conversion.h"

namespace qarvin {

class TBaseStrings;

enum class TEditOutcome : uint8_t {
  Applied,      // the text was replaced, one undo step
  NothingToDo,  // the transform left the text as it was (or found nothing to remove): nothing changed
  Refused,      // not in box mode (removing line ends)
  Failed,       // the model refused the edit: read-only, too long or out of memory (see LastError)
};

// Replaces the selection by Text: SetSelTextBox in box mode, SetSelText otherwise.
bool ReplaceSelection(TBaseStrings& Model, std::u16string_view Text);

// The selection converted; NothingToDo when the conversion changes nothing.
TEditOutcome ConvertSelection(TBaseStrings& Model, TConversion Kind);
// Prefix before each line of the selection (the comment insertion, a quoted paste of the selection).
TEditOutcome PrefixSelectionLines(TBaseStrings& Model, std::u16string_view Prefix);
// Every occurrence of Comment deleted from the selection.
TEditOutcome UncommentSelection(TBaseStrings& Model, std::u16string_view Comment);
// The selection's line ends removed; refused in box mode.
TEditOutcome RemoveSelectionLineEnds(TBaseStrings& Model);
// A fixed form's text expanded and inserted. From the menu (or the panel's double click and Enter):
// the menu's escapes, as a box in box mode and otherwise replacing the selection. From the panel's two
// insert items: its own escapes, as plain text replacing the selection (also in box mode) or as a box;
// an empty text inserts nothing.
enum class TFixedFormInsert : uint8_t { FromMenu, PlainFromPanel, BoxFromPanel };
TEditOutcome InsertFixedForm(TBaseStrings& Model, std::u16string_view Text, TFixedFormInsert How);
// Empty lines deleted from the whole text (see DeleteEmptyLines); Deleted receives their count.
TEditOutcome DeleteEmptyLinesOfText(TBaseStrings& Model, int Run, std::int64_t* Deleted = nullptr);

}  // namespace qarvin
