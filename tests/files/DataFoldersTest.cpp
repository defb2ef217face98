#include "files/DataFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qarvin {
namespace {

namespace fs = std::filesystem;

TFolderEnvironment Env(bool hasFile, std::string text = {}) {
  TFolderEnvironment env;
  env.ProgramDir = "/opt/qarvin/";
  env.UserDataHome = "/home/u/.local/share/";
  env.CommonDataDir = "/var/lib/";
  env.HasAllUserFile = hasFile;
  env.AllUserText = std::move(text);
  // Just one folder exists, and it is spelled with a trailing slash. The case that gives
  // /srv/macros without one passes only if the slash is added before the lookup.
  env.DirExists = [](const std::string& d) { return d == "/srv/macros/"; };
  return env;
}

TEST(DataFolders, ModesOfTheAllUserFile) {
  struct Case {
    const char* name;
    bool hasFile;
    std::string text;
    std::string user, macro;
    int mode;
  };
  // The texts give mode, data path and macro path on lines one to three, with or without a key. So
  // "1\n\n/srv/none\n" is mode 1, an empty data path and a macro folder that DirExists denies,
  // which yields Macros/ under the user folder. Mode 7 is reported as 7 although its folders are
  // those of mode 0. The literal with the UTF-8 mark is split because the 3 after \xBF would
  // otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"no file", false, "", "/home/u/.local/share/Qarvin v3/", "/home/u/.local/share/Qarvin v3/Macros/", 0},
      {"mode 1 shares one folder", true, "1\n", "/var/lib/Qarvin v3/Data/", "/var/lib/Qarvin v3/Data/Macros/", 1},
      {"mode 1 with an existing macro folder", true, "AllUser=1\r\nDataPath=\r\nMacroPath=/srv/macros\r\n",
       "/var/lib/Qarvin v3/Data/", "/srv/macros/", 1},
      {"a missing macro folder falls back", true, "1\n\n/srv/none\n", "/var/lib/Qarvin v3/Data/",
       "/var/lib/Qarvin v3/Data/Macros/", 1},
      {"mode 2 beside the program", true, "2", "/opt/qarvin/AllUser/", "/opt/qarvin/AllUser/Macros/", 2},
      {"mode 3 with a path relative to the program", true, "3\nDataPath=./data\n", "/opt/qarvin/data/",
       "/opt/qarvin/data/Macros/", 3},
      {"mode 3 with an absolute path", true, "\xEF\xBB\xBF" "3\n/data/q\n", "/data/q/", "/data/q/Macros/", 3},
      {"mode 3 without a path", true, "3\n", "/home/u/.local/share/Qarvin v3/",
       "/home/u/.local/share/Qarvin v3/Macros/", 3},
      {"a mode that is no number counts as 0", true, "x\n\n/srv/macros\n", "/home/u/.local/share/Qarvin v3/",
       "/home/u/.local/share/Qarvin v3/Macros/", 0},
      {"an unknown mode ignores the macro path", true, "7\n\n/srv/macros\n", "/home/u/.local/share/Qarvin v3/",
       "/home/u/.local/share/Qarvin v3/Macros/", 7},
  };
  for (const Case& c : cases) {
    TDataFolders f = ComputeDataFolders(Env(c.hasFile, c.text));
    EXPECT_EQ(f.UserDataDir, c.user) << c.name;
    EXPECT_EQ(f.MacroDir, c.macro) << c.name;
    EXPECT_EQ(f.Mode, c.mode) << c.name;
    EXPECT_EQ(f.SettingsFile, c.user + "XML/Setting.xml") << c.name;
    EXPECT_EQ(f.EventsDir, c.user + "Events/") << c.name;
    // ProjectsDir carries no trailing slash, unlike EventsDir.
    EXPECT_EQ(f.ProjectsDir, c.user + "Projects") << c.name;
  }
  TDataFolders f = ComputeDataFolders(Env(false));
  EXPECT_EQ(f.SharedDataDir, "/var/lib/Qarvin v3/");
  EXPECT_EQ(f.RegexLibraryPath, "/opt/qarvin/DLL/libonig.so.5");
}

