/*
 * Drives the main window mostly by command name, through `Execute`, and checks the result in the
 * tab bar, the status bar, the files on disk and the questions asked. `Form()` gives a window that
 * need not be on screen, while `Shown()` shows it, and the first document comes only with that
 * showing. Message boxes are answered by `FDialogs`: a test queues its answers with `Expect`
 * before the step that asks, and the questions asked are kept in `Asked()`. Tests that need a
 * second window drop the first with `FForm.reset()`, so that settings are read and untitled names
 * are counted afresh.
 */
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QThread>
#include <QWheelEvent>
#include <set>
#include <stdexcept>

#include "settings/CommandList.h"
#include "settings/Settings.h"

#include "ShellFixture.h"

namespace qarvin {
namespace {

using MainFormTest = ShellFixture;

TEST_F(MainFormTest, FirstShowingMakesOneUntitledDocumentOfTheDefaultType) {
  TQarvinMainForm& form = Shown();
  ASSERT_EQ(Tabs().Count(), 1);
  TExChildForm* doc = Tabs().Document(0);
  EXPECT_EQ(doc->FileName, QStringLiteral("Untitled1"));
  EXPECT_TRUE(doc->Untitled);
  // The default type ships UTF-8 with LF, the convention of Linux tools.
  EXPECT_EQ(doc->CodePage, 65001);
  // 2 is LF and 0 is CRLF; the status bar test below shows both numbers beside their labels.
  EXPECT_EQ(doc->RetCode, 2);
  EXPECT_EQ(form.ActiveEditor(), doc->Editor());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Untitled1 - Qarvin"));
}

// Five tabs, Untitled1 to Untitled5, stand at 0 to 4. Closing 2 (Untitled3) activates Untitled2,
// closing 0 leaves Untitled2 first, and closing 4 leaves Untitled4 last.
TEST_F(MainFormTest, ClosingTheActiveTabActivatesTheNeighbourOfTheRules) {
  struct TCase {
    int Active;
    QString Expected;
  };
  // Middle: the left neighbour; first: the new first tab; last: the new last tab.
  for (const TCase& c : {TCase{2, "Untitled2"}, TCase{0, "Untitled2"}, TCase{4, "Untitled4"}}) {
    // Each case needs a new window, because the untitled counter would otherwise run on and the
    // expected names would no longer fit.
    FForm.reset();
    Shown();
    for (int i = 0; i < 4; ++i) Form().Execute("ActFileNew");
    ASSERT_EQ(Tabs().Count(), 5);
    Tabs().SelectTab(c.Active);
    ASSERT_TRUE(Form().Execute("ActClose"));
    EXPECT_EQ(Tabs().Count(), 4);
    EXPECT_EQ(ActiveName(), c.Expected) << "closing tab " << c.Active;
    // Commands work on `ActiveEditor()`, so it has to follow the tab bar at once and not keep
    // pointing at the closed document.
    EXPECT_EQ(Form().ActiveEditor(), Tabs().ActiveDocument()->Editor());
  }
  // Closing an inactive tab leaves the active one alone.
  Tabs().SelectTab(3);
  // The name is compared and not the index: once tab 0 is gone, the active tab slides from 3 to 2
  // while its document stays the same.
  const QString active = ActiveName();
  Form().RemoveDocument(0);
  EXPECT_EQ(ActiveName(), active);
}

// Three tabs, traced by their numbers: 1 2 3 with 3 active; move next gives 3 1 2; move previous
// gives 1 2 3; move to head gives 3 1 2 again. After that only the selection moves, from 0 back to
// 2 and on to 0.
TEST_F(MainFormTest, MovingAndSwitchingTabsWrapAround) {
  Shown();
  for (int i = 0; i < 2; ++i) Form().Execute("ActFileNew");
  ASSERT_EQ(ActiveName(), QStringLiteral("Untitled3"));
  Form().Execute("ActMoveNext");  // the last moves to the front
  EXPECT_EQ(Tabs().Document(0)->DisplayName(), QStringLiteral("Untitled3"));
  EXPECT_EQ(Tabs().ActiveIndex(), 0);
  EXPECT_EQ(Tabs().tabText(0), QStringLiteral("Untitled3"));
  Form().Execute("ActMovePrev");  // and back to the end
  EXPECT_EQ(Tabs().Document(2)->DisplayName(), QStringLiteral("Untitled3"));
  Form().Execute("ActMoveHead");
  EXPECT_EQ(Tabs().ActiveIndex(), 0);
  Form().Execute("ActPrevDoc");  // before the first is the last
  EXPECT_EQ(Tabs().ActiveIndex(), 2);
  Form().Execute("ActNextDoc");
  EXPECT_EQ(Tabs().ActiveIndex(), 0);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled3"));
  // The tab bar and the windows agree after every move.
  for (int i = 0; i < Tabs().Count(); ++i) EXPECT_EQ(Tabs().tabText(i), Tabs().Document(i)->DisplayName());
}

// Closing all three documents leaves one new document. Its name is Untitled1 and not Untitled4, so
// the counter went back to its start when the frame ran empty.
TEST_F(MainFormTest, TheFrameNeverStaysEmptyAndTheCounterStartsAgain) {
  Shown();
  Form().Execute("ActFileNew");
  Form().Execute("ActFileNew");
  ASSERT_TRUE(Form().Execute("ActCloseAll"));
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));
}

