/*
 * Holds the quick search paths and the one-pass replace-all to the results of slow reference
 * loops. EngineMatches and EngineLastMatch ask Oniguruma directly over the whole text, and
 * NaiveReplaceAll edits the text one match at a time; random texts from fixed seeds go through
 * both sides and must give the same matches, counts and strings. Tables pin down how Compile
 * classifies a pattern, and further tests cover errors, cancelling, and find and replace on a text
 * model with its selection and undo records. TMatch positions are zero-based while the engine's
 * are one-based, so the helpers convert by one.
 */
#include "search/SearchPattern.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "search/Find.h"
#include "text/CharClass.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

// Gathers position and length of the matches in order; the callback returns true to go on. Found
// is expected even when the list stays empty, so a walk that ends in Error or Cancelled fails here
// although its partial list might look right.
std::vector<std::pair<int, int>> AllMatches(TSearchPattern& p, const std::u16string& t) {
  std::vector<std::pair<int, int>> out;
  EXPECT_EQ(p.ForEach(t.data(), static_cast<int>(t.size()), 0, [&](const TMatch& m) {
    out.emplace_back(m.Pos, m.Len);
    return true;
  }), TSearchStatus::Found);
  return out;
}

// The engine alone over the whole text, through the binding's own whole-word loop: what every fast path
// and the line-by-line search must agree with.
std::vector<std::pair<int, int>> EngineMatches(const std::u16string& pattern, bool regex, const TSearchOptions& o,
                                               const std::u16string& t) {
  TOnigRegexp r;
  r.MatchCase = o.MatchCase;
  r.ZeroMatch = o.ZeroMatch;
  r.WholeWord = o.WholeWord;
  // The switches are set before compiling so that the pattern is built with them.
  EXPECT_TRUE(r.Compile(pattern, regex));
  r.SetSubject(t.c_str());
  std::vector<std::pair<int, int>> out;
  int n = static_cast<int>(t.size());
  int start = 1;
  while (r.SearchWord(start, n, n)) {
    out.emplace_back(r.MatchPos - 1, r.MatchLen);
    // After an empty match MatchEnd equals MatchPos, so going on from there would find the same
    // place forever. An empty match at 3 therefore continues at 4, while a match of two characters
    // at 3 continues at 5.
    start = r.MatchLen > 0 ? r.MatchEnd : r.MatchEnd + 1;
  }
  return out;
}

// The last match of the engine that starts at or before From, a start position at a time.
std::pair<int, int> EngineLastMatch(const std::u16string& pattern, bool regex, const TSearchOptions& o,
                                    const std::u16string& t, int from) {
  // WholeWord is not set here because this loop calls Search and filters whole words itself
  // further down.
  TOnigRegexp r;
  r.MatchCase = o.MatchCase;
  r.ZeroMatch = o.ZeroMatch;
  EXPECT_TRUE(r.Compile(pattern, regex));
  r.SetSubject(t.c_str());
  int n = static_cast<int>(t.size());
  for (int s = std::min(from, n); s >= 0; --s) {
    // A range of s + 1 leaves index s as the only start to try, so the first hit while walking
    // down is the last match. A refused search keeps the old MatchPos, so at the text's end it is
    // cleared by hand; the comma expression then yields true to enter the block.
    if (s == n ? !r.Search(s + 1, n, s + 1) && (r.MatchPos = -1, true) : !r.Search(s + 1, n, s + 1)) {
      // At the text's end a forward search refuses to start; an empty match there is asked for backward.
      if (s != n) continue;
      // A backward search with range 0 may slide to an earlier match, so only one that starts
      // exactly at s counts. Forward is switched back before the loop goes on, since the remaining
      // steps search forward.
      r.Forward = false;
      bool f = r.Search(s + 1, n, 0) && r.MatchPos - 1 == s;
      r.Forward = true;
      if (!f) continue;
    }
    // A rejected match does not end the search; the loop tries the next earlier start.
    if (o.WholeWord && !IsWholeWordAt(t.data(), n, r.MatchLen, r.MatchPos - 1)) continue;
    return {r.MatchPos - 1, r.MatchLen};
  }
  return {-1, 0};
}

