// The key, toolbar/popup and entry-list dialogs on a real main window.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "ShellFixture.h"
#include "editor/KeyMap.h"
#include "shell/settingsui/EntryListDialog.h"
#include "shell/settingsui/KeySettingsDialog.h"
#include "shell/settingsui/MenuEntriesDialog.h"
#include "shell/settingsui/SettingsUi.h"

namespace qarvin {
namespace {

class KeyAndListDialogs : public ShellFixture {
 protected:
  // Hooks DialogShown, executes the command and lets fill act as the user. Fill's result becomes
  // the hook's answer: the tests return true where the edits must be stored and false where they
  // must be dropped.
  template <class TDialog>
  void Run(const char* command, std::function<bool(TDialog&)> fill) {
    int seen = 0;
    Form().DialogShown = [&seen, fill](QDialog& d) {
      ++seen;
      auto* dialog = qobject_cast<TDialog*>(&d);
      // A dialog of another type fails the test without stopping it; the short circuit below then
      // keeps fill from dereferencing null.
      EXPECT_TRUE(dialog);
      return dialog && fill(*dialog);
    };
    EXPECT_TRUE(Form().Execute(command)) << command;
    // Without this count a command that opened nothing would pass, since the expectations inside
    // fill would never run.
    EXPECT_EQ(seen, 1) << command;
  }
  static int32_t Key(int qtKey, Qt::KeyboardModifiers mods) { return ShortcutFromQt(qtKey, mods); }
};

TEST_F(KeyAndListDialogs, AKeyIsCapturedAssignedAndRunsItsCommandAtOnce) {
  const int32_t shiftF11 = Key(Qt::Key_F11, Qt::ShiftModifier);
  Run<TKeySettingsDialog>("ActKeySet", [](TKeySettingsDialog& d) {
    d.SelectCommand("ActCopyDoc");
    auto* edit = d.findChild<TKeyEdit*>(QStringLiteral("KeyEdit"));
    // The edit only captures the key press; the Assign button then ties it to the command selected
    // before.
    QTest::keyClick(edit, Qt::Key_F11, Qt::ShiftModifier);
    d.findChild<QPushButton*>(QStringLiteral("Assign"))->click();
    return true;
  });
  EXPECT_EQ(Form().Action("ActCopyDoc")->shortcut(), QKeySequence(QtFromShortcut(shiftF11)));
  // Written at once, not only at exit.
  EXPECT_NE(Read(FFolders.SettingsFile).find("<CopyDoc Key=\"" + std::to_string(shiftF11) + "\""), std::string::npos);
  // The keys are applied anew, not added to: the old key of a command that changed is gone.
  const QList<QKeySequence> newKeys = Form().Action("ActFileNew")->shortcuts();
  // This command was not edited, so a second shortcut here would mean that reapplying the keys had
  // appended to its list.
  EXPECT_EQ(newKeys.size(), 1);
}

TEST_F(KeyAndListDialogs, AKeyHeldTwiceIsShownAndRefusedUntilResolved) {
  Form();
  // Read after Form(), so that anything that call writes is already in the snapshot and is not
  // taken for a change made by the dialog.
  const std::string before = Read(FFolders.SettingsFile);
  const int32_t ctrlN = Key(Qt::Key_N, Qt::ControlModifier);
  FDialogs.Expect(u"キーが重複しています。", TModalResult::Ok);
  Run<TKeySettingsDialog>("ActKeySet", [ctrlN](TKeySettingsDialog& d) {
    EXPECT_EQ(d.KeyOf("ActFileNew"), ctrlN);  // the shipped key of the new-document command
    d.SelectCommand("ActFileOpen");
    QTest::keyClick(d.findChild<TKeyEdit*>(QStringLiteral("KeyEdit")), Qt::Key_N, Qt::ControlModifier);
    const QString shown = d.findChild<QLabel*>(QStringLiteral("Conflict"))->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("新規作成"))) << shown.toStdString();
    // Assigned in spite of the conflict, so both commands claim Ctrl+N. Validate is what turns
    // this state down, and its message names the open command.
    d.AssignKey(ctrlN);
    EXPECT_EQ(d.KeyOf("ActFileNew"), ctrlN);  // not silently taken away
    EXPECT_FALSE(d.Validate());
    return false;
  });
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_NE(FDialogs.Asked().back().Message.find(u"ファイルを開く"), std::u16string::npos);
  EXPECT_EQ(Read(FFolders.SettingsFile), before);
}

TEST_F(KeyAndListDialogs, ToolbarEntriesAreReorderedWithSeparatorsAndShownAtOnce) {
  Form();
  Run<TMenuEntriesDialog>("ActFileToolBarSet", [](TMenuEntriesDialog& d) {
    auto* entries = d.findChild<QListWidget*>(QStringLiteral("Entries"));
    entries->clear();
    d.AddEntry(FindCommand("ActFileSave"));
    // A null command stands for a separator, here and in the stored button list.
    d.AddEntry(nullptr);
    d.AddEntry(FindCommand("ActFileOpen"));
    // The current row has to follow the moved entry. Save, separator, Open becomes Save, Open,
    // separator and then Open, Save, separator; if the row stayed at 2, the second click would
    // lift the separator instead.
    entries->setCurrentRow(2);
    d.findChild<QPushButton*>(QStringLiteral("Up"))->click();
    d.findChild<QPushButton*>(QStringLiteral("Up"))->click();
    return true;
  });
  const TToolbarContent stored = TSettings::ReadToolbarButtons(Form().Settings(), "File");
  ASSERT_EQ(stored.Buttons.size(), 3u);
  EXPECT_EQ(stored.Buttons[0]->Name, "ActFileOpen");
  EXPECT_EQ(stored.Buttons[1]->Name, "ActFileSave");
  EXPECT_EQ(stored.Buttons[2], nullptr);
  QToolBar* bar = Form().ToolBar("File");
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0], Form().Action("ActFileOpen"));
  EXPECT_TRUE(bar->actions()[2]->isSeparator());
}

