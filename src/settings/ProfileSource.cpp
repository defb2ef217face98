/*
 * Parses the text form of a file type, a line-based source with bracketed sections, into the
 * type's colours, options, keywords, patterns, comments, links and guide lines. The parser walks
 * the source line by line; a section line selects the handler for the lines after it, and other
 * lines are split into tokens that the handler checks and stores. Parsing stops at the first bad
 * line with a message that carries the line number, and what earlier lines stored stays in the
 * type. The current section and the current keyword colours are the state carried from line to
 * line. The base colours are synchronised once, after the last line.
 */
#include "settings/ProfileSource.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "encoding/Unicode.h"
#include "settings/SettingsValues.h"

namespace qarvin {
namespace {

// Quoted is kept because the handlers tell "=" from a bare = and demand quotes around patterns,
// comment marks and link texts.
struct TToken {
  std::string Text;
  bool Quoted = false;
};

// Splits a line at blanks, with quoted tokens that may hold blanks or be empty. A quote opens a
// quoted token only at the token's start, so ab"c stays one bare token. An equals sign gets no
// special treatment: tab-width=4 is a single token, and the setting has to be written tab-width =
// 4.
bool Tokenize(std::string_view line, std::vector<TToken>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Counting the carriage return as a blank lets sources with CRLF line ends parse like those
    // with LF.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    TToken t;
    if (c == '"') {
      t.Quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash as the very last character has nothing to escape and is taken literally; the
        // token then ends as an unclosed quote.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          // Any other escape is refused: a regular expression written with single backslashes would
          // otherwise lose them silently and colour something else.
          if (e != 't' && e != 'n' && e != '\\' && e != '"') {
            error = std::string("unknown escape \\") + e + " (write \\\\ for a backslash)";
            return false;
          }
          // The source text "\\d+" thus becomes the pattern \d+, and "\t" becomes a tab character.
          t.Text.push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e);
        } else {
          t.Text.push_back(d);
        }
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.Text.push_back(line[i++]);
    }
    out.push_back(std::move(t));
  }
  return true;
}

// Accepts none, sys:N with N from 0 to 255, or # and six hex digits. V is left alone when the text
// is refused.
bool ParseColor(const std::string& s, uint32_t& v) {
  if (s == "none") {
    v = clNone;
    return true;
  }
  if (s.rfind("sys:", 0) == 0) {
    auto n = ParseInt(s.substr(4));
    if (!n || *n < 0 || *n > 255) return false;
    // The index goes into the low byte under a top byte of 0xFF: sys:5 gives 0xFF000005. Colours
    // from # have a zero top byte, so the two kinds cannot collide.
    v = 0xFF000000u | static_cast<uint32_t>(*n);
    return true;
  }
  if (s.size() == 7 && s[0] == '#') {
    char* end = nullptr;
    unsigned long rgb = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end) return false;
    // Swaps red and blue, as the stored value has red in the low byte: #FF8000 becomes 0x0080FF.
    v = static_cast<uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
  }
  return false;
}

// Combines letters in any order into bits: "bu" gives 1 | 4 = 5. A single "-" means no style,
// while an empty text is refused.
bool ParseStyle(const std::string& s, uint8_t& v) {
  v = 0;
  if (s == "-") return true;
  for (char c : s) {
    if (c == 'b') v |= 1;
    else if (c == 'i') v |= 2;
    else if (c == 'u') v |= 4;
    else return false;
  }
  return !s.empty();
}

// V changes only when the word is recognised.
bool ParseFlag(const std::string& s, uint8_t& v) {
  if (s == "yes" || s == "on") v = 1;
  else if (s == "no" || s == "off") v = 0;
  else return false;
  return true;
}

