/*
 * Checks grep from its parts up to whole folder runs: name masks, result lines, the folder walk,
 * bounded reading and the byte scans. RunGrep can pass over a file on its raw bytes alone, so
 * several tests compare its output with a plain reference that detects the code page, decodes the
 * whole file and searches the text. The result must not depend on the number of workers. The
 * random tests use fixed seeds, so a failure repeats.
 */
#include "search/Grep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "encoding/Detect.h"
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
  // remove_all deletes a symbolic link itself and does not follow it, which matters for the test
  // that links to /proc/self and back to this folder.
  ~TTempDir() { fs::remove_all(Path); }
  // rel may name folders that do not exist yet; they are made first. The file is closed, and so
  // complete, on return.
  std::string Write(const std::string& rel, const std::string& bytes) const {
    fs::path p = Path / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

TEST(WideMask, Rules) {
  // The mask must cover the whole name, so *.txt does not take a.txt.bak. Case is ignored inside a
  // range too: B.c fits [a-c].c.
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
  // Thirty stars still work, while 31 are refused, although by their meaning alone they would
  // match the name as well.
  std::u16string stars30(30, u'*'), stars31(31, u'*');
  EXPECT_TRUE(MaskMatches(u"a", stars30));
  EXPECT_FALSE(MaskMatches(u"a", stars31));
}

TEST(WideMask, Split) {
  EXPECT_EQ(SplitMasks(u"*.txt *.log"), SplitMasks(u"*.txt;*.log"));
  // Quotes keep the blank inside "a b.txt", and blanks at either end give no empty mask.
  EXPECT_EQ(SplitMasks(u" \"a b.txt\";*.c  "), (std::vector<std::u16string>{u"a b.txt", u"*.c"}));
}

// Searches one text that must hold a match and returns the result lines. GrepText adds to r, so
// each call needs a fresh one; a shared one would mix in earlier lines and counts.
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
  // The numbers are the line, column and length of the first match on the line, with line and
  // column counted from 1. Three matches on one line give a single result line.
  EXPECT_EQ(Grep(u"x\nab ab ab\r\nz", u"ab", r), u"f.txt(2/1/2):ab ab ab\r\n");
  EXPECT_EQ(r.Matches, 3);
  EXPECT_EQ(r.LineCount, 1);

  TGrepTextResult last;
  // cab is the third line, after a ended by CR and b ended by CR LF. It has no end of its own, so
  // the result line gets an LF.
  EXPECT_EQ(Grep(u"a\rb\r\ncab", u"ab", last), u"f.txt(3/2/2):cab\n");  // CR alone ends a line too

  TGrepTextResult wide;  // columns and lengths in UTF-16 units
  // The emoji is a surrogate pair in columns 1 and 2, so 猫 stands in column 3.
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
  // The name fits the mask, so only the file type can keep it out of the result.
  ASSERT_EQ(::mkfifo((d.Path / "pipe.txt").c_str(), 0600), 0);
  // The folder sub exists by now because Write made it. Following this link would list
  // /sub/loop/a.txt and then go round again.
  fs::create_directory_symlink(d.Path, d.Path / "sub" / "loop");  // a folder linked into itself
  fs::create_directory_symlink("/proc/self", d.Path / "proc");
  auto walk = [&](const std::string& folder, bool sub) {
    std::vector<std::string> got;
    WalkFiles(folder, {u"*.txt"}, sub, nullptr, [&](const std::string& p) { got.push_back(p.substr(d.Path.string().size())); });
    return got;
  };
  std::vector<std::string> expect = {"/a.txt", "/b.txt", "/sub/d.txt"};
  EXPECT_EQ(walk(d.Path.string(), true), expect);
  // A slash at the end of the folder must not be doubled: the walk would then give //a.txt in
  // place of /a.txt.
  EXPECT_EQ(walk(d.Path.string() + "/", true), expect);
  EXPECT_EQ(walk(d.Path.string(), false), (std::vector<std::string>{"/a.txt", "/b.txt"}));
}

