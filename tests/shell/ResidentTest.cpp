/*
 * Checks what hiding, closing, exiting and terminating do to the main window, its documents and
 * its notification area icon, and where the window reappears afterwards. Start builds a fresh form
 * and decides through FTray whether a notification area exists; a test then runs form commands or
 * fires tray menu actions and compares visibility, tray mode, tabs and files on disk. Answers to
 * the expected questions are queued with FDialogs.Expect before the step that raises them. The
 * placement tests pass the window's state from one form to the next through the settings. The last
 * two tests call FitWindowRect and StoredWindowState directly, without a form.
 */
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cstdio>
#include <ostream>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/ResidentTray.h"
#include "shell/WindowPlacement.h"

// Failures show the rectangles, not their bytes.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace qarvin {
namespace {

using TMode = TResidentTray::TMode;

// The off-screen platform has no notification area; these tests decide whether there is one.
class ResidentTest : public ShellFixture {
 protected:
  // The old form is destroyed first, so a test can call this repeatedly and begin each time with a
  // new window and tray. The hook and the Reside setting belong to the new form and therefore have
  // to be set after Shown(). Pointers to editors, menus or the icon of the previous form are dead
  // after this call.
  TQarvinMainForm& Start(bool tray, bool reside) {
    FForm.reset();
    TQarvinMainForm& form = Shown();
    FTray = tray;
    form.Resident().TrayAvailable = [this] { return FTray; };
    TSettings::WriteReside(form.Settings(), reside);
    return form;
  }
  TResidentTray& Tray() { return Form().Resident(); }
  // The program ended: the close was accepted and nothing waits in the notification area.
  bool Ended() { return !Form().isVisible() && Tray().Mode() == TMode::Shown; }
  // An entry with a submenu is found by the submenu's object name as well as by its own, which is
  // how "MenuResideHis" can lead to the history menu. The result is null for an unknown name, and
  // the callers use it directly, so the name has to exist in the given menu.
  static QAction* Item(QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String(name) || (a->menu() && a->menu()->objectName() == QLatin1String(name)))
        return a;
    return nullptr;
  }
  // An unsaved document with a file behind it.
  TWideEditor* Unsaved(const std::string& name) {
    // The file says "on disk" and the editor "typed, not saved", so a later Read of the file shows
    // whether anything was saved on the way.
    TWideEditor* e = Open(Write(name, "on disk\n"));
    Edit(e, u"typed, not saved\n");
    return e;
  }

  // The hook from Start reads this at each call instead of copying it, so a test can make the
  // notification area disappear while the form is running.
  bool FTray = true;
};

