/*
 * Drives keystroke macros (recording, pausing, playing, saving and loading) and the list of script
 * macros through a real main window. Start() shows the window, focuses its editor and installs two
 * substitutes: FScripts notes the scripts that would run, and FAnswer acts as the user of the
 * dialogs. A test sets FAnswer before the command that opens a dialog, and announces message boxes
 * with FDialogs.Expect before they can appear. Input reaches the editor as Qt events and the
 * window as executed commands; the outcome is read from the text, the recorder's state, the noted
 * runs, the settings or the saved files.
 */
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "ShellFixture.h"
#include "shell/macro/KeyMacroUi.h"
#include "shell/macro/MacroList.h"

namespace qarvin {
namespace {

using namespace std::string_literals;

// Notes the scripts the window would start.
class TNotedScripts : public TScriptEvents {
 public:
  struct TRun {
    std::u16string Language, Path, Text;
  };
  // Leaves Text empty, while RunScriptText fills it, so a noted run shows what it was given. Both
  // return true, as if the script had been started.
  bool RunScriptFile(const std::u16string& language, const std::u16string& path) override {
    Runs.push_back({language, path, {}});
    return true;
  }
  bool RunScriptText(const std::u16string& language, const std::u16string& text, const std::u16string& file) override {
    Runs.push_back({language, file, text});
    return true;
  }
  std::vector<TRun> Runs;
};

class MacroTest : public ShellFixture {
 protected:
  // The macro folder is built from UserDataDir, so the base SetUp goes first; it is set here so
  // that it is in place before Start() shows the window.
  void SetUp() override {
    ShellFixture::SetUp();
    FFolders.MacroDir = FFolders.UserDataDir + "Macros/";
  }
  // The window shown with the focus in an empty document, and the dialogs answered by Answer.
  TWideEditor* Start() {
    TQarvinMainForm& form = Shown();
    form.ScriptEvents = &FScripts;
    // FAnswer is looked up at each call, so a test can replace it between commands without
    // installing the hook again. With no answer set the hook returns false.
    form.DialogShown = [this](QDialog& d) { return FAnswer ? FAnswer(d) : false; };
    form.activateWindow();
    TWideEditor* e = form.ActiveEditor();
    e->setFocus();
    // Lets the pending activation and focus events through before a test sends keys.
    Pump();
    return e;
  }
  TKeyMacroUi& Ui() { return *Form().findChild<TKeyMacroUi*>(QStringLiteral("KeyMacro")); }
  TWideKeyMacro& Macro() { return Ui().Macro(); }
  static std::u16string Text(TWideEditor* e) { return e->Strings().GetText(); }
  // Delivers text as an input method does, by a commit string with no key press, which the
  // recorder has to note separately from typed characters.
  static void Commit(TWideEditor* e, const QString& text) {
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(e, &ime);
  }
  // A file dialog answered with Path.
  static bool Choose(QDialog& d, const std::string& path) {
    auto* f = qobject_cast<QFileDialog*>(&d);
    // False tells the caller that this was no file dialog and that nothing was chosen.
    if (!f) return false;
    f->selectFile(QString::fromStdString(path));
    return true;
  }
  // Writes separators as "-", so that the order and grouping of the whole menu can be compared as
  // one list.
  QStringList MenuTexts() {
    QStringList out;
    for (QAction* a : Form().findChild<QMenu*>(QStringLiteral("MenuMacroScript"))->actions())
      out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  }

