/*
 * Checks a string list that can keep itself sorted, through its edits, its two text forms and its
 * files. Two small helpers turn a vector into a list and back, so a test can state the whole
 * content before and after a call. The sorted flag, the duplicates rule and case sensitivity act
 * together: they decide where Add puts an item, whether it goes in, and how IndexOf searches. A
 * randomized test holds the bulk path of SetText to the results of adding line by line.
 */
#include "scriptlib/WideStringList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace qarvin {
namespace {

using TItems = std::vector<std::u16string>;

TItems Items(const TWideStringList& l) {
  TItems out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Item(i));
  return out;
}

// Starts from an unsorted list, so the items keep the given order and duplicates stay.
TWideStringList Make(const TItems& items) {
  TWideStringList l;
  for (const auto& s : items) l.Add(s);
  return l;
}

TEST(WideStringList, SortedAddFollowsTheDuplicatesRule) {
  TWideStringList l = Make({u"pear", u"apple", u"fig"});
  l.SetSorted(true);
  EXPECT_EQ(Items(l), (TItems{u"apple", u"fig", u"pear"}));
  // The sorted list puts the item where it belongs and returns that place: between "apple" at 0
  // and "fig".
  EXPECT_EQ(l.Add(u"banana"), 1);

  EXPECT_EQ(l.Add(u"fig"), 2);  // ignored: the existing index, nothing added
  EXPECT_EQ(l.Count(), 4);
  l.SetDuplicates(1);
  // Rule 1 accepts the duplicate. The index returned is 2 as before, but the count goes from 4 to
  // 5.
  EXPECT_EQ(l.Add(u"fig"), 2);
  EXPECT_EQ(l.Count(), 5);
  l.SetDuplicates(2);
  // Caught by hand, not with EXPECT_THROW, so that the fault inside the error can be checked too.
  try {
    l.Add(u"fig");
    ADD_FAILURE() << "no error";
  } catch (const TStringListError& e) {
    EXPECT_EQ(e.Fault(), TListFault::Duplicate);
  }
  EXPECT_EQ(l.Count(), 5);
  l.SetDuplicates(3);  // out of range counts as ignore
  EXPECT_EQ(l.Duplicates(), TDuplicates::Ignore);
  // An unsorted list takes every duplicate.
  TWideStringList u = Make({u"a", u"a"});
  EXPECT_EQ(u.Count(), 2);
}

TEST(WideStringList, ComparisonWithAndWithoutCase) {
  TWideStringList l = Make({u"b", u"B", u"a", u"C", u"Ä", u"ä"});
  l.Sort();
  // In code units B is 0x42, C 0x43, a 0x61, b 0x62, Ä 0xC4 and ä 0xE4, so capitals come before
  // small letters within each range.
  EXPECT_EQ(Items(l), (TItems{u"B", u"C", u"a", u"b", u"Ä", u"ä"}));  // code-unit order
  EXPECT_EQ(l.IndexOf(u"c"), -1);
  l.SetCaseSensitive(false);
  // Sort arranges the items once and does not make the list a sorted one. The change of case rule
  // therefore leaves the order alone, and "C" is still at 1.
  EXPECT_EQ(l.IndexOf(u"c"), 1);
  EXPECT_EQ(l.IndexOf(u"Ä"), 4);  // the first equal item
  l.SetSorted(true);
  // Folded, the order is a, then the two b, C, and the two ä. Compare is used because "B" and "b"
  // are equal now, and which of them comes first is not part of the test.
  EXPECT_EQ(l.Compare(l.Item(0), u"A"), 0);
  EXPECT_EQ(l.Compare(l.Item(2), u"b"), 0);
  EXPECT_EQ(l.Compare(l.Item(3), u"c"), 0);
  EXPECT_EQ(l.IndexOf(u"c"), 3);  // by binary search
  EXPECT_EQ(l.Add(u"Ä"), 4);      // "Ä" and "ä" fold together: the first of them, nothing added
  EXPECT_EQ(l.Count(), 6);
  // Back to case: the sorted list is sorted again with the new comparison.
  l.SetCaseSensitive(true);
  EXPECT_EQ(Items(l), (TItems{u"B", u"C", u"a", u"b", u"Ä", u"ä"}));
}

