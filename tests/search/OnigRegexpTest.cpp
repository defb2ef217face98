/*
 * Checks the Oniguruma binding: compiling, searching in both directions, reading groups, expanding
 * replacement templates, and reporting failure when no usable library is there. A search needs a
 * compiled pattern and a subject, in either order; SearchWord or Search then leaves its result in
 * MatchPos, MatchLen and MatchEnd, which are one-based and count UTF-16 units. The subject is
 * passed without a length, so the length goes in with each search call, followed by a range that
 * limits where a match may start. Groups and templates read the latest match, so they are tested
 * right after a search.
 */
#include "search/OnigRegexp.h"

#include <gtest/gtest.h>

namespace qarvin {
namespace {

int Len(const std::u16string& s) { return static_cast<int>(s.size()); }

// Searches Subject forward from its start for Pattern; returns MatchPos or -1.
struct Finder {
  // The regexp stays the first member because the tests fill this struct by position, as in Finder
  // f{TOnigRegexp(), text}.
  TOnigRegexp R;
  std::u16string Subject;
  // Sets the subject and compiles again on each call, so a test may change Subject or a switch
  // such as MatchCase between calls. Compile's result is not looked at: a pattern that fails to
  // compile also ends as -1.
  int Find(const std::u16string& pattern, bool regex = true, int start = 1) {
    R.SetSubject(Subject.data());
    R.Compile(pattern, regex);
    return R.SearchWord(start, Len(Subject), Len(Subject)) ? R.MatchPos : -1;
  }
};

TEST(OnigRegexpTest, LibraryLoads) {
  TOnigRegexp r;
  EXPECT_TRUE(RegexLibrary().Available());
  EXPECT_NE(RegexLibrary().Version(), "");
  // rfind with position 0 can match only at index 0, which makes this a prefix test; the version
  // number behind the prefix is left open.
  EXPECT_EQ(RegexLibrary().AboutText().rfind("Oniguruma regular expressions library (onig.dll ver ", 0), 0u);
}

TEST(OnigRegexpTest, PositionsAreOneBasedCharacters) {
  Finder f{TOnigRegexp(), u"漢字 abc 𠀋x"};
  EXPECT_EQ(f.Find(u"abc"), 4);
  EXPECT_EQ(f.R.MatchLen, 3);
  // MatchEnd is the position just behind the match: 4 + 3 = 7.
  EXPECT_EQ(f.R.MatchEnd, 7);
  EXPECT_EQ(f.Find(u"x"), 10);  // a surrogate pair counts as two characters
  // Position 5 is the b, so the match is "bc"; a start of 1 would give "abc" at 4.
  EXPECT_EQ(f.Find(u"[a-c]+", true, 5), 5);
  EXPECT_EQ(f.Find(u"zzz"), -1);
  EXPECT_EQ(f.R.MatchPos, -1);
  EXPECT_EQ(f.R.MatchLen, -1);
  EXPECT_EQ(f.R.MatchEnd, -1);
}

TEST(OnigRegexpTest, ForwardStartAtRangeLeavesMatchAlone) {
  std::u16string s = u"abc";
  TOnigRegexp r;
  r.SetSubject(s.data());
  r.Compile(u"b", true);
  ASSERT_TRUE(r.SearchWord(1, 3, 3));
  // Start 3 is index 2, which equals the range, so there is no start position to try. The call
  // fails before it touches the result, and the b found at 2 stays.
  EXPECT_FALSE(r.Search(3, 3, 2));
  EXPECT_EQ(r.MatchPos, 2);
}

TEST(OnigRegexpTest, RangeBoundsTheStartNotTheEnd) {
  std::u16string s = u"xEOTab EOT";
  TOnigRegexp r;
  r.SetSubject(s.data());
  for (bool regex : {false, true}) {
    r.Compile(u"EOT", regex);
    // The match covers indexes 1 to 3 and so runs past range 2; only its start has to lie below
    // the range.
    ASSERT_TRUE(r.SearchWord(1, Len(s), 2));  // starts at index 1, inside the range of start positions
    EXPECT_EQ(r.MatchPos, 2);
    EXPECT_FALSE(r.SearchWord(3, Len(s), 7));  // the next one starts at index 7, past the range
    EXPECT_EQ(r.MatchPos, -1);
  }
}

TEST(OnigRegexpTest, CaseAndLiteralSyntax) {
  Finder f{TOnigRegexp(), u"xx ABC a.c"};
  f.R.MatchCase = false;
  EXPECT_EQ(f.Find(u"abc", false), 4);
  // Read as an expression with case ignored, this pattern would already match ABC at 4.
  EXPECT_EQ(f.Find(u"a.c", false), 8);  // the dot is literal
  f.R.MatchCase = true;
  EXPECT_EQ(f.Find(u"abc", false), -1);
  EXPECT_EQ(f.Find(u"A.C", true), 4);
}

TEST(OnigRegexpTest, ZeroMatchSwitch) {
  Finder f{TOnigRegexp(), u"aaxbb"};
  // With ZeroMatch off, the empty matches at 1 and 2 are passed over until the real x at 3.
  EXPECT_EQ(f.Find(u"x*"), 3);
  EXPECT_EQ(f.R.MatchLen, 1);
  f.R.ZeroMatch = true;
  EXPECT_EQ(f.Find(u"x*"), 1);
  EXPECT_EQ(f.R.MatchLen, 0);
}

TEST(OnigRegexpTest, WholeWordSkipsPartialMatches) {
  Finder f{TOnigRegexp(), u"concat cat"};
  f.R.WholeWord = true;
  // The cat inside concat, at 4, is rejected and the search goes on to the separate word at 8.
  EXPECT_EQ(f.Find(u"cat"), 8);
  f.Subject = u"concat";
  EXPECT_EQ(f.Find(u"cat"), -1);
  // An empty match that is never a whole word still lets the search end.
  f.Subject = u"abc";
  f.R.ZeroMatch = true;
  EXPECT_EQ(f.Find(u"x*"), -1);
}

TEST(OnigRegexpTest, BackwardSearch) {
  std::u16string s = u"abcabc";
  TOnigRegexp r;
  r.SetSubject(s.data());
  r.Compile(u"abc", true);
  r.Forward = false;
  // Start 7 is one behind the last of six characters, which is where a backward search over the
  // whole text begins.
  ASSERT_TRUE(r.SearchWord(7, 6, 6));
  EXPECT_EQ(r.MatchPos, 4);
  // Going on from one before the last match, here 3, keeps the search from finding the same match
  // again.
  ASSERT_TRUE(r.SearchWord(r.MatchPos - 1, 6, 6));
  EXPECT_EQ(r.MatchPos, 1);
  EXPECT_FALSE(r.SearchWord(r.MatchPos - 1, 6, 6));  // nothing before the text start, and no stray read
  // Whole-word filtering backwards.
  std::u16string w = u"cat concat x";
  r.SetSubject(w.data());
  r.Compile(u"cat", true);
  r.WholeWord = true;
  ASSERT_TRUE(r.SearchWord(Len(w) + 1, Len(w), Len(w)));
  // Going backward, the cat inside concat at 8 comes first and is rejected, which leaves the word
  // at 1.
  EXPECT_EQ(r.MatchPos, 1);
}

TEST(OnigRegexpTest, GroupsAndReplacement) {
  std::u16string s = u"xab";
  TOnigRegexp r;
  r.SetSubject(s.data());
  r.Compile(u"(a)(b)(z)?", true);
  ASSERT_TRUE(r.SearchWord(1, 3, 3));
  TOnigSubMatchArray g;
  // Old contents make sure that GetGroups also clears the entries that have no match.
  g.fill(u"stale");
  r.GetGroups(g);
  EXPECT_EQ(g[0], u"ab");
  EXPECT_EQ(g[1], u"a");
  EXPECT_EQ(g[2], u"b");
  EXPECT_EQ(g[3], u"");  // did not take part
  EXPECT_EQ(g[9], u"");  // does not exist
  struct Case {
    const char16_t* Template;
    const char16_t* Result;
  };
  // An unknown escape or a dollar before a letter is kept as it stands, while a lone dollar or
  // backslash at the end is dropped. An escaped backslash gives one backslash, and the n behind it
  // is then plain text.
  const Case cases[] = {
      {u"[$1]", u"[a]"},    {u"$9", u""},         {u"a\\tb", u"a\tb"}, {u"a\\qb", u"a\\qb"},
      {u"$2$1$0", u"baab"}, {u"$x", u"$x"},       {u"\\\\n", u"\\n"},  {u"a$", u"a"},
      {u"a\\", u"a"},       {u"\\n\\r", u"\n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(r.ExpandReplace(c.Template), c.Result) << std::u16string(c.Template).size();
  // A new subject drops the old match's groups: they would point into the old text.
  std::u16string other = u"z";
  r.SetSubject(other.data());
  r.GetGroups(g);
  EXPECT_EQ(g[1], u"");
  EXPECT_EQ(r.ExpandReplace(u"[$1]"), u"[]");
  // So does a failed search.
  r.SetSubject(s.data());
  ASSERT_TRUE(r.SearchWord(1, 3, 3));
  // From position 3 only the b is left, so the pattern cannot match.
  EXPECT_FALSE(r.SearchWord(3, 3, 3));
  r.GetGroups(g);
  EXPECT_EQ(g[0], u"");
}

TEST(OnigRegexpTest, ExpandWithGroupsAndUnescape) {
  TOnigSubMatchArray g;
  g[1] = u"EOT";
  // The doubled dollar gives one dollar, and the 1 behind it is then ordinary text, not a group
  // number.
  EXPECT_EQ(TOnigRegexp::ExpandWithGroups(u"$$1", g), u"$1");
  EXPECT_EQ(TOnigRegexp::ExpandWithGroups(u"^$1$", g), u"^EOT");
  EXPECT_EQ(TOnigRegexp::ExpandWithGroups(u"$2\\d$q", g), u"\\d$q");
  EXPECT_EQ(TOnigRegexp::Unescape(u"a\\\\nb"), u"a\\nb");
  // Unescape keeps a backslash at the end, while ExpandReplace drops it.
  EXPECT_EQ(TOnigRegexp::Unescape(u"ab\\"), u"ab\\");
  EXPECT_EQ(TOnigRegexp::Unescape(u"\\t\\n\\r\\x"), u"\t\n\r\\x");
}

TEST(OnigRegexpTest, BadPatternAndMissingSubject) {
  TOnigRegexp r;
  EXPECT_FALSE(r.Compile(u"(unclosed", true));
  EXPECT_FALSE(r.Compiled());
  std::u16string s = u"(unclosed";
  r.SetSubject(s.data());
  EXPECT_FALSE(r.SearchWord(1, Len(s), Len(s)));
  TOnigRegexp fresh;
  fresh.Compile(u"a", true);
  EXPECT_FALSE(fresh.SearchWord(1, 1, 1));  // no subject yet
  // Positions outside the text find nothing instead of reading outside it.
  std::u16string t = u"aaa";
  fresh.SetSubject(t.data());
  EXPECT_FALSE(fresh.SearchWord(0, 3, 3));
  EXPECT_FALSE(fresh.SearchWord(9, 3, 12));
  // A range beyond the text is accepted, unlike a start beyond it.
  EXPECT_TRUE(fresh.SearchWord(1, 3, 99));
}

TEST(OnigRegexpTest, WithoutTheLibraryNothingIsFound) {
  TRegexLibrary missing;
  EXPECT_FALSE(missing.Load("/nonexistent/DLL/libonig.so.5"));
  EXPECT_FALSE(missing.Available());
  EXPECT_EQ(missing.Version(), "");
  // The binding can be given its own library object, so the missing one here leaves the shared
  // library alone.
  TOnigRegexp r(missing);
  std::u16string s = u"abc";
  r.SetSubject(s.data());
  EXPECT_FALSE(r.Compile(u"b", true));
  EXPECT_FALSE(r.SearchWord(1, 3, 3));
  EXPECT_FALSE(r.Search(1, 3, 3));
  TOnigSubMatchArray g;
  r.GetGroups(g);
  EXPECT_EQ(g[0], u"");
  EXPECT_EQ(r.ExpandReplace(u"[$0]"), u"[]");
  // A library without the entry points counts as missing too.
  TRegexLibrary wrong;
  EXPECT_FALSE(wrong.Load("libc.so.6"));
  TOnigRegexp w(wrong);
  EXPECT_FALSE(w.Compile(u"b", true));
}

TEST(OnigRegexpTest, DefaultInstanceIsShared) {
  EXPECT_EQ(&DefaultRegexp(), &DefaultRegexp());
  std::u16string s = u"one two";
  TOnigRegexp& r = DefaultRegexp();
  // Switches set by an earlier user of the shared object stay in force, so all four are set before
  // searching.
  r.MatchCase = true;
  r.WholeWord = false;
  r.ZeroMatch = false;
  r.Forward = true;
  r.SetSubject(s.data());
  r.Compile(u"t\\w+", true);
  ASSERT_TRUE(r.SearchWord(1, Len(s), Len(s)));
  EXPECT_EQ(r.MatchPos, 5);
}

}  // namespace
}  // namespace qarvin
