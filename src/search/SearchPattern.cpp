#include "search/SearchPattern.h"

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <vector>

#include "text/CharClass.h"

namespace qarvin {

namespace {

// ---- case folding tables

struct TFoldTables {
  std::array<uint8_t, 65536> Ascii{};  // folds together with an ASCII letter
  std::array<uint8_t, 65536> Any{};    // takes part in some folding
  // Two ranges that hold every unit of Ascii, for a vector pre-test: [Lo1, Hi1] and [Lo2, Hi2].
  char16_t Lo1 = 0xFFFF, Hi1 = 0, Lo2 = 0xFFFF, Hi2 = 0;
};

const TFoldTables& FoldTables() {
  static const TFoldTables tables = [] {
    TFoldTables t;
    std::vector<std::vector<unsigned>> groups;
    RegexLibrary().ForEachCaseFold(
        [](unsigned from, const unsigned* to, int n, void* arg) {
          auto& g = static_cast<std::vector<std::vector<unsigned>>*>(arg)->emplace_back();
          g.push_back(from);
          g.insert(g.end(), to, to + n);
        },
        &groups);
    auto mark = [](std::array<uint8_t, 65536>& table, unsigned cp) {
      if (cp < 0x10000) {
        table[cp] = 1;
      } else {
        // A folded character beyond the first plane: every surrogate is suspect.
        for (unsigned s = 0xD800; s <= 0xDFFF; ++s) table[s] = 1;
      }
    };
    auto isMarked = [](const std::array<uint8_t, 65536>& table, unsigned cp) {
      return cp < 0x10000 ? table[cp] != 0 : table[0xD800] != 0;
    };
    for (unsigned c = 'A'; c <= 'Z'; ++c) t.Ascii[c] = t.Ascii[c + 32] = 1;
    for (const auto& g : groups)
      for (unsigned cp : g) {
        mark(t.Any, cp);
        if (cp < 0x80) mark(t.Ascii, cp);
      }
    // Folding is an equivalence: whatever shares a group with a marked unit is marked, to a fixed point.
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& g : groups) {
        bool any = false, all = true;
        for (unsigned cp : g) {
          if (isMarked(t.Ascii, cp)) any = true;
          else all = false;
        }
        if (!any || all) continue;
        for (unsigned cp : g)
          if (!isMarked(t.Ascii, cp)) mark(t.Ascii, cp), changed = true;
      }
    }
    for (unsigned c = 0; c < 0x80; ++c) t.Ascii[c] = 0;  // ASCII against ASCII is compared directly
    // The ranges split at the widest gap between marked units (CJK sits in it).
    std::vector<unsigned> marked;
    for (unsigned c = 0; c < 0x10000; ++c)
      if (t.Ascii[c]) marked.push_back(c);
    if (!marked.empty()) {
      size_t split = 0;
      unsigned widest = 0;
      for (size_t i = 1; i < marked.size(); ++i)
        if (marked[i] - marked[i - 1] > widest) widest = marked[i] - marked[i - 1], split = i;
      t.Lo1 = static_cast<char16_t>(marked.front());
      t.Hi1 = static_cast<char16_t>(split ? marked[split - 1] : marked.back());
      t.Lo2 = static_cast<char16_t>(split ? marked[split] : marked.back());
      t.Hi2 = static_cast<char16_t>(marked.back());
    }
    return t;
  }();
  return tables;
}

inline char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

bool HasLoneSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

// The regular syntax's metacharacters: a pattern without any is a literal text.
bool HasRegexMeta(std::u16string_view s) {
  for (char16_t c : s)
    switch (c) {
      case u'\\': case u'^': case u'$': case u'.': case u'|': case u'?': case u'*': case u'+':
      case u'(': case u')': case u'[': case u']': case u'{': case u'}': case u'\n':
        return true;
      default:
        break;
    }
  return false;
}

