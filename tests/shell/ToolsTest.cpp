/*
 * Runs external command-line tools from a real main window and compares what they print, change on
 * disk or do to the window with fixed values. Each test gets the runner through Tools() or
 * WithPanel(), starts a tool, then reads the output panel's list, mostly through Lines(). A run
 * returns only after the tool has ended, so the checks can follow at once, while timers act in the
 * middle of it. The panel must be visible before a run starts if its output is to be kept.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/tools/OutputPanel.h"
#include "shell/tools/ToolRunner.h"

namespace qarvin {
namespace {

class ToolsTest : public ShellFixture {
 protected:
  TToolRunner& Tools() {
    TToolRunner* t = ToolsOf(Shown());
    EXPECT_NE(t, nullptr);
    return *t;
  }
  // Showing the panel comes before the run because a run that starts with it hidden drops its
  // output, and Lines() would then be empty.
  TToolRunner& WithPanel() {
    TToolRunner& t = Tools();
    t.Panel().show();
    return t;
  }
  // Returns a UTF-8 copy, so that whole outputs compare directly with string literals. Lines of
  // successive runs add up in the list, so the result covers every run since it was last emptied.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    const TOutputLines& lines = Tools().Panel().List()->Lines();
    for (std::size_t i = 0; i < lines.Count(); ++i) out.push_back(QString::fromStdU16String(std::u16string(lines.Line(i))).toStdString());
    return out;
  }
  // The fixed 1 marks a console tool, whose output goes to the panel. The last argument chooses
  // its input: 0 for none, 1 for the selection, 2 for the whole text.
  static TToolInfo Console(std::u16string src, std::u16string param, std::u16string dir, uint8_t input) {
    return TToolInfo{std::move(src), std::move(param), std::move(dir), 1, input};
  }
};

using V = std::vector<std::string>;

// The folder and file names: whatever the shell could read as syntax stays text.
TEST_F(ToolsTest, WholeTextReachesTheToolExactlyInsideAHostileFolderAndNothingRuns) {
  // Quotes, a command substitution, a semicolon and a # sit in the folder and file names. If a
  // shell read any of these names as syntax, the touch would leave a file called pwned behind.
  const std::string folder = FDir + "q'\"$(touch pwned) dir";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/a'; touch pwned #.txt";
  // Write() takes a path relative to FDir, so that prefix is cut off here.
  Write(file.substr(FDir.size()), "x");
  TWideEditor* e = Open(file);
  ASSERT_NE(e, nullptr);
  Edit(e, u"第一行\nsecond \"line\" $HOME `id`\n\ttab\n");
  // The tool writes its input next to the document, named after it.
  WithPanel().RunTool(Console(u"tee", u"%n.out", u"%d", 2));
  // %d sets the working folder and %n gives the bare file name, so tee writes to the document's
  // path plus ".out". It also copies its input to the standard output, which gives the three panel
  // lines; the final newline adds no empty fourth one.
  EXPECT_EQ(Read(file + ".out"), "第一行\nsecond \"line\" $HOME `id`\n\ttab\n");
  EXPECT_EQ(Lines(), (V{"第一行", "second \"line\" $HOME `id`", "\ttab"}));
  // The placeholders stand bare, in double quotes and in single quotes, and the program path is
  // quoted too. The quotes around the placeholders must vanish while those inside the names
  // survive. back() skips the lines left by tee.
  Tools().RunTool(Console(u"\"/bin/echo\"", u"[%f] \"[%n]\" '[%d]'", u"", 0));
  EXPECT_EQ(Lines().back(), "[" + file + "] [a'; touch pwned #.txt] [" + folder + "]");
  // These are the places a stray touch could reach: the document's folder, the test folder and the
  // test's own working directory.
  EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(FDir + "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ToolsTest, OutputThenErrorsLineByLineWithTheExitCode) {
  TToolRunner& t = WithPanel();
  // CR LF and a lone CR both end a line. "three" has no line end, so the later "日本" from the same
  // stream joins it, even though "bad" goes to the error stream in between.
  const int code = t.RunConsoleTool(
      QStringLiteral("printf 'one\\r\\ntwo\\rthree'; printf 'bad\\n' >&2; printf '日本' ; exit 3"), QString(), {});
  EXPECT_EQ(code, 3);
  V lines = Lines();
  std::sort(lines.begin(), lines.end());  // the two streams may interleave; every line is whole
  EXPECT_EQ(lines, (V{"bad", "one", "three日本", "two"}));
  // The clear item of the panel's popup empties it.
  EXPECT_EQ(t.Panel().List()->RowCount(), 4);
  t.Panel().findChild<QMenu*>(QStringLiteral("PopOut"))->actions().first()->trigger();
  EXPECT_EQ(t.Panel().List()->RowCount(), 0);
}

TEST_F(ToolsTest, OutputOfARunThatStartedWithThePanelHiddenIsDropped) {
  TToolRunner& t = Tools();
  ASSERT_TRUE(t.Panel().isHidden());
  // The panel appears after 50 ms, well before the echo at 200 ms. The line is still dropped, as
  // the panel's state at the start of the run decides.
  QTimer::singleShot(50, &t, [&t] { t.Panel().show(); });
  EXPECT_EQ(t.RunConsoleTool(QStringLiteral("sleep 0.2; echo late"), QString(), {}), 0);
  EXPECT_EQ(t.Panel().List()->RowCount(), 0);
}

TEST_F(ToolsTest, InputModes) {
  TWideEditor* e = Shown().ActiveEditor();
  Edit(e, u"abc\ndef\n");
  // Offset 4 is just past "abc" and its newline, so the selection is "def". wc -c therefore counts
  // 3 bytes for the selection and 8 for the whole text.
  e->SetSelStart(4);
  e->SetSelLength(3);
  TToolRunner& t = WithPanel();
  t.RunTool(Console(u"wc", u"-c", u"", 1));  // the selection
  t.RunTool(Console(u"wc", u"-c", u"", 2));  // the whole text
  e->SetSelLength(0);
  t.RunTool(Console(u"wc", u"-c", u"", 1));  // an empty selection: the end of the input at once
  // Without input the tool must still see the end of its input; otherwise wc would wait for more
  // and the run would not finish.
  t.RunTool(Console(u"wc", u"-c", u"", 0));
  EXPECT_EQ(Lines(), (V{"3", "8", "0", "0"}));
}

// A tool that echoes a large input as it reads it fills both pipes at once; the run still ends and
// every line arrives.
TEST_F(ToolsTest, LargeInputWhileTheToolWritesCompletes) {
  std::string text;
  // This makes about 2.3 MB, far more than a pipe holds. If all the input were written before any
  // output was read, cat would block on its full output and the runner on the full input.
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  TToolRunner& t = WithPanel();
  EXPECT_EQ(t.RunConsoleTool(QStringLiteral("cat; echo end >&2"), QString(), QByteArray::fromStdString(text)), 0);
  // 200000 echoed lines plus "end" make 200001, with indexes 0 to 200000. The assertion stops the
  // test before the lookups below could go past the end.
  ASSERT_EQ(t.Panel().List()->Lines().Count(), 200001u);
  EXPECT_EQ(t.Panel().List()->Lines().Line(199999), u"line 199999");
  EXPECT_EQ(t.Panel().List()->Lines().Line(200000), u"end");
}

TEST_F(ToolsTest, AFailedStartRaisesErrorAndAddsNothing) {
  TToolRunner& t = WithPanel();
  // The working folder does not exist, so the start fails with an exception instead of an exit
  // code. Running() must be back at 0 afterwards, or the failed run would go on being counted.
  EXPECT_THROW(t.RunConsoleTool(QStringLiteral("echo x"), QString::fromStdString(FDir + "missing"), {}), std::runtime_error);
  EXPECT_EQ(t.Panel().List()->RowCount(), 0);
  EXPECT_EQ(t.Running(), 0);
}

TEST_F(ToolsTest, TheWindowKeepsWorkingDuringARunAndAWaitedToolDisablesIt) {
  TToolRunner& t = WithPanel();
  TWideEditor* e = Form().ActiveEditor();
  // Typing during a console run reaches the document.
  QTimer::singleShot(100, e, [e] { QTest::keyClicks(e, QStringLiteral("typed")); });
  t.RunConsoleTool(QStringLiteral("sleep 0.5; echo done"), QString(), {});
  EXPECT_EQ(e->GetText(), u"typed");
  // While a waited-for tool runs the window takes no input; it is given back at the end.
  bool disabledMeanwhile = false;
  QTimer::singleShot(100, &t, [&] { disabledMeanwhile = !Form().isEnabled(); });
  bool wait = false;
  // Expansion removes %W and reports it through the flag, so sleep receives just "0.4" as its
  // argument.
  ASSERT_EQ(ExpandToolParams(t.Context(), u"%W0.4", wait), u"0.4");
  ASSERT_TRUE(wait);
  // The timer looks at the window after 100 ms of the 400 ms run. It may capture a local by
  // reference because RunTool does not return before the tool ends.
  t.RunTool(TToolInfo{u"sleep", u"%W0.4", u"", 0, 0});
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(Form().isEnabled());
  EXPECT_EQ(t.Running(), 0);
}

TEST_F(ToolsTest, DoubleClickAndCharacterKeysJumpToTheNamedPlace) {
  Write("src.txt", "one\ntwo\nthree\n");
  TToolRunner& t = WithPanel();
  t.RunConsoleTool(QStringLiteral("echo 'src.txt:3:2: warning'; echo nothing"), QString::fromStdString(FDir), {});
  TOutputList* list = t.Panel().List();
  list->SetCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Return);
  Pump();
  EXPECT_EQ(Tabs().ActiveDocument()->FileName.toStdString(), FDir + "src.txt");
  EXPECT_EQ(Form().ActiveEditor()->CaretLine(), 2);
  // A line that names no file does nothing.
  const int count = Tabs().Count();
  // One and a half row heights down is the middle of the second row: with rows of 20 pixels, y is
  // 30, inside 20 to 39.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, list->RowHeight() * 3 / 2));
  EXPECT_EQ(list->CurrentRow(), 1);
  EXPECT_EQ(Tabs().Count(), count);
}

TEST_F(ToolsTest, ToolDialogsWriteTheSettingsAndTheMenu) {
  TQarvinMainForm& form = Shown();
  TToolRunner& t = Tools();
  int step = 0;
  // The same hook answers the tool list and the dialogs opened from it. Each click on Add enters
  // it again before the click returns, so step is 1 for the list, 2 for the complete tool and 3
  // for the one without a path.
  form.DialogShown = [&](QDialog& dlg) {
    ++step;
    if (dlg.objectName() == QLatin1String("ToolSet")) {
      auto* add = dlg.findChild<QPushButton*>(QStringLiteral("Add"));
      add->click();  // first: a complete tool
      add->click();  // second: a tool without a path, which cannot be confirmed
      EXPECT_EQ(dlg.findChild<QTreeWidget*>()->topLevelItemCount(), 1);
      return true;
    }
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ツールの追加"));
    auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("OK"));
    dlg.findChild<QLineEdit*>(QStringLiteral("Name"))->setText(QStringLiteral("Sort"));
    EXPECT_FALSE(ok->isEnabled());
    // Returning true asks for OK, but the button is still disabled with only a name filled in, so
    // the list keeps one entry.
    if (step == 3) return true;
    dlg.findChild<QLineEdit*>(QStringLiteral("Src"))->setText(QStringLiteral("sort"));
    dlg.findChild<QLineEdit*>(QStringLiteral("Param"))->setText(QStringLiteral("-r"));
    dlg.findChild<QCheckBox*>(QStringLiteral("Console"))->setChecked(true);
    dlg.findChild<QRadioButton*>(QStringLiteral("Input2"))->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    return true;
  };
  form.Execute("ActToolSet");
  const std::vector<TToolEntry> tools = TSettings::ReadTools(form.Settings());
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].Name, u"Sort");
  EXPECT_EQ(tools[0].Param, u"-r");
  EXPECT_TRUE(tools[0].Console);
  EXPECT_EQ(tools[0].ImputMode, 2);
  QMenu* menu = form.findChild<QMenu*>(QStringLiteral("MenuTool"));
  ASSERT_EQ(t.MenuEntries().size(), 1u);
  EXPECT_EQ(menu->actions().first(), t.MenuEntries()[0]);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Sort"));
  // The menu entry runs the tool on the document.
  Edit(form.ActiveEditor(), u"a\nc\nb\n");
  t.Panel().show();
  t.MenuEntries()[0]->trigger();
  EXPECT_EQ(Lines(), (V{"c", "b", "a"}));
  // Deleting all asks first; No keeps the list.
  form.DialogShown = [](QDialog& dlg) {
    dlg.findChild<QPushButton*>(QStringLiteral("Clear"))->click();
    return true;
  };
  // The answer has to be queued before the command, since the question comes up while Execute is
  // running.
  FDialogs.Expect(u"全削除。", TModalResult::No);
  form.Execute("ActToolSet");
  EXPECT_EQ(TSettings::ReadTools(form.Settings()).size(), 1u);
  FDialogs.Expect(u"全削除。", TModalResult::Yes);
  form.Execute("ActToolSet");
  EXPECT_TRUE(TSettings::ReadTools(form.Settings()).empty());
  EXPECT_TRUE(t.MenuEntries().empty());
  EXPECT_EQ(menu->actions().first()->text(), QString());  // the separator before ActToolSet is first again
}

TEST_F(ToolsTest, OutputPanelCommandShowsHidesAndRemembers) {
  TQarvinMainForm& form = Shown();
  TToolRunner& t = Tools();
  ASSERT_TRUE(t.Panel().isHidden());
  form.Execute("ActOutputPanel");
  EXPECT_FALSE(t.Panel().isHidden());
  EXPECT_TRUE(form.Action("ActOutputPanel")->isChecked());
  EXPECT_TRUE(TSettings::ReadBarPosition(GetNode(GetNode(form.Settings().Root(), "Common"), "Bar"), "OutputPanel").Visible);
  form.Execute("ActOutputPanel");
  EXPECT_TRUE(t.Panel().isHidden());
  EXPECT_FALSE(form.Action("ActOutputPanel")->isChecked());
}

}  // namespace
}  // namespace qarvin
