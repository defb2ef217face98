/*
 * Exercises the text buffer in three areas: editing by position, searching with replacement, and
 * files. The editing tests check the resulting text, the range errors and how the capacity grows.
 * Find reads its options from public fields of the buffer and stores the match there, and a later
 * Replace expands group references from that stored match, so the order of Find, edits and Replace
 * matters. The file tests run in a fixture that gives them a folder of their own, and they compare
 * raw bytes to pin the encoding and line ends.
 */
#include "scriptlib/WideBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace qarvin {
namespace {

TEST(WideBuffer, EditsAtPositions) {
  TWideBuffer b;
  b.Append(u"world");
  b.Insert(0, u"hello ");
  // An index equal to the length is valid for Insert and appends.
  b.Insert(b.Length(), u"!");
  EXPECT_EQ(b.Text(), u"hello world!");
  // The arguments are an index and a count: from "hello world!" the six characters at 5 to 10, "
  // world", go.
  b.Remove(5, 6);
  EXPECT_EQ(b.Text(), u"hello!");
  b.Replace(0, 5, u"bye");
  EXPECT_EQ(b.Text(), u"bye!");
  EXPECT_EQ(b.SubString(1, 2), u"ye");
  EXPECT_EQ(b.SubString(1, 0), u"");
  EXPECT_EQ(b.SubString(99, -1), u"");  // a length that is not positive never looks at the index
  EXPECT_EQ(b.CharCodeAt(3), u'!');
  b.Clear();
  EXPECT_EQ(b.Length(), 0);
  // Clear also gives back the storage: the capacity is 2 again, the value from which the growth
  // test counts its doublings.
  EXPECT_EQ(b.Capacity(), 2u);
}

TEST(WideBuffer, PositionsOutsideRaiseAndChangeNothing) {
  TWideBuffer b;
  b.Append(u"abc");
  // With three characters, Insert accepts 0 to 3, so 4 is the first bad index. The other calls
  // need index plus count to stay within 3: Remove(2, 2) would end at 4 and is refused whole, not
  // cut short.
  const std::function<void()> calls[] = {
      [&] { b.Insert(-1, u"x"); },   [&] { b.Insert(4, u"x"); },     [&] { b.Remove(2, 2); },
      [&] { b.Remove(-1, 1); },      [&] { b.Remove(0, -1); },       [&] { b.Replace(3, 1, u"x"); },
      [&] { b.Replace(1, 5, u"x"); }, [&] { (void)b.SubString(2, 2); }, [&] { (void)b.SubString(-1, 1); },
      [&] { (void)b.CharCodeAt(3); }, [&] { (void)b.CharCodeAt(-1); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_THROW(calls[i](), TBufferRangeError) << i;
    // The text is checked after each call, so a partial edit is pinned to the call that made it.
    EXPECT_EQ(b.Text(), u"abc") << i;
  }
}

// Appending one character at a time must not copy the text on every call.
TEST(WideBuffer, GrowthDoubles) {
  TWideBuffer b;
  int growths = 0;
  std::size_t last = b.Capacity();
  for (int i = 0; i < 100000; ++i) {
    b.Append(u"x");
    ASSERT_GT(b.Capacity(), std::size_t(b.Length()));  // room for the terminator too
    if (b.Capacity() != last) ++growths;
    last = b.Capacity();
  }
  // 100000 characters and the terminator need 131072 units, which is 16 doublings from 2; the
  // limit leaves one to spare.
  EXPECT_LE(growths, 17);  // 2 -> 131072
  // One more doubling, to 262144, would not hold 300000 characters, so a single large insert has
  // to grow the buffer by as much as it needs.
  b.Insert(0, std::u16string(200000, u'y'));
  EXPECT_GT(b.Capacity(), 300000u);
  EXPECT_EQ(b.Length(), 300000);
}

// A row holds the text and pattern, the start index and direction, five search options, and then
// the expected result. Position and length are both -1 when nothing is found.
struct TFindCase {
  const char* name;
  std::u16string text, pattern;
  int start;
  bool down, matchCase, wholeWord, regexp, escSeq, zeroMatch;
  bool found;
  int pos, len;
};

// A backward search takes the nearest match that begins at or before the start index: in "one two
// one" a start of 7 gives position 0, as the second "one" begins at 8. Starts outside the text are
// moved to its nearest end, so -5 and 99 are valid.
TEST(WideBuffer, Find) {
  const TFindCase cases[] = {
      {"plain", u"one two one", u"one", 0, true, true, false, false, false, false, true, 0, 3},
      {"from the start index", u"one two one", u"one", 1, true, true, false, false, false, false, true, 8, 3},
      {"at the start index itself", u"one two one", u"one", 8, true, true, false, false, false, false, true, 8, 3},
      {"case matters", u"One one", u"one", 0, true, true, false, false, false, false, true, 4, 3},
      {"case ignored", u"One one", u"one", 0, true, false, false, false, false, false, true, 0, 3},
      {"whole words", u"bone one", u"one", 0, true, true, true, false, false, false, true, 5, 3},
      {"regular expression", u"a12b345", u"[0-9]+", 3, true, true, false, true, false, false, true, 4, 3},
      {"escape sequences", u"a\tb", u"\\t", 0, true, true, false, false, true, false, true, 1, 1},
      {"escapes are literal without the switch", u"a\tb\\t", u"\\t", 0, true, true, false, false, false, false, true, 3, 2},
      {"backwards from the start index", u"one two one", u"one", 7, false, true, false, false, false, false, true, 0, 3},
      {"backwards from the end", u"one two one", u"one", 99, false, true, false, false, false, false, true, 8, 3},
      {"a start below zero is the beginning", u"xab", u"x", -5, true, true, false, false, false, false, true, 0, 1},
      {"not found", u"abc", u"d", 0, true, true, false, false, false, false, false, -1, -1},
      {"empty matches refused", u"abc", u"x*", 0, true, true, false, true, false, false, false, -1, -1},
      {"empty matches allowed", u"abc", u"x*", 1, true, true, false, true, false, true, true, 1, 0},
  };
  for (const TFindCase& c : cases) {
    // A new buffer per row keeps the options and the stored match of one row out of the next.
    TWideBuffer b;
    b.Append(c.text);
    b.MatchCase = c.matchCase;
    b.WholeWord = c.wholeWord;
    b.Regexp = c.regexp;
    b.EscSeq = c.escSeq;
    b.ZeroMatch = c.zeroMatch;
    EXPECT_EQ(b.Find(c.pattern, c.start, c.down), c.found) << c.name;
    EXPECT_EQ(b.MatchPos(), c.pos) << c.name;
    EXPECT_EQ(b.MatchLen(), c.len) << c.name;
  }
}

TEST(WideBuffer, FindThatCannotRunKeepsTheLastMatch) {
  TWideBuffer b;
  b.Append(u"abc abc");
  // "c" stands at 2 and 6, and the search from 3 takes the one at 6. The two failing searches
  // below must leave that position and length in place.
  ASSERT_TRUE(b.Find(u"c", 3));
  EXPECT_FALSE(b.Find(u""));
  b.Regexp = true;
  EXPECT_FALSE(b.Find(u"(unclosed"));
  EXPECT_EQ(b.MatchPos(), 6);
  EXPECT_EQ(b.MatchLen(), 1);
}

TEST(WideBuffer, ReplaceExpandsAgainstTheLastMatch) {
  TWideBuffer b;
  b.Append(u"key=value;");
  b.Regexp = true;
  // Matches "key=value" at 0 with length 9; group 1 is "key" and group 2 is "value".
  ASSERT_TRUE(b.Find(u"(\\w+)=(\\w+)"));
  // The groups were taken when the match was found: editing before the replacement does not shift them.
  b.Insert(0, u">");
  // The insert moved the matched text to 1, hence the index. $2 and $1 swap the groups and \t
  // becomes a tab. $9 names a group that does not exist and expands to nothing, while $x and \q
  // are no known sequences and stay as written.
  b.Replace(1, 9, u"$2:$1\\t$9$x\\q");
  EXPECT_EQ(b.Text(), u">value:key\t$x\\q;");
  // A literal expression has the match as its only group.
  ASSERT_TRUE(b.Find(u"value"));
  b.Replace(b.MatchPos(), b.MatchLen(), u"[$0]");
  EXPECT_EQ(b.Text(), u">[value]:key\t$x\\q;");

  b.Regexp = false;
  b.EscSeq = true;
  // With escape sequences on but regular expressions off, \n becomes a line feed and $1 stays
  // plain text.
  b.Replace(0, 1, u"\\n$1");
  EXPECT_EQ(b.Text().substr(0, 4), u"\n$1[");
  b.EscSeq = false;
  // With both switches off the backslash and the n go in as two characters, in place of the line
  // feed.
  b.Replace(0, 1, u"\\n");
  EXPECT_EQ(b.Text().substr(0, 4), u"\\n$1");
}

// Gives a test its own folder, made before it runs and removed with its contents afterwards.
class WideBufferFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs at the same time, and tests within one run, out
    // of each other's files.
    FDir = std::filesystem::temp_directory_path() / ("scriptlib-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string Path(const char* name) const { return (FDir / name).string(); }
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // the next call reads them. Binary mode keeps CR LF as given.
  void Write(const char* name, const std::string& bytes) const { std::ofstream(Path(name), std::ios::binary) << bytes; }
  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path FDir;
};

TEST_F(WideBufferFiles, LoadAndSave) {
  TWideBuffer b;
  EXPECT_FALSE(b.LoadFromFile(Path("missing.txt")));
  EXPECT_EQ(b.FileInfo().CodePage, -1);
  EXPECT_EQ(b.FileInfo().RetCode, -1);

  Write("sjis.txt", "\x82\xa0\x82\xa2\r\nb\r\n");  // あい, CR LF
  ASSERT_TRUE(b.LoadFromFile(Path("sjis.txt")));
  EXPECT_EQ(b.Text(), u"あい\nb\n");
  EXPECT_EQ(b.FileInfo().CodePage, 932);
  EXPECT_EQ(b.FileInfo().RetCode, 0);

  // Asked for an encoding: -2 still detects, an unknown one becomes Shift-JIS.
  Write("utf8.txt", "\xe3\x81\x82\n");
  ASSERT_TRUE(b.LoadFromFile(Path("utf8.txt"), -2));
  EXPECT_EQ(b.FileInfo().CodePage, 65001);
  EXPECT_EQ(b.FileInfo().RetCode, 2);
  // The same UTF-8 bytes are now taken as Shift-JIS, because a code page that is not known
  // switches detection off.
  ASSERT_TRUE(b.LoadFromFile(Path("utf8.txt"), 4242));
  EXPECT_EQ(b.FileInfo().CodePage, 932);

  // The line-end kinds are 0 for CR LF, 1 for CR and 2 for LF, and the buffer's own \n is turned
  // into them on saving. 65001 writes plain UTF-8, 65002 puts the byte order mark in front.
  const struct {
    int codePage, retCode;
    std::string bytes;
  } saves[] = {
      {932, 0, "\x82\xa0\r\nx"},
      {-2, 9, "\x82\xa0\r\nx"},  // -2 writes Shift-JIS, a line-end kind above 2 CR LF
      {65001, 2, "\xe3\x81\x82\nx"},
      {65002, 1, "\xef\xbb\xbf\xe3\x81\x82\rx"},
  };
  // The buffer still holds the text of the last load, and Append would add to it.
  b.Clear();
  b.Append(u"あ\nx");
  for (const auto& s : saves) {
    ASSERT_TRUE(b.SaveToFile(Path("out.txt"), s.codePage, s.retCode)) << s.codePage;
    EXPECT_EQ(Read("out.txt"), s.bytes) << s.codePage;
  }
  // Missing folders are not created; the save reports failure.
  EXPECT_FALSE(b.SaveToFile(Path("no/such/folder/out.txt")));
  // An existing hidden file is written only when the caller allows it, as the editor's own save does.
  Write(".hidden", "old");
  EXPECT_FALSE(b.SaveToFile(Path(".hidden")));
  EXPECT_EQ(Read(".hidden"), "old");
  EXPECT_TRUE(b.SaveToFile(Path(".hidden"), 932, 0, true));
}

}  // namespace
}  // namespace qarvin