// Three tabs: Untitled1 is unchanged, Untitled2 is locked and Untitled3 is changed. Closing all
// asks only about Untitled3 and passes over the locked one without a word; closing the locked one
// directly asks first, and No keeps it.
TEST_F(MainFormTest, LockedDocumentsStayOnCloseAllAndAskOnClose) {
  Shown();
  Form().Execute("ActFileNew");
  Form().Execute("ActLock");  // Untitled2
  Form().Execute("ActFileNew");
  Edit(Tabs().Editor(2), u"changed");
  // No means "do not save", so Untitled3 is closed and its change dropped. In the lock question
  // further down, No means "do not close".
  FDialogs.Expect(u"変更あり。", TModalResult::No);
  ASSERT_TRUE(Form().Execute("ActCloseAll"));
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled2"));
  FDialogs.Expect(u"ロックされているドキュメントを閉じようとしました。", TModalResult::No);
  Form().Execute("ActClose");
  EXPECT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled2"));
  EXPECT_TRUE(FDialogs.Done());
  // Two questions in all: one for the changed document and one for the lock. The unchanged
  // Untitled1 and the locked document during close all added none.
  ASSERT_EQ(FDialogs.Asked().size(), 2u);
  EXPECT_EQ(FDialogs.Asked()[0].Buttons, TMsgDlgButtons::YesNoCancelAll);
}

// `Execute` returns false in three cases: the name is unknown, the modal flag is set, or the
// command throws. Only the last one shows a message.
TEST_F(MainFormTest, CommandsRunByNameHonourTheModalFlagAndReportErrors) {
  TQarvinMainForm& form = Shown();
  EXPECT_FALSE(form.Execute("ActNoSuchCommand"));
  // The flag is set by hand, with no dialog open, so the refusal comes from the flag itself. The
  // same command works as soon as it is cleared.
  form.SetModal(true);
  EXPECT_FALSE(form.Execute("ActFileNew"));
  EXPECT_EQ(Tabs().Count(), 1);
  form.SetModal(false);
  EXPECT_TRUE(form.Execute("ActFileNew"));
  EXPECT_EQ(Tabs().Count(), 2);

  // The exception must not leave `Execute`, as it would then run through Qt's event handling when
  // a menu starts the command. Its `what()` text becomes the message.
  form.AddCommand("ActFailing", [] { throw std::runtime_error("disk on fire"); });
  FDialogs.Expect(u"", TModalResult::Ok);
  EXPECT_FALSE(form.Execute("ActFailing"));
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"Qarvin v3");
  EXPECT_EQ(FDialogs.Asked()[0].Message, u"disk on fire");
}

