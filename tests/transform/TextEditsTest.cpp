/*
 * Tests the text functions that work on plain strings without a model: line prefixes, line-end and
 * comment removal, empty-line deletion, fixed-form escapes and font size steps. Most are tables of
 * input and expected output. Where a function returns an optional, no value means there was
 * nothing to change, which differs from an empty result.
 */
#include <gtest/gtest.h>

#include "transform/TextEdits.h"

namespace qarvin {
namespace {

// There is one prefix more than there are LFs: "\n\n" gets three, and the empty text gets one.
TEST(PrefixLines, BeforeEveryLineAndAfterAFinalLineEnd) {
  struct {
    std::u16string Text, Out;
  } cases[] = {
      {u"one", u"> one"},
      {u"one\ntwo\n", u"> one\n> two\n> "},
      {u"\n\n", u"> \n> \n> "},
      {u"", u"> "},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefixLines(u"> ", c.Text), c.Out) << c.Text.size();
  EXPECT_EQ(PrefixLines(u"", u"a\nb"), u"a\nb");
}

// A lone LF yields an empty string, a real result; only text without an LF yields no value.
TEST(RemoveLineEnds, JoinsLinesOrReportsThatThereWereNone) {
  EXPECT_EQ(RemoveLineEnds(u"a\nb\n\nc\n"), u"abc");
  EXPECT_EQ(RemoveLineEnds(u"\n"), u"");
  EXPECT_FALSE(RemoveLineEnds(u"no line end").has_value());
  EXPECT_FALSE(RemoveLineEnds(u"").has_value());
}

TEST(Comments, TheFirstNonEmptyStartStringIsTheCommentString) {
  EXPECT_EQ(CommentString({u"", u"//", u"#", u""}), u"//");
  EXPECT_EQ(CommentString({u"'", u"//", u"", u""}), u"'");
  EXPECT_EQ(CommentString({u"", u"", u"", u""}), u"");
}

// In "aabb" the middle "ab" goes first, the outer letters then meet as a new "ab", and nothing
// remains.
TEST(Comments, RemovalDeletesEveryOccurrenceAnywhere) {
  struct {
    std::u16string Comment, Text, Out;
  } cases[] = {
      {u"//", u"//a\n  //b\nc // d //", u"a\n  b\nc  d "},
      // Two deletions that bring the pieces of a third together delete that one too.
      {u"ab", u"aabb", u""},
      {u"//", u"///", u"/"},
      // An overlapping pattern: the leftmost occurrence goes first.
      {u"aba", u"ababa", u"ba"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveComments(c.Comment, c.Text), c.Out) << c.Text.size();
  EXPECT_FALSE(RemoveComments(u"//", u"a / b").has_value());
  EXPECT_FALSE(RemoveComments(u"", u"a").has_value());
}

// After text, the first LF ends that line and only the further ones are empty lines: five LFs
// after "z" are four empty lines, and deleting three leaves two LFs. At the start of the text
// every LF counts, so "\n\n\nx" with a run of 2 keeps one.
TEST(DeleteEmptyLines, RunsOfTheChosenLength) {
  struct {
    int Run;
    std::u16string Text, Out;
    int Deleted;
  } cases[] = {
      {1, u"a\n\nb\n\n\n\nc\n", u"a\nb\nc\n", 4},
      {1, u"\n\na", u"a", 2},
      {1, u"a\n\n", u"a\n", 1},  // the empty line at the end has its line end
      {1, u"a\nb", u"a\nb", 0},
      {1, u"", u"", 0},
      // Three at a time: runs of one and two stay, a run of four leaves one, of six none.
      {3, u"x\n\ny\n\n\nz\n\n\n\n\nb\n\n\n\n\n\n\nc", u"x\n\ny\n\n\nz\n\nb\nc", 3},
      {2, u"\n\n\nx", u"\nx", 1},
  };
  for (const auto& c : cases) {
    const TEmptyLineResult r = DeleteEmptyLines(c.Text, c.Run);
    EXPECT_EQ(r.Text, c.Out) << c.Run << " " << c.Text.size();
    EXPECT_EQ(r.Deleted, c.Deleted) << c.Run << " " << c.Text.size();
  }
}

// Only "\r" separates the two modes. An unknown escape keeps its backslash, but a single one at
// the end is dropped: three backslashes become one.
TEST(FixedForms, MenuAndPanelExpandEscapesDifferently) {
  struct {
    std::u16string Text, Menu, Panel;
  } cases[] = {
      {u"a\\nb\\tc", u"a\nb\tc", u"a\nb\tc"},
      {u"x\\ry", u"x\ry", u"x\\ry"},
      {u"back\\\\slash", u"back\\slash", u"back\\slash"},
      {u"\\q stays", u"\\q stays", u"\\q stays"},
      {u"final\\", u"final", u"final"},
      {u"\\\\\\", u"\\", u"\\"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandFixedForm(c.Text, TFixedFormEscapes::Menu), c.Menu);
    EXPECT_EQ(ExpandFixedForm(c.Text, TFixedFormEscapes::PanelInsert), c.Panel);
  }
}

TEST(FontLadder, StepsAlongTheLadderAndStopsAtItsEnds) {
  EXPECT_EQ(LargerFontSize(9), 10);
  EXPECT_EQ(LargerFontSize(10), 10.5);
  EXPECT_EQ(LargerFontSize(19.5), 20);
  EXPECT_EQ(LargerFontSize(20), 20);
  EXPECT_EQ(SmallerFontSize(9), 9);
  EXPECT_EQ(SmallerFontSize(13.5), 13);
  EXPECT_EQ(SmallerFontSize(10.5), 10);
  // Off the ladder nothing moves.
  EXPECT_EQ(LargerFontSize(12.5), 12.5);
  EXPECT_EQ(SmallerFontSize(12.5), 12.5);
  // Sizes beyond the ends are not pulled onto the ladder: 8 does not rise to 9, nor 24 drop to 20.
  EXPECT_EQ(LargerFontSize(8), 8);
  EXPECT_EQ(SmallerFontSize(24), 24);
}

}  // namespace
}  // namespace qarvin