// Count is the number of pieces, not characters. Neighbouring pieces can join into new matches,
// such as "a" and "b" into "ab", and a fixed seed gives the same text on each run.
std::u16string RandomText(std::mt19937& rng, const std::vector<std::u16string>& pieces, int count) {
  std::u16string t;
  for (int i = 0; i < count; ++i) t += pieces[rng() % pieces.size()];
  return t;
}

// The switches alone can move a word to another path: "Buffer" is Literal with MatchCase on and
// FoldedLiteral with it off.
TEST(SearchPattern, ChoosesThePath) {
  struct TCase {
    std::u16string Text;
    bool MatchCase, Regexp;
    TSearchPath Path;
  } cases[] = {
      {u"Buffer", true, false, TSearchPath::Literal},
      {u"Buffer", false, false, TSearchPath::FoldedLiteral},
      {u"吾輩は猫", false, false, TSearchPath::Literal},  // nothing in it folds
      {u"Ｂｕｆ", false, false, TSearchPath::Regex},       // folds, but not ASCII
      {u"Buffer", true, true, TSearchPath::Literal},     // an expression without metacharacters
      {u"\\w+Buffer", true, true, TSearchPath::Regex},
      {u"a\nb", false, false, TSearchPath::Regex},       // crosses a line
  };
  for (const auto& c : cases) {
    TSearchPattern p;
    TSearchOptions o;
    o.MatchCase = c.MatchCase;
    o.Regexp = c.Regexp;
    ASSERT_TRUE(p.Compile(c.Text, o));
    // The message narrows each unit to a char, so patterns outside ASCII come out garbled in it.
    EXPECT_EQ(p.Path(), c.Path) << std::string(c.Text.begin(), c.Text.end());
  }
}

// The required text is a run of plain characters that a match cannot do without. A repeated
// character is left out of the run, so "ab+c" gives "a" and "a{2}bcd" gives "bcd". Alternatives at
// the top level or ignored case give an empty string, which means nothing is known to be required.
TEST(SearchPattern, RequiredText) {
  struct TCase {
    const char16_t* Pattern;
    bool MatchCase;
    const char16_t* Required;
  } cases[] = {
      {u"[a-z]+\\(int [a-z]+", true, u"(int "}, {u"([a-z]+)\\(int ([a-z]+)", true, u"(int "},
      {u"\\w+Buffer", true, u"Buffer"},       {u"ab+c", true, u"a"},          {u"a|bc", true, u""},
      {u"(?i)Buffer", true, u""},               {u"Buffer\\d", false, u""},     {u"a{2}bcd", true, u"bcd"},
      {u"x[(]yz", true, u"yz"},                 {u"(a|b)cd", true, u"cd"},  {u"a{2}", true, u""},
  };
  for (const auto& c : cases) {
    TSearchPattern p;
    TSearchOptions o;
    o.Regexp = true;
    o.MatchCase = c.MatchCase;
    ASSERT_TRUE(p.Compile(c.Pattern, o));
    EXPECT_EQ(p.RequiredText(), std::u16string(c.Required));
  }
}

TEST(SearchPattern, CompileErrorIsReported) {
  TSearchPattern p;
  TSearchOptions o;
  o.Regexp = true;
  EXPECT_FALSE(p.Compile(u"(", o));
  EXPECT_FALSE(p.ErrorText().empty());
}

// Characters that case folding relates to ASCII letters, full-width letters, surrogates and Japanese.
const std::vector<std::u16string> kTricky = {
    u"a", u"b", u"s", u"S", u"k", u"K", u"ss", u"st", u"ff", u"i", u"I", u" ", u"\n", u"_", u"1",
    u"\u212A", u"\u017F", u"\u00DF", u"\u1E9E", u"\uFB00", u"\uFB05", u"\uFB06", u"\u0130", u"\u0131",
    u"\u0307", u"Ａ", u"ａ", u"猫", u"ｶﾅ", u"\U0001F600", u"\U00010400", u"\U00010428", u"é", u"É"};