TEST_F(ResidentTest, HideKeepsTheDocumentsAndTheIconShowsThemAgainAsTheyWere) {
  Start(true, false);
  Unsaved("a.txt");
  Form().showMaximized();
  ASSERT_TRUE(Form().Execute("ActHide"));
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Tray().Mode(), TMode::Hidden);
  // This numbering is not the one of StoredWindowState: here 2 is maximised and 1, further down,
  // is a normal window, while the settings store 0 for normal and 1 for minimised.
  EXPECT_EQ(Tray().RememberedState(), 2);
  ASSERT_NE(Tray().Icon(), nullptr);
  EXPECT_TRUE(Tray().Icon()->isVisible());
  EXPECT_EQ(Tray().Icon()->toolTip(), QStringLiteral("Qarvin"));
  EXPECT_FALSE(Tray().Icon()->icon().isNull());
  EXPECT_EQ(Tray().Icon()->contextMenu(), Tray().HideMenu());
  // Qt's quit on the last closed window has to be off exactly as long as the window is hidden; it
  // is checked to be on again once the window is shown.
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "a dialog closed while hidden would end the program";
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_TRUE(Tabs().Editor(0)->Modified());

  // A double click, like the menu's show, brings everything back, maximised as it was.
  emit Tray().Icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Form().isMaximized());
  EXPECT_EQ(Tray().Mode(), TMode::Shown);
  EXPECT_FALSE(Tray().Icon()->isVisible());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(Tabs().Editor(0)->GetText(), u"typed, not saved\n");

  // Second round from a normal window: the remembered state must be taken anew at each hide, or
  // the window would come back maximised from the first round.
  Form().showNormal();
  Form().Execute("ActHide");
  EXPECT_EQ(Tray().RememberedState(), 1);
  Item(Tray().HideMenu(), "MenuHideShow")->trigger();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_FALSE(Form().isMaximized());
  // A single click shows it too: some notification areas never report a double click.
  Form().Execute("ActHide");
  emit Tray().Icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(ResidentTest, WithoutANotificationAreaNothingVanishesWithUnsavedWork) {
  // Hide minimises instead: the window stays on the task bar with its documents.
  Start(false, true);
  Unsaved("a.txt");
  ASSERT_TRUE(Form().Execute("ActHide"));
  // A minimised window still counts as visible in Qt, so isVisible and isMinimized together tell
  // minimising from hiding.
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Form().isMinimized());
  EXPECT_EQ(Tray().Mode(), TMode::Shown);
  EXPECT_EQ(Tray().Icon(), nullptr);
  EXPECT_TRUE(Tabs().Editor(0)->Modified());

  // With Reside on, a close still asks and then really ends: nobody could reach a resident window.
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  // close() returns false when the window refuses the close. Cancel must leave both the window and
  // the modified text in place, so that the same question can be asked again below.
  EXPECT_FALSE(Form().close());
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Tabs().Editor(0)->Modified());
  FDialogs.Expect(u"変更あり。", TModalResult::No);
  EXPECT_TRUE(Form().close());
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Read(FDir + "a.txt"), "on disk\n");
  EXPECT_TRUE(FDialogs.Done());

  // The notification area goes away while the window is hidden: the window comes back, minimised.
  Start(true, false);
  Unsaved("b.txt");
  Form().Execute("ActHide");
  ASSERT_FALSE(Form().isVisible());
  // The first check runs with the area still present and must change nothing; only after FTray
  // turns false may the second one bring the window back. Without the first, a CheckTray that
  // showed the window unconditionally would pass too.
  Tray().CheckTray();
  EXPECT_FALSE(Form().isVisible()) << "the notification area is still there";
  FTray = false;
  Tray().CheckTray();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Form().isMinimized());
  EXPECT_EQ(Tray().Mode(), TMode::Shown);
  EXPECT_FALSE(Tray().Icon()->isVisible());
  // The document just opened is taken as the last tab, whatever else the new form may have open.
  EXPECT_TRUE(Tabs().Editor(Tabs().Count() - 1)->Modified());
}

TEST_F(ResidentTest, ExitAndTerminateCloseWithTheQuestionsAndOnlyTerminateEndsAResidentProgram) {
  struct TCase {
    const char* Command;  // "close" for the window's own close button
    bool Reside, Tray, Resident;
  };
  // Resident is the expected outcome and is true just where Reside is on, a tray exists and the
  // command is not ActTerminate. So "close" and ActExit with Reside stay resident, ActTerminate
  // with the same settings ends, and ActExit with Reside but no tray ends as well.
  const TCase cases[] = {
      {"close", false, true, false},       {"ActExit", false, true, false}, {"ActTerminate", false, true, false},
      {"close", true, true, true},         {"ActExit", true, true, true},   {"ActTerminate", true, true, false},
      {"ActExit", true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + (c.Reside ? " with Reside" : "") + (c.Tray ? "" : " without a tray"));
    Start(c.Tray, c.Reside);
    Unsaved("a.txt");
    // Removed after Start, which has already changed the settings, so a file that is not empty
    // further down must have been written by this close.
    std::remove(FFolders.SettingsFile.c_str());
    // The question comes first, whatever the mode; No closes without saving.
    FDialogs.Expect(u"変更あり。", TModalResult::No);
    // The result of close() is not compared here because it differs by mode: it is false when the
    // program turns resident and true when it ends. Mode and visibility tell the outcome instead.
    if (std::string(c.Command) == "close") Form().close();
    else ASSERT_TRUE(Form().Execute(c.Command));
    EXPECT_TRUE(FDialogs.Done());
    EXPECT_EQ(Read(FDir + "a.txt"), "on disk\n");
    EXPECT_EQ(Tabs().Count(), 0);
    EXPECT_FALSE(Read(FFolders.SettingsFile).empty()) << "the settings are written either way";
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Tray().Mode(), c.Resident ? TMode::Resident : TMode::Shown);
    if (c.Resident) {
      EXPECT_TRUE(Tray().Icon()->isVisible());
      EXPECT_EQ(Tray().Icon()->contextMenu(), Tray().ResideMenu());
    }
  }
}

