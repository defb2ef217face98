/*
 * Checks the two steps of replacing in files: PlanFileReplace reads the files and lists the edits
 * with a preview, and ApplyFileReplace writes one plan back. The tests write small files as raw
 * bytes and plan on them; those that go on to apply compare the bytes on disk afterwards. The plan
 * carries the state between the steps: the checked lines go in, and the kind of problem comes out.
 */
#include "search/GrepReplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "encoding/TextFile.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns a fresh folder for one test and deletes it with its contents at the end. A copy would
// delete the same folder when it goes, so keep it uncopied.
struct TFolder {
  fs::path Path;
  TFolder() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qarvin-grepreplace-XXXXXX";
    Path = ::mkdtemp(tmpl);
  }
  ~TFolder() { fs::remove_all(Path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream truncates an existing file and closes at the end of the statement, so a
    // test can rewrite a file and have it read at once.
    std::ofstream(Path / name, std::ios::binary) << bytes;
    return (Path / name).string();
  }
};

TEST(GrepReplace, EachFileInItsOwnEncodingAndLineEnds) {
  TFolder d;
  const std::string sjis = d.Write("sjis.txt", EncodeBytes(u"猫と犬\r\n犬だけ\r\n", 932));
  const std::string utf16 = d.Write("u16.txt", EncodeBytes(u"犬\n", 1200));
  const std::string latin = d.Write("latin.txt", "caf\xe9\n");  // no match
  const std::string cannot = d.Write("cp1252.txt", std::string("dog \xe9 dog\r\n"));
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  ASSERT_TRUE(p.Compile(u"犬", o));
  p.SetReplacement(u"狼");
  auto plans = PlanFileReplace({sjis, utf16, latin}, p);
  ASSERT_EQ(plans.size(), 2u);  // the file without a match is left out
  EXPECT_EQ(plans[0].Count, 2);
  ASSERT_EQ(plans[0].Preview.size(), 2u);
  EXPECT_EQ(plans[0].Preview[0].Line, 1);
  EXPECT_EQ(plans[0].Preview[0].Before, u"猫と犬");
  EXPECT_EQ(plans[0].Preview[0].After, u"猫と狼");
  EXPECT_EQ(plans[0].Preview[1].Line, 2);
  for (auto& plan : plans) EXPECT_TRUE(ApplyFileReplace(plan)) << plan.Problem;
  EXPECT_EQ(ReadAll(sjis), EncodeBytes(u"猫と狼\r\n狼だけ\r\n", 932));
  EXPECT_EQ(ReadAll(utf16), EncodeBytes(u"狼\n", 1200));

  // A replacement that the file's encoding cannot hold: listed, and the file left as it was.
  ASSERT_TRUE(p.Compile(u"dog", o));
  p.SetReplacement(u"犬");
  // Code page 1252 has a character for the byte E9 but none for 犬, so the plan is still listed,
  // with its line unchecked.
  auto refused = PlanFileReplace({cannot}, p, 1252);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Kind, TReplaceProblem::CannotEncode);
  EXPECT_FALSE(refused[0].Preview[0].Checked);
  EXPECT_FALSE(ApplyFileReplace(refused[0]));
  EXPECT_EQ(ReadAll(cannot), "dog \xe9 dog\r\n");
}

TEST(GrepReplace, ChangedSinceThePreviewIsNotWritten) {
  TFolder d;
  const std::string f = d.Write("a.txt", "alpha\n");
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  ASSERT_TRUE(p.Compile(u"alpha", o));
  p.SetReplacement(u"beta");
  auto plans = PlanFileReplace({f}, p);
  ASSERT_EQ(plans.size(), 1u);
  // The new text still holds alpha, so the refusal comes from the change and not from a lost
  // match.
  d.Write("a.txt", "alpha and more\n");
  EXPECT_FALSE(ApplyFileReplace(plans[0]));
  EXPECT_EQ(plans[0].Kind, TReplaceProblem::ChangedOnDisk);
  EXPECT_EQ(ReadAll(f), "alpha and more\n");
}