  TNotedScripts FScripts;
  std::function<bool(QDialog&)> FAnswer;
};

TEST_F(MacroTest, KeysAShortcutAndInputMethodTextAreRecordedAndRepeated) {
  TWideEditor* e = Start();
  ASSERT_TRUE(Form().Execute("ActRecordMacro"));
  EXPECT_EQ(Macro().State(), TKeyMacroState::Recording);
  QTest::keyClicks(e, "ab");
  QTest::keyClick(e, Qt::Key_Home);
  // Home followed by Shift+End selects "ab", which gives the upper-case command something to work
  // on.
  QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
  Pump();  // the window enables the selection's commands as it hears of the selection
  QTest::keyClick(e, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);  // the upper-case command's key
  // Drops the selection, so that the committed text follows "AB" instead of replacing it.
  QTest::keyClick(e, Qt::Key_End);
  Commit(e, QStringLiteral("日本"));
  QTest::keyClick(e, Qt::Key_Return);
  // Stopped by its own key, which the macro leaves out.
  QTest::keyClick(e, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(Macro().State(), TKeyMacroState::Ready);
  ASSERT_EQ(Text(e), u"AB日本\n");

  // A typed letter gives two records, its key and its character, while Home, End and Return give
  // the key alone. The fourth field is 0x80 with Shift held and the fifth with Ctrl, so the
  // upper-case command appears as its key press, 0x55 with both. Input method text gives one
  // record per character and no key.
  const TWideKeyMacroDataList expected = {
      {kMacroKeyDown, 0x41, 1, 0, 0, 0},     {kMacroChar, u'a', 1, 0, 0, 0},       {kMacroKeyDown, 0x42, 1, 0, 0, 0},
      {kMacroChar, u'b', 1, 0, 0, 0},        {kMacroKeyDown, 0x24, 1, 0, 0, 0},    {kMacroKeyDown, 0x23, 1, 0x80, 0, 0},
      {kMacroKeyDown, 0x55, 1, 0x80, 0x80, 0},
      {kMacroKeyDown, 0x23, 1, 0, 0, 0},     {kMacroImeChar, u'日', 0, 0, 0, 0},    {kMacroImeChar, u'本', 0, 0, 0, 0},
      {kMacroKeyDown, 0x0D, 1, 0, 0, 0},
  };
  EXPECT_EQ(Macro().Records(), expected);

  // Repeated three times in one playing period; the count is kept for the next time.
  int shownCount = 0;
  FAnswer = [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("マクロの繰り返し再生"));
    auto* count = d.findChild<QSpinBox*>(QStringLiteral("Count"));
    shownCount = count->value();
    EXPECT_EQ(count->maximum(), 999);
    count->setValue(3);
    return true;
  };
  Form().Execute("ActRepeatMacro");
  EXPECT_EQ(shownCount, 1);
  // One line was typed and three were played, which makes four.
  EXPECT_EQ(Text(e), u"AB日本\nAB日本\nAB日本\nAB日本\n");
  EXPECT_EQ(Macro().State(), TKeyMacroState::Ready);
  Form().Execute("ActRepeatMacro");
  EXPECT_EQ(shownCount, 3);
  // The second repeat brought the text to seven lines, as the dialog was again answered with 3;
  // this single play adds the eighth.
  Form().Execute("ActPlayMacro");
  std::u16string eight;
  for (int i = 0; i < 8; ++i) eight += u"AB日本\n";
  EXPECT_EQ(Text(e), eight);
}

TEST_F(MacroTest, TypingWhilePausedIsLeftOutAndTheIndicatorFollowsTheState) {
  TWideEditor* e = Start();
  auto* indicator = Form().findChild<QLabel*>(QStringLiteral("ItemMacro"));
  ASSERT_NE(indicator, nullptr);
  Form().Execute("ActRecordMacro");
  QTest::keyClicks(e, "x");
  Form().Execute("ActStopMacro");
  EXPECT_EQ(indicator->property("macroState").toInt(), int(TKeyMacroState::Paused));
  QTest::keyClicks(e, "yz");
  // The same command pauses and resumes. The macro therefore holds "x" and "w" but not "yz", and
  // playing it after the typed "xyzw" gives "xyzwxw".
  Form().Execute("ActStopMacro");
  QTest::keyClicks(e, "w");
  Form().Execute("ActRecordMacro");
  EXPECT_EQ(indicator->property("macroState").toInt(), int(TKeyMacroState::Ready));
  EXPECT_FALSE(indicator->pixmap().isNull());
  Form().Execute("ActPlayMacro");
  EXPECT_EQ(Text(e), u"xyzwxw");
}

TEST_F(MacroTest, CommandsAreAvailableAsTheStateAllows) {
  Start();
  struct TCase {
    TKeyMacroState State;
    // One digit per command, in the order of names below; the two must be changed together. For
    // Idle, "1000010" leaves only record and open enabled.
    const char* On;  // record, pause, play, repeat, clear, open, save
    bool RecordChecked, PauseChecked;
  } cases[] = {
      {TKeyMacroState::Idle, "1000010", false, false},    {TKeyMacroState::Recording, "1100000", true, false},
      {TKeyMacroState::Ready, "1011111", false, false},   {TKeyMacroState::Playing, "0000000", false, false},
      {TKeyMacroState::Paused, "1100000", true, true},
  };
  const char* names[] = {"ActRecordMacro", "ActStopMacro", "ActPlayMacro", "ActRepeatMacro",
                         "ActClearMacro",  "ActOpenMacro", "ActSaveMacro"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.State));
    // Sets the state directly, with nothing recorded, so the commands and the indicator must
    // follow the state alone.
    Macro().SetState(c.State);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Form().Action(names[i])->isEnabled(), c.On[i] == '1') << names[i];
    EXPECT_EQ(Form().Action("ActRecordMacro")->isChecked(), c.RecordChecked);
    EXPECT_EQ(Form().Action("ActStopMacro")->isChecked(), c.PauseChecked);
    auto* indicator = Form().findChild<QLabel*>(QStringLiteral("ItemMacro"));
    EXPECT_EQ(indicator->property("macroState").toInt(), int(c.State));
  }
  Macro().SetState(TKeyMacroState::Idle);
}