int FindLf(const char16_t* t, int from, int to) {
  const __m128i lf = _mm_set1_epi16(u'\n');
  int i = from;
  for (; i + 8 <= to; i += 8) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), lf)));
    if (mask) return i + __builtin_ctz(mask) / 2;
  }
  for (; i < to; ++i)
    if (t[i] == u'\n') return i;
  return to;
}

int LineStartOf(const char16_t* t, int pos) {
  while (pos > 0 && t[pos - 1] != u'\n') --pos;
  return pos;
}

// A unit in Text[From, To) that the engine folds together with an ASCII letter.
bool HasAsciiFolding(const char16_t* t, int from, int to) {
  const auto& f = FoldTables();
  if (f.Hi2 == 0) return false;
  const __m128i lo1 = _mm_set1_epi16(static_cast<short>(f.Lo1)), w1 = _mm_set1_epi16(static_cast<short>(f.Hi1 - f.Lo1));
  const __m128i lo2 = _mm_set1_epi16(static_cast<short>(f.Lo2)), w2 = _mm_set1_epi16(static_cast<short>(f.Hi2 - f.Lo2));
  const __m128i zero = _mm_setzero_si128();
  int i = from;
  for (; i + 8 <= to; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    // x - lo <= width, unsigned: the saturating difference is zero.
    __m128i in1 = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, lo1), w1), zero);
    __m128i in2 = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, lo2), w2), zero);
    if (_mm_movemask_epi8(_mm_or_si128(in1, in2)) == 0) continue;
    for (int k = i; k < i + 8; ++k)
      if (f.Ascii[t[k]]) return true;
  }
  for (; i < to; ++i)
    if (f.Ascii[t[i]]) return true;
  return false;
}

// A run of plain characters that every match holds, for an expression with no alternative at its top
// level and no case folding: lines without it need no engine run. Empty when none is sure.
std::u16string RequiredLiteral(std::u16string_view p) {
  if (p.find(u"(?") != std::u16string_view::npos && (p.find(u'i') != std::u16string_view::npos || p.find(u'x') != std::u16string_view::npos)) {
    // An inline option may switch case folding or free spacing on: only look when none can.
    for (size_t k = p.find(u"(?"); k != std::u16string_view::npos; k = p.find(u"(?", k + 1)) {
      size_t j = k + 2;
      while (j < p.size() && ((p[j] >= u'a' && p[j] <= u'z') || p[j] == u'-')) {
        if (p[j] == u'i' || p[j] == u'x') return {};
        ++j;
      }
    }
  }
  std::u16string best, run;
  auto endRun = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  auto isQuantifier = [](char16_t c) { return c == u'?' || c == u'*' || c == u'+' || c == u'{'; };
  for (size_t i = 0; i < p.size();) {
    char16_t c = p[i];
    if (c == u'|') return {};
    if (c == u'(' || c == u'[') {
      // Skip the group or class whole, minding escapes, classes and nesting.
      endRun();
      int depth = 0, classDepth = 0;
      size_t j = i;
      for (; j < p.size(); ++j) {
        char16_t d = p[j];
        if (d == u'\\') {
          ++j;
          continue;
        }
        if (classDepth > 0) {
          if (d == u'[') ++classDepth;
          if (d == u']' && --classDepth == 0 && c == u'[') break;
          continue;
        }
        if (d == u'[') {
          classDepth = 1;
          // A "]" right after the opening bracket is a character of the class.
          if (j + 1 < p.size() && p[j + 1] == u']') ++j;
          else if (j + 2 < p.size() && p[j + 1] == u'^' && p[j + 2] == u']') j += 2;
          continue;
        }
        if (d == u'(') ++depth;
        if (d == u')' && --depth == 0) break;
      }
      if (j >= p.size()) return {};
      i = j + 1;
      continue;
    }
    if (c == u'{') {
      // An interval's digits are no text of the match.
      endRun();
      size_t close = p.find(u'}', i);
      if (close == std::u16string_view::npos) return {};
      i = close + 1;
      continue;
    }
    char16_t lit = 0;
    size_t width = 1;
    if (c == u'\\') {
      if (i + 1 >= p.size()) return {};
      char16_t d = p[i + 1];
      bool alnum = (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z');
      if (!alnum && d < 0x80) lit = d;
      width = 2;
    } else if (c == u'.' || c == u'^' || c == u'$' || isQuantifier(c) || c == u')' || c == u']' || c == u'}' ||
               c == u'#' || (c >= 0xD800 && c <= 0xDFFF)) {
      lit = 0;
    } else {
      lit = c;
    }
    size_t after = i + width;
    bool quantified = after < p.size() && isQuantifier(p[after]);
    if (lit && !quantified) {
      run += lit;
    } else {
      endRun();
    }
    i = after;
  }
  endRun();
  return best;
}

}  // namespace