// Each failure names its fault and leaves the list as it was; removing words its range error on its own.
TEST(WideStringList, IndexAndSortedErrors) {
  // Three items make 3 the first bad index for reading, removing and exchanging, but Insert may
  // still append at 3, so its row uses 4. Move reports a bad source as a removal fault and a bad
  // target as an index fault. Its target must be below 3, because the item leaves its old place
  // first.
  const struct {
    const char* name;
    bool sorted;
    std::function<void(TWideStringList&)> call;
    TListFault fault;
  } cases[] = {
      {"Remove below", false, [](TWideStringList& l) { l.Remove(-1); }, TListFault::RemoveIndexRange},
      {"Remove past", false, [](TWideStringList& l) { l.Remove(3); }, TListFault::RemoveIndexRange},
      {"Exchange", false, [](TWideStringList& l) { l.Exchange(0, 3); }, TListFault::IndexRange},
      {"Insert past", false, [](TWideStringList& l) { l.Insert(4, u"x"); }, TListFault::IndexRange},
      {"Insert sorted", true, [](TWideStringList& l) { l.Insert(0, u"x"); }, TListFault::InsertSorted},
      {"Item read", false, [](TWideStringList& l) { (void)l.Item(3); }, TListFault::IndexRange},
      {"Item write", false, [](TWideStringList& l) { l.SetItem(-1, u"x"); }, TListFault::IndexRange},
      {"Item write sorted", true, [](TWideStringList& l) { l.SetItem(0, u"x"); }, TListFault::AssignSorted},
      {"Move from", false, [](TWideStringList& l) { l.Move(3, 0); }, TListFault::RemoveIndexRange},
      {"Move to", false, [](TWideStringList& l) { l.Move(0, 3); }, TListFault::IndexRange},
      {"Move sorted", true, [](TWideStringList& l) { l.Move(0, 1); }, TListFault::InsertSorted},
  };
  for (const auto& c : cases) {
    // The items are already in order, so turning sorting on does not rearrange them and one final
    // comparison serves both kinds of row.
    TWideStringList l = Make({u"a", u"b", u"c"});
    l.SetSorted(c.sorted);
    try {
      c.call(l);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const TStringListError& e) {
      EXPECT_EQ(e.Fault(), c.fault) << c.name;
    }
    // Move(0, 3) is the telling case: "a" must still be in the list although its target was
    // refused.
    EXPECT_EQ(Items(l), (TItems{u"a", u"b", u"c"})) << c.name;
  }
}

TEST(WideStringList, InsertMoveExchange) {
  TWideStringList l = Make({u"a", u"b", u"c", u"d"});
  // The target is the index the item has afterwards: "a" ends at 3, and the next call brings it to
  // 1.
  l.Move(0, 3);
  EXPECT_EQ(Items(l), (TItems{u"b", u"c", u"d", u"a"}));
  l.Move(3, 1);
  EXPECT_EQ(Items(l), (TItems{u"b", u"a", u"c", u"d"}));
  l.Exchange(0, 3);
  // The list holds four items, so index 4 appends.
  l.Insert(4, u"e");
  l.Insert(0, u"0");
  EXPECT_EQ(Items(l), (TItems{u"0", u"d", u"a", u"c", u"b", u"e"}));
  l.Remove(5);
  l.SetItem(0, u"z");
  EXPECT_EQ(Items(l), (TItems{u"z", u"d", u"a", u"c", u"b"}));
}

