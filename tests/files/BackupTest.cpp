/*
 * Runs WriteBackup against real files in a new temporary directory for each test. A test makes its
 * source with Write, calls WriteBackup, then checks the bytes, mode or type of the .bak file
 * beside it. Entries counts what is left in FDir, which shows up stray files as well as missing
 * ones.
 */
#include "files/Backup.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qarvin {
namespace {

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array, and
    // FDir takes the path only afterwards.
    char tmpl[] = "/tmp/qarvin-backup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + FDir + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    const std::string path = FDir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    // The umask can remove bits when the stream creates the file; chmod sets the exact mode the
    // test asks for.
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Entries() {
    int n = 0;
    DIR* d = opendir(FDir.c_str());
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
  }
  std::string FDir;
};

TEST_F(BackupTest, UnicodeMarkAndLittleEndianTextWithTheSourcesMode) {
  // The source is Shift-JIS with CR LF; the backup holds the document's text, not the file's bytes.
  const std::string src = Write("a.txt", "\x93\xfa\r\n", 0640);
  ASSERT_TRUE(WriteBackup(src, u"日\nx"));
  // The length 8 is needed because the bytes contain zeros: FF FE, then 65E5 as E5 65, LF as 0A
  // 00, x as 78 00.
  EXPECT_EQ(Read(src + ".bak"), std::string("\xFF\xFE\xE5\x65\x0A\x00x\x00", 8));
  struct stat st {};
  ASSERT_EQ(stat((src + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Rewritten whole the next time; no temporary file stays behind.
  ASSERT_TRUE(WriteBackup(src, u""));
  EXPECT_EQ(Read(src + ".bak"), "\xFF\xFE");
  EXPECT_EQ(Entries(), 2);
}

TEST_F(BackupTest, APlantedLinkIsReplacedNotFollowed) {
  const std::string src = Write("a.txt", "x");
  const std::string victim = Write("victim", "precious");
  ASSERT_EQ(symlink(victim.c_str(), (src + ".bak").c_str()), 0);
  ASSERT_TRUE(WriteBackup(src, u"y"));
  EXPECT_EQ(Read(victim), "precious");
  struct stat st {};
  // lstat looks at the .bak entry itself; stat would follow a link and report a regular file
  // either way.
  ASSERT_EQ(lstat((src + ".bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(BackupTest, NoBackupOfABackupAndErrorsAreReported) {
  const std::string bak = Write("old.BAK", "x");
  EXPECT_TRUE(IsBackupFile(bak));
  // Success here means nothing had to be done: the count stays at 1.
  EXPECT_TRUE(WriteBackup(bak, u"y"));
  EXPECT_EQ(Entries(), 1);
  std::string error;
  EXPECT_FALSE(WriteBackup(FDir + "/missing.txt", u"y", &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  EXPECT_EQ(BackupPath("/x/a.txt"), "/x/a.txt.bak");
}

}  // namespace
}  // namespace qarvin