bool FoldsWithAscii(char16_t Ch) { return FoldTables().Ascii[Ch] != 0; }
bool FoldsAtAll(char16_t Ch) { return FoldTables().Any[Ch] != 0 || (Ch < 0x80 && ((Ch | 0x20) >= 'a' && (Ch | 0x20) <= 'z')); }

// ---- vector scans: candidates where the first and the last unit of the needle sit, checked whole

int FindLiteral(const char16_t* Text, int Length, int From, std::u16string_view Needle) {
  const int m = static_cast<int>(Needle.size());
  if (m == 0 || From < 0 || Length - From < m) return -1;
  const char16_t first = Needle[0], last = Needle[m - 1];
  const __m128i vf = _mm_set1_epi16(static_cast<short>(first));
  const __m128i vl = _mm_set1_epi16(static_cast<short>(last));
  const int lastStart = Length - m;
  int i = From;
  for (; i + 8 <= lastStart + 1; i += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vf), _mm_cmpeq_epi16(b, vl))));
    while (mask) {
      int bit = __builtin_ctz(mask);
      int p = i + bit / 2;
      if (std::memcmp(Text + p, Needle.data(), sizeof(char16_t) * static_cast<size_t>(m)) == 0) return p;
      mask &= ~(3u << bit);
    }
  }
  for (; i <= lastStart; ++i)
    if (Text[i] == first && Text[i + m - 1] == last &&
        std::memcmp(Text + i, Needle.data(), sizeof(char16_t) * static_cast<size_t>(m)) == 0)
      return i;
  return -1;
}

int FindAsciiNoCase(const char16_t* Text, int Length, int From, std::u16string_view Needle) {
  const int m = static_cast<int>(Needle.size());
  if (m == 0 || From < 0 || Length - From < m) return -1;
  auto equalAt = [&](int p) {
    for (int k = 0; k < m; ++k)
      if (AsciiLower(Text[p + k]) != AsciiLower(Needle[k])) return false;
    return true;
  };
  // A letter is compared with its lower case by setting bit 5 of the text unit; other units that this
  // makes equal are weeded out by the exact check.
  const char16_t first = AsciiLower(Needle[0]), last = AsciiLower(Needle[m - 1]);
  const bool firstLetter = first >= u'a' && first <= u'z', lastLetter = last >= u'a' && last <= u'z';
  const __m128i vf = _mm_set1_epi16(static_cast<short>(first)), vl = _mm_set1_epi16(static_cast<short>(last));
  const __m128i fold = _mm_set1_epi16(0x20), none = _mm_setzero_si128();
  const __m128i ff = firstLetter ? fold : none, fl = lastLetter ? fold : none;
  const int lastStart = Length - m;
  int i = From;
  for (; i + 8 <= lastStart + 1; i += 8) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i)), ff);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i + m - 1)), fl);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vf), _mm_cmpeq_epi16(b, vl))));
    while (mask) {
      int bit = __builtin_ctz(mask);
      int p = i + bit / 2;
      if (equalAt(p)) return p;
      mask &= ~(3u << bit);
    }
  }
  for (; i <= lastStart; ++i)
    if (equalAt(i)) return i;
  return -1;
}