TEST_F(MainFormTest, KeysComeFromTheSettingsFileOnly) {
  TQarvinMainForm& form = Form();
  ASSERT_NE(form.Action("ActFileSave"), nullptr);
  EXPECT_EQ(form.Action("ActFileSave")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(form.Action("ActFileSaveAs")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  // A command the shipped key map gives no key has none.
  EXPECT_TRUE(form.Action("ActLock")->shortcut().isEmpty());

  // Without a key map no command has a key.
  FForm.reset();
  // The path has to change before the next window is constructed, since the key map is read from
  // it then. The second window is a local one, apart from the fixture's own.
  FFolders.SettingsFile = FDir + "none/Setting.xml";
  TQarvinMainForm bare(FFolders);
  for (QAction* a : bare.actions()) EXPECT_TRUE(a->shortcuts().isEmpty()) << a->objectName().toStdString();
}

TEST_F(MainFormTest, ToolbarsAreBuiltFromTheSettingsFile) {
  // The shipped file: buttons in its order with its separators, its hidden bars hidden, and commands
  // this build does not perform yet greyed in their places.
  {
    TQarvinMainForm& form = Shown();
    QToolBar* file = form.ToolBar("File");
    ASSERT_NE(file, nullptr);
    QStringList names;
    // Separators become "-", so that a single string checks order and grouping together. The print
    // action is at index 5, after four file commands and one separator.
    for (QAction* a : file->actions()) names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names.join(u' '), QStringLiteral("ActFileNew ActFileOpen ActFileSave ActFileSaveAll - ActPrint - ActClose"));
    // The bar holds the form's own `QAction` and not a copy, so enabling, captions and keys
    // changed in one place show everywhere.
    EXPECT_EQ(file->actions()[0], form.Action("ActFileNew"));
    EXPECT_TRUE(file->actions()[0]->isEnabled());
    EXPECT_TRUE(file->actions()[5]->isEnabled());  // printing is performed now
    ASSERT_NE(form.ToolBar("Project"), nullptr);
    EXPECT_FALSE(form.ToolBar("Project")->isVisible());
    EXPECT_TRUE(form.ToolBar("Edit")->isVisible());
    EXPECT_EQ(form.ToolBar("Menu"), nullptr);
  }
  // Another file: a bar with other buttons and one switched off.
  FForm.reset();
  // The file in use is read as text and only its `Edit` element is exchanged, so the other
  // settings stay as they are for the second window.
  std::string xml = Read(FFolders.SettingsFile);
  const std::size_t from = xml.find("<Edit Parent=\"DockTop\"");
  const std::size_t to = xml.find("</Edit>", from);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // `to` is the start of `</Edit>`, which is 7 characters long; adding 7 takes the closing tag
  // into the replaced span. Without it a second closing tag would remain and the XML would be
  // broken.
  xml.replace(from, to + 7 - from, "<Edit Parent=\"DockTop\" Visible=\"False\"><Paste/><Separator/><Undo/></Edit>");
  // Has to be written before `Shown()`, which builds the next window and reads its bars from the
  // file.
  Write("data/XML/Setting.xml", xml);
  TQarvinMainForm& form = Shown();
  QToolBar* edit = form.ToolBar("Edit");
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->actions().size(), 3);
  EXPECT_EQ(edit->actions()[0], form.Action("ActPaste"));
  EXPECT_TRUE(edit->actions()[1]->isSeparator());
  EXPECT_EQ(edit->actions()[2], form.Action("ActUndo"));
  // Being hidden does not keep a bar from being built: its three actions are there, so it can be
  // shown later without reading the settings again.
  EXPECT_FALSE(edit->isVisible());
}

namespace {
// Walks a menu tree and gathers the object names of the commands it reaches. Entries without a
// name, such as separators, are skipped. A submenu named `MenuFileHistory` loses its first four
// letters and is recorded as `ActFileHistory`; as a set, `names` takes a command that appears in
// two menus once.
void CollectMenu(QMenu* menu, std::set<QString>& names) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      // A submenu that a command carries is named after it.
      if (a->menu()->objectName().startsWith(u"Menu")) names.insert(QStringLiteral("Act") + a->menu()->objectName().mid(4));
      CollectMenu(a->menu(), names);
    } else if (!a->objectName().isEmpty()) names.insert(a->objectName());
  }
}
}  // namespace