TEST(Walk, ReadBounded) {
  TTempDir d;
  std::string p = d.Write("big.txt", std::string(100, 'a'));
  std::string bytes;
  bool tooLarge = false;
  // The limit is inclusive: 100 bytes fail at 99, with the flag set, and pass at 100.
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
        // About a quarter of the bytes are drawn from printable ASCII (20 to 7E), a quarter from
        // 80 to FF and the rest from all values, so lead bytes meet both fitting and unfitting
        // trail bytes.
        bytes += static_cast<char>(r == 0 ? 0x20 + rng() % 0x5F : r == 1 ? 0x80 + rng() % 0x80 : rng() % 256);
      }
      std::u16string text = DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), cp);
      for (size_t i = 0; i < text.size();) {
        if (text[i] >= 0x80 || text[i] == 0) {
          ++i;
          continue;
        }
        // Takes the longest ASCII run from i; a NUL ends one as well. The whole run must stand
        // together in the raw bytes, or a search for it there could miss a real match.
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
  // ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so the bytes 30 21 in
  // between are the one character 亜 and not "0!".
  std::u16string t = DecodeBytes(reinterpret_cast<const unsigned char*>(jis.data()), jis.size(), 50220);
  EXPECT_EQ(t, u"a亜b");
  std::string utf16 = EncodeBytes(u"ab", 1200);
  // Each letter is followed by a zero byte, 61 00 62 00, so the two letters do not touch in the
  // raw bytes.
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
  // The length is given because a plain literal would stop at the first NUL: 6 letters, 3 NULs and
  // 2 more bytes make 11. The file fits the mask and holds the word, yet the run leaves it out of
  // the results.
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
  // Two matches on the Shift-JIS line and one in each of the other two files make 4, while Lines
  // counts result lines and stays at 3.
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
  // y.txt has no 5C byte and is passed over on its bytes; it still counts as searched in the next
  // figure.
  EXPECT_EQ(r.FilesSkippedByBytes, 1);
  EXPECT_EQ(r.FilesSearched, 2);
}

std::u16string Wide(const std::string& utf8) {
  return DecodeBytes(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), 65001);
}

// What a grep gives for one file the plain way: detect, decode it whole, search the text.
void ReferenceGrep(const std::string& path, const std::string& bytes, const TGrepRequest& q, TGrepTextResult& r) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.empty()) return;
  // -1 asks for detection. If the code page is still negative after that, the file adds nothing to
  // the expected result.
  const int cp = q.CodePage == -1 ? DetectCodePage(data, bytes.size()) : q.CodePage;
  if (cp < 0) return;
  const std::u16string text = DecodeBytes(data, bytes.size(), cp);
  TSearchOptions o = q.Options;
  o.ZeroMatch = false;
  TSearchPattern p;
  ASSERT_TRUE(p.Compile(q.FindText, o));
  GrepText(p, text.data(), static_cast<int>(text.size()), Wide(path), r);
}

// Greps Files (written under their names into one folder, searched in name order) with each worker
// count and compares every figure with the plain way.
void ExpectSameAsDecodingWhole(const std::map<std::string, std::string>& files, TGrepRequest q, const std::string& what) {
  TTempDir d;
  TGrepTextResult expected;
  int expectedFiles = 0;
  // The map yields its names in sorted order, which is the order in which RunGrep must deliver the
  // files.
  for (const auto& [name, bytes] : files) {
    const std::string path = d.Write(name, bytes);
    const int before = expected.Matches;
    ReferenceGrep(path, bytes, q, expected);
    // expected is a running total over the files, so a file counts only when its search raised the
    // number of matches.
    expectedFiles += expected.Matches > before;
  }
  q.Folder = d.Path.string();
  for (int workers : {1, 2}) {
    q.Workers = workers;
    const TGrepResult got = RunGrep(q);
    EXPECT_EQ(got.Text, expected.Lines) << what << ", " << workers << " worker(s)";
    EXPECT_EQ(got.Lines, expected.LineCount) << what;
    EXPECT_EQ(got.Matches, expected.Matches) << what;
    EXPECT_EQ(got.Files, expectedFiles) << what;
  }
}

