/*
 * Checks the word tables that the highlighter looks things up in: reserved words, bracket pairs,
 * link blocks and the plain text matcher. A reserved word list is filled, sorted with its
 * duplicates dropped, then hashed, and a lookup answers with a position in that list or -1. The
 * bracket and link lists are checked for their order, numbering and independent copies.
 */
#include "syntax/WordTables.h"

#include <gtest/gtest.h>

namespace qarvin {
namespace {

void FillList(TReserveList& list, std::initializer_list<const char16_t*> words) {
  // Hashing comes after sorting because a match is reported as an index into the sorted list.
  for (auto w : words) list.Add(TReserveRec{w, 0x0000FF, clNone, 1, 1});
  list.SortUnique();
  list.BuildHash();
}

TBracketRec Bracket(const char16_t* start, const char16_t* end) {
  TBracketRec r;
  r.StartText = start;
  r.EndText = end;
  return r;
}

int Match(const TReserveList& list, const std::u16string& text, int pos = 0) {
  return list.MatchAt(text.data(), static_cast<ptrdiff_t>(text.size()), pos);
}

TEST(ReserveListTest, LookupEdgeCases) {
  TReserveList list(false);
  for (auto w : {u"integer", u"int", u"Int", u"if"}) list.Add(TReserveRec{w});
  EXPECT_EQ(list.SortUnique(), 3u);  // Int collapses into int without case
  list.BuildHash();
  struct Case {
    const char16_t* Text;
    int Pos;
    const char16_t* Word;  // nullptr = no match
  };
  // The list ignores case and holds its words in upper case, so "int" is expected back as INT. A
  // letter or digit right after the word, as in "intx" or "int2", prevents the match.
  const Case cases[] = {
      {u"INTEGER x", 0, u"INTEGER"}, {u"int(", 0, u"INT"}, {u"intx", 0, nullptr}, {u"int2", 0, nullptr},
      {u"in", 0, nullptr},           {u"x if", 2, u"IF"},  {u"int", 0, u"INT"},   {u"integ", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.Text).size());
    int i = Match(list, c.Text, c.Pos);
    if (!c.Word) {
      EXPECT_EQ(i, -1);
    } else {
      // Stops here on -1, which the cast below would turn into a huge index.
      ASSERT_GE(i, 0);
      EXPECT_EQ(list.Items(static_cast<size_t>(i))->Word, c.Word);
    }
  }
  // A character that starts no word costs one empty bucket.
  EXPECT_TRUE(list.GetBucket(u'z').empty());
  EXPECT_TRUE(list.GetBucket(u'漢').empty());
}

TEST(ReserveListTest, CaseSensitiveKeepsCaseVariants) {
  TReserveList list(true);
  FillList(list, {u"Int", u"int", u"int"});
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_GE(Match(list, u"Int"), 0);
  EXPECT_GE(Match(list, u"int"), 0);
  EXPECT_EQ(Match(list, u"INT"), -1);
}

TEST(ReserveListTest, DuplicatesKeepTheFirstEntry) {
  TReserveList list(false);
  // The colours 1, 2 and 3 only tell the entries apart: the survivor must carry 1.
  list.Add(TReserveRec{u"Begin", 1});
  list.Add(TReserveRec{u"BEGIN", 2});
  list.Add(TReserveRec{u"begin", 3});
  list.SortUnique();
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Items(0)->Fore, 1u);
}

TEST(ReserveListTest, AssignCopiesDeeplyAndReindexes) {
  TReserveList a(false);
  FillList(a, {u"while", u"漢字"});
  TReserveList b(true);
  // The target starts out case sensitive and takes over the source's setting. It must still find
  // words after the source is cleared, with no hash call of its own.
  b.Assign(a);
  EXPECT_FALSE(b.CaseSensitive());
  a.Clear();
  EXPECT_GE(Match(b, u"WHILE 1"), 0);
  EXPECT_GE(Match(b, u"漢字"), 0);
  EXPECT_EQ(Match(a, u"while"), -1);
}

TEST(ReserveListTest, WordBeyondTheTextDoesNotMatch) {
  TReserveList list(true);
  FillList(list, {u"return"});
  std::u16string t = u"return";
  // The buffer holds all six letters, but a stated length of 5 must stop the match.
  EXPECT_EQ(list.MatchAt(t.data(), 5, 0), -1);
  EXPECT_EQ(list.MatchAt(t.data(), 6, 0), 0);
}

TEST(BracketListTest, MoveDeleteAndAssign) {
  TBracketList l;
  for (auto s : {u"a", u"b", u"c"}) l.Add(Bracket(s, u"x"));
  // a, b, c becomes b, c, a; deleting index 1 then removes c.
  l.Move(0, 2);
  EXPECT_EQ(l.Items(0)->StartText, u"b");
  EXPECT_EQ(l.Items(2)->StartText, u"a");
  l.Delete(1);
  ASSERT_EQ(l.Count(), 2u);
  TBracketList copy;
  copy.Assign(l);
  l.Items(0)->StartText = u"z";
  EXPECT_EQ(copy.Items(0)->StartText, u"b");
  EXPECT_EQ(copy.Items(0)->Fore, 0x008000u);
}

TEST(BlockListTest, NumbersUseLowSevenBitsAndEmptyLinksAreUnused) {
  TBlockList l;
  l.Items(2)->StartText = u"<?";
  EXPECT_TRUE(l.IsEmpty(2));
  // 2 | 0x80 is 0x82, whose low seven bits are 2, so the end text joins the start text set above.
  // A link with only one of them counts as empty.
  l.Items(2 | 0x80)->EndText = u"?>";
  EXPECT_FALSE(l.IsEmpty(2));
  EXPECT_TRUE(l.IsEmpty(1));
  TBlockList c;
  c.Assign(l);
  EXPECT_EQ(c.Items(2)->EndText, u"?>");
}

TEST(MatchTextAtTest, CaseAndWholeWord) {
  std::u16string t = u"x BEGIN y BEGINx";
  auto n = static_cast<ptrdiff_t>(t.size());
  EXPECT_FALSE(MatchTextAt(t.data(), n, 2, u"begin", true, false));
  EXPECT_TRUE(MatchTextAt(t.data(), n, 2, u"begin", false, true));
  // The second BEGIN covers columns 10 to 14 and an x follows at 15, so it fails only as a whole
  // word.
  EXPECT_FALSE(MatchTextAt(t.data(), n, 10, u"begin", false, true));
  EXPECT_TRUE(MatchTextAt(t.data(), n, 10, u"begin", false, false));
  EXPECT_FALSE(MatchTextAt(t.data(), n, 14, u"Xy", false, false));
}

}  // namespace
}  // namespace qarvin