// Goes through the command table and not the menus, so a command added to the table without an
// action or without a menu place fails here, with its name in the trace.
TEST_F(MainFormTest, EveryCommandHasAnActionAndTheMenuBarReachesAllButTheOtherCategories) {
  TQarvinMainForm& form = Shown();
  std::set<QString> inMenus;
  QStringList titles;
  for (QAction* a : form.menuBar()->actions()) {
    titles << a->text();
    if (a->menu()) CollectMenu(a->menu(), inMenus);
  }
  // The menus are compared with their access keys, so a changed or doubled letter after `&` shows
  // up too.
  EXPECT_EQ(titles.join(u' '), QStringLiteral("ファイル(&F) 編集(&E) 検索(&S) 表示(&V) マクロ(&M) ツール(&T) "
                                              "ウィンドウ(&W) プロジェクト(&P) ヘルプ(&H)"));
  for (const TCommandInfo& info : CommandList()) {
    const std::string name(info.Name);
    SCOPED_TRACE(name);
    QAction* a = form.Action(name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromStdU16String(std::u16string(info.Caption)));
    // A command this build does not perform is shown greyed and does nothing when run by name.
    if (!form.HasCommand(name)) {
      EXPECT_FALSE(a->isEnabled());
      EXPECT_FALSE(form.Execute(name));
    }
    // The two categories named here are left out of the menu bar. The check below works both ways:
    // their commands must not be in a menu, and the commands of other categories must be.
    const bool other = info.Category == u"その他" || info.Category == u"その他２";
    EXPECT_EQ(inMenus.count(a->objectName()) > 0, !other);
  }
  // The commands run by name in the loop are those without a handler, so the single first document
  // must still be alone.
  ASSERT_EQ(Tabs().Count(), 1);

  // A command added later takes over its greyed action, with the key the settings gave it.
  QAction* find = form.Action("ActFind");
  // Kept before the handler is added, to show that `AddCommand` leaves the keys from the settings
  // untouched.
  const QList<QKeySequence> keys = find->shortcuts();
  int runs = 0;
  // Menus and toolbars hold the action itself, so the handler has to be joined to the existing
  // object. A new action would leave them showing the old one, which would do nothing.
  form.AddCommand("ActFind", [&runs] { ++runs; });
  EXPECT_EQ(form.Action("ActFind"), find);
  EXPECT_TRUE(find->isEnabled());
  EXPECT_EQ(find->shortcuts(), keys);
  find->trigger();
  EXPECT_EQ(runs, 1);
}

// `gone.txt` is put into the history but never created, and `kept.txt` is added after it. As the
// newest entry comes first, `entries[0]` is the existing file and `entries[1]` the missing one.
TEST_F(MainFormTest, TheFileHistoryMenuOpensItsEntriesAndOffersToDropAMissingOne) {
  const std::string kept = Write("kept.txt", "kept\n");
  TQarvinMainForm& form = Shown();
  TSettings::AddFileHistory(form.Settings(), QString::fromStdString(FDir + "gone.txt").toStdU16String());
  TSettings::AddFileHistory(form.Settings(), QString::fromStdString(kept).toStdU16String());
  QMenu* history = form.findChild<QMenu*>(QStringLiteral("MenuFileHistory"));
  ASSERT_NE(history, nullptr);
  // The entries are filled in when the menu is about to open. No menu is opened here, so the
  // signal is sent by hand; without it the new paths would not be listed.
  emit history->aboutToShow();
  QList<QAction*> entries = history->actions();
  ASSERT_EQ(entries.size(), 4);  // two paths, a separator, the clear command
  EXPECT_EQ(entries[3], form.Action("ActClearHistory"));
  EXPECT_TRUE(entries[3]->isEnabled());

  entries[0]->trigger();
  EXPECT_EQ(ActiveName(), QStringLiteral("kept.txt"));
  // A missing file: the question, and No keeps the entry.
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::No);
  entries[1]->trigger();
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Heading, u"ファイルが見つかりません。");
  EXPECT_EQ(TSettings::ReadFileHistory(form.Settings()).size(), 2u);
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::Yes);
  // The same action is triggered a second time, with no `aboutToShow` between, so a click must not
  // rebuild the menu and leave this pointer dangling. Yes then takes the history from two entries
  // to one.
  entries[1]->trigger();
  EXPECT_EQ(TSettings::ReadFileHistory(form.Settings()).size(), 1u);

  EXPECT_TRUE(form.Execute("ActClearHistory"));
  EXPECT_TRUE(TSettings::ReadFileHistory(form.Settings()).empty());
  // With an empty history the clear command turns itself off, as there is nothing left to clear.
  EXPECT_FALSE(form.Action("ActClearHistory")->isEnabled());
}

