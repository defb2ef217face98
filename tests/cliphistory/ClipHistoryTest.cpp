#include "cliphistory/ClipHistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qarvin {
namespace {

namespace fs = std::filesystem;

using TList = std::vector<std::u16string>;

std::string Le(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

struct TFolder {
  fs::path Path;
  TFolder() {
    char tmpl[] = "/tmp/qarvin-clip-XXXXXX";
    Path = ::mkdtemp(tmpl);
  }
  ~TFolder() { fs::remove_all(Path); }
};

TEST(ClipHistory, SameTextMovesToTheTopAndTheOldestDrops) {
  TClipHistory h;
  int changes = 0;
  h.OnChange = [&] { ++changes; };
  h.SetMaxCount(5);
  for (const char16_t* t : {u"a", u"b", u"c"}) EXPECT_TRUE(h.Add(t));
  EXPECT_TRUE(h.Add(u"a"));
  EXPECT_EQ(h.List(), (TList{u"a", u"c", u"b"}));
  EXPECT_FALSE(h.Add(u"a"));  // already on top
  EXPECT_TRUE(h.Add(u"A"));  // case matters: a new entry
  for (const char16_t* t : {u"d", u"e", u"f"}) h.Add(t);
  EXPECT_EQ(h.List(), (TList{u"f", u"e", u"d", u"A", u"a"}));
  EXPECT_EQ(changes, 8);
}

TEST(ClipHistory, LimitsAreClamped) {
  TClipHistory h;
  EXPECT_EQ(h.MaxCount(), 10);
  EXPECT_EQ(h.MaxSize(), 524288u);
  for (int i = 0; i < 30; ++i) h.Add(std::u16string(1, static_cast<char16_t>(u'A' + i)));
  EXPECT_EQ(h.Count(), 10);
  h.SetMaxCount(50);  // "Max" 50 in the settings
  EXPECT_EQ(h.MaxCount(), 20);
  for (int i = 0; i < 30; ++i) h.Add(std::u16string(2, static_cast<char16_t>(u'A' + i)));
  EXPECT_EQ(h.Count(), 20);
  h.SetMaxCount(0);
  EXPECT_EQ(h.MaxCount(), 5);
  EXPECT_EQ(h.Count(), 5);
  h.SetMaxSize(1);
  EXPECT_EQ(h.MaxSize(), 524288u);
  h.SetMaxSize(100000000);
  EXPECT_EQ(h.MaxSize(), 5242880u);
}

TEST(ClipHistory, TooLargeOrEmptyTextIsNotRecorded) {
  TClipHistory h;
  EXPECT_FALSE(h.Add(u""));
  EXPECT_FALSE(h.Add(std::u16string(262145, u'x')));  // 524290 bytes
  EXPECT_TRUE(h.Add(std::u16string(262144, u'x')));   // exactly 524288
  EXPECT_EQ(h.Count(), 1);
}

TEST(ClipHistory, IndexOutOfRangeAndDisabling) {
  TClipHistory h;
  h.Add(u"x");
  EXPECT_EQ(h.Items(0), u"x");
  try {
    h.Items(1);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "The range of the index of the clipboard history was exceeded.");
  }
  EXPECT_THROW(h.Items(-1), std::out_of_range);
  h.SetEnabled(false);
  EXPECT_EQ(h.Count(), 0);
}

TEST(ClipDat, ExactLayout) {
  EXPECT_EQ(TClipHistory::Serialize({u"ab", u"日"}),
            Le(2) + Le(4) + std::string("a\0b\0", 4) + Le(2) + std::string("\xE5\x65", 2));
  EXPECT_EQ(TClipHistory::Serialize({}), Le(0));
}

TEST(ClipDat, UntrustedBytes) {
  const std::string ab = Le(4) + std::string("a\0b\0", 4);
  struct TCase {
    const char* Name;
    std::string Bytes;
    TList Expected;
  } cases[] = {
      {"short", "\x01\x00", {}},
      {"zero length skipped", Le(3) + Le(0) + ab + Le(2) + std::string("c\0", 2), {u"ab", u"c"}},
      {"negative length skipped", Le(2) + Le(0xFFFFFFF0u) + ab, {u"ab"}},
      {"length beyond the end keeps what came before", Le(3) + ab + Le(1000) + "xy", {u"ab"}},
      {"count beyond the entries", Le(0x7FFFFFFF) + ab, {u"ab"}},
      {"negative count", Le(0x80000000u) + ab, {}},
      {"odd length drops the odd byte", Le(1) + Le(3) + std::string("a\0b", 3), {u"a"}},
      {"a one-byte entry gives nothing", Le(2) + Le(1) + "z" + ab, {u"ab"}},
      {"the entry after an odd length", Le(2) + Le(3) + std::string("a\0b", 3) + Le(4) + std::string("c\0d\0", 4),
       {u"a", u"cd"}},
      {"torn length", Le(2) + ab + "\x04\x00", {u"ab"}},
  };
  // The file is read entry by entry, straight from disk: it must keep every rule the bytes in memory do.
  TFolder dir;
  const std::string path = (dir.Path / "Clip.dat").string();
  for (const TCase& c : cases) {
    EXPECT_EQ(TClipHistory::Parse(c.Bytes), c.Expected) << c.Name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Bytes;
    TClipHistory h;
    h.Add(u"stale");
    h.LoadFromFile(path);
    EXPECT_EQ(h.List(), c.Expected) << c.Name << " (from the file)";
  }
}

TEST(ClipDat, TheFileHoldsExactlyTheLayout) {
  TFolder dir;
  const std::string path = (dir.Path / "Clip.dat").string();
  TClipHistory h;
  h.SetMaxSize(TClipHistory::kMaxSize);
  // A large entry as well: the writer hands it over in pieces of its own choosing.
  for (const std::u16string& t : {std::u16string(u"a"), std::u16string(u"日本\r\n"), std::u16string(2000000, u'\u3042')})
    h.Add(t);
  h.SaveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(bytes.str() == TClipHistory::Serialize(h.List()));
  TClipHistory back;
  back.LoadFromFile(path);
  EXPECT_TRUE(back.List() == h.List());
}

// Loaded entries are read where they lie in the file: saving over that file, by renaming a new one over
// it or, for a file with a second name, by rewriting it in place, must leave them intact.
TEST(ClipDat, LoadedEntriesOutliveRewritesOfTheirFile) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "rewritten in place" : "renamed over");
    TFolder dir;
    const std::string path = (dir.Path / "Clip.dat").string();
    const std::u16string big(300000, u'\u3042');
    {
      TClipHistory a;
      a.SetMaxSize(TClipHistory::kMaxSize);
      for (const std::u16string& t : {std::u16string(u"one"), big, std::u16string(u"三")}) a.Add(t);
      a.SaveToFile(path);
    }
    if (inPlace) {
      ASSERT_EQ(::link(path.c_str(), (dir.Path / "other-name").c_str()), 0);
    }
    TClipHistory h;
    h.SetMaxSize(TClipHistory::kMaxSize);
    h.LoadFromFile(path);
    EXPECT_TRUE(h.Add(u"new"));
    EXPECT_TRUE(h.Add(big));  // the loaded copy moves up: no second entry
    // Every loaded entry now lies elsewhere in the new file than in the old one.
    const TList expected{big, u"new", u"三", u"one"};
    h.SaveToFile(path);
    EXPECT_TRUE(h.List() == expected);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(bytes.str() == TClipHistory::Serialize(expected));
    h.SaveToFile(path);  // and once more over the file just written
    TClipHistory back;
    back.SetMaxSize(TClipHistory::kMaxSize);
    back.LoadFromFile(path);
    EXPECT_TRUE(back.List() == expected);
    EXPECT_EQ(back.Items(1), u"new");
  }
}