// ActTerminate overrides Reside for one close only. If that override outlived the Cancel, the
// following plain close would end the program instead of leaving it resident.
TEST_F(ResidentTest, ACancelledTerminateLeavesTheNextCloseResident) {
  Start(true, true);
  Unsaved("a.txt");
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  Form().Execute("ActTerminate");
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Tabs().Editor(0)->Modified());
  FDialogs.Expect(u"変更あり。", TModalResult::No);
  // False although the window disappears: a resident program refuses the close itself and hides
  // the window, so the form lives on behind the icon.
  EXPECT_FALSE(Form().close());
  EXPECT_EQ(Tray().Mode(), TMode::Resident);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(ResidentTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheCloseStillCompletes) {
  // A plain file takes the place of the folder, so neither "blocker/XML" nor the settings file
  // below it can be created.
  Write("blocker", "a file where a folder should be");
  FFolders.SettingsFile = FDir + "blocker/XML/Setting.xml";
  for (bool reside : {false, true}) {
    SCOPED_TRACE(reside ? "resident" : "ending");
    const size_t before = FDialogs.Asked().size();
    Start(true, reside);
    Unsaved("a.txt");
    FDialogs.Expect(u"変更あり。", TModalResult::No);
    Form().close();
    // Two boxes are counted for one close: the scripted question about the unsaved text, then the
    // error. The error has no Expect of its own and is checked through Asked(), where it has to be
    // the last entry.
    ASSERT_EQ(FDialogs.Asked().size(), before + 2);
    EXPECT_EQ(FDialogs.Asked().back().Type, TMsgDlgType::Error);
    EXPECT_NE(FDialogs.Asked().back().Message.find(u"設定ファイルを書き込めませんでした。"), std::u16string::npos);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Tray().Mode(), reside ? TMode::Resident : TMode::Shown);
  }
}