TEST(GrepReplace, BytesThatDoNotSurviveAreRefused) {
  TFolder d;
  // An invalid Shift-JIS lead byte at the end: decoding and encoding again would change it.
  const std::string f = d.Write("bad.txt", std::string("abc \x81"));
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  ASSERT_TRUE(p.Compile(u"abc", o));
  p.SetReplacement(u"xyz");
  // The match ends before the bad byte, yet the file is refused: a replace must not alter bytes
  // outside its edits.
  auto plans = PlanFileReplace({f}, p, 932);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_FALSE(plans[0].Problem.empty());
  EXPECT_FALSE(ApplyFileReplace(plans[0]));
  EXPECT_EQ(ReadAll(f), std::string("abc \x81"));
}

TEST(GrepReplace, OnlyTheCheckedLinesAreWritten) {
  TFolder d;
  // CR LF ends, two replacements on the second line, a match across nothing but its own line.
  const std::string f = d.Write("a.txt", "cat 1\r\ncat cat 2\r\ncat 3\r\n");
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  o.Regexp = true;
  ASSERT_TRUE(p.Compile(u"c(a)t", o));
  // $1 is the "a" caught by the group, so cat becomes dag.
  p.SetReplacement(u"d$1g");
  auto plans = PlanFileReplace({f}, p);
  ASSERT_EQ(plans.size(), 1u);
  TFileReplacePlan& plan = plans[0];
  ASSERT_EQ(plan.Preview.size(), 3u);
  EXPECT_EQ(plan.Preview[1].EditCount, 2);
  EXPECT_EQ(plan.Preview[1].After, u"dag dag 2");
  struct TCase {
    std::vector<bool> Checked;
    const char* Expected;
    int Count;
  } cases[] = {
      {{true, false, true}, "dag 1\r\ncat cat 2\r\ndag 3\r\n", 2},
      {{false, true, false}, "cat 1\r\ndag dag 2\r\ncat 3\r\n", 2},
      {{false, false, false}, "cat 1\r\ncat cat 2\r\ncat 3\r\n", 0},
      {{true, true, true}, "dag 1\r\ndag dag 2\r\ndag 3\r\n", 4},
  };
  for (const TCase& c : cases) {
    // An earlier round may have changed the file, and the plan fits only the bytes it was made
    // from.
    d.Write("a.txt", "cat 1\r\ncat cat 2\r\ncat 3\r\n");
    for (size_t i = 0; i < 3; ++i) plan.Preview[i].Checked = c.Checked[i];
    EXPECT_EQ(plan.CheckedCount(), c.Count);
    EXPECT_TRUE(ApplyFileReplace(plan)) << plan.Problem;
    EXPECT_EQ(ReadAll(f), c.Expected);
  }
}

TEST(GrepReplace, CancelEndsThePlanningWithTheFilesPlannedSoFar) {
  TFolder d;
  const std::vector<std::string> files = {d.Write("1.txt", "x\n"), d.Write("2.txt", "x\n"), d.Write("3.txt", "x\n")};
  TSearchPattern p;
  TSearchOptions o;
  o.MatchCase = true;
  ASSERT_TRUE(p.Compile(u"x", o));
  p.SetReplacement(u"y");
  std::atomic<bool> cancel{false};
  std::vector<std::string> heard;
  // The callback hears the path of a file as its turn comes. Setting the flag during the second
  // call lets that file finish and keeps the third from being announced.
  auto plans = PlanFileReplace(files, p, -1, std::size_t(1) << 20, &cancel, [&](const std::string& path) {
    heard.push_back(path);
    if (heard.size() == 2) cancel = true;
  });
  EXPECT_EQ(heard.size(), 2u);
  ASSERT_EQ(plans.size(), 2u);  // the file being read when the cancel came is finished
  EXPECT_EQ(plans[1].Path, files[1]);
}

}  // namespace
}  // namespace qarvin
