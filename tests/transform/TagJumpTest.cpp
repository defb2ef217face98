/*
 * Checks how a line of search results is turned into a file to open and a line, column and length.
 * Most tests use real files in a temporary folder, because a path may itself contain spaces and
 * parentheses and only the file's existence shows where it ends. The last test passes its own file
 * check instead.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "encoding/Unicode.h"
#include "transform/TagJump.h"

namespace qarvin {
namespace {

std::u16string U16(const std::string& s) { return DecodeUtf8(s); }

class TagJumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qarvin-tagjump-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    Touch("main.cpp");
    Touch("my file (1).txt");
    ::mkdir((dir + "/sub").c_str(), 0755);
    // The folder has to be made first, since an ofstream creates a file but no folders.
    Touch("sub/日本語 名.h");
    ::mkdir((dir + "/folder(2)").c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void Touch(const std::string& name) { std::ofstream(dir + "/" + name) << "x\n"; }
  std::u16string Dir() const { return U16(dir); }
  std::string dir;
};

TEST_F(TagJumpTest, GrepResultLines) {
  struct {
    std::string Line;
    std::string Path;
    int Line_, Column, Length;
  } cases[] = {
      {"main.cpp(12/3/4):  int x;", "main.cpp", 12, 3, 4},
      {"main.cpp(12/3):x", "main.cpp", 12, 3, 0},
      {"main.cpp(12):x", "main.cpp", 12, 0, 0},
      {"main.cpp:", "main.cpp", 0, 0, 0},
      {"main.cpp", "main.cpp", 0, 0, 0},
      // A path with spaces and parentheses of its own.
      {"my file (1).txt(7/1/2):text (with) parens", "my file (1).txt", 7, 1, 2},
      {"sub/日本語 名.h(30/2/5):宣言", "sub/日本語 名.h", 30, 2, 5},
      // Parts that are not numbers give 0; a missing "):" leaves the defaults.
      {"main.cpp(x/3/y):", "main.cpp", 0, 3, 0},
      {"main.cpp(12/3/4) no colon", "main.cpp", 0, 0, 0},
      {"main.cpp(", "main.cpp", 0, 0, 0},
  };
  // Relative paths come back joined to the base folder, hence the dir prefix in the expected path.
  for (const auto& c : cases) {
    const std::optional<TTagJump> j = ParseTagJump(U16(c.Line), Dir());
    ASSERT_TRUE(j.has_value()) << c.Line;
    EXPECT_EQ(j->Path, U16(dir + "/" + c.Path)) << c.Line;
    EXPECT_EQ(j->Line, c.Line_) << c.Line;
    EXPECT_EQ(j->Column, c.Column) << c.Line;
    EXPECT_EQ(j->Length, c.Length) << c.Line;
  }
}

// An absolute path ignores the base folder, which here does not contain the file.
TEST_F(TagJumpTest, AbsolutePathsAndLinesWithoutAFile) {
  const std::optional<TTagJump> j = ParseTagJump(U16(dir + "/main.cpp(5/1/1):x"), u"/elsewhere");
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->Path, U16(dir + "/main.cpp"));
  EXPECT_EQ(j->Line, 5);
  // A folder is not a file to jump to, nor is a name that does not exist.
  EXPECT_FALSE(ParseTagJump(u"folder(2)(1/1/1):x", Dir()).has_value());
  EXPECT_FALSE(ParseTagJump(u"sub", Dir()).has_value());
  EXPECT_FALSE(ParseTagJump(u"missing.cpp(1/1/1):", Dir()).has_value());
  EXPECT_FALSE(ParseTagJump(u"", Dir()).has_value());
}

TEST(TagJump, TheShortestPrefixThatIsAFileWins) {
  const auto files = [](const std::u16string& p) { return p == u"/d/a" || p == u"/d/a(b).txt"; };
  // The base folder ends in a slash here. The check accepts only "/d/a" with a single slash, so a
  // doubled one would find no file.
  const std::optional<TTagJump> j = ParseTagJump(u"a(b).txt(3/4/5):", u"/d/", files);
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->Path, u"/d/a");
  // What stands between "(" and the first "):" is "b).txt(3/4/5": its first part is no number.
  EXPECT_EQ(j->Line, 0);
  // The parts are split at "/" and read independently: "b).txt(3" gives 0, yet "4" and "5" still
  // count.
  EXPECT_EQ(j->Column, 4);
  EXPECT_EQ(j->Length, 5);
}

}  // namespace
}  // namespace qarvin
