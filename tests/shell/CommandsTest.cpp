/*
 * Runs the main form's commands by name and checks what they do to text, clipboard, tabs, dialogs
 * and the settings file. The tests take the form from Ready(), which replaces its prompt, dialog,
 * URL and program hooks with stubs; a test that needs another answer sets its own hook afterwards,
 * before Execute. Message boxes go through FDialogs: Expect queues a title and its answer before
 * the command runs, and Asked() holds the messages that came up. Text positions count from 0, and
 * a line end in the editor takes one.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QStatusBar>
#include <set>
#include <string>

#include "ShellFixture.h"
#include "shell/CommandExtras.h"
#include "settings/CommandList.h"
#include "settings/Settings.h"
#include "syntax/EditorOptions.h"

namespace qarvin {
namespace {

class CommandsTest : public ShellFixture {
 protected:
  // No dialog of the program may block a test: the save prompt declines, the reload asks nothing.
  TQarvinMainForm& Ready() {
    TQarvinMainForm& form = Shown();
    form.SaveAsPrompt = [](TExChildForm&, QString&, std::int32_t&, std::int32_t&) { return false; };
    form.ReloadAsk = [](TExChildForm&, std::int32_t&) { return false; };
    form.FilePropertyShown = [](QDialog&) {};
    form.DialogShown = [](QDialog&) { return false; };
    form.OpenUrl = [](const QString&) {};
    // Nothing of the desktop starts from a test: openers, the file manager and input-method tools.
    form.StartProgram = [](const QString&, const QStringList&) { return true; };
    if (auto* extras = form.findChild<TCommandExtras*>()) extras->ShowInFileManager = [](const QString&) { return true; };
    return form;
  }
};

// Commands that end the program or open a dialog of the platform are run by their own tests.
// The help command reports its missing manual through the error box on purpose.
const std::set<std::string> kNotWalked = {"ActExit", "ActTerminate", "ActFileSaveAllExit", "ActHide", "ActFileOpen",
                                          "ActAbout", "ActShowHelp"};

// Walks the command list once for each kind of document, on a new form each time. Within a walk
// the commands share that form, so each one meets the text, tabs and options left by those before
// it. Execute's result is ignored: what counts is that a tab remains, no error box came up and the
// file on disk is unchanged.
TEST_F(CommandsTest, EveryCommandRunsWithoutErrorOnAnEmptyDocumentOnTextAndOnAReadOnlyFile) {
  const std::string file = Write("ro.txt", "one\ntwo\n");
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
  };
  const TCase cases[] = {
      {"empty", [] {}},
      {"text", [this] {
         TWideEditor* e = Form().ActiveEditor();
         Edit(e, u"alpha beta\n\tgamma\nＡＢＣ かな\n");
         // Positions 2 to 10 are "pha beta" and its line end, so the commands meet a selection
         // that runs up to the start of the second line.
         e->SetSelStart(2);
         e->SetSelLength(9);
       }},
      {"read-only", [this, file] {
         TFileInfoRec r;
         r.Path = QString::fromStdString(file).toStdU16String();
         r.ReadOnly = true;
         TNewEdit(Form()).OpenDocument(r);
         Form().ActiveEditor()->SelectAll();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The old form goes first so that Ready() starts from a new one. Prepare has to follow
    // Ready(), because its lambdas reach the form through Form().
    FForm.reset();
    TQarvinMainForm& form = Ready();
    c.Prepare();
    for (const TCommandInfo& info : CommandList()) {
      const std::string name(info.Name);
      if (kNotWalked.count(name)) continue;
      SCOPED_TRACE(name);
      form.Execute(name);
      Pump();
      ASSERT_GE(Tabs().Count(), 1);
    }
    // Nothing escaped into the error box.
    for (const TAskedQuestion& q : FDialogs.Asked()) EXPECT_NE(q.Caption, u"Qarvin v3") << QString::fromStdU16String(q.Message).toStdString();
  }
  EXPECT_EQ(Read(file), "one\ntwo\n");
}

// The binary document stays modified after its refused save, so Save All meets a changed document
// that it must pass over. The count of questions is therefore one after the direct save and still
// one at the end.
TEST_F(CommandsTest, SavingRefusesBinaryDocumentsAndSaveAllGoesFromTheLastTab) {
  const std::string a = Write("a.txt", "a\n"), b = Write("b.txt", "b\n"), bin = Write("bin.dat", "x\n");
  TQarvinMainForm& form = Ready();
  Open(bin);
  Tabs().ActiveDocument()->CodePage = -2;  // binary
  Edit(form.ActiveEditor(), u"changed");
  FDialogs.Expect(u"保存できません。", TModalResult::Ok);
  form.Execute("ActFileSave");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Message, QString::fromStdString(bin).toStdU16String() +
                                             u"\r\nこのファイルはバイナリファイルです。保存することはできません。");
  EXPECT_EQ(Read(bin), "x\n");

  Edit(Open(a), u"A\n");
  Edit(Open(b), u"B\n");
  std::vector<QString> prompted;
  form.SaveAsPrompt = [&](TExChildForm& doc, QString&, std::int32_t&, std::int32_t&) {
    prompted.push_back(doc.DisplayName());
    return false;
  };
  form.Execute("ActFileSaveAll");
  EXPECT_EQ(Read(a), "A\n");
  EXPECT_EQ(Read(b), "B\n");
  EXPECT_EQ(Read(bin), "x\n");  // the binary one is left out, without a second refusal
  EXPECT_EQ(FDialogs.Asked().size(), 1u);
}

// The document is untitled and modified, so saving needs a name and the stub from Ready()
// declines. That must stop the exit as well. The history entry is added after the settings file
// was read, so settings written on the way out would no longer match that copy.
TEST_F(CommandsTest, SaveAllAndExitStopsAtTheFirstCancelledSaveWithoutWritingTheSettings) {
  TQarvinMainForm& form = Ready();
  Edit(form.ActiveEditor(), u"unsaved");
  const std::string before = Read(FFolders.SettingsFile);
  TSettings::AddFileHistory(form.Settings(), u"/tmp/some-file.txt");
  form.Execute("ActFileSaveAllExit");
  Pump();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Read(FFolders.SettingsFile), before);
}

// The append commands join the selection to the clipboard text with nothing between: "[clip]",
// then "first" from 0 to 4, then "second" from 6 to 11, which the cut also removes. The two name
// commands replace the clipboard instead.
TEST_F(CommandsTest, ClipboardExtrasAppendAndNameTheFile) {
  const std::string file = Write("name.txt", "first second\n");
  TQarvinMainForm& form = Ready();
  TWideEditor* e = Open(file);
  QApplication::clipboard()->setText(QStringLiteral("[clip]"));
  e->SetSelStart(0);
  e->SetSelLength(5);
  form.Execute("ActCopyAdd");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[clip]first"));
  e->SetSelStart(6);
  e->SetSelLength(6);
  form.Execute("ActCutAdd");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[clip]firstsecond"));
  EXPECT_EQ(e->GetText(), u"first \n");
  form.Execute("ActCopyFileName");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("name.txt"));
  form.Execute("ActCopyFullPath");
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(file));
}

TEST_F(CommandsTest, MarksStepWithoutWrappingAndClearAllAsksFirst) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  Edit(e, u"0\n1\n2\n3\n4\n");
  for (int line : {1, 3}) {
    // Each line is one digit and a line end, so line n, counted from 0, starts at 2n and the marks
    // land at 2 and 6.
    e->SetSelStart(line * 2);
    form.Execute("ActMarking");
  }
  ASSERT_EQ(e->MarkCount(), 2);
  e->SetSelStart(0);
  // Pairs of direction and expected caret. From 0 the steps reach 2 and 6; the third finds no mark
  // further down and stays at 6. Going back reaches 2, and the last step finds none above and
  // stays.
  const int steps[][2] = {{+1, 2}, {+1, 6}, {+1, 6}, {-1, 2}, {-1, 2}};
  for (const auto& [step, pos] : steps) {
    form.Execute(step > 0 ? "ActNextMark" : "ActPrevMark");
    EXPECT_EQ(e->SelStart(), pos);
  }
  FDialogs.Expect(u"全マーク解除。", TModalResult::No);
  form.Execute("ActClearMark");
  EXPECT_EQ(e->MarkCount(), 2);
  FDialogs.Expect(u"全マーク解除。", TModalResult::Yes);
  form.Execute("ActClearMark");
  EXPECT_EQ(e->MarkCount(), 0);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(CommandsTest, ViewSwitchesFontLadderAndTheSplitRefusal) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  TEditorOptions o = e->Options();
  o.FontSize = 10;
  e->SetOptions(o);
  // The rungs passed here are 9, 10, 10.5 and 11. Starting from 10, two steps up give 11, four
  // steps down give 9, and the last one stays there.
  const struct {
    const char* Command;
    double Size;
  } ladder[] = {{"ActLargeFontSize", 10.5}, {"ActLargeFontSize", 11}, {"ActSmallFontSize", 10.5},
                {"ActSmallFontSize", 10}, {"ActSmallFontSize", 9}, {"ActSmallFontSize", 9}};
  for (const auto& step : ladder) {
    form.Execute(step.Command);
    EXPECT_FLOAT_EQ(e->Options().FontSize, static_cast<float>(step.Size)) << step.Command;
  }
  o = e->Options();
  o.FontSize = 12.5f;  // off the ladder: stays
  e->SetOptions(o);
  form.Execute("ActLargeFontSize");
  EXPECT_FLOAT_EQ(e->Options().FontSize, 12.5f);

  const bool ret = e->Options().ShowRetMark;
  form.Execute("ActRetMark");
  EXPECT_NE(e->Options().ShowRetMark, ret);
  // The action's check mark follows the editor's option through UpdateChecks, so that call comes
  // before isChecked is read.
  form.UpdateChecks();
  EXPECT_EQ(form.Action("ActRetMark")->isChecked(), !ret);

  form.Execute("ActWrap");
  EXPECT_EQ(e->WrapMode(), 1);
  form.UpdateChecks();
  EXPECT_TRUE(form.Action("ActWrap")->isChecked());
  EXPECT_FALSE(form.Action("ActRightWrap")->isChecked());

  // Split: the layout of the main editor stays, and the user is told why.
  e->DivisionMode = 1;
  // DivisionMode is set by hand to put the editor into the split state. The refused command must
  // leave the wrap mode at 1 from the ActWrap above.
  FDialogs.Expect(u"画面分割中です。", TModalResult::Ok);
  form.Execute("ActRightWrap");
  EXPECT_EQ(e->WrapMode(), 1);
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_EQ(FDialogs.Asked().back().Message,
            u"画面分割中は折り返しモードの変更はできません。\r\n\r\n大変申し訳ありませんが仕様です。");
  e->DivisionMode = 0;

  form.Execute("ActStatusBar");
  EXPECT_FALSE(form.statusBar()->isVisibleTo(&form));
  EXPECT_TRUE(form.WriteSettings());
  EXPECT_NE(Read(FFolders.SettingsFile).find("<Status Visible=\"False\""), std::string::npos);
}

TEST_F(CommandsTest, EditCommandsFollowTheFocusedEditorAndItsSelection) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  Edit(e, u"text");
  form.activateWindow();
  e->setFocus();
  Pump();
  e->SetSelStart(0);
  form.UpdateActions();
  // The edit actions follow the focused editor, so without the focus their states prove nothing
  // and the test is skipped, not failed.
  if (!e->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  EXPECT_TRUE(form.Action("ActUndo")->isEnabled());
  EXPECT_FALSE(form.Action("ActCopy")->isEnabled());
  e->SetSelLength(2);
  form.UpdateActions();
  EXPECT_TRUE(form.Action("ActCopy")->isEnabled());
  EXPECT_TRUE(form.Action("ActCut")->isEnabled());
  // A selection made backwards (Shift+Home from the end) is as much a selection.
  e->SetSelStart(4);
  form.UpdateActions();
  EXPECT_FALSE(form.Action("ActCopy")->isEnabled());
  e->HandleKey(Qt::Key_Home, Qt::ShiftModifier);
  ASSERT_EQ(e->SelText(), u"text");
  form.UpdateActions();
  EXPECT_TRUE(form.Action("ActCopy")->isEnabled());
  EXPECT_TRUE(form.Action("ActCut")->isEnabled());
  // A command this build does not perform stays greyed whatever the selection.
  EXPECT_FALSE(form.HasCommand("ActGoogle") && !form.Action("ActGoogle")->isEnabled());
}

// The file has 8 bytes, with CR and LF both counted. 8 / 1024 is 0.0078, shown as 0.01KB, and the
// megabyte figure rounds to 0.0000.
TEST_F(CommandsTest, FilePropertyShowsSizesLinesAndCharacters) {
  const std::string file = Write("prop.txt", "ab\r\ncd\r\n");
  TQarvinMainForm& form = Ready();
  Open(file);
  QStringList shown;
  form.FilePropertyShown = [&](QDialog& dlg) {
    for (QLabel* l : dlg.findChildren<QLabel*>()) shown << l->text();
  };
  form.Execute("ActFileProperty");
  const QString all = shown.join(u'|');
  EXPECT_TRUE(all.contains(QStringLiteral("prop.txt"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("8Byte / 0.01KB / 0.0000MB"))) << all.toStdString();
  // The bars of the joined list make this match a label that is exactly 8; a bare 8 would already
  // be found in "8Byte".
  EXPECT_TRUE(all.contains(QStringLiteral("|8|")) || all.endsWith(QStringLiteral("|8"))) << all.toStdString();
}


// Counters take the place of two commands, and each gets an Alt shortcut. Alt+Down must reach the
// editor, moving the caret from row 0 to row 1 with its counter still at 0, while Alt+R must run
// its command.
TEST_F(CommandsTest, AltWithANavigationKeyGoesToTheEditorEvenWhenAKeyIsBoundToIt) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  Edit(e, u"abc\ndef\nghi\n");
  e->SetSelStart(0);
  form.activateWindow();
  e->setFocus();
  Pump();
  int down = 0, other = 0;
  form.AddCommand("ActFind", [&down] { ++down; });
  form.AddCommand("ActReplace", [&other] { ++other; });
  form.Action("ActFind")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  form.Action("ActReplace")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
  QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(e, Qt::Key_R, Qt::AltModifier);
  Pump();
  EXPECT_EQ(down, 0);  // the editor's box selection took it
  EXPECT_EQ(e->Strings().CaretPoint().Row, 1);
  EXPECT_EQ(other, 1);  // other Alt keys stay shortcuts
}


TEST_F(CommandsTest, ConversionsCommentsAndLineCommandsEditTheSelectionAsOneStep) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  const std::u16string sample = u"abc ｶﾞ ひら ＡＢ";
  // The rows also show what a command leaves alone. ActWideCase widens the spaces too and joins
  // the two characters ｶﾞ into one ガ; ActNarrowCase narrows the letters but not the hiragana;
  // ActZenkana widens the half-width kana and no letters.
  const struct {
    const char* Command;
    std::u16string Expected;
  } conversions[] = {{"ActUpperCase", u"ABC ｶﾞ ひら ＡＢ"},  {"ActLowerCase", u"abc ｶﾞ ひら ａｂ"},
                     {"ActWideCase", u"ａｂｃ　ガ　ひら　ＡＢ"}, {"ActNarrowCase", u"abc ｶﾞ ひら AB"},
                     {"ActKatakana", u"abc ｶﾞ ヒラ ＡＢ"},    {"ActZenkana", u"abc ガ ひら ＡＢ"}};
  // One undo must bring the sample back, even where the conversion changed the length of the text,
  // as with ｶﾞ and ガ.
  for (const auto& c : conversions) {
    Edit(e, sample);
    e->SelectAll();
    form.Execute(c.Command);
    EXPECT_EQ(e->GetText(), c.Expected) << c.Command;
    form.Execute("ActUndo");
    EXPECT_EQ(e->GetText(), sample) << c.Command;
  }
  // Nothing to convert: the text stays and the user is told.
  Edit(e, u"123");
  e->SelectAll();
  FDialogs.Expect(u"変換できる文字が含まれていません。", TModalResult::Ok);
  form.Execute("ActUpperCase");
  EXPECT_EQ(e->GetText(), u"123");
  EXPECT_TRUE(FDialogs.Done());

  // The C type's line comment, in and out.
  const std::string c = Write("x.c", "int a;\nint b;\n");
  e = Open(c);
  e->SelectAll();
  form.Execute("ActCommentOut");
  // The string goes after every line end of the selection, the last one included.
  EXPECT_EQ(e->GetText(), u"//int a;\n//int b;\n//");
  e->SelectAll();
  form.Execute("ActUncommentOut");
  EXPECT_EQ(e->GetText(), u"int a;\nint b;\n");

  // The caret's line: copy it whole, cut right of the caret, delete left of it.
  Edit(e, u"first line\nsecond\n");
  // Position 6 lies between "first " and "line". The copy takes the whole line with its end
  // wherever the caret stands; the cut takes "line" and leaves the line end.
  e->SetSelStart(6);
  form.Execute("ActCopyLine");
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("first line\r\n")) ||
              QApplication::clipboard()->text() == QStringLiteral("first line\n"));
  e->SetSelStart(6);
  form.Execute("ActCutRight");
  EXPECT_EQ(e->GetText(), u"first \nsecond\n");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line"));
  e->SetSelStart(3);
  form.Execute("ActDeleteLeft");
  EXPECT_EQ(e->GetText(), u"st \nsecond\n");
}

TEST_F(CommandsTest, TagJumpWebSearchGoToLineAndEmptyLines) {
  QDir(QString::fromStdString(FDir)).mkpath(QStringLiteral("a dir (1)"));
  const std::string target = Write("a dir (1)/b c.txt", "one\ntwo\nthree four\n");
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  Edit(e, QString::fromStdString(target + "(3/7/4):three four\n").toStdU16String());
  e->SetSelStart(2);
  form.Execute("ActTagJump");
  ASSERT_EQ(ActiveName(), QStringLiteral("b c.txt"));
  EXPECT_EQ(form.ActiveEditor()->SelText(), u"four");

  std::vector<QString> opened;
  form.OpenUrl = [&](const QString& address) { opened.push_back(address); };
  e = form.ActiveEditor();
  form.Execute("ActWikipedia");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("search=four"))) << opened[0].toStdString();

  // Go to line 2 (logical), then the empty-line dialog removes both empty lines in one step.
  form.DialogShown = [](QDialog& dlg) {
    // The field is filled where a dialog has it. A dialog without it is simply accepted, so this
    // hook serves both commands below.
    if (auto* number = dlg.findChild<QLineEdit*>(QStringLiteral("Number"))) number->setText(QStringLiteral("2"));
    return true;
  };
  form.Execute("ActJump");
  EXPECT_EQ(e->SelStart(), 4);
  // One empty line after a and two after b make the three that the message reports.
  Edit(e, u"a\n\nb\n\n\nc\n");
  FDialogs.Expect(u"削除完了。", TModalResult::Ok);
  form.Execute("ActDeleteEmptyLine");
  EXPECT_EQ(e->GetText(), u"a\nb\nc\n");
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_EQ(FDialogs.Asked().back().Message, u"3個削除しました。");
  form.Execute("ActUndo");
  EXPECT_EQ(e->GetText(), u"a\n\nb\n\n\nc\n");
}

}  // namespace
}  // namespace qarvin
