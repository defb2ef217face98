/*
 * Checks how a snapshot of a file's state answers two questions: whether two paths lead to one
 * file, and whether a file has changed since it was loaded. Each test works in a temporary folder
 * that SetUp creates and TearDown removes. A test takes a snapshot with StatFile, alters the disk,
 * and compares it with a fresh one. SetTime pins the time stamps so that the clock does not decide
 * the result.
 */
#include "files/FileIdentity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qarvin {
namespace {

class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array.
    char tmpl[] = "/tmp/qarvin-identity-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + FDir + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = FDir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static void SetTime(const std::string& path, long sec, long nsec) {
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::string FDir;
};

TEST_F(FileIdentityTest, SameFileThroughLinksButNotThroughCopies) {
  const std::string a = Write("a.txt", "abc");
  const std::string copy = Write("copy.txt", "abc");
  ASSERT_EQ(symlink(a.c_str(), (FDir + "/sym.txt").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), (FDir + "/hard.txt").c_str()), 0);
  EXPECT_TRUE(SameFile(StatFile(a), StatFile(FDir + "/sym.txt")));
  EXPECT_TRUE(SameFile(StatFile(a), StatFile(FDir + "/hard.txt")));
  EXPECT_TRUE(SameFile(StatFile(a), StatFile(FDir + "/./a.txt")));
  EXPECT_FALSE(SameFile(StatFile(a), StatFile(copy)));
  EXPECT_FALSE(SameFile(StatFile(a), StatFile(FDir + "/missing.txt")));
  EXPECT_FALSE(StatFile(FDir).Exists);  // a folder is no file to open
}

TEST_F(FileIdentityTest, ChangeSeenInNanosecondsSizeAndReplacement) {
  const std::string a = Write("a.txt", "abc");
  SetTime(a, 1700000000, 100);
  const TFileIdentity loaded = StatFile(a);
  EXPECT_FALSE(ChangedSince(loaded, StatFile(a)));

  // Within the same second: a coarse time stamp would miss it.
  SetTime(a, 1700000000, 200);
  EXPECT_TRUE(ChangedSince(loaded, StatFile(a)));

  // Same time, other size.
  const TFileIdentity t2 = StatFile(a);
  // Write truncates the file in place and SetTime restores the old time, which leaves the size, 3
  // bytes against 4, to give the change away.
  Write("a.txt", "abcd");
  SetTime(a, 1700000000, 200);
  EXPECT_TRUE(ChangedSince(t2, StatFile(a)));

  // Replaced by another file carrying the same time and size.
  const TFileIdentity t3 = StatFile(a);
  const std::string other = Write("other.txt", "wxyz");
  SetTime(other, 1700000000, 200);
  ASSERT_EQ(std::rename(other.c_str(), a.c_str()), 0);
  // Both files hold 4 bytes and carry the same time, so size and modification time alone would
  // report no change.
  EXPECT_TRUE(ChangedSince(t3, StatFile(a)));

  // Gone.
  const TFileIdentity t4 = StatFile(a);
  ASSERT_EQ(unlink(a.c_str()), 0);
  EXPECT_TRUE(ChangedSince(t4, StatFile(a)));
  // A default identity and a missing file agree that nothing exists, which is no change.
  EXPECT_FALSE(ChangedSince(TFileIdentity{}, StatFile(a)));
}

}  // namespace
}  // namespace qarvin