// ---- whether a regular expression stays inside a line

bool RegexStaysInLine(std::u16string_view p) {
  const size_t n = p.size();
  auto isAlnum = [](char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The code unit an escape inside a class stands for, -1 for a class escape, -2 for one we refuse.
  auto escapeChar = [&](char16_t c) -> int {
    switch (c) {
      case 't': return 9;
      case 'a': return 7;
      case 'e': return 27;
      case 'f': return 12;
      case 'r': return 13;
      case 'w': case 'd': case 'h': return -1;
      default: return isAlnum(c) ? -2 : c;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    char16_t c = p[i];
    if (c == u'\n') return false;
    if (c == u'\\') {
      if (++i == n) return false;
      char16_t d = p[i];
      if (d >= '1' && d <= '9') {
        // A back reference; "\12" could be an octal line feed.
        if (i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9') return false;
        continue;
      }
      if (d == 'k' || d == 'g') {
        if (i + 1 < n && (p[i + 1] == '<' || p[i + 1] == '\'')) continue;
        return false;
      }
      if (d == 'b' || d == 'B') continue;
      if (escapeChar(d) == -2) return false;
      continue;
    }
    if (c == u'[') {
      size_t j = i + 1;
      bool negated = j < n && p[j] == u'^';
      if (negated) ++j;
      bool excludesLf = false;
      int prev = -1;  // the previous single character, for ranges
      bool first = true;
      for (;; ++j) {
        if (j >= n) return false;
        char16_t e = p[j];
        if (e == u']' && !first) break;
        first = false;
        if (e == u'\n') return false;
        if (e == u'[') {
          // Only the POSIX brackets that cannot hold a line feed.
          if (j + 1 < n && p[j + 1] == u':') {
            size_t close = p.find(u":]", j + 2);
            if (close == std::u16string_view::npos) return false;
            std::u16string_view name = p.substr(j + 2, close - j - 2);
            static const char16_t* const kSafe[] = {u"alpha", u"digit", u"alnum", u"upper", u"lower", u"punct",
                                                    u"xdigit", u"word", u"graph", u"print", u"blank"};
            bool ok = false;
            for (const char16_t* s : kSafe) ok = ok || name == s;
            if (!ok) return false;
            j = close + 1;
            prev = -1;
            continue;
          }
          return false;  // nested classes and intersections
        }
        if (e == u'&' && j + 1 < n && p[j + 1] == u'&') return false;
        int ch;
        if (e == u'\\') {
          if (++j >= n) return false;
          char16_t d = p[j];
          if (d == 'n' && negated) {
            excludesLf = true;
            prev = -1;
            continue;
          }
          ch = escapeChar(d);
          if (ch == -2) return false;
        } else {
          ch = e;
        }
        if (e == u'-' && prev >= 0 && j + 1 < n && p[j + 1] != u']') {
          // A range: its upper end, and whether it spans the line feed.
          char16_t hiUnit = p[j + 1];
          int hi = hiUnit;
          if (hiUnit == u'\\') {
            if (j + 2 >= n) return false;
            hi = escapeChar(p[j + 2]);
            if (hi < 0) return false;
            ++j;
          }
          if (prev <= 10 && hi >= 10) return false;
          ++j;
          prev = -1;
          continue;
        }
        prev = ch;
      }
      if (negated && !excludesLf) return false;
      i = j;
      continue;
    }
    if (c == u'(' && i + 1 < n && p[i + 1] == u'*') return false;  // callouts and verbs
    if (c == u'(' && i + 1 < n && p[i + 1] == u'?') {
      size_t j = i + 2;
      if (j >= n) return false;
      char16_t d = p[j];
      if (d == u'#') {
        size_t close = p.find(u')', j);
        if (close == std::u16string_view::npos) return false;
        i = close;
        continue;
      }
      if (d == u':' || d == u'=' || d == u'!' || d == u'>' || d == u'<' || d == u'\'' || d == u'(') continue;
      if (d == u'~') return false;  // the absent operator matches line feeds
      // Options: dot-all ("m" in this syntax) switched on lets "." cross lines.
      bool on = true;
      for (; j < n && p[j] != u')' && p[j] != u':'; ++j) {
        char16_t o = p[j];
        if (o == u'-') on = false;
        else if (o == u'm') {
          if (on) return false;
        } else if (o != u'i' && o != u'x') {
          return false;
        }
      }
      if (j >= n) return false;
      continue;
    }
  }
  return true;
}

// ---- the pattern



bool TSearchPattern::Compile(std::u16string_view Text, const TSearchOptions& Options) {
  FOptions = Options;
  FCompiled = false;
  FErrorText.clear();
  FEngine.MatchCase = Options.MatchCase;
  FEngine.ZeroMatch = Options.ZeroMatch;
  FEngine.WholeWord = false;  // whole words are judged here, against the whole text
  FEngine.Forward = true;
  std::u16string text(Text);
  bool regex = Options.Regexp;
  if (!regex && Options.EscSeq) text = TOnigRegexp::Unescape(text);
  if (!FEngine.Compile(text, regex)) {
    FErrorText = FEngine.LastError() ? RegexLibrary().ErrorText(FEngine.LastError()) : "regular expression library missing";
    return false;
  }
  // The same text through the engine's literal syntax: a regular expression without metacharacters.
  bool literal = (!regex || !HasRegexMeta(text)) && !text.empty() && !HasLoneSurrogate(text);
  FLiteral = literal ? text : std::u16string();
  bool hasLf = text.find(u'\n') != std::u16string::npos;
  FLineBounded = regex && !literal ? RegexStaysInLine(text) : !hasLf;
  FPath = TSearchPath::Regex;
  if (literal) {
    bool folds = false, ascii = true;
    for (char16_t c : text) {
      folds = folds || FoldsAtAll(c);
      ascii = ascii && c < 0x80;
    }
    if (Options.MatchCase || !folds)
      FPath = TSearchPath::Literal;
    else if (ascii && !hasLf)
      FPath = TSearchPath::FoldedLiteral;
  }
  // What a match found from A may depend on before A: whole words, and for an expression the anchors and
  // look-behinds (conservatively: any "^", "\b", "\B", "\A", "\G" or "(?<").
  FLeftContext = Options.WholeWord;
  if (FPath == TSearchPath::Regex && regex) {
    FLeftContext = FLeftContext || text.find(u'^') != std::u16string::npos ||
                   text.find(u"\\b") != std::u16string::npos || text.find(u"\\B") != std::u16string::npos ||
                   text.find(u"\\A") != std::u16string::npos || text.find(u"\\G") != std::u16string::npos ||
                   text.find(u"(?<") != std::u16string::npos;
  }
  FRequired = FPath == TSearchPath::Regex && regex && FLineBounded && Options.MatchCase ? RequiredLiteral(text)
                                                                                     : std::u16string();
  FLookBehind = FPath == TSearchPath::Regex && regex &&
                (text.find(u"(?<=") != std::u16string::npos || text.find(u"(?<!") != std::u16string::npos);
  // Line-bounded expressions that both engines provably read alike run on the JIT engine, which sets up a
  // match attempt far faster; the subjects it cannot vouch for still go to the engine.
  FUseJit = false;
  FLastJit = false;
  FJit.Clear();
  if (FAllowJit && FPath == TSearchPath::Regex && regex && FLineBounded) {
    std::u16string translated;
    FUseJit = TranslateForJit(text, Options.MatchCase, translated) && FJit.Compile(translated, !Options.ZeroMatch);
  }
  FCompiled = true;
  SetReplacement(FTemplate);
  return true;
}

void TSearchPattern::SetReplacement(const std::u16string& Template) {
  FTemplate = Template;
  FTemplatePlain = Template.find_first_of(u"$\\") == std::u16string::npos;
  FReplacement = !FOptions.Regexp && FOptions.EscSeq ? TOnigRegexp::Unescape(Template) : Template;
}

void TSearchPattern::AppendReplacement(std::u16string& Out, const char16_t* Text, const TMatch& M) const {
  if (!FOptions.Regexp || FTemplatePlain) {
    Out += FOptions.Regexp ? FTemplate : FReplacement;
    return;
  }
  if (FPath == TSearchPath::Regex) {
    if (FLastJit)
      AppendExpanded(Out, FTemplate, [this](int i) { return FJit.Group(i); });
    else
      AppendExpanded(Out, FTemplate, [this](int i) { return FEngine.Group(i); });
    return;
  }
  // A literal expression has the one group, the match itself.
  const std::u16string_view match(Text + M.Pos, static_cast<size_t>(M.Len));
  AppendExpanded(Out, FTemplate, [match](int i) { return i == 0 ? match : std::u16string_view(); });
}

TSearchStatus TSearchPattern::EngineFail(int Code) {
  FErrorText = RegexLibrary().ErrorText(Code);
  return TSearchStatus::Error;
}

bool TSearchPattern::WholeWordAt(const char16_t* Text, int Length, const TMatch& M) const {
  return IsWholeWordAt(Text, Length, M.Len, M.Pos);
}

void TSearchPattern::GetGroups(TOnigSubMatchArray& Groups) const {
  if (!FLastJit) {
    FEngine.GetGroups(Groups);
    return;
  }
  for (int i = 0; i < 10; ++i) Groups[static_cast<size_t>(i)] = FJit.Group(i);
}

TSearchStatus TSearchPattern::EngineLine(const char16_t* Text, int LineStart, int LineEnd, int From, int Limit,
                                         TMatch& M) {
  if (FUseJit) {
    int r = FJit.Exec(Text + LineStart, From - LineStart, Limit - LineStart, LineEnd - LineStart);
    if (r != TJitRegexp::kDecline) {
      FLastJit = true;
      if (r < 0) return TSearchStatus::NotFound;
      M.Pos = LineStart + r;
      M.Len = FJit.MatchLen();
      return TSearchStatus::Found;
    }
  }
  FLastJit = false;
  FEngine.SetSubject(Text + LineStart);
  int r = FEngine.Exec(From - LineStart, Limit - LineStart, LineEnd - LineStart);
  if (r < -1) return EngineFail(r);
  if (r < 0) return TSearchStatus::NotFound;
  M.Pos = LineStart + r;
  M.Len = FEngine.MatchLen;
  return TSearchStatus::Found;
}

TSearchStatus TSearchPattern::RawForward(const char16_t* Text, int Length, int From, TMatch& M) {
  if (From >= Length) return TSearchStatus::NotFound;
  if (FPath == TSearchPath::Literal) {
    int p = FindLiteral(Text, Length, From, FLiteral);
    if (p < 0) return TSearchStatus::NotFound;
    M = {p, static_cast<int>(FLiteral.size())};
    return TSearchStatus::Found;
  }
  if (!FLineBounded) return EngineLine(Text, 0, Length, From, Length - 1, M);
  // Line by line; an empty match may sit on a line's end, but never on the text's end. Lines without the
  // expression's required text are passed over.
  if (!FRequired.empty()) {
    int p = FindLiteral(Text, Length, From, FRequired);
    if (p < 0) return TSearchStatus::NotFound;
    if (p > From) {
      int ls = LineStartOf(Text, p);
      if (ls > From) From = ls;
    }
  }
  int ls = LineStartOf(Text, From);
  unsigned lines = 0;
  for (;;) {
    int le = FindLf(Text, From, Length);
    int limit = le == Length ? le - 1 : le;
    if (limit >= From) {
      bool useEngine = FPath == TSearchPath::Regex || HasAsciiFolding(Text, ls, le);
      if (useEngine) {
        TSearchStatus s = EngineLine(Text, ls, le, From, limit, M);
        if (s != TSearchStatus::NotFound) return s;
      } else {
        int p = FindAsciiNoCase(Text, le, From, FLiteral);
        if (p >= 0) {
          M = {p, static_cast<int>(FLiteral.size())};
          return TSearchStatus::Found;
        }
      }
    }
    if (le >= Length) return TSearchStatus::NotFound;
    ls = From = le + 1;
    if (!FRequired.empty()) {
      int p = FindLiteral(Text, Length, From, FRequired);
      if (p < 0) return TSearchStatus::NotFound;
      ls = From = LineStartOf(Text, p) > From ? LineStartOf(Text, p) : From;
    }
    if ((++lines & 4095) == 0 && Cancelled()) return TSearchStatus::Cancelled;
  }
}

TSearchStatus TSearchPattern::RawBackward(const char16_t* Text, int Length, int From, TMatch& M) {
  if (From < 0) return TSearchStatus::NotFound;
  if (From > Length) From = Length;
  if (FPath == TSearchPath::Literal) {
    const int m = static_cast<int>(FLiteral.size());
    for (int p = std::min(From, Length - m); p >= 0; --p)
      if (Text[p] == FLiteral[0] && std::memcmp(Text + p, FLiteral.data(), sizeof(char16_t) * static_cast<size_t>(m)) == 0) {
        M = {p, m};
        return TSearchStatus::Found;
      }
    return TSearchStatus::NotFound;
  }
  // The engine's own backward search cuts a match off at the search start; the last match that starts
  // at or before From is found with forward searches instead, over a window that widens to the left
  // (a line at a time when the pattern stays in lines).
  int hi = From;
  int lo = FLineBounded ? LineStartOf(Text, From) : std::max(0, From - 4096);
  unsigned windows = 0;
  for (;;) {
    int le = FLineBounded ? FindLf(Text, hi, Length) : Length;
    // After a final line feed the engine sees no empty line at the text's end ("^" does not match there),
    // so that place is searched with the line before it.
    int ls = !FLineBounded ? 0 : lo == Length && Length > 0 ? LineStartOf(Text, Length - 1) : lo;
    int best = -1;
    for (int s = lo; s <= hi;) {
      TSearchStatus st = EngineLine(Text, ls, le, s, std::min(hi, le), M);
      if (st == TSearchStatus::Error) return st;
      if (st != TSearchStatus::Found) break;
      best = M.Pos;
      s = M.Pos + 1;
    }
    if (best >= 0) return EngineLine(Text, ls, le, best, best, M);
    if (lo == 0) return TSearchStatus::NotFound;
    hi = lo - 1;
    lo = FLineBounded ? LineStartOf(Text, hi) : std::max(0, hi - (4096 << std::min(windows, 12u)));
    if ((++windows & 1023) == 0 && Cancelled()) return TSearchStatus::Cancelled;
  }
}

TSearchStatus TSearchPattern::FindForward(const char16_t* Text, int Length, int From, TMatch& M) {
  if (!FCompiled) return TSearchStatus::NotFound;
  if (From < 0) From = 0;
  if (Cancelled()) return TSearchStatus::Cancelled;
  TSearchStatus s = RawForward(Text, Length, From, M);
  while (s == TSearchStatus::Found && FOptions.WholeWord && !WholeWordAt(Text, Length, M)) {
    // An empty match would be found again at its own end: move on by one unit.
    s = RawForward(Text, Length, M.Pos + (M.Len > 0 ? M.Len : 1), M);
  }
  return s;
}

TSearchStatus TSearchPattern::FindBackward(const char16_t* Text, int Length, int From, TMatch& M) {
  if (!FCompiled) return TSearchStatus::NotFound;
  if (Cancelled()) return TSearchStatus::Cancelled;
  TSearchStatus s = RawBackward(Text, Length, From, M);
  while (s == TSearchStatus::Found && FOptions.WholeWord && !WholeWordAt(Text, Length, M))
    s = RawBackward(Text, Length, M.Pos - 1, M);
  return s;
}

}  // namespace qarvin