TEST(WideStringList, TextLines) {
  // CR, LF and the pair CR LF each end one line. A line end that closes the text adds no further
  // item, so two lines with two line ends give two items, while "\r\r" gives two empty ones.
  const struct {
    std::u16string text;
    TItems items;
  } cases[] = {
      {u"", {}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\rb\n\nc", {u"a", u"b", u"", u"c"}},
      {u"\r\r", {u"", u""}},
      {u"\n", {u""}},
  };
  for (const auto& c : cases) {
    // The old item must be gone afterwards, even when the new text is empty.
    TWideStringList l = Make({u"old"});
    l.SetText(c.text);
    // Narrowing the characters for the message works here because the texts are plain ASCII.
    EXPECT_EQ(Items(l), c.items) << std::string(c.text.begin(), c.text.end());
  }
  // The last item gets a line end as well, so SetText on the result gives the same items again.
  EXPECT_EQ(Make({u"a", u"", u"b"}).Text(), u"a\n\nb\n");
  EXPECT_EQ(Make({}).Text(), u"");
}

TEST(WideStringList, DelimitedTextWritten) {
  // An item is quoted when it contains a blank, a tab, the delimiter or the quote, and a quote
  // inside it is doubled. A lone empty item is written as a pair of quotes, since an empty text
  // stands for a list without items. Beside other items an empty one needs no quotes: the
  // delimiters show it, as in ",x,".
  const struct {
    TItems items;
    char16_t delimiter, quote;
    std::u16string text;
  } cases[] = {
      {{u"a b", u"c"}, u',', u'"', u"\"a b\",c"},
      {{u""}, u',', u'"', u"\"\""},
      {{}, u',', u'"', u""},
      {{u"", u"x", u""}, u',', u'"', u",x,"},
      {{u"say \"hi\"", u"a,b", u"tab\there", u"ok"}, u',', u'"', u"\"say \"\"hi\"\"\",\"a,b\",\"tab\there\",ok"},
      {{u"it's", u"a;b", u"c,d"}, u';', u'\'', u"'it''s';'a;b';c,d"},
  };
  for (const auto& c : cases) {
    TWideStringList l = Make(c.items);
    l.SetDelimiter(c.delimiter);
    l.SetQuoteChar(c.quote);
    EXPECT_EQ(l.DelimitedText(), c.text);
  }
}

TEST(WideStringList, DelimitedTextRead) {
  // Blanks around items are skipped, and a closing quote ends its item even without a delimiter,
  // so "a"b gives two items. The row with the NUL passes its length of 6, because a string built
  // from the literal alone would stop at the NUL and never hold the rest.
  const struct {
    std::u16string text;
    TItems items;
  } cases[] = {
      {u"", {}},
      {u"a,b,c", {u"a", u"b", u"c"}},
      {u"  a , b\t,c  ", {u"a", u"b", u"c"}},
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"\"say \"\"hi\"\"\",x", {u"say \"hi\"", u"x"}},
      {u"a,", {u"a", u""}},            // a delimiter at the very end adds an empty item
      {u"a, ", {u"a"}},                // but not when blanks follow it
      {u",a", {u"", u"a"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a b", {u"a", u"b"}},          // a blank ends an unquoted item
      {u"\"a\"b,c", {u"a", u"b", u"c"}},
      {u"\"open", {u"open"}},          // an unclosed quote runs to the end
      {u"\"\"", {u""}},
      {std::u16string(u"a,b\0,c", 6), {u"a", u"b"}},  // a NUL ends the text
  };
  for (const auto& c : cases) {
    TWideStringList l = Make({u"old"});
    l.SetDelimitedText(c.text);
    EXPECT_EQ(Items(l), c.items) << std::string(c.text.begin(), c.text.end());
  }
  // Written and read back: the same items.
  TWideStringList l = Make({u"x y", u"", u"q\"uote", u"a,b", u"plain"});
  TWideStringList back;
  // The text between is "x y",,"q""uote","a,b",plain, which covers quoting, doubling and an empty
  // item in the middle.
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_EQ(Items(back), Items(l));
  // A sorted list sorts what it reads.
  TWideStringList s;
  s.SetSorted(true);
  s.SetDelimitedText(u"c,a,b,a");
  // Four items are read and three stay: the second "a" falls to the ignore rule, which this list
  // has not changed.
  EXPECT_EQ(Items(s), (TItems{u"a", u"b", u"c"}));
}

// Text set on a sorted list is settled in one sort; it must leave the list (and the error) exactly as
// adding the lines one by one does, for every duplicates rule and comparison.
TEST(WideStringList, SortedTextEqualsAddingOneByOne) {
  // The fixed seed gives the same lines in each run, so a reported round can be repeated.
  std::mt19937 rng(3);
  // So few pieces, some differing just in case, make duplicates frequent under both comparisons.
  const std::u16string pieces[] = {u"", u"a", u"A", u"b", u"B", u"ab", u"aB"};
  for (int round = 0; round < 300; ++round) {
    TItems lines(rng() % 12);
    std::u16string text;
    for (auto& line : lines) {
      line = pieces[rng() % std::size(pieces)];
      // Ending each line, the last included, keeps a final empty line: without its line end
      // SetText would give one item less.
      text += line + u"\n";
    }
    for (int dup = 0; dup <= 2; ++dup) {
      for (bool caseSensitive : {true, false}) {
        TWideStringList single, bulk;
        for (TWideStringList* l : {&single, &bulk}) {
          // The rules are set while the lists are empty, so both start from the same state.
          l->SetCaseSensitive(caseSensitive);
          l->SetSorted(true);
          l->SetDuplicates(dup);
        }
        bool singleFailed = false, bulkFailed = false;
        try {
          // Under rule 2 the first duplicate ends the loop and the lines before it stay. For b, a,
          // b, A the list is left with a and b, and SetText has to stop at the same point.
          for (const auto& line : lines) single.Add(line);
        } catch (const TStringListError&) {
          singleFailed = true;
        }
        try {
          bulk.SetText(text);
        } catch (const TStringListError&) {
          bulkFailed = true;
        }
        ASSERT_EQ(Items(bulk), Items(single)) << "round " << round << " dup " << dup << " case " << caseSensitive;
        ASSERT_EQ(bulkFailed, singleFailed) << "round " << round;
      }
    }
  }
}

TEST(WideStringList, Files) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("scriptlib-list-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "l.txt").string();
  TWideStringList l;
  EXPECT_FALSE(l.LoadFromFile((dir / "missing").string()));
  EXPECT_EQ(l.FileInfo().CodePage, -1);
  // The last line has no line end, and it must still be read as an item.
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\r\n\xe3\x81\x82";
  ASSERT_TRUE(l.LoadFromFile(path));
  EXPECT_EQ(Items(l), (TItems{u"one", u"two", u"あ"}));
  EXPECT_EQ(l.FileInfo().CodePage, 65001);
  EXPECT_EQ(l.FileInfo().RetCode, 0);
  ASSERT_TRUE(l.SaveToFile(path, 65001, 2));
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Saving ends the last item with a line feed, which the file read above did not have.
  EXPECT_EQ(bytes.str(), "one\ntwo\n\xe3\x81\x82\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qarvin