TEST(SearchPattern, LiteralFastPathsEqualTheEngine) {
  std::mt19937 rng(7);
  // Under full Unicode case folding one character can equal two letters, as U+00DF does "ss", so a
  // match may be shorter than the needle. These needles aim at such pairs and at K and S, which
  // have related characters outside ASCII.
  const std::vector<std::u16string> needles = {u"s",  u"ss", u"st", u"k",   u"ff",  u"sk", u"ab", u"i",
                                               u"SS", u"K",  u"a b", u"s s", u"猫",  u"ffi", u"is", u"1_"};
  for (int round = 0; round < 100; ++round) {
    std::u16string text = RandomText(rng, kTricky, 40 + static_cast<int>(rng() % 80));
    std::u16string needle = needles[rng() % needles.size()];
    // Bit 1 is MatchCase and bit 2 is WholeWord, so 0 to 3 covers the four combinations.
    for (int flags = 0; flags < 4; ++flags) {
      TSearchOptions o;
      o.MatchCase = flags & 1;
      o.WholeWord = flags & 2;
      TSearchPattern p;
      ASSERT_TRUE(p.Compile(needle, o));
      // Without this check a needle sent to the Regex path would only compare the engine with
      // itself.
      ASSERT_NE(p.Path(), TSearchPath::Regex);
      EXPECT_EQ(AllMatches(p, text), EngineMatches(needle, false, o, text))
          << "round " << round << " flags " << flags;
      // Backward from a few places.
      const int n = static_cast<int>(text.size());
      for (int from : {0, n / 3, n / 2, n}) {
        TMatch m;
        // EngineLastMatch returns the same pair when there is no match, so "not found" on both
        // sides compares equal.
        std::pair<int, int> got{-1, 0};
        if (p.FindBackward(text.data(), n, from, m) == TSearchStatus::Found) got = {m.Pos, m.Len};
        ASSERT_EQ(got, EngineLastMatch(needle, false, o, text, from)) << "round " << round << " from " << from;
      }
    }
  }
}