// Built on the first call and shared afterwards. Callers get a reference to the same map, so
// iterators from separate calls can be compared, as ColorLine does.
const std::map<std::string, int>& ItemNames() {
  static const std::map<std::string, int> names = [] {
    std::map<std::string, int> m = {
        {"base", ciBase},           {"symbol", ciSymbol},         {"digit", ciDigit},
        {"letter", ciLetter},       {"wide-symbol", ciWideSymbol}, {"wide-digit", ciWideDigit},
        {"wide-letter", ciWideLetter}, {"hiragana", ciHiragana},  {"katakana", ciKatakana},
        {"kanji", ciKanji},         {"half-kana-symbol", ciHalfKanaPunct}, {"half-katakana", ciHalfKatakana},
        {"hangul", ciHangul},       {"url", ciUrl},               {"mail", ciMail},
        {"selection", ciSelection}, {"tag", ciTag},               {"tag-element", ciTagElement},
        {"tag-attribute", ciTagAttr}, {"tag-value", ciTagValue},  {"other-unicode", ciOtherUnicode},
        {"search-match", ciSearchMatch}};
    // Adds the numbered names, counted from 1 in the source and from 0 in the colour set: hex3
    // maps to ciHex1 + 2.
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i + 1);
      m["comment" + n] = ciComment1 + i;
      m["quote" + n] = ciQuote1 + i;
      m["hex" + n] = ciHex1 + i;
      m["bin" + n] = ciBin1 + i;
      m["oct" + n] = ciOct1 + i;
      m["dec" + n] = ciDec1 + i;
    }
    return m;
  }();
  return names;
}

class TParser {
 public:
  TParser(TFoundation& t, std::string& error) : T(t), Error(error) {}

  bool Run(std::string_view source) {
    size_t pos = 0;
    int lineNo = 0;
    // The test is <= so that the text after the last line break is handled too, even when it is
    // empty. For a source of "a" and a line break, the size is 2: the first round moves pos to 2,
    // the second sees an empty line and moves it to 3, which ends the loop.
    while (pos <= source.size()) {
      size_t nl = source.find('\n', pos);
      std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? source.size() + 1 : nl + 1;
      ++lineNo;
      if (!Line(line)) {
        // The handlers set just the reason; the line number, counted from 1, is put in front here.
        Error = "line " + std::to_string(lineNo) + ": " + Error;
        return false;
      }
    }
    T.SyncBaseColors();
    return true;
  }

 private:
  // Returns false so that a handler can report and leave in one statement, or use it as the right
  // side of an || after a failed parse.
  bool Fail(const std::string& what) {
    Error = what;
    return false;
  }

  bool Line(std::string_view line) {
    size_t b = line.find_first_not_of(" \t\r");
    // A # starts a comment only as the first character after the blanks, so colours such as
    // #FF0000 are unharmed further along. A keyword beginning with # or [ has to be quoted when it
    // comes first on its line.
    if (b == std::string_view::npos || line[b] == '#') return true;
    line = line.substr(b);
    if (line[0] == '[') {
      size_t e = line.find(']');
      if (e == std::string_view::npos) return Fail("unclosed section");
      // The name must match exactly, blanks included, and text after the closing bracket is
      // ignored. A section may appear more than once; its lines add to what is already there.
      Section = std::string(line.substr(1, e - 1));
      static const char* known[] = {"options", "colors", "keywords", "patterns", "comments", "links", "guides"};
      for (const char* k : known)
        if (Section == k) return true;
      return Fail("unknown section [" + Section + "]");
    }
    std::vector<TToken> tokens;
    if (!Tokenize(line, tokens, Error)) return false;
    if (Section == "options") return Option(tokens);
    if (Section == "colors") return ColorLine(tokens);
    if (Section == "keywords") return Keywords(tokens);
    if (Section == "patterns") return Pattern(tokens);
    if (Section == "comments") return Comment(tokens);
    if (Section == "links") return Link(tokens);
    if (Section == "guides") return Guide(tokens);
    // Reached while Section is still empty, that is before the first section line.
    return Fail("text outside a section");
  }

  // "key = value..." with the value tokens after the '='.
  bool KeyValue(const std::vector<TToken>& tokens, std::string& key, std::vector<TToken>& value) {
    // The equals sign must be a bare token of its own. The value may be empty, so each caller
    // checks what it needs.
    if (tokens.size() < 2 || tokens[1].Text != "=" || tokens[1].Quoted) return Fail("expected: key = value");
    key = tokens[0].Text;
    value.assign(tokens.begin() + 2, tokens.end());
    return true;
  }

