#include "search/JitRegexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "search/Find.h"
#include "search/SearchPattern.h"

namespace qarvin {
namespace {

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

TSearchOptions RegexOptions(bool matchCase, bool zeroMatch = true, bool wholeWord = false) {
  TSearchOptions o;
  o.Regexp = true;
  o.MatchCase = matchCase;
  o.ZeroMatch = zeroMatch;
  o.WholeWord = wholeWord;
  return o;
}

// ---- the translator

// Case folding is the engine's: its library must be there before the translator asks about folds.
class JitTranslator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadRegexLibrary(DefaultRegexLibraryPath())); }
};

TEST_F(JitTranslator, RewritesWhatItAccepts) {
  struct TCase {
    const char16_t* Pattern;
    bool MatchCase;
    const char16_t* Pcre;
  } cases[] = {
      {u"[a-z]+\\(int [a-z]+", true, u"[a-z]+\\x{28}int\\x{20}[a-z]+"},
      {u"([a-z]+)\\(int ([a-z]+)", true, u"([a-z]+)\\x{28}int\\x{20}([a-z]+)"},
      {u"a{,3}b{2}c{1,}?d{0,2}", true, u"a{0,3}b{2}c{1,}?d{0,2}"},
      {u"(?:ab|c)*?.$", true, u"(?:ab|c)*?.$"},
      {u"^[^\\n\\t\\]-]", true, u"^[^\\x{A}\\x{9}\\x{5D}\\x{2D}]"},
      {u"[-a]|[a-]", true, u"[\\x{2D}a]|[a\\x{2D}]"},
      {u"𠀋[あ-ん]", true, u"\\x{2000B}[\\x{3042}-\\x{3093}]"},
      {u"「.*」", false, u"\\x{300C}.*\\x{300D}"},  // nothing in it folds: case cannot matter
      {u"", true, u""},
      {u"()", true, u"()"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_TRUE(TranslateForJit(c.Pattern, c.MatchCase, out)) << Narrow(c.Pattern);
    EXPECT_EQ(Narrow(out), Narrow(c.Pcre)) << Narrow(c.Pattern);
  }
}

TEST_F(JitTranslator, RefusesWhatTheSyntaxesReadApart) {
  struct TCase {
    const char16_t* Pattern;
    bool MatchCase;
  } cases[] = {
      // shorthands whose tables differ, and escapes the grammar does not take
      {u"\\w+", true}, {u"\\d", true}, {u"\\s", true}, {u"\\h", true}, {u"\\b", true}, {u"\\B", true},
      {u"\\x41", true}, {u"\\u3042", true}, {u"\\101", true}, {u"\\0", true}, {u"\\p{Alpha}", true},
      {u"\\A", true}, {u"\\z", true}, {u"\\Z", true}, {u"\\G", true}, {u"\\K", true}, {u"\\R", true},
      {u"\\X", true}, {u"\\n", true}, {u"\\v", true}, {u"\\'", true}, {u"\\<", true}, {u"\\あ", true},
      // groups and references beyond plain ones
      {u"(?=a)", true}, {u"(?!a)", true}, {u"(?<=a)b", true}, {u"(?<!a)b", true}, {u"(?>a)", true},
      {u"(?<n>a)", true}, {u"(?i)a", true}, {u"(?m:.)", true}, {u"(?#x)", true}, {u"(?~a)", true},
      {u"(a)\\1", true}, {u"\\k<n>", true}, {u"\\g<1>", true}, {u"(*FAIL)", true},
      // quantifiers read apart: possessive, "{n}?" and "{n}+", stacked, too big, malformed
      {u"a*+", true}, {u"a++", true}, {u"a?+", true}, {u"a{2}?", true}, {u"a{2}+", true}, {u"a{1,2}+", true},
      {u"a**", true}, {u"a{2}{3}", true}, {u"a{5000}", true}, {u"a{,}", true}, {u"a{ 1}", true},
      {u"a{1, 2}", true}, {u"a{x}", true}, {u"a{2", true}, {u"a{3,2}", true}, {u"*a", true}, {u"^*", true},
      {u"$+", true},
      // loops over what may match empty
      {u"(a*)*", true}, {u"(a|)+", true}, {u"(?:a?)*", true}, {u"(a*)?", true}, {u"(^a|b?){2}", true},
      // classes: nested, intersections, POSIX brackets, shorthands, "]" first, ambiguous "-"
      {u"[[:alpha:]]", true}, {u"[a[b]]", true}, {u"[a-z&&[^aeiou]]", true}, {u"[a&b]", true}, {u"[\\w]", true},
      {u"[]a]", true}, {u"[]", true}, {u"[a-c-e]", true}, {u"[--a]", true}, {u"[a--]", true}, {u"[\\d-z]", true},
      {u"[\\x41]", true}, {u"[a", true},
      // stray closers, lone surrogates, a line feed
      {u"a)", true}, {u"a]", true}, {u"a}", true}, {u"\xD800", true}, {u"a\xDC00", true}, {u"[\xD800]", true},
      {u"a\nb", true},
      // without case: anything that folds
      {u"a", false}, {u"[0-9A]", false}, {u"[あ-ん0-z]", false}, {u"𠀋", false}, {u"é", false}, {u"\u212A", false},
  };
  for (const auto& c : cases) {
    std::u16string out = u"junk";
    EXPECT_FALSE(TranslateForJit(c.Pattern, c.MatchCase, out)) << Narrow(c.Pattern) << " -> " << Narrow(out);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(JitTranslator, OnlyLineBoundedRegexSearchesUseIt) {
  struct TCase {
    const char16_t* Pattern;
    bool Regexp, MatchCase, Jit;
  } cases[] = {
      {u"[a-z]+\\(int [a-z]+", true, true, true},
      {u"[^a]", true, true, false},      // may match a line feed: the whole text is searched
      {u"[^a\\n]+", true, true, true},   // may not
      {u"Buffer", true, true, false},    // a literal has its own scan
      {u"a.b", false, true, false},      // not an expression at all
      {u"\\w+Buffer", true, true, false},
      {u"a.b", true, false, false},      // folds without case
  };
  for (const auto& c : cases) {
    TSearchOptions o = RegexOptions(c.MatchCase);
    o.Regexp = c.Regexp;
    TSearchPattern p;
    ASSERT_TRUE(p.Compile(c.Pattern, o));
    EXPECT_EQ(p.UsesJit(), c.Jit) << Narrow(c.Pattern);
    TSearchPattern off;
    off.AllowJit(false);
    ASSERT_TRUE(off.Compile(c.Pattern, o));
    EXPECT_FALSE(off.UsesJit());
  }
}

// ---- differential: every result through the search API equals the engine's

// Everything a search over Text reports, as one comparable record.
struct TOutcome {
  std::vector<std::string> Lines;
  bool operator==(const TOutcome&) const = default;
};

std::string Describe(TSearchStatus s, const TMatch& m, const TOnigSubMatchArray* g) {
  std::string out = std::to_string(static_cast<int>(s));
  if (s != TSearchStatus::Found) return out;
  out += " " + std::to_string(m.Pos) + "+" + std::to_string(m.Len);
  if (g)
    for (const auto& x : *g) out += "|" + Narrow(x);
  return out;
}

TOutcome Observe(TSearchPattern& p, const std::u16string& text, bool everyStart) {
  TOutcome r;
  const int n = static_cast<int>(text.size());
  const char16_t* t = text.data();
  TOnigSubMatchArray g;
  // Find all, with the groups of every match.
  TSearchStatus all = p.ForEach(t, n, 0, [&](const TMatch& m) {
    p.GetGroups(g);
    r.Lines.push_back("all " + Describe(TSearchStatus::Found, m, &g));
    return true;
  });
  r.Lines.push_back("all end " + std::to_string(static_cast<int>(all)));
  // Forward and backward from start positions, surrogate halves and line ends included.
  for (int from = 0; from <= n; from += everyStart ? 1 : 1 + n / 5) {
    TMatch m;
    TSearchStatus s = p.FindForward(t, n, from, m);
    if (s == TSearchStatus::Found) p.GetGroups(g);
    r.Lines.push_back("fwd " + std::to_string(from) + " " + Describe(s, m, &g));
    s = p.FindBackward(t, n, from, m);
    if (s == TSearchStatus::Found) p.GetGroups(g);
    r.Lines.push_back("bwd " + std::to_string(from) + " " + Describe(s, m, &g));
  }
  // Replace all with the groups.
  p.SetReplacement(u"<$1|$2|$0>\\t$9$");
  TReplacedSpan span;
  TSearchStatus s = ReplaceAllInText(t, n, p, span, nullptr, 0);
  r.Lines.push_back("replace " + std::to_string(static_cast<int>(s)) + " " + std::to_string(span.Count) + " " +
                    std::to_string(span.Start) + "-" + std::to_string(span.End) + " " + Narrow(span.Text));
  return r;
}

// Compiles Pattern twice, with and without the JIT engine, and compares every observation. Returns
// whether the JIT engine took the pattern (false also when the engine refuses the pattern).
bool SameResults(const std::u16string& pattern, const TSearchOptions& o, const std::vector<std::u16string>& texts,
                 bool everyStart) {
  TSearchPattern jit, engine;
  engine.AllowJit(false);
  const bool compiles = engine.Compile(pattern, o);
  EXPECT_EQ(jit.Compile(pattern, o), compiles) << Narrow(pattern);
  if (!compiles) return false;
  for (const auto& text : texts) {
    TOutcome a = Observe(jit, text, everyStart), b = Observe(engine, text, everyStart);
    if (a == b) continue;
    for (size_t i = 0; i < std::min(a.Lines.size(), b.Lines.size()); ++i)
      if (a.Lines[i] != b.Lines[i]) {
        ADD_FAILURE() << "pattern " << Narrow(pattern) << " case " << o.MatchCase << " zero " << o.ZeroMatch
                      << " word " << o.WholeWord << "\ntext " << Narrow(text) << "\njit    " << a.Lines[i]
                      << "\nengine " << b.Lines[i];
        return jit.UsesJit();
      }
    ADD_FAILURE() << "pattern " << Narrow(pattern) << ": outcomes of different lengths";
    return jit.UsesJit();
  }
  return jit.UsesJit();
}

// Subject pieces: ASCII, Japanese, a surrogate pair, lone surrogates of both kinds, CR, line feeds, and
// characters that case folding relates to ASCII.
const std::vector<std::u16string> kPieces = {
    u"a",  u"b", u"c", u"A", u"ab", u"abc", u"あ", u"い", u"ん", u"漢字", u"𠀋", u"\xD800", u"\xDC00",
    u"\xD83D", u".", u"(", u")", u" ", u"\t", u"\r", u"\n", u"\n", u"-", u"]", u"\\", u"\u212A", u"ß",
    u"_", u"int", u"x(int y", u"「", u"」", u"$", u"1"};

std::u16string RandomSubject(std::mt19937& rng, int maxPieces) {
  std::u16string t;
  int count = static_cast<int>(rng() % (maxPieces + 1));
  for (int i = 0; i < count; ++i) t += kPieces[rng() % kPieces.size()];
  return t;
}

TEST(JitDifferential, HandPickedPatterns) {
  const std::vector<std::u16string> texts = {
      u"foo(int bar) x(int y)\nab(int c\r\n(int z)\n",
      u"aaa abab\nb\n\nあいう𠀋あ\xD800" u"a\xDC00 aa\n",
      u"「かな」と「カナ」\n「\n」\n",
      u"ab\n",
      u"",
      u"\n\n",
      u"a𠀋b\xD800\n𠀋𠀋",
  };
  const std::vector<std::u16string> patterns = {
      u"[a-z]+\\(int [a-z]+", u"([a-z]+)\\(int ([a-z]+)", u"a.b", u"a*", u"a*?", u"a+?b", u"(a|ab)(c|bcd)?",
      u"^a", u"a$", u"^$", u"^", u"$", u"", u"(a)|b", u"(?:(a)|b)+", u"(a){0}b", u"a{,2}", u"a{2,}?",
      u"(ab|a)*b", u"[^a\\n]+", u"[あ-ん]+", u"𠀋.", u".𠀋", u"[𠀋a]", u"「.*」", u"「.*?」", u"\\.|\\(", u"()a",
      u"(((a)))", u"(a(b)?)+", u"(a|b)*?b", u"\\t|\\\\", u"[\\]\\-]", u"[-a]+", u"^(a+ ?)*$",
      // refused ones run on the engine alone, and so agree too
      u"\\w+", u"(a|)*", u"(a?)*b", u"(a*)+$", u"(|a)+", u"(a|b?)+?", u"a{2}?", u"(?:a*)*", u"(^|a)+",
  };
  for (const auto& pat : patterns)
    for (int flags = 0; flags < 8; ++flags)
      SameResults(pat, RegexOptions(flags & 1, flags & 2, flags & 4), texts, true);
}

// Every punctuation character after a backslash, inside and outside a class, on text holding them all.
TEST(JitDifferential, EscapedPunctuation) {
  std::u16string all;
  for (char16_t c = 0x21; c < 0x7F; ++c)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) all += c;
  const std::vector<std::u16string> texts = {u"a" + all + u"b\n" + all + u"\t\n"};
  for (char16_t c : all) {
    const std::u16string e = {u'\\', c};
    SameResults(u"." + e + u".", RegexOptions(true), texts, false);
    SameResults(u"[" + e + u"b]+", RegexOptions(true), texts, false);
  }
}

// A small grammar of expressions: the whitelist and, now and then, things outside it.
class TPatternGen {
 public:
  explicit TPatternGen(std::mt19937& rng) : Rng(rng) {}

  std::u16string Alternatives(int depth) {
    std::u16string s = Sequence(depth);
    while (Roll(6) == 0) s += u"|" + Sequence(depth);
    return s;
  }

 private:
  std::mt19937& Rng;
  unsigned Roll(unsigned n) { return Rng() % n; }
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[Roll(static_cast<unsigned>(v.size()))]; }

  std::u16string Sequence(int depth) {
    std::u16string s;
    int n = static_cast<int>(Roll(4));
    for (int i = 0; i < n; ++i) s += Atom(depth) + Quantifier();
    return s;
  }

  std::u16string Atom(int depth) {
    static const std::vector<std::u16string> literals = {u"a", u"b", u"c", u"A", u"あ", u"ん", u"𠀋", u" ",
                                                         u"-", u"_", u"「", u"」", u"int", u"1", u"ß"};
    static const std::vector<std::u16string> escapes = {u"\\.", u"\\(", u"\\)", u"\\*", u"\\-", u"\\\\", u"\\t",
                                                        u"\\$", u"\\^", u"\\[", u"\\]", u"\\{", u"\\}", u"\\|",
                                                        u"\\/", u"\\#", u"\\!", u"\\@", u"\\%", u"\\&"};
    static const std::vector<std::u16string> classes = {
        u"[abc]", u"[a-c]", u"[^a]", u"[^a\\n]", u"[あ-ん]", u"[\\-a]", u"[a-]", u"[-a]", u"[\\]a]",
        u"[𠀋a]", u"[^\\n]", u"[\\t ]", u"[^𠀋\\n]", u"[^\\r\\n]", u"[A-Za-z_]", u"[^「」\\n]", u"[.(]"};
    static const std::vector<std::u16string> outside = {
        u"\\w", u"\\d", u"\\s", u"\\b", u"\\B", u"\\h", u"(?=a)", u"(?!b)", u"(?<=a)", u"(a)\\1", u"(?<n>a)",
        u"(?i)a", u"(?i:a)", u"\\x41", u"\\u3042", u"\\A", u"\\z", u"\\G", u"(?>a|ab)", u"[[:alpha:]]",
        u"[a-c&&b]", u"\\p{Alpha}", u"\\K", u"\\'", u"\\<", u"\\`", u"\\R", u"\\X", u"[^a]", u"\\n"};
    switch (Roll(depth < 3 ? 12 : 9)) {
      case 0: case 1: case 2: return Pick(literals);
      case 3: return Pick(escapes);
      case 4: return Pick(classes);
      case 5: return u".";
      case 6: return Roll(2) ? u"^" : u"$";
      case 7: return Roll(2) == 0 ? Pick(outside) : Pick(literals);
      case 8: return Pick(literals);
      case 9: case 10: return u"(" + Alternatives(depth + 1) + u")";
      default: return u"(?:" + Alternatives(depth + 1) + u")";
    }
  }

  std::u16string Quantifier() {
    static const std::vector<std::u16string> quantifiers = {
        u"*", u"+", u"?", u"*?", u"+?", u"??", u"{2}", u"{1,2}", u"{,2}", u"{2,}", u"{1,2}?", u"{0}",
        u"{0,1}", u"{,2}?", u"{2}?", u"{2}+", u"*+", u"++", u"{1,3}"};
    return Roll(3) == 0 ? Pick(quantifiers) : u"";
  }
};

TEST(JitDifferential, RandomPatternsOnRandomSubjects) {
  std::mt19937 rng(2026);
  TPatternGen gen(rng);
  int accepted = 0, tried = 0;
  for (int round = 0; round < 3000; ++round) {
    std::u16string pattern = gen.Alternatives(0);
    std::vector<std::u16string> texts;
    for (int k = 0; k < 3; ++k) texts.push_back(RandomSubject(rng, 14));
    const unsigned flags = rng();
    // Case-insensitive searches qualify only for patterns that nothing folds in: try them less.
    TSearchOptions o = RegexOptions(flags % 4 != 0, flags & 8, flags & 16);
    ++tried;
    if (SameResults(pattern, o, texts, (flags & 32) != 0)) ++accepted;
    if (HasFailure()) break;
  }
  RecordProperty("accepted", accepted);
  // The grammar must exercise the JIT engine, not only the refusals.
  EXPECT_GT(accepted, tried / 4) << accepted << " of " << tried;
}

// A long line with many matches and one just over the length that the JIT engine checks per call.
TEST(JitDifferential, LongLines) {
  std::u16string line;
  while (line.size() < 20000) line += u"ab(int cd) あ𠀋 ";
  const std::vector<std::u16string> texts = {line, line + u"\n" + line.substr(0, 16380) + u"\n"};
  for (const char16_t* pat : {u"[a-z]+\\(int [a-z]+", u"(a|b)+", u"𠀋.?", u"[^\\n]{3}$"})
    SameResults(pat, RegexOptions(true), texts, false);
  // Backtracking over a whole long line, and a match ending at it.
  std::u16string ab;
  while (ab.size() < 4000) ab += u"ab";
  SameResults(u"(a|b)*c|(a|(b))*$", RegexOptions(true), {ab + u"\n" + ab + u"c\n"}, false);
}

TEST(JitDifferential, BacktrackingLimitIsAnErrorNotNotFound) {
  TSearchPattern p;
  ASSERT_TRUE(p.Compile(u"^(a+ ?)*$", RegexOptions(true)));
  ASSERT_TRUE(p.UsesJit());
  std::u16string text(40, u'a');
  text += u"!";
  TMatch m;
  EXPECT_EQ(p.FindForward(text.data(), static_cast<int>(text.size()), 0, m), TSearchStatus::Error);
  EXPECT_FALSE(p.ErrorText().empty());
}

TEST(JitDifferential, CancelStopsALongSearch) {
  std::atomic<bool> cancel{true};
  TSearchPattern p;
  ASSERT_TRUE(p.Compile(u"zz[0-9]", RegexOptions(true)));
  ASSERT_TRUE(p.UsesJit());
  p.SetCancel(&cancel);
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += u"abc\n";
  TMatch m;
  EXPECT_EQ(p.FindForward(text.data(), static_cast<int>(text.size()), 0, m), TSearchStatus::Cancelled);
}

}  // namespace
}  // namespace qarvin
