// The bare main window as a user meets it: what Ctrl+S does to a file that was not loaded faithfully,
// what a failed save says, and that a file too long to hold leaves the open document alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/WideEditor.h"
#include "platform/ScriptedMessageDlg.h"
#include "shell/MainWindow.h"

namespace qarvin {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (FDir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString(); }
  QString QPath(const char* name) const { return QString::fromStdString(Path(name)); }
  void Write(const char* name, const std::string& bytes) const { std::ofstream(Path(name), std::ios::binary) << bytes; }
  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const TAskedQuestion& LastQuestion() const { return FDialog.Asked().back(); }
  // Everything the status bar shows, joined.
  QString StatusText() const {
    QString all;
    for (const QLabel* l : FWindow.statusBar()->findChildren<QLabel*>()) all += l->text() + QLatin1Char('|');
    return all;
  }

  QTemporaryDir FDir;
  TScriptedMessageDlg FDialog;
  TWideMessageDlgScope FScope{&FDialog};
  TMainWindow FWindow;
};

// A text that is not a faithful image of its file is never written back over it by Ctrl+S: the
// window says why and leaves every byte; saving under another name works.
TEST_F(MainWindowTest, UnfaithfulTextIsNotSavedOverItsFile) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int32_t CodePage;
  };
  const TCase cases[] = {
      // NUL bytes and FF FE further in: zero-byte text, code page -2 (its NULs are shown as spaces).
      {"zero-byte", std::string("ab\0\xFF\xFE\0cd\r\n\0\0\xFF\xFEhello\0", 20), -2},
      // A UTF-16 body with an odd tail and a U+0000 inside.
      {"damaged utf-16", std::string("\xFF\xFE" "a\0\0\0b\0c", 9), 1200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Write("file.bin", c.Bytes);
    ASSERT_TRUE(FWindow.OpenFile(QPath("file.bin")));
    EXPECT_EQ(FWindow.CodePage(), c.CodePage);
    EXPECT_FALSE(FWindow.Save());
    EXPECT_EQ(Read("file.bin"), c.Bytes);
    ASSERT_FALSE(FDialog.Asked().empty());
    EXPECT_EQ(LastQuestion().Heading, u"保存できません。");
    EXPECT_NE(LastQuestion().Message.find(u"別の名前で保存してください"), std::u16string::npos);
    // Through a symbolic link it is still the same file.
    std::filesystem::remove(Path("link.bin"));
    std::filesystem::create_symlink(Path("file.bin"), Path("link.bin"));
    EXPECT_FALSE(FWindow.SaveTo(QPath("link.bin")));
    EXPECT_EQ(Read("file.bin"), c.Bytes);
    // Another name is fine; from then on the document is that file.
    const size_t asked = FDialog.Asked().size();
    EXPECT_TRUE(FWindow.SaveTo(QPath("copy.txt")));
    EXPECT_EQ(FDialog.Asked().size(), asked);
    EXPECT_FALSE(Read("copy.txt").empty());
    EXPECT_TRUE(FWindow.Save());
    EXPECT_EQ(Read("file.bin"), c.Bytes);
  }
  // A faithful file saves over itself without a word.
  Write("plain.txt", "plain\r\n");
  ASSERT_TRUE(FWindow.OpenFile(QPath("plain.txt")));
  const size_t asked = FDialog.Asked().size();
  EXPECT_TRUE(FWindow.Save());
  EXPECT_EQ(FDialog.Asked().size(), asked);
  EXPECT_EQ(Read("plain.txt"), "plain\r\n");
}

// The status bar names the encoding as messages do (the encoding list's names): a zero-byte text is
// "Unknown", not UTF-8.
TEST_F(MainWindowTest, StatusNamesTheEncodingByTheEncodingList) {
  const struct { const char* File; std::string Bytes; const char* Name; } cases[] = {
      {"z.bin", std::string("a\0b", 3), "Unknown"},
      {"s.txt", "\x82\xA0\x82\xA2\r\n", "Shift-JIS"},
      {"b.txt", "\xEF\xBB\xBF" "abc", "UTF-8(BOM)"},
      {"e.txt", "\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA", "EUC-JP"},
  };
  for (const auto& c : cases) {
    Write(c.File, c.Bytes);
    ASSERT_TRUE(FWindow.OpenFile(QPath(c.File)));
    EXPECT_TRUE(StatusText().contains(QLatin1String(c.Name) + QLatin1String("  "))) << c.File << ": " << StatusText().toStdString();
  }
}

TEST_F(MainWindowTest, FailedSaveSaysWhy) {
  Write("a.txt", "abc");
  ASSERT_TRUE(FWindow.OpenFile(QPath("a.txt")));
  EXPECT_FALSE(FWindow.SaveTo(QPath("no/such/folder/a.txt")));
  ASSERT_FALSE(FDialog.Asked().empty());
  EXPECT_EQ(LastQuestion().Heading, u"保存できません。");
  const std::u16string reason = QString::fromUtf8(std::strerror(ENOENT)).toStdU16String();
  EXPECT_NE(LastQuestion().Message.find(reason), std::u16string::npos);
}

// The limit is lowered so that no 4 GiB file is needed.
TEST_F(MainWindowTest, TooLongTextLeavesTheOpenDocument) {
  Write("small.txt", "first");
  Write("long.txt", "0123456789");
  ASSERT_TRUE(FWindow.OpenFile(QPath("small.txt")));
  FWindow.SetMaxTextLength(9);
  EXPECT_FALSE(FWindow.OpenFile(QPath("long.txt")));
  ASSERT_FALSE(FDialog.Asked().empty());
  EXPECT_EQ(LastQuestion().Heading, u"ファイルを開くことができません。");
  EXPECT_NE(LastQuestion().Message.find(u"大きすぎる"), std::u16string::npos);
  EXPECT_NE(LastQuestion().Message.find(u"10"), std::u16string::npos);
  EXPECT_EQ(FWindow.FilePath(), QPath("small.txt"));
  EXPECT_EQ(FWindow.Editor()->GetText(), u"first");
}

}  // namespace
}  // namespace qarvin