TEST_F(ResidentTest, AResidentProgramComesBackFromTheIconOrASecondStart) {
  Start(true, true);
  Form().showMaximized();
  ASSERT_TRUE(Form().Execute("ActExit"));
  ASSERT_EQ(Tray().Mode(), TMode::Resident);
  // Going resident closes the documents, unlike ActHide, which keeps them open. That is why
  // showing the window again has to supply a new untitled one.
  ASSERT_EQ(Tabs().Count(), 0);

  // Shown from its menu: maximised as it was, with one new untitled document.
  Item(Tray().ResideMenu(), "MenuResideShow")->trigger();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Form().isMaximized());
  EXPECT_FALSE(Tray().Icon()->isVisible());
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_TRUE(Tabs().Document(0)->Untitled);

  // A second start hands a file over: it shows, and no untitled document is left beside it.
  ASSERT_TRUE(Form().Execute("ActExit"));
  ASSERT_EQ(Tray().Mode(), TMode::Resident);
  const std::string b = Write("b.txt", "b\n");
  // The request arrives while the program is resident without a tab. A count of 1 afterwards shows
  // that the path opens b.txt without first creating the untitled document that the menu's show
  // creates.
  Form().OpenRequests(QString::fromStdString(b).toStdU16String());
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Tray().Mode(), TMode::Shown);
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("b.txt"));

  // The menu's terminate ends it for good.
  ASSERT_TRUE(Form().Execute("ActExit"));
  Item(Tray().ResideMenu(), "MenuResideTerminate")->trigger();
  // Ended() needs the mode to be Shown although no window is visible: terminating from the icon
  // leaves the resident mode without bringing the window back.
  EXPECT_TRUE(Ended());
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(ResidentTest, TheResidentHistoryOpensAFileOrOffersToForgetAMissingOne) {
  Start(true, true);
  const std::string kept = Write("kept.txt", "kept\n");
  const std::string gone = FDir + "gone.txt";
  // The newest entry comes first in the menu, so adding gone before kept puts kept at index 0 and
  // gone at index 1.
  TSettings::AddFileHistory(Form().Settings(), QString::fromStdString(gone).toStdU16String());
  TSettings::AddFileHistory(Form().Settings(), QString::fromStdString(kept).toStdU16String());
  ASSERT_TRUE(Form().Execute("ActExit"));
  ASSERT_EQ(Tray().Mode(), TMode::Resident);

  QMenu* history = Item(Tray().ResideMenu(), "MenuResideHis")->menu();
  // The history is refreshed when the menu is about to show. No menu is popped up here, so the
  // signal is emitted by hand before the actions are read; the submenu pointer is kept over the
  // refreshes, but its actions are fetched again each time.
  emit Tray().ResideMenu()->aboutToShow();
  EXPECT_TRUE(history->isEnabled());
  ASSERT_EQ(history->actions().size(), 2);
  EXPECT_EQ(history->actions()[0]->text(), QStringLiteral("kept.txt / ") + QFileInfo(QString::fromStdString(kept)).absolutePath());
  history->actions()[0]->trigger();
  EXPECT_TRUE(Form().isVisible());
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(ActiveName(), QStringLiteral("kept.txt"));

  ASSERT_TRUE(Form().Execute("ActExit"));
  emit Tray().ResideMenu()->aboutToShow();
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::Yes);
  // Yes to the question about the missing file removes gone from the history, which leaves kept as
  // the sole entry.
  history->actions()[1]->trigger();
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(TSettings::ReadFileHistory(Form().Settings()),
            std::vector<std::u16string>{QString::fromStdString(kept).toStdU16String()});

  // An empty history is offered disabled.
  TSettings::ClearFileHistory(Form().Settings());
  emit Tray().ResideMenu()->aboutToShow();
  EXPECT_FALSE(history->isEnabled());
}

TEST_F(ResidentTest, TheWindowComesBackWhereItWasClosed) {
  struct TCase {
    const char* Name;
    QRect Normal;
    Qt::WindowState State;
    int Stored;
    QRect Restored;
  };
  const QRect first(40, 30, 500, 400), third(10, 20, 450, 350);
  // In this order: a maximised exit writes no placement, so the one before it survives.
  const TCase cases[] = {
      {"normal", first, Qt::WindowNoState, 0, first},
      {"maximised", QRect(60, 50, 420, 300), Qt::WindowMaximized, 2, first},
      {"minimised", third, Qt::WindowMinimized, 1, third},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FForm.reset();
    Shown();
    Form().setGeometry(c.Normal);
    Form().setWindowState(c.State);
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(TSettings::ReadWindow(Form().Settings()).State, c.Stored);

    // A second form has to learn the placement from the settings, since the one that was closed is
    // destroyed here. The maximised case stores state 2 but leaves the rectangle of the first
    // case, so 40,30 500x400 comes back and not 60,50 420x300.
    FForm.reset();
    Form().PlaceWindow();
    // Minimised at exit starts restored; maximised keeps the normal placement for un-maximising.
    EXPECT_EQ(Form().isMaximized(), c.State == Qt::WindowMaximized);
    EXPECT_FALSE(Form().isMinimized());
    EXPECT_EQ(Form().normalGeometry(), c.Restored);
  }
}