// A pattern stays in its line only if no match can take in a line break and its anchors mean the
// same for a line as for the text. "^" and "$" pass since they work per line, while "\\A" and
// "\\z" refer to the whole text. Negated classes fail unless they exclude the break, and "[\\t-z]"
// fails because the range from 9 to 122 contains 10.
TEST(SearchPattern, StaysInLine) {
  struct TCase {
    const char16_t* Pattern;
    bool Stays;
  } cases[] = {
      {u"\\w+Buffer", true},      {u"^abc$", true},         {u"a.b", true},        {u"[a-z]+", true},
      {u"(?<=x)y\\b", true},      {u"(a|b)\\1", true},      {u"[^\\n,]+", true},   {u"[[:alpha:]]+", true},
      {u"(?i)abc", true},         {u"\\s", false},          {u"a\\nb", false},     {u"[^,]+", false},
      {u"\\Aab", false},          {u"ab\\z", false},        {u"ab\\Z", false},     {u"\\Gab", false},
      {u"(?m)a.b", false},        {u"\\W", false},          {u"\\x0a", false},     {u"\\012", false},
      {u"[\\t-z]", false},        {u"[[:space:]]", false},  {u"\\p{Any}", false},  {u"(?~ab)", false},
      {u"\\R", false},            {u"\\D", false},          {u"[a[^b]]", false},   {u"\\12", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegexStaysInLine(c.Pattern), c.Stays) << std::string(c.Pattern, c.Pattern + std::char_traits<char16_t>::length(c.Pattern));
}

TEST(SearchPattern, LineByLineEqualsWholeText) {
  std::mt19937 rng(11);
  const std::vector<std::u16string> pieces = {u"a", u"b", u"ab", u"Buffer", u" ", u"\n", u"\n\n", u"x", u"_", u"猫",
                                              u"1", u"B", u"\r"};
  // Several patterns start before the plain text they must contain: on "abab", "(ab)?ab" is one
  // match of four characters, not two of two. Others read the character before the match, or match
  // nothing at all, where line starts and ends are easily got wrong.
  const std::vector<std::u16string> patterns = {u"\\w+Buffer", u"^a", u"b$",       u"x*",     u"^$",   u"(?<=a)b",
                                                u"(?<!a)b",    u"\\bab\\b", u"a.b",   u"[^\\n]+", u"$",    u"^",
                                                u"(a|b)\\1",   u"\\Bb",     u"(?i)B", u"a(?=\\n)",
                                                u"ab+", u"x?ab", u"(ab)?ab", u"[ab]b_", u"Bu(f)fer", u"a{2}b", u"\\(?Buf"};
  for (int round = 0; round < 40; ++round) {
    std::u16string text = RandomText(rng, pieces, 30 + static_cast<int>(rng() % 60));
    for (const auto& pat : patterns) {
      for (int flags = 0; flags < 4; ++flags) {
        TSearchOptions o;
        o.Regexp = true;
        o.MatchCase = true;
        o.ZeroMatch = flags & 1;
        o.WholeWord = flags & 2;
        TSearchPattern p;
        ASSERT_TRUE(p.Compile(pat, o));
        // This expression names the line break it looks ahead to, so it is not required to be
        // line-bounded; its matches are still compared below.
        if (pat != u"a(?=\\n)") {
          ASSERT_TRUE(p.LineBounded()) << round;
        }
        EXPECT_EQ(AllMatches(p, text), EngineMatches(pat, true, o, text)) << "round " << round;
        const int n = static_cast<int>(text.size());
        // The text has at least 30 characters, so n - 1 is a valid index; n itself also admits an
        // empty match at the end.
        for (int from : {0, n / 4, n / 2, n - 1, n}) {
          TMatch m;
          std::pair<int, int> got{-1, 0};
          if (p.FindBackward(text.data(), n, from, m) == TSearchStatus::Found) got = {m.Pos, m.Len};
          ASSERT_EQ(got, EngineLastMatch(pat, true, o, text, from)) << "round " << round << " from " << from;
        }
      }
    }
  }
}

TEST(SearchPattern, EngineErrorIsNotNotFound) {
  TSearchPattern p;
  TSearchOptions o;
  o.Regexp = true;
  o.MatchCase = true;
  // The nested repeats can split 40 letters in 2^39 ways, and the "!" makes each of them fail. The
  // engine gives up at its retry limit, which must not be passed off as "no match".
  ASSERT_TRUE(p.Compile(u"^(\\w+\\s?)*$", o));
  std::u16string text(40, u'a');
  text += u"!";
  TMatch m;
  EXPECT_EQ(p.FindForward(text.data(), static_cast<int>(text.size()), 0, m), TSearchStatus::Error);
  EXPECT_NE(p.ErrorText().find("retry"), std::string::npos) << p.ErrorText();

  // Replace all then changes nothing and says why.
  TBaseStrings model;
  // The first line does match, so a replacement is already pending when the second line fails. The
  // text must come back unchanged, not half replaced.
  model.SetText(u"ok\n" + text);
  // With the record emptied here, CanUndo can only become true through the replace itself.
  model.ClearUndo();
  p.SetReplacement(u"z");
  TReplaceAllResult r = ReplaceAllInModel(model, p, false);
  EXPECT_EQ(r.Status, TSearchStatus::Error);
  EXPECT_FALSE(r.Error.empty());
  EXPECT_EQ(model.GetText(), u"ok\n" + text);
  EXPECT_FALSE(model.CanUndo());
}

TEST(SearchPattern, CancelStopsALongSearch) {
  // The flag is set before the search begins, so the first look at it stops the work. It is
  // declared before the pattern that is given its address and therefore outlives it.
  std::atomic<bool> cancel{true};
  TSearchPattern p;
  TSearchOptions o;
  o.Regexp = true;
  ASSERT_TRUE(p.Compile(u"zz\\d", o));
  p.SetCancel(&cancel);
  std::u16string text;
  // The pattern does not occur in these 80000 characters, so an ignored flag would show up as
  // NotFound.
  for (int i = 0; i < 20000; ++i) text += u"abc\n";
  TMatch m;
  EXPECT_EQ(p.FindForward(text.data(), static_cast<int>(text.size()), 0, m), TSearchStatus::Cancelled);
}

// ---- find next / previous from a selection

TEST(FindInModel, StartAndSkip) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Pattern;
    int Anchor, Caret, LastMatch;
    bool Forward;
    int Expect;  // -1: not found
  } cases[] = {
      {u"aaa", u"aa", 0, 0, -1, true, 0},
      {u"aaa", u"aa", 0, 0, 0, true, 1},         // caret on the last match: skipped, overlap allowed
      {u"aaa", u"aa", 0, 2, 0, true, 1},         // the found match still selected
      {u"abcabc", u"abc", 6, 6, -1, false, 3},
      {u"abcabc", u"abc", 3, 6, 3, false, 0},    // previous with a match selected
      {u"abc xyz", u"abc", 4, 4, -1, true, -1},  // no wrap-around forward
      {u"xyz abc", u"abc", 2, 2, -1, false, -1}, // nor backward
  };
  for (const auto& c : cases) {
    TBaseStrings model;
    model.SetText(c.Text);
    model.SetAnchorPos(c.Anchor);
    model.SetCaretPos(c.Caret);
    TSearchPattern p;
    ASSERT_TRUE(p.Compile(c.Pattern, {}));
    // The state tells the search where the last match began. In "aaa" with the caret at 0, "aa" is
    // found at 0 when this is -1, but at 1 when it is 0, because that match is then skipped.
    TFindState state{c.LastMatch};
    TMatch m;
    TSearchStatus s = FindInModel(model, p, c.Forward, false, state, m);
    EXPECT_EQ(s == TSearchStatus::Found ? m.Pos : -1, c.Expect) << std::u16string(c.Text).size();
  }
}