  bool Option(const std::vector<TToken>& tokens) {
    std::string key;
    std::vector<TToken> v;
    if (!KeyValue(tokens, key, v)) return false;
    TFoundationOptions& o = T.Options;
    // Only the first value token counts, so a text with blanks must be quoted. With no value the
    // string is empty: "masks =" clears the masks, while a number or colour is refused.
    const std::string value = v.empty() ? std::string() : v[0].Text;
    auto text = [&](std::u16string& field) {
      field = DecodeUtf8(value);
      return true;
    };
    auto number = [&](int32_t& field) {
      auto n = ParseInt(value);
      if (!n) return Fail("not a number: " + value);
      field = *n;
      return true;
    };
    // Fail returns false, so the expression yields true on success and otherwise records the
    // message.
    auto flag = [&](uint8_t& field) { return ParseFlag(value, field) || Fail("expected yes or no: " + value); };
    auto color = [&](uint32_t& field) { return ParseColor(value, field) || Fail("not a colour: " + value); };
    // Pointers to members let one lookup serve all options of the same type. A new plain option
    // needs just an entry in the table that matches its field type.
    static const std::map<std::string, uint8_t TFoundationOptions::*> flags = {
        {"show-ruler", &TFoundationOptions::ShowRuler},         {"show-left-bar", &TFoundationOptions::ShowLeftBar},
        {"show-space", &TFoundationOptions::ShowSpaceMark},     {"show-wide-space", &TFoundationOptions::ShowDBSpaceMark},
        {"show-tab", &TFoundationOptions::ShowTabMark},         {"show-eof", &TFoundationOptions::ShowEofMark},
        {"show-line-end", &TFoundationOptions::ShowRetMark},    {"show-wrap", &TFoundationOptions::ShowWrapMark},
        {"caret-line", &TFoundationOptions::ShowCaretLine},     {"keep-column", &TFoundationOptions::KeepColumn},
        {"highlight-braces", &TFoundationOptions::HighlightBraces},
        {"highlight-parens", &TFoundationOptions::HighlightParens},
        {"highlight-square", &TFoundationOptions::HighlightSquare},
        {"highlight-angle", &TFoundationOptions::HighlightAngle},
        {"scroll-moves-caret", &TFoundationOptions::ScrollMovesCaret},
        {"completion", &TFoundationOptions::CompletionEnabled}};
    static const std::map<std::string, int32_t TFoundationOptions::*> numbers = {
        {"code-page", &TFoundationOptions::DefaultCodePage}, {"tab-width", &TFoundationOptions::TabWidth},
        {"wrap-column", &TFoundationOptions::WrapColumn},    {"left-margin", &TFoundationOptions::LeftMargin},
        {"top-margin", &TFoundationOptions::TopMargin},      {"gutter-digits", &TFoundationOptions::MinGutterDigits},
        {"line-spacing", &TFoundationOptions::LineSpacing}};
    static const std::map<std::string, uint32_t TFoundationOptions::*> colors = {
        {"ruler-color", &TFoundationOptions::RulerColor},         {"caret-line-color", &TFoundationOptions::CaretLineColor},
        {"space-mark-color", &TFoundationOptions::SpaceMarkColor},
        {"wide-space-mark-color", &TFoundationOptions::DBSpaceMarkColor},
        {"tab-mark-color", &TFoundationOptions::TabMarkColor},    {"eof-mark-color", &TFoundationOptions::EofMarkColor},
        {"line-end-mark-color", &TFoundationOptions::RetMarkColor},
        {"wrap-mark-color", &TFoundationOptions::WrapMarkColor},
        {"ruler-caret-color", &TFoundationOptions::RulerCaretColor},
        {"ruler-back-color", &TFoundationOptions::RulerBackColor},
        {"left-bar-back-color", &TFoundationOptions::LeftBarBackColor},
        {"left-bar-color", &TFoundationOptions::LeftBarColor},    {"mark-color", &TFoundationOptions::MarkColor},
        {"mark-border-color", &TFoundationOptions::MarkBorderColor},
        {"bracket-color", &TFoundationOptions::BracketColor}};
    if (auto it = flags.find(key); it != flags.end()) return flag(o.*(it->second));
    if (auto it = numbers.find(key); it != numbers.end()) return number(o.*(it->second));
    if (auto it = colors.find(key); it != colors.end()) return color(o.*(it->second));
    if (key == "masks") return text(o.Extensions);
    if (key == "default-ext") return text(o.DefaultExt);
    if (key == "find-list") return text(o.FindList);
    if (key == "font-name") return text(o.FontName);
    if (key == "font-size") {
      auto r = ParseReal(value);
      if (!r) return Fail("not a size: " + value);
      o.FontSize = static_cast<float>(*r);
      return true;
    }
    if (key == "auto-indent") {
      // AutoIndent is a 32-bit field while the flag helper fills a byte, hence the local.
      uint8_t f;
      if (!flag(f)) return false;
      o.AutoIndent = f;
      return true;
    }
    if (key == "line-end") {
      // 0, 1 and 2 are the values that the binary profile reader accepts for this option too.
      if (value == "CRLF") o.DefaultRetCode = 0;
      else if (value == "CR") o.DefaultRetCode = 1;
      else if (value == "LF") o.DefaultRetCode = 2;
      else return Fail("line end is CRLF, CR or LF");
      return true;
    }
    if (key == "wrap-mode") {
      if (value == "none") o.WrapMode = 0;
      else if (value == "column") o.WrapMode = 1;
      else if (value == "window") o.WrapMode = 2;
      else return Fail("wrap mode is none, column or window");
      return true;
    }
    if (key == "completion-mode") {
      if (value == "normal") o.CompletionMode = 0;
      else if (value == "tag") o.CompletionMode = 1;
      else return Fail("completion mode is normal or tag");
      return true;
    }
    if (key == "url-mail") return ParseFlag(value, T.Colors.UrlMailOn) || Fail("expected yes or no");
    return Fail("unknown option " + key);
  }