TEST_F(ResidentTest, AWindowWhoseScreenIsGoneComesOntoTheScreens) {
  // The only screen here is the off-screen one; the window was last on a screen right of it.
  TQarvinMainForm& form = Form();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  pugi::xml_node window = form.Settings().Root().child("Common").child("Window");
  ASSERT_TRUE(window);
  // append_attribute adds a further attribute even if the name exists, so old ones have to go
  // first or they would be read instead. State is removed and not set again.
  for (const char* a : {"Left", "Top", "Width", "Height", "State"}) window.remove_attribute(a);
  // The left edge lies 400 pixels beyond the work area, so the window overlaps it nowhere and its
  // position must be replaced, while the 300 by 200 size is kept.
  window.append_attribute("Left") = work.right() + 400;
  window.append_attribute("Top") = 100;
  window.append_attribute("Width") = 300;
  window.append_attribute("Height") = 200;
  form.PlaceWindow();
  EXPECT_TRUE(work.contains(form.geometry())) << form.geometry().x() << "," << form.geometry().y();
  EXPECT_EQ(form.geometry().size(), QSize(300, 200));
}

TEST(WindowPlacementTest, ARememberedWindowIsFittedIntoTheWorkAreaThatHoldsMostOfIt) {
  // Two work areas side by side, the second starting at x 1920. The window astride them spans 1700
  // to 2500, with 220 pixels on the first and 580 on the second, so it moves to x 1920. The one
  // hanging off the bottom moves to 1050 - 600 = 450. Without any overlap the window goes 30
  // pixels inside the primary area.
  const QList<QRect> two = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1000)};
  struct TCase {
    const char* Name;
    QRect Wanted;
    QList<QRect> Areas;
    QRect Expected;
  };
  const TCase cases[] = {
      {"inside stays", QRect(100, 80, 800, 600), two, QRect(100, 80, 800, 600)},
      {"on the second screen stays there", QRect(2000, 100, 800, 600), two, QRect(2000, 100, 800, 600)},
      {"astride goes to the screen with more of it", QRect(1700, 100, 800, 600), two, QRect(1920, 100, 800, 600)},
      {"the second screen gone", QRect(2000, 100, 800, 600), {two[0]}, QRect(30, 30, 800, 600)},
      {"a screen left of the primary gone", QRect(-1500, -40, 800, 600), {two[0]}, QRect(30, 30, 800, 600)},
      {"hanging off the bottom moves up", QRect(100, 900, 800, 600), two, QRect(100, 450, 800, 600)},
      {"larger than the work area shrinks", QRect(-10, -10, 2500, 1400), {two[0]}, QRect(0, 0, 1920, 1050)},
      {"a damaged size grows to the minimum", QRect(50, 50, 0, -5), two, QRect(50, 50, kMinWindowWidth, kMinWindowHeight)},
      {"no screens at all", QRect(5000, 5000, 640, 480), {}, QRect(5000, 5000, 640, 480)},
  };
  // The last argument is the index of the primary area, which matters when the wanted rectangle
  // touches none of them. With index 1 the result starts at 1920 + 30 = 1950.
  for (const TCase& c : cases) EXPECT_EQ(FitWindowRect(c.Wanted, c.Areas, 0), c.Expected) << c.Name;
  // Gone from a layout whose primary is the second work area: the primary takes it.
  EXPECT_EQ(FitWindowRect(QRect(9000, 0, 400, 300), two, 1), QRect(1950, 30, 400, 300));
}

// Qt keeps window states as flags, and a maximised window that is minimised carries both.
// Minimised wins and gives 1; flags such as WindowActive do not count.
TEST(WindowPlacementTest, TheStoredStateIsMinimisedBeforeMaximised) {
  EXPECT_EQ(StoredWindowState(Qt::WindowNoState), 0);
  EXPECT_EQ(StoredWindowState(Qt::WindowMinimized), 1);
  EXPECT_EQ(StoredWindowState(Qt::WindowMaximized), 2);
  EXPECT_EQ(StoredWindowState(Qt::WindowMaximized | Qt::WindowMinimized), 1);
  EXPECT_EQ(StoredWindowState(Qt::WindowActive), 0);
}

}  // namespace
}  // namespace qarvin
