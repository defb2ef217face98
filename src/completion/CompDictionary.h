// Input completion without widgets: the per-type dictionary files, the word rules of the popup, its
// filter, and where a completion's text goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

// A colour of a dictionary: 0xRRGGBB.
using TCompColor = uint32_t;

// One word of the list with what is drawn and done beside it.
struct TCompRec {
  std::u16string Word;
  std::u16string Hint;
  TCompColor WordColor = 0;
  TCompColor HintColor = 0;
  int Type = 0;                      // attributes: non-zero inserts the name alone
  std::u16string Src, Lang = u"JScript";  // attributes: a script run after the insertion
  std::vector<std::u16string> Values;     // attributes: sorted; empty = none
};

struct TCompDictionary {
  std::u16string Face;                  // empty: the list's own font
  TCompColor Color = 0, HintColor = 0;  // defaults of the entries
  std::optional<TCompColor> BgColor;    // none: the platform's window colour
  TCompColor SelColor = 0xDDEEFF;
  std::vector<TCompRec> Entries;        // sorted by word without regard to case
  bool HyphenWords = false;             // some word holds "-"
};

// "#RRGGBB": the first character is ignored and the rest read as hexadecimal; one character or less
// gives Default, anything that is not a number black.
TCompColor ParseCompColor(std::u16string_view text, TCompColor Default);

// Reads a dictionary: "tag" entries (element names and plain words) or, with Attributes, "attr"
// entries of one element's file. Missing, unreadable, empty or malformed files give nothing.
std::optional<TCompDictionary> ReadCompDictionary(const std::string& path, bool attributes);
std::optional<TCompDictionary> ParseCompDictionary(std::string_view bytes, bool attributes);

// UserDataDir + "Complete/" + type + ".xml", and + type + "/" + element + ".xml".
std::string CompDictionaryPath(const std::string& userDataDir, std::u16string_view typeName);
std::string CompAttributePath(const std::string& userDataDir, std::u16string_view typeName,
                              std::u16string_view element);

// A script named by an entry, inside the macros folder only: nothing for an absolute name or one
// that climbs out with "..".
std::optional<std::string> CompScriptPath(const std::string& macroDir, std::u16string_view src);

// The characters a word of the popup is made of.
bool IsCompLetter(char16_t ch);  // letters and "_"
bool IsCompDigit(char16_t ch);
bool IsCompWordChar(char16_t ch, bool hyphenWords, bool closingTag);

// The indexes of the entries whose word starts with Typed (a leading "/" left out), compared in upper
// case, in list order; empty Typed (or no match) gives none, and the whole list is shown.
std::vector<int> FilterCompWords(const std::vector<TCompRec>& entries, std::u16string_view typed);

// The element whose start tag the caret stands in (for attribute completion): back from the caret to
// TagStart, stopping with nothing at TagEnd; the name is the run of letters, digits, "_" and "-"
// after TagStart up to the caret.
std::optional<std::u16string> ElementBeforeCaret(std::u16string_view text, int caret, char16_t tagStart,
                                                 char16_t tagEnd);

// The start of the word that ends at Caret (letters, digits and "_").
int WordStartBefore(std::u16string_view text, int caret);
// The end of the word that runs from WordStart under the word rules.
int CompWordEnd(std::u16string_view text, int wordStart, bool hyphenWords, bool closingTag);

}  // namespace qarvin