  // Reads three tokens from position At on, and leaves checking further tokens to the caller. The
  // fields are stored one by one, so a bad style leaves both colours already set.
  bool Colors3(const std::vector<TToken>& t, size_t at, uint32_t& fore, uint32_t& back, uint8_t& style) {
    if (t.size() < at + 3) return Fail("expected: fore back style");
    if (!ParseColor(t[at].Text, fore)) return Fail("not a colour: " + t[at].Text);
    if (!ParseColor(t[at + 1].Text, back)) return Fail("not a colour: " + t[at + 1].Text);
    if (!ParseStyle(t[at + 2].Text, style)) return Fail("not a style: " + t[at + 2].Text);
    return true;
  }

  bool ColorLine(const std::vector<TToken>& tokens) {
    std::string key;
    std::vector<TToken> v;
    if (!KeyValue(tokens, key, v)) return false;
    auto it = ItemNames().find(key);
    if (it == ItemNames().end()) return Fail("unknown colour item " + key);
    TColorItem* item = T.Colors.Items(it->second);
    if (!Colors3(v, 0, item->Fore, item->Back, item->Style)) return false;
    if (v.size() > 3) {
      TColorItemEx* ex = T.Colors.ItemEx(it->second);
      // Up to two texts may follow the three colour fields, and only for items that have an
      // extended record. A single text leaves Text2 as it was.
      if (!ex || v.size() > 5) return Fail("this item takes no texts: " + key);
      ex->Text1 = DecodeUtf8(v[3].Text);
      if (v.size() > 4) ex->Text2 = DecodeUtf8(v[4].Text);
    }
    return true;
  }

  bool Keywords(const std::vector<TToken>& tokens) {
    // A line is a setting when its second token is = and its first is unquoted; otherwise its
    // tokens are words. To list a word in front of =, quote it: "foo" = bar adds three words.
    if (tokens.size() >= 2 && tokens[1].Text == "=" && !tokens[0].Quoted) {
      if (tokens[0].Text == "case-sensitive") {
        uint8_t f;
        if (tokens.size() != 3 || !ParseFlag(tokens[2].Text, f)) return Fail("expected yes or no");
        T.ReserveList.SetCaseSensitive(f != 0);
        return true;
      }
      // Changes the template for the words that follow; words already added keep their colours.
      if (tokens[0].Text == "color") return Colors3(tokens, 2, Word.Fore, Word.Back, Word.Style);
      return Fail("unknown keyword setting " + tokens[0].Text);
    }
    for (const auto& t : tokens) {
      // Copies the template and fills in the word, so each word carries the colours in force on
      // its line.
      TReserveRec r = Word;
      r.Word = DecodeUtf8(t.Text);
      T.ReserveList.Add(std::move(r));
    }
    return true;
  }

  bool Pattern(const std::vector<TToken>& t) {
    // With quotes required, a pattern may contain blanks and a forgotten one is noticed, instead
    // of a colour being taken for it.
    if (t.empty() || !t[0].Quoted) return Fail("a pattern is a quoted text");
    TKeywordRec k;
    k.Pattern = DecodeUtf8(t[0].Text);
    if (!Colors3(t, 1, k.Fore, k.Back, k.Style)) return false;
    // Both are cleared so that the flags on the line alone decide. For "\\d+" #FF0000 none b word,
    // the colour fields are tokens 1 to 3, and the flag at token 4 sets WholeWord.
    k.MatchCase = 0;
    k.WholeWord = 0;
    for (size_t i = 4; i < t.size(); ++i) {
      if (t[i].Text == "case") k.MatchCase = 1;
      else if (t[i].Text == "word") k.WholeWord = 1;
      else return Fail("unknown pattern flag " + t[i].Text);
    }
    T.KeywordList.Add(std::move(k));
    return true;
  }