TEST_F(MainFormTest, StatusBarShowsPositionCodeEncodingLineEndsAndMode) {
  TQarvinMainForm& form = Shown();
  TWideEditor* e = form.ActiveEditor();
  // Positions in the text: a 0, b 1, line end 2, あ 3, い 4, end of text 5. The test places the
  // caret at 4, 2 and 5 to get a character, a line end and the end mark.
  Edit(e, u"ab\nあい");
  e->SetSelStart(4);
  // Asks for the refresh directly, so the checks do not depend on when the window would update its
  // status bar by itself.
  form.UpdateStatus();
  // Reads `text` as a Qt property, which works for labels and tool buttons alike, so the test need
  // not know which widget an item is.
  auto text = [&](const char* n) { return form.StatusItem(n)->property("text").toString(); };
  // Row and column are counted from 1: position 4 is the second character of the second row.
  EXPECT_EQ(text("ItemNum"), QStringLiteral("2行/2桁"));
  EXPECT_EQ(text("ItemCode"), QStringLiteral("U+3044"));
  EXPECT_EQ(text("ItemCodePage"), QStringLiteral("UTF-8"));
  EXPECT_EQ(text("ItemRetCode"), QStringLiteral("LF"));
  EXPECT_EQ(text("ItemModified"), QStringLiteral("変更"));
  EXPECT_EQ(text("ItemEdit"), QStringLiteral("挿入"));
  e->SetSelStart(2);
  form.UpdateStatus();
  EXPECT_EQ(text("ItemCode"), QStringLiteral("改行"));
  e->SetSelStart(5);
  e->SetReadOnly(true);
  form.UpdateStatus();
  EXPECT_EQ(text("ItemCode"), QStringLiteral("[EOF]"));
  // Read-only takes the place of the insert mode in the same field.
  EXPECT_EQ(text("ItemEdit"), QStringLiteral("書禁"));

  // The encoding and line-end menus set what the next save writes, and tick the current entry.
  auto* encoding = qobject_cast<QToolButton*>(form.StatusItem("ItemCodePage"));
  ASSERT_NE(encoding, nullptr);
  ASSERT_EQ(encoding->menu()->actions().size(), 27);
  EXPECT_EQ(encoding->menu()->actions()[0]->text(), QStringLiteral("日本語 Shift-JIS"));
  // Choosing an entry changes the document's code page at once, without converting or saving the
  // file; the status text and the tick have to follow.
  encoding->menu()->actions()[0]->trigger();
  EXPECT_EQ(form.ActiveDocument()->CodePage, 932);
  EXPECT_EQ(text("ItemCodePage"), QStringLiteral("Shift-JIS"));
  EXPECT_TRUE(encoding->menu()->actions()[0]->isChecked());
  auto* lineEnds = qobject_cast<QToolButton*>(form.StatusItem("ItemRetCode"));
  // The first line-end entry gives 0, shown as CRLF, where the document started with 2, shown as
  // LF.
  lineEnds->menu()->actions()[0]->trigger();
  EXPECT_EQ(form.ActiveDocument()->RetCode, 0);
  EXPECT_EQ(text("ItemRetCode"), QStringLiteral("CRLF"));
}

