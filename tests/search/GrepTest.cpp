#include "search/Grep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "encoding/TextFile.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;

struct TTempDir {
  fs::path Path;
  TTempDir() {
    char tmpl[] = "/tmp/qarvin-grep-XXXXXX";
    Path = ::mkdtemp(tmpl);
  }
  ~TTempDir() { fs::remove_all(Path); }
  std::string Write(const std::string& rel, const std::string& bytes) const {
    fs::path p = Path / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

TEST(WideMask, Rules) {
  struct TCase {
    const char16_t* Name;
    const char16_t* Mask;
    bool Match;
  } cases[] = {
      {u"a.txt", u"*.txt", true},    {u"A.TXT", u"*.txt", true},    {u"a.txt.bak", u"*.txt", false},
      {u"ab", u"a?", true},          {u"a", u"a?", false},          {u"b.c", u"[a-c].c", true},
      {u"d.c", u"[!a-c].c", true},   {u"a.c", u"[!a-c].c", false},  {u"B.c", u"[a-c].c", true},
      {u"猫.txt", u"*.txt", true},    {u"x", u"*", true},            {u"", u"*", true},
      {u"abc", u"*b*", true},        {u"abc", u"*d*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskMatches(c.Name, c.Mask), c.Match);
  std::u16string stars30(30, u'*'), stars31(31, u'*');
  EXPECT_TRUE(MaskMatches(u"a", stars30));
  EXPECT_FALSE(MaskMatches(u"a", stars31));
}

TEST(WideMask, Split) {
  EXPECT_EQ(SplitMasks(u"*.txt *.log"), SplitMasks(u"*.txt;*.log"));
  EXPECT_EQ(SplitMasks(u" \"a b.txt\";*.c  "), (std::vector<std::u16string>{u"a b.txt", u"*.c"}));
}

std::u16string Grep(const std::u16string& text, const std::u16string& find, TGrepTextResult& r,
                    TSearchOptions o = {}) {
  TSearchPattern p;
  o.ZeroMatch = false;
  EXPECT_TRUE(p.Compile(find, o));
  EXPECT_EQ(GrepText(p, text.data(), static_cast<int>(text.size()), u"f.txt", r), TSearchStatus::Found);
  return r.Lines;
}

TEST(GrepText, ResultLines) {
  TGrepTextResult r;
  EXPECT_EQ(Grep(u"x\nab ab ab\r\nz", u"ab", r), u"f.txt(2/1/2):ab ab ab\r\n");
  EXPECT_EQ(r.Matches, 3);
  EXPECT_EQ(r.LineCount, 1);

  TGrepTextResult last;
  EXPECT_EQ(Grep(u"a\rb\r\ncab", u"ab", last), u"f.txt(3/2/2):cab\n");  // CR alone ends a line too

  TGrepTextResult wide;  // columns and lengths in UTF-16 units
  EXPECT_EQ(Grep(u"\U0001F600猫x", u"猫x", wide), u"f.txt(1/3/2):\U0001F600猫x\n");

  TGrepTextResult rx;
  TSearchOptions o;
  o.Regexp = true;
  EXPECT_EQ(Grep(u"foo\nbar1 bar22\n", u"bar\\d+", rx, o), u"f.txt(2/1/4):bar1 bar22\n");
  EXPECT_EQ(rx.Matches, 2);
}

TEST(Walk, LinksFifosAndOrder) {
  TTempDir d;
  d.Write("b.txt", "x");
  d.Write("a.txt", "x");
  d.Write("c.log", "x");
  d.Write("sub/d.txt", "x");
  ASSERT_EQ(::mkfifo((d.Path / "pipe.txt").c_str(), 0600), 0);
  fs::create_directory_symlink(d.Path, d.Path / "sub" / "loop");  // a folder linked into itself
  fs::create_directory_symlink("/proc/self", d.Path / "proc");
  auto walk = [&](const std::string& folder, bool sub) {
    std::vector<std::string> got;
    WalkFiles(folder, {u"*.txt"}, sub, nullptr, [&](const std::string& p) { got.push_back(p.substr(d.Path.string().size())); });
    return got;
  };
  std::vector<std::string> expect = {"/a.txt", "/b.txt", "/sub/d.txt"};
  EXPECT_EQ(walk(d.Path.string(), true), expect);
  EXPECT_EQ(walk(d.Path.string() + "/", true), expect);
  EXPECT_EQ(walk(d.Path.string(), false), (std::vector<std::string>{"/a.txt", "/b.txt"}));
}

TEST(Walk, ReadBounded) {
  TTempDir d;
  std::string p = d.Write("big.txt", std::string(100, 'a'));
  std::string bytes;
  bool tooLarge = false;
  EXPECT_FALSE(ReadFileBounded(p, 99, bytes, &tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_TRUE(ReadFileBounded(p, 100, bytes, &tooLarge));
  EXPECT_EQ(bytes.size(), 100u);
  EXPECT_FALSE(ReadFileBounded((d.Path / "gone.txt").string(), 100, bytes));
  ASSERT_EQ(::mkfifo((d.Path / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ReadFileBounded((d.Path / "pipe").string(), 100, bytes));  // never blocks on a FIFO
}

// Every run of ASCII characters in a decoded text is in the raw bytes too, for the encodings that the
// raw-byte skip trusts; and it is not for the others, so they must not be trusted.
TEST(Grep, RawByteSkipIsSound) {
  std::mt19937 rng(5);
  // UTF-8 is trusted only when the bytes are valid UTF-8 (its decoder drops invalid bytes): tested below.
  for (int cp : {932, 936, 949, 950, 1252, 1251, 866, 874}) {
    ASSERT_TRUE(AsciiFromSameByte(cp));
    for (int round = 0; round < 300; ++round) {
      std::string bytes;
      int n = 1 + static_cast<int>(rng() % 40);
      for (int i = 0; i < n; ++i) {
        unsigned r = rng() % 4;
        bytes += static_cast<char>(r == 0 ? 0x20 + rng() % 0x5F : r == 1 ? 0x80 + rng() % 0x80 : rng() % 256);
      }
      std::u16string text = DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), cp);
      for (size_t i = 0; i < text.size();) {
        if (text[i] >= 0x80 || text[i] == 0) {
          ++i;
          continue;
        }
        size_t j = i;
        std::string run;
        while (j < text.size() && text[j] < 0x80 && text[j] != 0) run += static_cast<char>(text[j++]);
        ASSERT_NE(bytes.find(run), std::string::npos) << "code page " << cp << " run " << run;
        i = j;
      }
    }
  }
  ASSERT_TRUE(AsciiFromSameByte(65001));
  const std::u16string pieces[] = {u"a", u"b", u" ", u"猫", u"é", u"\U0001F600", u"\n"};
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += pieces[rng() % std::size(pieces)];
    std::string bytes = EncodeBytes(text, 65001);
    std::u16string back = DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 65001);
    ASSERT_EQ(back, text);
    for (size_t i = 0; i + 2 <= text.size(); ++i) {
      if (text[i] < 0x80 && text[i + 1] < 0x80) {
        ASSERT_NE(bytes.find(std::string{static_cast<char>(text[i]), static_cast<char>(text[i + 1])}), std::string::npos);
      }
    }
  }
  // ISO-2022-JP: "ab" decodes from bytes that hold "a", an escape, then "b".
  std::string jis = "a\x1b$B\x30\x21\x1b(Bb";
  std::u16string t = DecodeBytes(reinterpret_cast<const unsigned char*>(jis.data()), jis.size(), 50220);
  EXPECT_EQ(t, u"a亜b");
  std::string utf16 = EncodeBytes(u"ab", 1200);
  EXPECT_EQ(utf16.find("ab"), std::string::npos);
  // EUC-JP's decoder turns some invalid sequences into ASCII that the bytes do not hold.
  EXPECT_FALSE(AsciiFromSameByte(51932));
  EXPECT_FALSE(AsciiFromSameByte(50220));
  EXPECT_FALSE(AsciiFromSameByte(65000));
  EXPECT_FALSE(AsciiFromSameByte(1200));
}

TEST(Grep, FolderRun) {
  TTempDir d;
  d.Write("a/sjis.txt", EncodeBytes(u"吾輩は猫である。\r\nBuffer 猫 Buffer\r\n", 932));
  d.Write("a/utf8.txt", "no match here\nbut Buffer here");
  d.Write("b/utf16.txt", EncodeBytes(u"x Buffer\n", 1200));
  d.Write("b/bin.txt", std::string("Buffer\0\0\0\x01\x02", 11));
  d.Write("b/empty.txt", "");
  d.Write("c/other.log", "Buffer");
  TGrepRequest q;
  q.FindText = u"Buffer";
  q.Options.MatchCase = true;
  q.Folder = d.Path.string();
  q.Masks = u"*.txt";
  TGrepResult one = RunGrep(q);
  EXPECT_EQ(one.Status, TSearchStatus::Found);
  const std::u16string base = DecodeBytes(reinterpret_cast<const unsigned char*>(d.Path.string().data()),
                                          d.Path.string().size(), 65001);
  EXPECT_EQ(one.Text, base + u"/a/sjis.txt(2/1/6):Buffer 猫 Buffer\r\n" + base + u"/a/utf8.txt(2/5/6):but Buffer here\n" +
                          base + u"/b/utf16.txt(1/3/6):x Buffer\n");
  EXPECT_EQ(one.Files, 3);
  EXPECT_EQ(one.Lines, 3);
  EXPECT_EQ(one.Matches, 4);
  q.Workers = 3;
  TGrepResult three = RunGrep(q);
  EXPECT_EQ(three.Text, one.Text);

  // A file the engine gives up on is listed, not taken for one without matches.
  d.Write("a/hard.txt", std::string(40, 'a') + "!\n");
  q.FindText = u"^(\\w+\\s?)*$";
  q.Options.Regexp = true;
  TGrepResult hard = RunGrep(q);
  ASSERT_EQ(hard.NotSearched.size(), 1u);
  EXPECT_NE(hard.NotSearched[0].first.find("hard.txt"), std::string::npos);

  std::atomic<bool> cancel{true};
  EXPECT_EQ(RunGrep(q, &cancel).Status, TSearchStatus::Cancelled);
}

TEST(Grep, RawByteSkipKeepsResults) {
  TTempDir d;
  d.Write("x.txt", EncodeBytes(u"表示\r\n", 932));  // 0x95 0x5C: a trail byte that is "\" in ASCII
  d.Write("y.txt", "nothing\n");
  TGrepRequest q;
  q.FindText = u"\\";
  q.Options.MatchCase = true;
  q.Folder = d.Path.string();
  TGrepResult r = RunGrep(q);
  EXPECT_EQ(r.Matches, 0);  // the byte is there, the character is not: searched, nothing found
  EXPECT_EQ(r.FilesSkippedByBytes, 1);
  EXPECT_EQ(r.FilesSearched, 2);
}

}  // namespace
}  // namespace qarvin