TEST(ClipDat, SurvivesARestartPrivately) {
  TFolder dir;
  const std::string path = (dir.Path / "Clip.dat").string();
  TClipHistory a;
  a.Add(u"one");
  a.Add(u"二");
  a.Add(u"three\nlines\r\n");
  a.SaveToFile(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TClipHistory b;
  b.Add(u"stale");
  b.LoadFromFile(path);
  EXPECT_EQ(b.List(), (TList{u"three\nlines\r\n", u"二", u"one"}));
  // An existing file readable by others is made private before it is rewritten.
  ::chmod(path.c_str(), 0644);
  b.SaveToFile(path);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ClipDat, MissingFileAndFailures) {
  TFolder dir;
  TClipHistory h;
  h.Add(u"kept");
  h.LoadFromFile((dir.Path / "none.dat").string());
  EXPECT_EQ(h.List(), TList{u"kept"});
  try {
    h.SaveToFile((dir.Path / "no" / "such" / "Clip.dat").string());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "TWideClipWatch writing error.");
  }
  // A folder in the file's place cannot be read.
  fs::create_directory(dir.Path / "Clip.dat");
  try {
    h.LoadFromFile((dir.Path / "Clip.dat").string());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "TWideClipWatch reading error.");
  }
}

}  // namespace
}  // namespace qarvin