// Closing asks from the last tab to the first, so c.txt comes before b.txt and a.txt. The case
// that saves comes last, because it overwrites a.txt and b.txt on disk, whose old text the case
// before it still checks.
TEST_F(MainFormTest, CloseQueryAsksFromTheLastTabAndHonoursTheFiveAnswers) {
  const std::string a = Write("a.txt", "one\n"), b = Write("b.txt", "two\n"), c = Write("c.txt", "three\n");
  auto setup = [&] {
    FForm.reset();
    Shown();
    // The first file opened takes the place of the untouched Untitled1, which is why three tabs
    // are counted below and not four.
    for (const std::string& p : {a, b, c}) Edit(Open(p), u"edited\n");
  };
  // Cancel on the last document stops closing; all stay.
  setup();
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  // `close()` returns false when the window refuses to close. Cancel has to leave even documents
  // that were not asked about yet in place.
  EXPECT_FALSE(Form().close());
  EXPECT_EQ(Tabs().Count(), 3);
  ASSERT_FALSE(FDialogs.Asked().empty());
  EXPECT_NE(FDialogs.Asked().back().Message.find(u"c.txt"), std::u16string::npos);
  EXPECT_NE(FDialogs.Asked().back().Message.find(u"このドキュメントは変更があります。"), std::u16string::npos);

  // No to all closes the rest without saving.
  setup();
  FDialogs.Expect(u"変更あり。", TModalResult::NoToAll);
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(Tabs().Count(), 0);
  EXPECT_EQ(Read(a), "one\n");
  EXPECT_EQ(Read(c), "three\n");

  // No on c, then Yes to all saves b and a.
  setup();
  FDialogs.Expect(u"変更あり。", TModalResult::No);
  // Two answers serve three documents: No drops the change in c.txt, and Yes to all then covers
  // b.txt and a.txt without a further question.
  FDialogs.Expect(u"変更あり。", TModalResult::YesToAll);
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(Read(c), "three\n");
  EXPECT_EQ(Read(b), "edited\n");
  EXPECT_EQ(Read(a), "edited\n");
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(MainFormTest, ASettingsFileThatCannotBeWrittenIsReportedAndClosingGoesOn) {
  // A plain file stands where the settings path needs a folder, so creating `blocker/XML` fails
  // with "Not a directory". Unlike taking away write permission, this also fails for a user with
  // full rights.
  Write("blocker", "a file where a folder should be");
  Shown();
  FFolders.SettingsFile = FDir + "blocker/XML/Setting.xml";
  FForm.reset();
  TQarvinMainForm form(FFolders);
  form.show();
  Pump();
  // The failure is reported once and does not hold the window open; otherwise a user with an
  // unwritable folder could never leave the program.
  EXPECT_TRUE(form.close());
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Type, TMsgDlgType::Error);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"設定ファイルを書き込めませんでした。"), std::u16string::npos);
  EXPECT_NE(FDialogs.Asked()[0].Message.find(u"Not a directory"), std::u16string::npos);
}

TEST_F(MainFormTest, SettingsAreWrittenAtClose) {
  Shown();
  const std::string path = Write("remember.txt", "0123456789\n");
  TFileInfoRec r;
  // Only the caret moves and the text stays unchanged, so closing asks nothing, yet position 7 has
  // to be in the settings afterwards.
  Open(path)->SetSelStart(7);
  EXPECT_TRUE(Form().close());
  // Read after `close()`, since that is the step that writes the file.
  const std::string settings = Read(FFolders.SettingsFile);
  EXPECT_NE(settings.find("remember.txt"), std::string::npos);
  EXPECT_NE(settings.find("SelStart=\"7\""), std::string::npos);
}

