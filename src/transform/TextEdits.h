// Text-to-text edits of the commands: quoting and commenting lines, removing line ends and comment
// strings, deleting empty lines, and expanding the escapes of fixed forms. Each takes the text the
// command works on (the selection, or the whole text) and gives the text that replaces it; the
// caller applies that as one edit (see SelectionEdit.h). Line ends are single LFs, as in the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarvin {

// Prefix before Text and after every LF in it, a final LF included: a quoted copy or paste, and the
// comment insertion. A text that ends with an LF therefore ends with Prefix.
std::u16string PrefixLines(std::u16string_view Prefix, std::u16string_view Text);

// Text without its LFs; nothing when it holds none (the command then reports that and changes nothing).
std::optional<std::u16string> RemoveLineEnds(std::u16string_view Text);

// The comment string of a file type: the first non-empty of the start strings of its four comment
// colour items, in their order; empty when all four are.
std::u16string_view CommentString(const std::array<std::u16string_view, 4>& StartStrings);

// Text with every occurrence of Comment deleted, one at a time from the left, so that an occurrence
// that two deletions bring together is deleted too; nothing when none was found or Comment is empty.
std::optional<std::u16string> RemoveComments(std::u16string_view Comment, std::u16string_view Text);

// Empty-line deletion: Run = 1 deletes every empty line; Run = n (2..10) deletes n consecutive empty
// lines at a time, so that of a run of k empty lines k mod n are left. Deleted counts the deletions.
// An empty line is an LF at the start of a line (at the text start or after another LF).
struct TEmptyLineResult {
  std::u16string Text;
  std::int64_t Deleted = 0;
};
TEmptyLineResult DeleteEmptyLines(std::u16string_view Text, int Run);

// The two ways a fixed form's text is expanded. From the fixed-form menu (and a double click or
// Enter in the panel): "\\", "\n", "\r" and "\t". From the panel's own insert items: "\\", "\n" and
// "\t" only, "\r" staying as written. In both, a backslash before any other character stays with
// that character, and a final single backslash is dropped.
enum class TFixedFormEscapes : uint8_t { Menu, PanelInsert };
std::u16string ExpandFixedForm(std::u16string_view Text, TFixedFormEscapes Escapes);

// The font-size ladder of the enlarge and shrink commands, in points. A size not on the ladder stays.
double LargerFontSize(double Points);
double SmallerFontSize(double Points);

}  // namespace qarvin