// What the settings dialog writes is read back as written, and reads as the folder computation does.
TEST(DataFolders, AllUserTextRoundTrip) {
  const TAllUserFile cases[] = {{0, "", ""}, {1, "", "/srv/macros"}, {3, "./data dir", ""}, {3, "/data/日本", "/m"}};
  for (const TAllUserFile& c : cases) {
    const std::string text = WriteAllUserText(c);
    const TAllUserFile back = ReadAllUserText(text);
    EXPECT_EQ(back.Mode, c.Mode) << text;
    EXPECT_EQ(back.DataPath, c.DataPath) << text;
    EXPECT_EQ(back.MacroPath, c.MacroPath) << text;
    // The same text must give the same mode through ComputeDataFolders, so the two readers cannot
    // drift apart.
    EXPECT_EQ(ComputeDataFolders(Env(true, text)).Mode, c.Mode) << text;
  }
  EXPECT_EQ(ComputeDataFolders(Env(true, WriteAllUserText({3, "./data", ""}))).UserDataDir, "/opt/qarvin/data/");
  // A line break in a path would shift the next line: nothing is written.
  EXPECT_EQ(WriteAllUserText({3, "/a\nMacroPath=/evil", ""}), "");
  // A lone CR is refused like LF, and in the macro path as well as in the data path.
  EXPECT_EQ(WriteAllUserText({1, "", "/m\r"}), "");
}

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal that follows
    // clears a tree left under a reused id.
    root = fs::temp_directory_path() / ("qarvin-prep-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "_Data/XML");
    fs::create_directories(root / "_Data/FileType");
    fs::create_directories(root / "_Data/Other");
    // Each temporary stream closes at the end of its statement, so the contents are on disk before
    // a test copies them.
    std::ofstream(root / "_Data/XML/Setting.xml") << "<Qarvin/>";
    std::ofstream(root / "_Data/FileType/C.qfd") << "x";
    std::ofstream(root / "_Data/Other/skip.txt") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(PrepareTest, FirstRunCopiesTheShippedFoldersOnly) {
  // The parent folder home does not exist yet, so the call has to create it too.
  std::string user = (root / "home/Qarvin v3/").string();
  ASSERT_TRUE(PrepareUserDataDir((root / "_Data").string(), user));
  EXPECT_TRUE(fs::exists(root / "home/Qarvin v3/XML/Setting.xml"));
  EXPECT_TRUE(fs::exists(root / "home/Qarvin v3/FileType/C.qfd"));
  EXPECT_FALSE(fs::exists(root / "home/Qarvin v3/Other"));

  // An existing folder is left as the user has it.
  std::ofstream(root / "home/Qarvin v3/XML/Setting.xml") << "<mine/>";
  // The second call must succeed without copying; a fresh copy would bring back <Qarvin/> in place
  // of <mine/>.
  ASSERT_TRUE(PrepareUserDataDir((root / "_Data").string(), user));
  std::ifstream in(root / "home/Qarvin v3/XML/Setting.xml");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "<mine/>");
}

TEST_F(PrepareTest, AFailedCopyLeavesNothingHalfMade) {
  // A named pipe cannot be copied, so the copy fails after the first folder.
  ASSERT_EQ(::mkfifo((root / "_Data/FileType/pipe").c_str(), 0600), 0);
  std::string user = (root / "home/Qarvin v3/").string();
  EXPECT_FALSE(PrepareUserDataDir((root / "_Data").string(), user));
  EXPECT_FALSE(fs::exists(root / "home/Qarvin v3"));
  // Listing the parent also catches a partial copy under another name. The iterator throws if home
  // is absent, so the parent itself is expected to remain after the failure.
  for (const auto& e : fs::directory_iterator(root / "home")) ADD_FAILURE() << "left behind: " << e.path();
}

}  // namespace
}  // namespace qarvin