// Requests can arrive before there is a window to show them in. They are held, and the first
// showing opens the file in place of an untitled document.
TEST_F(MainFormTest, RequestsBeforeTheFirstShowingAreQueued) {
  const std::string a = Write("queued.txt", "queued\n");
  TQarvinMainForm& form = Form();
  // A request is one text with an item on each line; here a path is followed by `/r1`, which must
  // not become a tab of its own.
  form.OpenRequests(QString::fromStdString(a + "\n/r1").toStdU16String());
  Pump();
  EXPECT_EQ(Tabs().Count(), 0);
  Shown();
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("queued.txt"));
  // While a modal dialog runs, requests wait.
  form.SetModal(true);
  const std::string b = Write("later.txt", "later\n");
  form.OpenRequests(QString::fromStdString(b).toStdU16String());
  Pump();
  EXPECT_EQ(Tabs().Count(), 1);
  form.SetModal(false);
  // Waiting requests are taken up from the event loop some time after the flag is cleared, so the
  // test polls. It gives up after 50 rounds of at most about 20 ms of events and 10 ms of sleep,
  // roughly 1.5 seconds.
  for (int i = 0; i < 50 && Tabs().Count() < 2; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  EXPECT_EQ(Tabs().Count(), 2);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(MainFormTest, WheelOverTheTabsSwitchesAndWithCtrlMovesTheActiveTab) {
  Shown();
  Form().Execute("ActFileNew");
  Form().Execute("ActFileNew");
  Tabs().SelectTab(0);
  // Builds a wheel event with an angle delta and no pixel delta, and sends it straight to the tab
  // bar. `sendEvent` returns after the event was handled, so the result can be checked at once.
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(5, 5), Tabs().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Tabs(), &e);
  };
  wheel(-120, Qt::NoModifier);  // down: next document
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled2"));
  // A full notch is 120. Fine-stepping wheels send less, so parts are added up: 60 does nothing,
  // and the next 60 completes the notch and goes back one tab.
  wheel(60, Qt::NoModifier);  // half a notch does nothing yet
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled2"));
  wheel(60, Qt::NoModifier);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));
  wheel(-120, Qt::ControlModifier);  // Ctrl + down: the active tab moves right
  EXPECT_EQ(Tabs().Document(1)->DisplayName(), QStringLiteral("Untitled1"));
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));
  wheel(-120, Qt::AltModifier);  // other modifiers do nothing
  // The active tab is in the middle of three, so a switch or a move in either direction would
  // change the index.
  EXPECT_EQ(Tabs().ActiveIndex(), 1);
}

// The copy takes over text and type, but neither the file name nor the caret: the source caret is
// at 5 and the copy starts at 0. It also counts as unmodified.
TEST_F(MainFormTest, CopyDocMakesAnUntitledCopyOfTheSameType) {
  Shown();
  const std::string a = Write("page.html", "<html>\n</html>\n");
  TWideEditor* e = Open(a);
  e->SetSelStart(5);
  // Read before the command runs, as the copy becomes the active document afterwards.
  const int type = Tabs().ActiveDocument()->FileTypeIndex;
  ASSERT_TRUE(Form().Execute("ActCopyDoc"));
  ASSERT_EQ(Tabs().Count(), 2);
  TExChildForm* copy = Tabs().ActiveDocument();
  EXPECT_TRUE(copy->Untitled);
  EXPECT_EQ(copy->FileTypeIndex, type);
  EXPECT_EQ(copy->Editor()->GetText(), u"<html>\n</html>\n");
  EXPECT_EQ(copy->Editor()->Strings().CaretPos(), 0);
  EXPECT_FALSE(copy->Editor()->Modified());
}

TEST_F(MainFormTest, TheWindowTakesItsPlaceFromTheSettings) {
  TQarvinMainForm& form = Form();
  pugi::xml_node window = form.Settings().Root().child("Common").child("Window");
  ASSERT_TRUE(window);
  // The old values are removed first, because pugixml's `append_attribute` does not look for an
  // attribute of the same name. It would add a second one, and lookups would still find the old
  // value.
  window.remove_attribute("Left");
  window.remove_attribute("Top");
  window.remove_attribute("Width");
  window.remove_attribute("Height");
  window.append_attribute("Left") = 40;
  window.append_attribute("Top") = 30;
  window.append_attribute("Width") = 500;
  window.append_attribute("Height") = 400;
  // Changed in place, so the attribute has to exist already; on a missing one `set_value` does
  // nothing.
  window.attribute("State").set_value(0);
  // Called directly on a window that was never shown, so no window manager can shift or resize it
  // before the geometry is compared.
  form.PlaceWindow();
  EXPECT_EQ(form.geometry().size(), QSize(500, 400));
  EXPECT_EQ(form.geometry().topLeft(), QPoint(40, 30));
}

}  // namespace
}  // namespace qarvin