TEST_F(KeyAndListDialogs, PopupsAreEditedEachInTurnAndCancelKeepsThem) {
  Form();
  const TMenuEntries shift = TSettings::ReadPopup(Form().Settings(), "Shift");
  Run<TMenuEntriesDialog>("ActPopupSet", [](TMenuEntriesDialog& d) {
    d.SelectList(2);  // Ctrl+right click
    d.findChild<QListWidget*>(QStringLiteral("Entries"))->clear();
    d.AddEntry(FindCommand("ActSelectAll"));
    // Switching away before accepting checks that the edits to list 2 outlive the change of list.
    d.SelectList(0);
    return true;
  });
  const TMenuEntries ctrl = TSettings::ReadPopup(Form().Settings(), "Ctrl");
  ASSERT_EQ(ctrl.size(), 1u);
  EXPECT_EQ(ctrl[0]->Name, "ActSelectAll");
  EXPECT_EQ(TSettings::ReadPopup(Form().Settings(), "Shift"), shift);
  // Taken after the accepted edit above, so the comparison covers the cancelled dialog alone.
  const std::string before = Read(FFolders.SettingsFile);
  Run<TMenuEntriesDialog>("ActTabPopupSet", [](TMenuEntriesDialog& d) {
    d.findChild<QListWidget*>(QStringLiteral("Entries"))->clear();
    return false;
  });
  EXPECT_EQ(Read(FFolders.SettingsFile), before);
}

TEST_F(KeyAndListDialogs, ToolsFixedFormsAndHelpsAreEditedAndTested) {
  Form();
  QString ran;
  {
    // ActToolSet belongs to the tools' own dialog; this editor is the stand-in without them.
    TEntryListDialog d(Form(), TEntryListDialog::TKind::Tools, &Form());
    // Receives the program, the split arguments and the folder of a test run, and notes them for
    // the comparison below.
    d.RunHook = [&ran](const QString& program, const QStringList& args, const QString& dir) {
      ran = program + QLatin1Char(' ') + args.join(QLatin1Char(',')) + QLatin1Char(' ') + dir;
    };
    d.AddEntry();
    d.findChild<QLineEdit*>(QStringLiteral("Name"))->setText(QStringLiteral("wc"));
    d.findChild<QLineEdit*>(QStringLiteral("Src"))->setText(QStringLiteral("/usr/bin/wc"));
    // The quotes group words and are then dropped, giving two arguments, "-l" and "a b". Joining
    // with commas makes the split visible: splitting at every space would show up as a further
    // comma.
    d.findChild<QLineEdit*>(QStringLiteral("Param"))->setText(QStringLiteral("-l \"a b\""));
    d.findChild<QLineEdit*>(QStringLiteral("WorkDir"))->setText(QStringLiteral("/tmp"));
    QTest::keyClick(d.findChild<TKeyEdit*>(QStringLiteral("Key")), Qt::Key_F5, Qt::ControlModifier);
    d.findChild<QPushButton*>(QStringLiteral("TestRun"))->click();
    ASSERT_TRUE(d.Validate());
    d.Apply();
  }
  EXPECT_EQ(ran, QStringLiteral("/usr/bin/wc -l,a b /tmp"));
  const std::vector<TToolEntry> tools = TSettings::ReadTools(Form().Settings());
  ASSERT_FALSE(tools.empty());
  EXPECT_EQ(tools.back().Name, u"wc");
  EXPECT_EQ(tools.back().Key, Key(Qt::Key_F5, Qt::ControlModifier));

  // A fixed form without a name, and one whose key a tool holds, are refused.
  FDialogs.Expect(u"名前がありません。", TModalResult::Ok);
  FDialogs.Expect(u"キーが重複しています。", TModalResult::Ok);
  // Each failing Validate call uses up one of the two expected messages, so the missing name must
  // be met before the duplicate key. Ctrl+F5 clashes with the tool stored above, which shows that
  // the check reaches across lists.
  Run<TEntryListDialog>("ActFixedFormSet", [](TEntryListDialog& d) {
    d.AddEntry();
    EXPECT_FALSE(d.Validate());
    d.findChild<QLineEdit*>(QStringLiteral("Name"))->setText(QStringLiteral("sig"));
    QTest::keyClick(d.findChild<TKeyEdit*>(QStringLiteral("Key")), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_FALSE(d.Validate());
    // Delete empties the key field instead of being captured as a key. That resolves the clash,
    // and the entry is stored with key 0.
    QTest::keyClick(d.findChild<TKeyEdit*>(QStringLiteral("Key")), Qt::Key_Delete);
    return true;
  });
  EXPECT_TRUE(FDialogs.Done());
  const auto forms = TSettings::ReadFixedForms(Form().Settings());
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.back().Name, u"sig");
  EXPECT_EQ(forms.back().Key, 0);
  // The menu shows the new entry at once, and each entry once.
  auto* menu = Form().findChild<QMenu*>(QStringLiteral("MenuFixedForm"));
  ASSERT_TRUE(menu);
  // Accepted without edits, to show that storing the list again does not add the same entry to the
  // menu twice.
  Run<TEntryListDialog>("ActFixedFormSet", [](TEntryListDialog&) { return true; });
  int sig = 0;
  for (QAction* a : menu->actions()) sig += a->text() == QStringLiteral("sig");
  EXPECT_EQ(sig, 1);
}

}  // namespace
}  // namespace qarvin
