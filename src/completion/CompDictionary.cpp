/*
 * Turns the XML word lists of input completion into sorted dictionaries in memory and answers
 * questions about the words around a caret. File bytes go through the settings XML loader into a
 * TCompDictionary, whose entries are sorted once, so the filter can return positions in that same
 * order. The path helpers build file names from a type, an element or a script name. The text
 * functions keep no state: positions count UTF-16 units, and a caret outside the text is clamped
 * to it rather than refused.
 */
#include "completion/CompDictionary.h"

#include <algorithm>
#include <pugixml.hpp>

#include "encoding/Unicode.h"
#include "settings/Settings.h"

namespace qarvin {
namespace {

// Folds ASCII, full-width Latin and Latin-1 letters, whose capitals all lie 32 below. The division
// sign 0xF7 sits among the Latin-1 letters but has no capital, and 0xFF is left out because its
// capital lies outside Latin-1. Other scripts come back unchanged, so their case still counts.
char16_t Upper(char16_t ch) {
  if (ch >= u'a' && ch <= u'z') return static_cast<char16_t>(ch - 32);
  if (ch >= 0xFF41 && ch <= 0xFF5A) return static_cast<char16_t>(ch - 32);  // full-width Latin
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return static_cast<char16_t>(ch - 32);
  return ch;
}

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y;
  }
  // When one word is the start of the other, the shorter goes first. Words that differ in case
  // alone fall through to the plain comparison, so "DIV" sorts before "div" wherever they stood in
  // the file.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::u16string Attr(pugi::xml_node n, const char* name) { return DecodeUtf8(n.attribute(name).value()); }

}  // namespace

TCompColor ParseCompColor(std::u16string_view text, TCompColor Default) {
  if (text.size() <= 1) return Default;
  uint32_t v = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return 0;
    v = (v << 4) | static_cast<uint32_t>(d);
    // Up to eight digits are accepted, as many as 32 bits hold; a ninth gives black. The mask
    // below then keeps the low six, so "#80FF8800" yields 0xFF8800.
    if (i > 8) return 0;
  }
  return v & 0xFFFFFF;
}

std::optional<TCompDictionary> ParseCompDictionary(std::string_view bytes, bool attributes) {
  TSettingsDocument doc;
  if (doc.LoadFromBytes(bytes) != TSettingsLoad::Loaded) return std::nullopt;
  const pugi::xml_node root = doc.Doc().document_element();
  if (!root) return std::nullopt;
  TCompDictionary d;
  d.Face = Attr(root, "face");
  // The root's colours must be read before the entries, which fall back to them when they have no
  // colour of their own.
  d.Color = ParseCompColor(Attr(root, "color"), 0);
  d.HintColor = ParseCompColor(Attr(root, "hintcolor"), 0);
  const std::u16string bg = Attr(root, "bgcolor");
  // BgColor stays unset unless the attribute holds at least two characters, which keeps "not
  // given" apart from black. A malformed value does set it, to black.
  if (bg.size() > 1) d.BgColor = ParseCompColor(bg, 0);
  d.SelColor = ParseCompColor(Attr(root, "selcolor"), 0xDDEEFF);
  for (pugi::xml_node n : root.children(attributes ? "attr" : "tag")) {
    TCompRec r;
    r.Word = Attr(n, attributes ? "name" : "element");
    if (r.Word.empty()) continue;
    r.Hint = Attr(n, "hint");
    r.WordColor = ParseCompColor(Attr(n, attributes ? "color" : "color1"), d.Color);
    r.HintColor = ParseCompColor(Attr(n, attributes ? "hintcolor" : "color2"), d.HintColor);
    if (attributes) {
      r.Type = AttrInt(n, "type", 0);
      r.Src = Attr(n, "src");
      if (n.attribute("lang")) r.Lang = Attr(n, "lang");
      // An empty lang attribute has just overwritten the default, so it is put back here.
      if (r.Lang.empty()) r.Lang = u"JScript";
      // Values are collected just for entries of type 0 without a script; for the others Values
      // stays empty even if the file lists some.
      if (r.Type == 0 && r.Src.empty()) {
        for (pugi::xml_node v : n.children("value")) {
          std::u16string text = DecodeUtf8(v.text().get());
          if (!text.empty()) r.Values.push_back(std::move(text));
        }
        std::stable_sort(r.Values.begin(), r.Values.end(), LessNoCase);
      }
    }
    if (r.Word.find(u'-') != std::u16string::npos) d.HyphenWords = true;
    d.Entries.push_back(std::move(r));
  }
  // A well-formed file without one usable word counts as no dictionary, so a returned dictionary
  // has at least one entry.
  if (d.Entries.empty()) return std::nullopt;
  std::stable_sort(d.Entries.begin(), d.Entries.end(),
                   [](const TCompRec& a, const TCompRec& b) { return LessNoCase(a.Word, b.Word); });
  return d;
}