TEST_F(MacroTest, SavingAppendsJsAndLoadingRunsTheFileAsAScript) {
  TWideEditor* e = Start();
  Form().Execute("ActRecordMacro");
  QTest::keyClicks(e, "a");
  Form().Execute("ActRecordMacro");
  const std::string macros = FFolders.MacroDir;
  // The chosen name has an extension of its own, which is kept: ".js" is added after ".txt" and
  // does not replace it.
  FAnswer = [&](QDialog& d) { return Choose(d, macros + "typed.txt"); };
  Form().Execute("ActSaveMacro");
  const std::string saved = Read(macros + "typed.txt.js");
  // The file is UTF-16 little endian with a byte order mark, and the single "a" makes two lines,
  // its key 0x0041 and its character 0x0061. The s suffix is needed because the text is full of
  // zero bytes, at which a plain literal would end. An octal escape takes at most three digits, so
  // "\0000" is a zero byte followed by the character 0.
  EXPECT_EQ(saved, "\xFF\xFEw\0i\0t\0h\0 \0(\0A\0p\0p\0)\0{\0\r\0\n\0"
                   "\t\0k\0e\0y\0E\0m\0u\0l\0a\0t\0e\0(\0000\0,\0 \0000\0x\0000\0000\0004\0001\0,\0 \0000\0,\0 \0000\0,\0 \0000\0)\0;\0\r\0\n\0"
                   "\t\0k\0e\0y\0E\0m\0u\0l\0a\0t\0e\0(\0001\0,\0 \0000\0x\0000\0000\0006\0001\0,\0 \0000\0,\0 \0000\0,\0 \0000\0)\0;\0 \0/\0/\0 \0a\0\r\0\n\0"
                   "}\0\r\0\n\0"s);

  // Outside the macro folder: refused, nothing loaded.
  const std::string outside = Write("outside.js", "App.Exit();");
  FAnswer = [&](QDialog& d) { return Choose(d, outside); };
  FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
  Form().Execute("ActOpenMacro");
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_EQ(FDialogs.Asked().back().Message, QString::fromStdString(macros).toStdU16String() +
                                                  u"\n\n上記フォルダ以下以外からは開くことができません。");
  // The recorded macro has no script text, so text here would mean that the refused file had been
  // read after all.
  EXPECT_TRUE(Macro().ScriptText().empty());

  // Inside: replayed as a script, and saved back as it was read.
  FAnswer = [&](QDialog& d) { return Choose(d, macros + "typed.txt.js"); };
  Form().Execute("ActOpenMacro");
  ASSERT_EQ(Macro().State(), TKeyMacroState::Ready);
  Form().Execute("ActPlayMacro");
  // A loaded macro is played by handing its whole text to ScriptEvents, not by repeating key
  // records.
  ASSERT_EQ(FScripts.Runs.size(), 1u);
  EXPECT_EQ(FScripts.Runs[0].Language, u"JScript");
  EXPECT_EQ(FScripts.Runs[0].Text, Macro().ScriptText());
  EXPECT_NE(FScripts.Runs[0].Path.find(u"typed.txt.js"), std::u16string::npos);
  // The extension is matched without regard to case, so "copy.JS" gets no second ".js".
  FAnswer = [&](QDialog& d) { return Choose(d, macros + "copy.JS"); };
  Form().Execute("ActSaveMacro");
  EXPECT_EQ(Read(macros + "copy.JS"), saved);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(MacroTest, AClosedDocumentIsForgottenByTheRecorder) {
  Start();
  Form().Execute("ActFileNew");
  TWideEditor* second = Form().ActiveEditor();
  second->setFocus();
  Form().Execute("ActRecordMacro");
  QTest::keyClicks(second, "q");
  Form().RemoveDocument(Tabs().ActiveIndex());
  // Carries out pending deleteLater calls now, so that the closed editor is really gone before the
  // recorder is used again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Pump();
  Form().Execute("ActRecordMacro");  // stops, with the remaining view
  EXPECT_EQ(Macro().State(), TKeyMacroState::Ready);
  Form().Execute("ActPlayMacro");
  // The "q" was typed into the closed document; it appears here because the records outlive the
  // view they came from.
  EXPECT_EQ(Text(Form().ActiveEditor()), u"q");
}

TEST_F(MacroTest, TheMacroMenuKeepsItsLastTwoItemsAndRunsMacrosInsideTheFolder) {
  Start();
  EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("選択範囲を括弧で囲む"), QStringLiteral("-"),
                                      Form().Action("ActMacroSet")->text()}));
  Form().findChild<QMenu*>(QStringLiteral("MenuMacroScript"))->actions().first()->trigger();
  ASSERT_EQ(FScripts.Runs.size(), 1u);
  EXPECT_EQ(FScripts.Runs[0].Language, u"JScript");
  // The script is started by its canonical path, with links resolved, so the expected path has to
  // be made canonical too.
  EXPECT_EQ(FScripts.Runs[0].Path,
            QString::fromStdString(std::filesystem::canonical(FFolders.MacroDir + "WrapInBrackets.js").string()).toStdU16String());

  // A stored name that leads out of the folder, by ".." or by a link, is refused.
  std::filesystem::create_symlink(FDir + "elsewhere.js", FFolders.MacroDir + "link.js");
  // Both entries still get a menu item: the path is checked when a macro is run, not when the menu
  // is built. The key 0x4000 | 'M' is Ctrl+M.
  TSettings::WriteMacros(Form().Settings(), {{u"up", 0, u"../XML/Setting.xml", u"JScript"},
                                             {u"link", 0x4000 | 'M', u"link.js", u"VBScript"}});
  // Writing the settings does not touch the menu, so it is rebuilt by hand.
  Form().findChild<TMacroListUi*>(QStringLiteral("MacroList"))->RebuildMenu();
  QList<QAction*> items = Form().findChild<QMenu*>(QStringLiteral("MenuMacroScript"))->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
  EXPECT_TRUE(items[0]->shortcut().isEmpty());
  FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
  FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
  items[0]->trigger();
  items[1]->trigger();
  // The one run is the bracket macro started earlier; neither refused item added another.
  EXPECT_EQ(FScripts.Runs.size(), 1u);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(MacroTest, TheMacroDialogEditsTheListAndOkStoresItAndRebuildsTheMenu) {
  Start();
  const std::string macros = FFolders.MacroDir;
  Write("outside.vbs", "");
  std::filesystem::create_directories(macros + "sub");
  // Names the same folder as macros + "sub", but relative to the test's own directory. The
  // upper-case extension is there for the language check below.
  Write("data/Macros/sub/tool.VBS", "");
  // Tells the file dialog branch what to choose: 1 gives the file outside the macro folder, 2 the
  // one inside.
  int step = 0;
  // Called again while it is still running: Add() in the list dialog opens the entry dialog, whose
  // Browse() opens the file dialog. The first two are known by object name, and whatever is left
  // is answered as a file dialog.
  FAnswer = [&](QDialog& d) -> bool {
    if (d.objectName() == QLatin1String("MacroSet")) {
      auto& dlg = static_cast<TMacroSetDialog&>(d);
      EXPECT_EQ(dlg.windowTitle(), QStringLiteral("マクロの設定"));
      EXPECT_EQ(dlg.List()->topLevelItem(0)->text(3), QStringLiteral("なし"));
      // Delete all (asked), then add one through the entry dialog.
      FDialogs.Expect(u"全削除。", TModalResult::Yes);
      dlg.DeleteAll();
      EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
      dlg.Add();
      EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
      EXPECT_TRUE(dlg.List()->topLevelItem(0)->isSelected());
      // Nobody chose a language; it follows from the ".VBS" extension, whatever its case.
      EXPECT_EQ(dlg.List()->topLevelItem(0)->text(2), QStringLiteral("VBScript"));
      return true;
    }
    if (d.objectName() == QLatin1String("MacroEntry")) {
      auto& dlg = static_cast<TMacroEntryDialog&>(d);
      EXPECT_EQ(dlg.windowTitle(), QStringLiteral("マクロの追加"));
      EXPECT_FALSE(dlg.OkButton()->isEnabled());
      dlg.NameEdit()->setText(QStringLiteral("道具"));
      EXPECT_FALSE(dlg.OkButton()->isEnabled());  // the file is still missing
      step = 1;
      FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
      dlg.Browse();  // outside: refused, the field stays empty
      EXPECT_TRUE(dlg.FileEdit()->text().isEmpty());
      step = 2;
      dlg.Browse();
      // Stored relative to the macro folder, with the subfolder kept.
      EXPECT_EQ(dlg.FileEdit()->text(), QStringLiteral("sub/tool.VBS"));
      EXPECT_TRUE(dlg.OkButton()->isEnabled());
      d.findChild<QComboBox*>(QStringLiteral("Key"))->setCurrentText(QStringLiteral("Ctrl+K"));
      return true;
    }
    return Choose(d, step == 1 ? FDir + "outside.vbs" : macros + "sub/tool.VBS");
  };
  Form().Execute("ActMacroSet");
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("道具"), QStringLiteral("-"), Form().Action("ActMacroSet")->text()}));
  const std::string stored = Read(FFolders.SettingsFile);
  // The key is stored as a number: Ctrl+K is 0x4000 | 'K', that is 16384 + 75 = 16459.
  EXPECT_NE(stored.find("<Macro Name=\"道具\" Key=\"16459\" Src=\"sub/tool.VBS\" Language=\"VBScript\""), std::string::npos)
      << stored.substr(stored.find("<Macros"), 200);

  // Emptied, only the separator and the settings command stay.
  FAnswer = [&](QDialog& d) {
    FDialogs.Expect(u"全削除。", TModalResult::Yes);
    static_cast<TMacroSetDialog&>(d).DeleteAll();
    return true;
  };
  Form().Execute("ActMacroSet");
  EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("-"), Form().Action("ActMacroSet")->text()}));
  // Cancel keeps what was stored.
  FAnswer = [&](QDialog& d) {
    // Changes only the dialog's own entries. The stored list was emptied just before, so an "x"
    // found in it would mean that Cancel had written them.
    static_cast<TMacroSetDialog&>(d).Entries.push_back({u"x", 0, u"x.js", u"JScript"});
    return false;
  };
  Form().Execute("ActMacroSet");
  EXPECT_TRUE(TSettings::ReadMacros(Form().Settings()).empty());
}


