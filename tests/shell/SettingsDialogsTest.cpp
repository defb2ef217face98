// The settings dialogs on a real main window: filled in through the dialog hook, as a user would.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <filesystem>

#include "ShellFixture.h"
#include "settings/SettingsChecks.h"

namespace qarvin {
namespace {

class SettingsDialogs : public ShellFixture {
 protected:
  // Runs the command with its dialog answered by Fill; OK when Fill returns true.
  void Run(const char* command, std::function<bool(QDialog&)> fill) {
    FSeen = 0;
    Form().DialogShown = [this, fill](QDialog& d) {
      ++FSeen;
      FLastTitle = d.windowTitle();
      return fill(d);
    };
    EXPECT_TRUE(Form().Execute(command)) << command;
    EXPECT_EQ(FSeen, 1) << command;
  }
  std::string SettingsBytes() { return Read(FFolders.SettingsFile); }
  template <class T>
  static T* Child(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  int FSeen = 0;
  QString FLastTitle;
};

TEST_F(SettingsDialogs, CommonSettingsOkWritesTheFileAndAppliesAtOnce) {
  TWideEditor* e = Open(Write("a.txt", "abc"));
  ASSERT_TRUE(e);
  Run("ActCommonSet", [](QDialog& d) {
    Child<QCheckBox>(d, "MakeBackup")->setChecked(true);
    Child<QSpinBox>(d, "BackupInterval")->setValue(42);
    Child<QSpinBox>(d, "ClipMax")->setValue(99);  // beyond the range: the box stops at its top
    Child<QCheckBox>(d, "ReplaceConfirm")->setChecked(true);
    Child<QLineEdit>(d, "Quote")->setText(QStringLiteral("> "));
    Child<QCheckBox>(d, "TabBottom")->setChecked(true);
    Child<QSpinBox>(d, "TabWidth")->setValue(120);
    return true;
  });
  EXPECT_EQ(FLastTitle, QStringLiteral("共通設定"));
  // On disk now, not only at exit.
  TSettingsDocument disk;
  ASSERT_EQ(disk.LoadFromFile(FFolders.SettingsFile), TSettingsLoad::Loaded);
  const TSaveOptions save = TSettings::ReadSaveOptions(disk);
  EXPECT_TRUE(save.MakeBackup);
  EXPECT_EQ(save.BackupInterval, 42);
  EXPECT_EQ(TSettings::ReadClipboardOptions(disk).Max, kClipboardMaxRange.Max);
  EXPECT_TRUE(TSettings::ReadReplaceOptions(disk).Confirm);
  EXPECT_EQ(TSettings::ReadEditOptions(disk).Quote, u"> ");
  EXPECT_TRUE(TSettings::ReadTabOptions(disk).Bottom);
  EXPECT_EQ(TSettings::ReadTabOptions(disk).Width, 120);
  // Applied: the open document backs up at the new interval, the tab bar moved below.
  EXPECT_EQ(Tabs().ActiveDocument()->BackupInterval, 42);
  auto* column = qobject_cast<QBoxLayout*>(Tabs().parentWidget()->layout());
  ASSERT_TRUE(column);
  EXPECT_EQ(column->indexOf(&Tabs()), column->count() - 1);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(SettingsDialogs, CancelLeavesTheSettingsFileByteForByte) {
  Form();
  const std::string before = SettingsBytes();
  ASSERT_FALSE(before.empty());
  for (const char* command : {"ActCommonSet", "ActTabBarSet"}) {
    Run(command, [](QDialog& d) {
      for (QCheckBox* box : d.findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
      return false;
    });
  }
  EXPECT_EQ(SettingsBytes(), before);
  EXPECT_FALSE(TSettings::ReadSaveOptions(Form().Settings()).MakeBackup);
}

TEST_F(SettingsDialogs, TabBarCommandOpensTheTabPage) {
  Run("ActTabBarSet", [](QDialog& d) {
    auto* pages = Child<QTabWidget>(d, "Pages");
    EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("タブ"));
    auto* action = Child<QComboBox>(d, "TabAction");
    action->setCurrentIndex(action->findData(QStringLiteral("ActFileNew")));
    return true;
  });
  const TTabOptions o = TSettings::ReadTabOptions(Form().Settings());
  ASSERT_TRUE(o.Action);
  EXPECT_EQ(o.Action->Name, "ActFileNew");
}

TEST_F(SettingsDialogs, ABadMaskIsRefusedAndNothingIsWritten) {
  Form();
  const std::string before = SettingsBytes();
  FDialogs.Expect(u"ファイルマスクが正しくありません。", TModalResult::Ok);
  Run("ActCommonSet", [](QDialog& d) {
    Child<QLineEdit>(d, "TreeMask")->setText(QStringLiteral("*.[ch"));
    Child<QCheckBox>(d, "MakeBackup")->setChecked(true);
    return true;
  });
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(SettingsBytes(), before);
  EXPECT_FALSE(TSettings::ReadSaveOptions(Form().Settings()).MakeBackup);
}

TEST_F(SettingsDialogs, AFailedWriteSaysWhy) {
  // The settings folder cannot be made: a file stands in its place.
  Write("blocked", "x");
  FFolders.SettingsFile = FDir + "blocked/Setting.xml";
  FDialogs.Expect(u"設定を保存できません。", TModalResult::Ok);
  Run("ActCommonSet", [](QDialog&) { return true; });
  ASSERT_TRUE(FDialogs.Done());
  const std::u16string& message = FDialogs.Asked().back().Message;
  EXPECT_NE(message.find(u"blocked/Setting.xml"), std::u16string::npos);
  EXPECT_NE(message.find(u"ory"), std::u16string::npos);  // the system's reason: "Not a directory"
}

// The data-folder mode says where the settings live, so it is kept beside the program in "AllUser.txt",
// written only when the page changed it, and read back into the page.
TEST_F(SettingsDialogs, TheDataFolderModeIsWrittenBesideTheProgramOnlyWhenChanged) {
  // No program folder to write into: the page shows the mode and changes nothing.
  Run("ActCommonSet", [](QDialog& d) {
    EXPECT_FALSE(Child<QComboBox>(d, "DataMode")->isEnabled());
    return true;
  });
  FForm.reset();
  const std::string prog = FDir + "prog/";
  std::filesystem::create_directories(prog);
  FFolders.ProgramDir = prog;
  Run("ActCommonSet", [](QDialog& d) {
    EXPECT_TRUE(Child<QComboBox>(d, "DataMode")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(d, "DataPath")->isEnabled());
    return true;
  });
  EXPECT_FALSE(std::filesystem::exists(prog + "AllUser.txt"));
  Run("ActCommonSet", [](QDialog& d) {
    Child<QComboBox>(d, "DataMode")->setCurrentIndex(3);
    EXPECT_TRUE(Child<QLineEdit>(d, "DataPath")->isEnabled());
    Child<QLineEdit>(d, "DataPath")->setText(QStringLiteral("./共有 data"));
    return true;
  });
  EXPECT_EQ(Read(prog + "AllUser.txt"), "AllUser=3\nDataPath=./共有 data\nMacroPath=\n");
  // A mode this program does not know survives an OK that did not touch it.
  Write("prog/AllUser.txt", "7\n\n/srv/m\n");
  Run("ActCommonSet", [](QDialog& d) {
    EXPECT_EQ(Child<QComboBox>(d, "DataMode")->currentIndex(), 0);
    EXPECT_EQ(Child<QLineEdit>(d, "MacroPath")->text(), QStringLiteral("/srv/m"));
    return true;
  });
  EXPECT_EQ(Read(prog + "AllUser.txt"), "7\n\n/srv/m\n");
  Run("ActCommonSet", [](QDialog& d) {
    Child<QComboBox>(d, "DataMode")->setCurrentIndex(1);
    return true;
  });
  EXPECT_EQ(Read(prog + "AllUser.txt"), "AllUser=1\nDataPath=\nMacroPath=/srv/m\n");
}

}  // namespace
}  // namespace qarvin