// ---- replace all

// The loop as written: search the partly replaced text, replace, go on behind the replacement.
int NaiveReplaceAll(std::u16string& w, TSearchPattern& p, int from = 0) {
  int a = from, n = 0;
  TMatch m;
  for (;;) {
    if (p.FindForward(w.data(), static_cast<int>(w.size()), a, m) != TSearchStatus::Found) break;
    ++n;
    std::u16string rep;
    // The replacement is built before the text is edited, because the match and its groups refer
    // to the text as it was searched.
    p.AppendReplacement(rep, w.data(), m);
    w.replace(static_cast<size_t>(m.Pos), static_cast<size_t>(m.Len), rep);
    a = m.Pos + static_cast<int>(rep.size());
    // An empty match also steps over the character behind it, or it would be found again without
    // end. With "x*" and "-", "ab" becomes "-ab" and goes on at 2, then becomes "-a-b" and stops
    // at 4, so nothing is inserted at the end.
    if (m.Len == 0) ++a;
    if (a >= static_cast<int>(w.size())) break;
  }
  return n;
}

TEST(ReplaceAll, OnePassEqualsTheLoop) {
  std::mt19937 rng(3);
  const std::vector<std::u16string> pieces = {u"a", u"b", u"ab", u" ", u"\n", u"x", u"cat", u"猫", u"_"};
  // Many of these patterns look at text that an earlier replacement has changed. With "(?<=b)a"
  // and "b", "baa" becomes "bba" and then "bbb", two replacements, though in the original the
  // second a does not follow a b. The single pass has to reproduce this without editing the text.
  struct TCase {
    const char16_t* Pattern;
    const char16_t* Replacement;
    bool Regexp, WholeWord;
  } cases[] = {
      {u"a", u"b", false, false},        {u"ab", u"", false, false},       {u"a", u"aa", false, true},
      {u"(?<=b)a", u"b", true, false},    {u"(?<!a)b", u"a", true, false},   {u"\\ba", u"xa", true, false},
      {u"^a", u"\\na", true, false},      {u"x*", u"-", true, false},       {u"(a)(b)", u"$2$1", true, false},
      {u"b$", u"", true, false},          {u"a|b", u"ab", true, true},       {u"(?<=ab)", u"!", true, false},
      {u"\\Ba", u"a ", true, false},      {u"cat", u"$0$0", true, false},   {u"[ab]+", u"\\t", true, false},
  };
  for (int round = 0; round < 150; ++round) {
    std::u16string text = RandomText(rng, pieces, 20 + static_cast<int>(rng() % 50));
    for (const auto& c : cases) {
      TSearchOptions o;
      o.MatchCase = true;
      o.Regexp = c.Regexp;
      o.WholeWord = c.WholeWord;
      TSearchPattern p;
      ASSERT_TRUE(p.Compile(c.Pattern, o));
      p.SetReplacement(c.Replacement);
      std::u16string naive = text;
      int n = NaiveReplaceAll(naive, p);
      TReplacedSpan span;
      TSearchStatus s = ReplaceAllInText(text.data(), static_cast<int>(text.size()), p, span);
      ASSERT_EQ(span.Count, n) << round;
      ASSERT_EQ(s, n > 0 ? TSearchStatus::Found : TSearchStatus::NotFound);
      if (n == 0) continue;
      // Start and End are positions in the original text, and Text stands for everything between
      // them, including the unchanged parts between matches.
      std::u16string ours = text.substr(0, static_cast<size_t>(span.Start)) + span.Text +
                            text.substr(static_cast<size_t>(span.End));
      EXPECT_EQ(ours, naive) << "round " << round;
      // From a start inside the text: what lies before it is left alone but still seen.
      const int from = static_cast<int>(rng() % text.size());
      std::u16string naiveFrom = text;
      const int nFrom = NaiveReplaceAll(naiveFrom, p, from);
      TReplacedSpan spanFrom;
      ReplaceAllInText(text.data(), static_cast<int>(text.size()), p, spanFrom, nullptr, from);
      ASSERT_EQ(spanFrom.Count, nFrom) << round << " from " << from;
      if (nFrom == 0) continue;
      EXPECT_GE(spanFrom.Start, from);
      EXPECT_EQ(text.substr(0, static_cast<size_t>(spanFrom.Start)) + spanFrom.Text +
                    text.substr(static_cast<size_t>(spanFrom.End)),
                naiveFrom)
          << "round " << round << " from " << from;
    }
  }
}