TEST_F(MacroTest, TheMacroPanelListsTheMacrosAndRunsAndOpensTheChosenOne) {
  Start();
  auto* tree = Form().findChild<QTreeWidget*>(QStringLiteral("MacroTree"));
  ASSERT_TRUE(tree);
  // Hidden until asked for, then switched by its command.
  auto* dock = Form().findChild<QDockWidget*>(QStringLiteral("ScriptPanel"));
  ASSERT_TRUE(dock);
  // Asks whether the panel would show within the main window, which does not depend on the window
  // itself being on screen.
  EXPECT_FALSE(dock->isVisibleTo(&Form()));
  Form().Execute("ActScriptPanel");
  EXPECT_TRUE(dock->isVisibleTo(&Form()));
  EXPECT_TRUE(Form().Action("ActScriptPanel")->isChecked());

  TSettings::WriteMacros(Form().Settings(), {{u"first", 0, u"WrapInBrackets.js", u"JScript"},
                                             {u"second", 0, u"../XML/Setting.xml", u"VBScript"}});
  auto& list = *Form().findChild<TMacroListUi*>(QStringLiteral("MacroList"));
  // Rebuilding the menu refills the panel's tree as well, under its single root item.
  list.RebuildMenu();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("first"));
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("second"));

  // The root runs nothing; a child runs its macro, as its menu item does; one leading outside is refused.
  emit tree->itemActivated(root, 0);
  EXPECT_TRUE(FScripts.Runs.empty());
  emit tree->itemActivated(root->child(0), 0);
  ASSERT_EQ(FScripts.Runs.size(), 1u);
  EXPECT_EQ(FScripts.Runs[0].Language, u"JScript");
  FDialogs.Expect(u"ファイルを開くことができません。", TModalResult::Ok);
  // Calls the list directly. The panel lists the entry in spite of its path, and the refusal comes
  // only when it is run.
  list.RunNode(root->child(1));
  EXPECT_EQ(FScripts.Runs.size(), 1u);
  EXPECT_TRUE(FDialogs.Done());

  // Opening a macro makes its file the active document.
  list.OpenNode(root->child(0));
  ASSERT_TRUE(Form().ActiveDocument());
  EXPECT_TRUE(Form().ActiveDocument()->FileName.endsWith(QStringLiteral("/WrapInBrackets.js")));

  // An empty list leaves the root alone.
  TSettings::WriteMacros(Form().Settings(), {});
  list.RebuildMenu();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
}

}  // namespace
}  // namespace qarvin