  bool Comment(const std::vector<TToken>& t) {
    // The escape text must be present even when there is none; "" keeps the colours at tokens 3 to
    // 5 and the flags from token 6 on.
    if (t.size() < 3 || !t[0].Quoted || !t[1].Quoted || !t[2].Quoted) return Fail("expected: \"start\" \"end\" \"escape\"");
    TBracketRec b;
    b.StartText = DecodeUtf8(t[0].Text);
    b.EndText = DecodeUtf8(t[1].Text);
    b.EscapeChar = DecodeUtf8(t[2].Text);
    if (!Colors3(t, 3, b.Fore, b.Back, b.Style)) return false;
    for (size_t i = 6; i < t.size(); ++i) {
      if (t[i].Text == "nest") b.Nest = 1;
      else if (t[i].Text == "start-word") b.StartWholeWord = 1;
      else if (t[i].Text == "end-word") b.EndWholeWord = 1;
      else if (t[i].Text == "ignore-case") b.StartMatchCase = b.EndMatchCase = 0;
      else return Fail("unknown comment flag " + t[i].Text);
    }
    T.Brackets.Add(std::move(b));
    return true;
  }

  bool Link(const std::vector<TToken>& t) {
    std::string key;
    std::vector<TToken> v;
    if (!KeyValue(t, key, v)) return false;
    auto n = ParseInt(key);
    if (!n || *n < 1 || *n > 5) return Fail("links are numbered 1 to 5");
    if (v.size() < 3 || !v[0].Quoted || !v[1].Quoted) return Fail("expected: \"start\" \"end\" TypeName");
    // Link records are numbered from 1 and the names from 0: link 3 uses Items(3) and
    // LinkNames[2].
    TBlockRec& b = *T.Links.Items(*n);
    b.StartText = DecodeUtf8(v[0].Text);
    b.EndText = DecodeUtf8(v[1].Text);
    // Stores just the name of the linked type; nothing here checks that such a type exists.
    T.LinkNames[static_cast<size_t>(*n - 1)] = DecodeUtf8(v[2].Text);
    // Flags are only switched on here. A second line for the same link replaces its texts and name
    // but keeps flags set by the first.
    for (size_t i = 3; i < v.size(); ++i) {
      const std::string& f = v[i].Text;
      if (f == "start-regex") b.StartRegex = 1;
      else if (f == "end-regex") b.EndRegex = 1;
      else if (f == "start-case") b.StartMatchCase = 1;
      else if (f == "end-case") b.EndMatchCase = 1;
      else if (f == "start-word") b.StartWholeWord = 1;
      else if (f == "end-word") b.EndWholeWord = 1;
      else return Fail("unknown link flag " + f);
    }
    return true;
  }

  // Takes exactly a column and a colour, and adds the guide once both are valid, so a bad line
  // leaves no half-filled entry. A column out of range is an error here, whereas the binary reader
  // moves it into range.
  bool Guide(const std::vector<TToken>& t) {
    if (t.size() != 2) return Fail("expected: column colour");
    auto col = ParseInt(t[0].Text);
    TVertLine v;
    if (!col || *col < 1 || *col > 2000) return Fail("a guide column is 1 to 2000");
    if (!ParseColor(t[1].Text, v.Color)) return Fail("not a colour: " + t[1].Text);
    v.Column = *col;
    T.VertLines.push_back(v);
    return true;
  }

  TFoundation& T;
  std::string& Error;
  std::string Section;
  // The template for words listed before any color line. Its 0xFF0000 is what #0000FF parses to,
  // because red sits in the low byte.
  TReserveRec Word{u"", 0xFF0000, clNone, 0, 1};
};

}  // namespace

// Clears the old message first, so Error is empty after a success. On false the type may be partly
// filled, so the caller should not take it for a finished one.
bool ParseProfileSource(std::string_view source, TFoundation& type, std::string& error) {
  error.clear();
  return TParser(type, error).Run(source);
}

}  // namespace qarvin