TEST(ReplaceAll, OneUndoRecordAndSelection) {
  TBaseStrings model;
  model.SetText(u"xaaax\nab");
  model.ClearUndo();
  model.SetAnchorPos(1);
  model.SetCaretPos(4);
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  ASSERT_TRUE(p.Compile(u"a", o));
  p.SetReplacement(u"b");
  // The selection from 1 to 4 covers "aaa", so the a in the second line is left alone; the three
  // replacements share one undo record.
  TReplaceAllResult r = ReplaceAllInModel(model, p, true);
  EXPECT_EQ(r.Status, TSearchStatus::Found);
  EXPECT_EQ(r.Count, 3);
  EXPECT_EQ(model.GetText(), u"xbbbx\nab");
  EXPECT_EQ(model.UndoCount(), 1);

  // Over the whole text only the a at index 6 is left, since the first call already turned the
  // others into b.
  r = ReplaceAllInModel(model, p, false);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(model.GetText(), u"xbbbx\nbb");
  EXPECT_EQ(model.UndoCount(), 2);
  model.Undo();
  model.Undo();
  EXPECT_EQ(model.GetText(), u"xaaax\nab");
}

TEST(ReplaceAll, EmptyMatchesTerminateAndEscapes) {
  TBaseStrings model;
  model.SetText(u"ab\tc");
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  // Both strings hold a backslash and a letter, not a control character; this switch gives them
  // their meaning as tab and line break in a plain search.
  o.EscSeq = true;
  ASSERT_TRUE(p.Compile(u"\\t", o));
  p.SetReplacement(u"\\n");
  EXPECT_EQ(ReplaceAllInModel(model, p, false).Count, 1);
  EXPECT_EQ(model.GetText(), u"ab\nc");

  // The reset drops EscSeq and MatchCase. The count expected below relies on default options that
  // accept empty matches.
  o = {};
  o.Regexp = true;
  ASSERT_TRUE(p.Compile(u"x*", o));
  p.SetReplacement(u"-");
  // The four empty matches lie before a, b, the line break and c. The loop ends once c has been
  // stepped over, so no "-" follows it.
  EXPECT_EQ(ReplaceAllInModel(model, p, false).Count, 4);
  EXPECT_EQ(model.GetText(), u"-a-b-\n-c");
}

}  // namespace
}  // namespace qarvin