std::optional<TCompDictionary> ReadCompDictionary(const std::string& path, bool attributes) {
  TSettingsDocument doc;
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.append(buffer, n);
    // Checked after each block of 64 KiB, so an oversized file is given up at most one block past
    // the limit instead of being read whole. A file of exactly the limit passes.
    if (bytes.size() > TSettingsDocument::kMaxFileSize) {
      std::fclose(f);
      return std::nullopt;
    }
  }
  std::fclose(f);
  return ParseCompDictionary(bytes, attributes);
}

std::string CompDictionaryPath(const std::string& userDataDir, std::u16string_view typeName) {
  return userDataDir + "Complete/" + EncodeUtf8(typeName) + ".xml";
}

std::string CompAttributePath(const std::string& userDataDir, std::u16string_view typeName,
                              std::u16string_view element) {
  return userDataDir + "Complete/" + EncodeUtf8(typeName) + "/" + EncodeUtf8(element) + ".xml";
}

std::optional<std::string> CompScriptPath(const std::string& macroDir, std::u16string_view src) {
  if (src.empty() || src.front() == u'/' || macroDir.empty()) return std::nullopt;
  std::u16string_view rest = src;
  while (!rest.empty()) {
    const std::size_t slash = rest.find(u'/');
    const std::u16string_view part = rest.substr(0, slash);
    // Whole path components are compared: "a/../b.js" is refused, while "a..b.js" passes. The test
    // comes before the break so that a final ".." is caught too.
    if (part == u"..") return std::nullopt;
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string dir = macroDir;
  if (dir.back() != '/') dir.push_back('/');
  return dir + EncodeUtf8(src);
}

// Full-width digits (0xFF10 to 0xFF19) count as letters here, since IsCompDigit knows the ASCII
// ones alone. Both halves of a surrogate pair count as well, so a word never ends inside a pair.
bool IsCompLetter(char16_t ch) {
  if (ch == u'_') return true;
  if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')) return true;
  // Letters beyond ASCII: Latin-1 and later letters, kana and ideographs; not punctuation or spaces.
  if (ch >= 0xC0 && ch != 0xD7 && ch != 0xF7 && !(ch >= 0x2000 && ch <= 0x206F) && !(ch >= 0x3000 && ch <= 0x303F) &&
      !(ch >= 0xFF00 && ch <= 0xFF0F) && !(ch >= 0xFF1A && ch <= 0xFF20))
    return true;
  return false;
}

bool IsCompDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

bool IsCompWordChar(char16_t ch, bool hyphenWords, bool closingTag) {
  return IsCompLetter(ch) || IsCompDigit(ch) || (hyphenWords && ch == u'-') || (closingTag && ch == u'/');
}

std::vector<int> FilterCompWords(const std::vector<TCompRec>& entries, std::u16string_view typed) {
  std::vector<int> out;
  if (!typed.empty() && typed.front() == u'/') typed.remove_prefix(1);
  if (typed.empty()) return out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::u16string& w = entries[i].Word;
    // Keeps w[k] below within the word; an entry shorter than the typed text cannot start with it.
    if (w.size() < typed.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < typed.size() && match; ++k) match = Upper(w[k]) == Upper(typed[k]);
    if (match) out.push_back(static_cast<int>(i));
  }
  return out;
}

std::optional<std::u16string> ElementBeforeCaret(std::u16string_view text, int caret, char16_t tagStart,
                                                 char16_t tagEnd) {
  caret = std::clamp(caret, 0, static_cast<int>(text.size()));
  int i = caret - 1;
  for (; i >= 0; --i) {
    // Going backwards, a tagEnd met first means the caret is outside a tag. For "<img sr" with the
    // caret at 7, the scan reaches "<" at 0 and the loop below collects "img", stopping at the
    // space.
    if (text[static_cast<std::size_t>(i)] == tagEnd) return std::nullopt;
    if (text[static_cast<std::size_t>(i)] == tagStart) break;
  }
  if (i < 0) return std::nullopt;
  std::u16string name;
  for (int k = i + 1; k < caret; ++k) {
    const char16_t ch = text[static_cast<std::size_t>(k)];
    if (!IsCompLetter(ch) && !IsCompDigit(ch) && ch != u'-') break;
    name.push_back(ch);
  }
  // Nothing was collected, as in a closing tag, where "/" directly follows tagStart.
  if (name.empty()) return std::nullopt;
  return name;
}

int WordStartBefore(std::u16string_view text, int caret) {
  caret = std::clamp(caret, 0, static_cast<int>(text.size()));
  int i = caret;
  // A hyphen ends the word here whatever the dictionary holds: in "font-si" with the caret at 7
  // the result is 5. CompWordEnd, by contrast, can run across hyphens when told to.
  while (i > 0 && (IsCompLetter(text[static_cast<std::size_t>(i - 1)]) || IsCompDigit(text[static_cast<std::size_t>(i - 1)])))
    --i;
  return i;
}

int CompWordEnd(std::u16string_view text, int wordStart, bool hyphenWords, bool closingTag) {
  int i = std::clamp(wordStart, 0, static_cast<int>(text.size()));
  while (i < static_cast<int>(text.size()) && IsCompWordChar(text[static_cast<std::size_t>(i)], hyphenWords, closingTag))
    ++i;
  return i;
}

}  // namespace qarvin