TEST(Grep, RawBytesGiveTheLinesOfTheDecodedText) {
  std::string lines;  // long enough for the line count to be summed in many vector blocks
  for (int i = 0; i < 6000; ++i) {
    lines += i % 37 == 0 ? "x TODO: handle it" : "filler text";
    // The ends take turns: CR LF, LF, CR. No lone CR here is followed by an LF, so each one stays
    // a line end of its own.
    lines += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  const std::map<std::string, std::string> files = {
      // Japanese and a surrogate pair before the hit, CR LF, a lone CR, a hit on a last line without end
      {"a-utf8.txt", "猫\U0001F600 TODO: x\r\nline two TODO: y TODO: z\n\rTODO: handle x\rx TODO: last"},
      {"b-crlf.txt", "a\r\nb TODO: c\r\n"},
      {"c-ascii.txt", "x\nTODO: ascii\n"},  // all ASCII: detected as Shift-JIS
      {"d-bom.txt", "\xEF\xBB\xBFTODO: bom\n猫 TODO:\n"},
      {"e-sjis.txt", EncodeBytes(u"表示 TODO: 猫\r\nTODO:\\\r\n", 932)},
      {"f-euc.txt", EncodeBytes(u"表示 TODO: 猫\nx\n", 51932)},
      {"g-utf16.txt", EncodeBytes(u"TODO: wide 猫\n", 1200)},
      {"h-binary.txt", std::string("TODO: handle\0\0\x01\x02", 16)},
      // A NUL reads as a blank in UTF-8: "TODO: handle" is there though its bytes are not.
      {"i-nul.txt", std::string("日本 TODO:\0handle\n", 19)},
      // F5 leads a sequence the detection takes for UTF-8; it decodes to four replacement characters.
      {"j-f5.txt", "\xF5\x80\x80\x80 TODO: f5 日\n"},
      {"k-lines.txt", lines},
      {"l-emoji.txt", "\U0001F600\U0001F600 x TODO x\n"},
  };
  struct TCase {
    const char* What;
    std::u16string Find;
    // The cases fill these by position, so the order matters: the third flag is EscSeq and the
    // fourth MatchCase, which is on unless a case turns it off.
    bool Regexp = false, WholeWord = false, EscSeq = false, MatchCase = true;
    int CodePage = -1;
  } cases[] = {
      {"literal", u"TODO:"},
      {"literal with a blank", u"TODO: handle"},
      {"literal beyond ASCII", u"猫"},
      {"literal with a surrogate pair", u"\U0001F600 x"},
      {"whole word", u"TODO", false, true},
      {"escaped CR in the text", u"x\\r", false, false, true},
      {"expression with a required text", u"[a-z]+ TODO:\\s*\\w", true},
      {"expression anchored at the line start", u"^TODO", true},
      {"expression, whole word", u"TODO:?", true, true},
      {"literal without case", u"todo", false, false, false, false},
      {"UTF-8 asked for", u"TODO:", false, false, false, true, 65001},
      {"UTF-8 with mark asked for", u"TODO:", false, false, false, true, 65002},
      {"Shift-JIS asked for", u"TODO:", false, false, false, true, 932},
  };
  for (const TCase& c : cases) {
    TGrepRequest q;
    q.FindText = c.Find;
    q.Options.Regexp = c.Regexp;
    q.Options.WholeWord = c.WholeWord;
    q.Options.EscSeq = c.EscSeq;
    q.Options.MatchCase = c.MatchCase;
    q.CodePage = c.CodePage;
    ExpectSameAsDecodingWhole(files, q, c.What);
  }
  // The hits of the first file, as the result lines show them.
  TTempDir d;
  d.Write("u.txt", "猫\U0001F600 TODO: x\r\nline two TODO: y TODO: z\n\rx\rx TODO: last");
  TGrepRequest q;
  q.FindText = u"TODO:";
  q.Options.MatchCase = true;
  q.Folder = d.Path.string();
  const std::u16string path = Wide(d.Path.string()) + u"/u.txt";
  EXPECT_EQ(RunGrep(q).Text, path + u"(1/5/5):猫\U0001F600 TODO: x\r\n" + path + u"(2/10/5):line two TODO: y TODO: z\n" +
                                 path + u"(5/3/5):x TODO: last\n");
}

TEST(Grep, RawBytesRandomFiles) {
  std::mt19937 rng(21);
  // The first ten pieces are whole UTF-8 text, NUL and line ends among them, and a file with spice
  // 0 draws only from these. The others include broken sequences such as E6 97, which lacks its
  // third byte. The NUL is built by length because a literal would give an empty string.
  const std::string pieces[] = {"ab", "a b", " ", "b", "猫", "\U0001F600", "\r", "\n", "\r\n", std::string(1, '\0'),
                                "\xF5\x80\x80\x80", "\xFF", "x(int y", "TODO", "\xEF\xBB\xBF", "\xE6\x97"};
  struct TPattern {
    std::u16string Find;
    bool Regexp, EscSeq;
  } patterns[] = {{u"ab", false, false},     {u"a b", false, false},  {u"b\\r", false, true},
                  {u"猫", false, false},     {u"\U0001F600a", false, false}, {u"[a-z]+\\(int [a-z]+", true, false},
                  {u"a\\s?b", true, false},  {u"\\bab", true, false}};
  for (int round = 0; round < 150; ++round) {
    std::map<std::string, std::string> files;
    for (int f = 0; f < 5; ++f) {
      std::string bytes;
      const int n = static_cast<int>(rng() % 60);
      const unsigned spice = rng() % 3;  // how often a piece is one that is not plain UTF-8 text
      for (int k = 0; k < n; ++k) bytes += pieces[rng() % (spice == 0 ? 10 : std::size(pieces))];
      files["f" + std::to_string(f) + ".txt"] = bytes;
    }
    const TPattern& p = patterns[rng() % std::size(patterns)];
    TGrepRequest q;
    q.FindText = p.Find;
    q.Options.Regexp = p.Regexp;
    q.Options.EscSeq = p.EscSeq;
    q.Options.MatchCase = true;
    q.Options.WholeWord = rng() % 4 == 0;
    const int codePages[] = {-1, -1, 65001, 65002, 932};
    q.CodePage = codePages[rng() % std::size(codePages)];
    ExpectSameAsDecodingWhole(files, q, "round " + std::to_string(round));
    // Stops at the first failing round, so its report is not buried under later ones.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Grep, ByteScans) {
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    std::string data(rng() % 300, 'a');
    for (char& c : data) c = "ab\r\n"[rng() % 4];
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    std::string needle(1 + rng() % 4, 'a');
    for (char& c : needle) c = "ab\r"[rng() % 3];
    const std::size_t from = data.empty() ? 0 : rng() % (data.size() + 1);
    ASSERT_EQ(FindBytes(d, data.size(), from, needle), std::string_view(data).find(needle, from)) << data;
    const std::size_t to = from + (data.size() > from ? rng() % (data.size() - from + 1) : 0);
    // Counts the slow way. A CR before an LF does not count, as the LF ends that line. The look
    // ahead may pass the end of the range, so CountLineEnds gets the whole size too: in "a\r\nb"
    // the range 0 to 2 holds no end, and 0 to 3 holds one.
    std::size_t ends = 0;
    for (std::size_t i = from; i < to; ++i)
      ends += data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'));
    ASSERT_EQ(CountLineEnds(d, data.size(), from, to), ends) << data << " from " << from << " to " << to;
  }
  // 70000 bytes are 4375 such blocks, so a tally kept in single bytes would overflow unless it is
  // emptied on the way.
  const std::string lf(70000, '\n');  // more than 255 blocks of sixteen
  EXPECT_EQ(CountLineEnds(reinterpret_cast<const unsigned char*>(lf.data()), lf.size(), 1, lf.size()), lf.size() - 1);
}

TEST(Grep, CancelKeepsTheFilesBefore) {
  TTempDir d;
  for (char c : std::string("abcde")) d.Write(std::string(1, c) + ".txt", "hit\nhit\n");
  TGrepRequest q;
  q.FindText = u"hit";
  q.Options.MatchCase = true;
  q.Folder = d.Path.string();
  // One worker takes the files in turn, so the third call of the callback is for c.txt.
  q.Workers = 1;
  std::atomic<bool> cancel{false};
  int seen = 0;
  const TGrepResult r = RunGrep(q, &cancel, [&](const std::string&) {
    if (++seen == 3) cancel = true;  // while the third file is searched
  });
  EXPECT_EQ(r.Status, TSearchStatus::Cancelled);
  const std::u16string base = Wide(d.Path.string());
  // c.txt was under way when the flag was set, and its hits are dropped; only the two files
  // finished before it are reported.
  EXPECT_EQ(r.Text, base + u"/a.txt(1/1/3):hit\n" + base + u"/a.txt(2/1/3):hit\n" + base + u"/b.txt(1/1/3):hit\n" + base +
                        u"/b.txt(2/1/3):hit\n");
  EXPECT_EQ(r.Files, 2);
}

}  // namespace
}  // namespace qarvin
