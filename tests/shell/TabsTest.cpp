// The tab bar's mouse and images, the documents beside the active one, split views and the web
// preview, and the progress of parsing a large text.
#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>

#include "ShellFixture.h"
#include "shell/PreviewPane.h"

namespace qarvin {
namespace {

using TabsTest = ShellFixture;
using TTabImage = TExTabCtrl::TTabImage;

// A mouse event delivered to the tab bar as the window system would.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

QImage IconImage(const TExTabCtrl& tabs, int index) { return tabs.tabIcon(index).pixmap(16, 16).toImage(); }

TEST_F(TabsTest, TabImagesFollowTheDocumentState) {
  Shown();
  const std::string path = Write("a.txt", "text\n");
  TWideEditor* e = Open(path);
  ASSERT_NE(e, nullptr);
  Form().Execute("ActFileNew");
  TExTabCtrl& tabs = Tabs();
  ASSERT_EQ(tabs.Count(), 2);
  EXPECT_EQ(tabs.TabImage(0), TTabImage::File);
  EXPECT_EQ(tabs.TabImage(1), TTabImage::NoFile);  // untitled
  const QImage saved = IconImage(tabs, 0);
  ASSERT_FALSE(saved.isNull());

  // Modified: the image changes as the edit is made, and back once saved.
  Edit(e, u"changed\n");
  EXPECT_EQ(tabs.TabImage(0), TTabImage::Modified);
  EXPECT_NE(IconImage(tabs, 0), saved);
  ASSERT_TRUE(Form().SaveDocument(0));
  EXPECT_EQ(tabs.TabImage(0), TTabImage::File);
  EXPECT_EQ(IconImage(tabs, 0), saved);

  // Read-only shows over modified, and the lock over everything.
  Edit(e, u"again\n");
  e->SetReadOnly(true);
  tabs.RefreshTab(0);
  EXPECT_EQ(tabs.TabImage(0), TTabImage::ReadOnly);
  const QImage readOnly = IconImage(tabs, 0);
  tabs.SelectTab(0);
  ASSERT_TRUE(Form().Execute("ActLock"));
  EXPECT_EQ(tabs.TabImage(0), TTabImage::Locked);
  EXPECT_NE(IconImage(tabs, 0), readOnly);
  ASSERT_TRUE(Form().Execute("ActLock"));
  EXPECT_EQ(IconImage(tabs, 0), readOnly);

  // A file deleted behind the editor's back has the plain image.
  e->SetReadOnly(false);
  ASSERT_TRUE(Form().SaveDocument(0));
  QFile::remove(QString::fromStdString(path));
  EXPECT_EQ(tabs.TabImage(0), TTabImage::NoFile);

  // Without DrawIcon no tab has an image; the option is stored.
  const bool before = tabs.DrawIcons();
  ASSERT_TRUE(Form().Execute("ActTabDrawIcon"));
  EXPECT_NE(tabs.DrawIcons(), before);
  if (!tabs.DrawIcons()) {
    for (int i = 0; i < tabs.Count(); ++i) EXPECT_TRUE(tabs.tabIcon(i).isNull());
  }
  EXPECT_EQ(TSettings::ReadTabOptions(Form().Settings()).DrawIcon, tabs.DrawIcons());
}

TEST_F(TabsTest, ThePressOnTheCloseGlyphClosesThatTabElsewhereItSelects) {
  struct TCase {
    bool CloseButton;
    int FromRight;  // the press this many pixels left of the tab's right edge
    bool Closes;
  };
  // The glyph spans from 18 to 2 pixels left of the edge, both ends included.
  for (const TCase c : {TCase{true, 10, true}, TCase{true, 18, true}, TCase{true, 2, true}, TCase{true, 19, false},
                        TCase{true, 1, false}, TCase{false, 10, false}}) {
    FForm.reset();
    Shown();
    for (int i = 0; i < 2; ++i) Form().Execute("ActFileNew");
    TExTabCtrl& tabs = Tabs();
    if (tabs.CloseButton() != c.CloseButton) Form().Execute("ActTabCloseButton");
    ASSERT_EQ(tabs.CloseButton(), c.CloseButton);
    tabs.SelectTab(2);
    const QRect r = tabs.tabRect(1);
    ASSERT_GE(r.width(), 30);
    const QPoint at(r.x() + r.width() - c.FromRight, r.center().y());
    EXPECT_EQ(tabs.CloseGlyphRect(1).contains(at), c.FromRight >= 2 && c.FromRight <= 18);
    Click(&tabs, at);
    if (c.Closes) {
      EXPECT_EQ(tabs.Count(), 2) << c.FromRight;
      EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));  // the left neighbour of the closed tab
    } else {
      EXPECT_EQ(tabs.Count(), 3) << c.FromRight;
      EXPECT_EQ(tabs.ActiveIndex(), 1) << "the press selects";
    }
  }
}

TEST_F(TabsTest, DraggingATabMovesItsDocumentAndItStaysActive) {
  Shown();
  for (int i = 0; i < 4; ++i) Form().Execute("ActFileNew");
  TExTabCtrl& tabs = Tabs();
  ASSERT_EQ(tabs.Count(), 5);
  const QPoint from = tabs.tabRect(0).center();
  const QPoint to = tabs.tabRect(3).center();
  Mouse(&tabs, QEvent::MouseButtonPress, from, Qt::LeftButton);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));
  for (int step = 1; step <= 10; ++step)
    Mouse(&tabs, QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
  Mouse(&tabs, QEvent::MouseButtonRelease, to, Qt::NoButton);
  ShellFixture::Pump();
  EXPECT_EQ(tabs.Document(3)->DisplayName(), QStringLiteral("Untitled1"));
  EXPECT_EQ(tabs.ActiveIndex(), 3);
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled1"));
  // The strip and the documents agree, and the window list follows.
  for (int i = 0; i < tabs.Count(); ++i) EXPECT_EQ(tabs.tabText(i), tabs.Document(i)->DisplayName());
  EXPECT_EQ(Form().ActiveEditor(), tabs.Document(3)->Editor());
}

TEST_F(TabsTest, TheFullPathOfTheTabUnderTheMouseShowsInTheStatusBar) {
  Shown();
  const std::string path = Write("shown.txt", "x\n");
  Open(path);
  Form().Execute("ActFileNew");
  auto* space = qobject_cast<QLabel*>(Form().StatusItem("ItemSpace"));
  ASSERT_NE(space, nullptr);
  Mouse(&Tabs(), QEvent::MouseMove, Tabs().tabRect(0).center(), Qt::NoButton);
  EXPECT_EQ(space->text(), QString::fromStdString(path));
  Mouse(&Tabs(), QEvent::MouseMove, Tabs().tabRect(1).center(), Qt::NoButton);
  EXPECT_EQ(space->text(), QStringLiteral("Untitled2"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&Tabs(), &leave);
  EXPECT_TRUE(space->text().isEmpty());
  EXPECT_EQ(Tabs().tabToolTip(0), QString::fromStdString(path));
}

TEST_F(TabsTest, ClosingBesideTheActiveDocumentSkipsLockedAndAsksForModified) {
  struct TCase {
    const char* Command;
    std::vector<QString> Left;  // what remains, in tab order
    int Questions;
  };
  // Tabs: Untitled1 locked, Untitled2 modified, Untitled3 active, Untitled4 modified and read-only,
  // Untitled5 modified.
  for (const TCase& c : {TCase{"ActCloseDeactive", {"Untitled1", "Untitled3"}, 2},
                         TCase{"ActCloseLeftAll", {"Untitled1", "Untitled3", "Untitled4", "Untitled5"}, 1},
                         TCase{"ActCloseRightAll", {"Untitled1", "Untitled2", "Untitled3"}, 1}}) {
    FForm.reset();
    FDialogs = TScriptedMessageDlg();
    Shown();
    for (int i = 0; i < 4; ++i) Form().Execute("ActFileNew");
    TExTabCtrl& tabs = Tabs();
    tabs.SetLocked(0, true);
    for (int i : {1, 3, 4}) Edit(tabs.Editor(i), u"edited");
    tabs.Editor(3)->SetReadOnly(true);
    tabs.SelectTab(2);
    for (int i = 0; i < c.Questions; ++i) FDialogs.Expect(u"変更あり。", TModalResult::No);
    ASSERT_TRUE(Form().Execute(c.Command));
    std::vector<QString> left;
    for (int i = 0; i < tabs.Count(); ++i) left.push_back(tabs.Document(i)->DisplayName());
    EXPECT_EQ(left, c.Left) << c.Command;
    EXPECT_EQ(ActiveName(), QStringLiteral("Untitled3")) << c.Command;
    EXPECT_TRUE(FDialogs.Done()) << c.Command;
    ASSERT_FALSE(FDialogs.Asked().empty());
    EXPECT_EQ(FDialogs.Asked().front().Buttons, TMsgDlgButtons::YesNoCancel);
  }
  // The right ones go first, from the last; the message names the file on a line of its own.
  EXPECT_EQ(FDialogs.Asked().front().Message, u"Untitled5\r\nこのファイルは変更があります。保存しますか？");

  // Cancel stops the whole command where it is.
  FForm.reset();
  FDialogs = TScriptedMessageDlg();
  Shown();
  for (int i = 0; i < 3; ++i) Form().Execute("ActFileNew");
  for (int i : {0, 2}) Edit(Tabs().Editor(i), u"edited");
  Tabs().SelectTab(1);
  FDialogs.Expect(u"変更あり。", TModalResult::Cancel);
  Form().Execute("ActCloseDeactive");
  EXPECT_EQ(Tabs().Count(), 3);  // Untitled4 (right, unmodified) closed before the question
  EXPECT_EQ(ActiveName(), QStringLiteral("Untitled2"));
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(TabsTest, SplitViewsShowOneTextModelAndTypingInEitherShowsInBoth) {
  Shown();
  TWideEditor* main = Form().ActiveEditor();
  main->SetText(u"first line\nsecond line\n");
  main->ClearUndo();
  main->ResetModified();
  TExChildForm* doc = Tabs().ActiveDocument();
  struct TCase {
    const char* Command;
    int Mode;
    Qt::Orientation Orientation;
  };
  for (const TCase c : {TCase{"ActDivHorizontal", 1, Qt::Vertical}, TCase{"ActDivVertical", 2, Qt::Horizontal}}) {
    ASSERT_TRUE(Form().Execute(c.Command));
    EXPECT_EQ(doc->DivisionMode(), c.Mode);
    EXPECT_EQ(main->DivisionMode, c.Mode);
    TWideEditor* sub = doc->SubEditor();
    ASSERT_NE(sub, nullptr) << c.Command;
    EXPECT_EQ(&sub->Strings(), &main->Strings());
    auto* splitter = doc->findChild<QSplitter*>(QStringLiteral("FSplitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), c.Orientation);
    EXPECT_EQ(splitter->indexOf(main), 0);
    EXPECT_EQ(splitter->indexOf(sub), 1);
    EXPECT_TRUE(Form().Action(c.Command)->isChecked());
    EXPECT_TRUE(Form().Action("ActMoveFocus")->isEnabled());
    EXPECT_FALSE(Form().Action("ActRefresh")->isEnabled());

    // The focus moves to the second view: commands and typing go there, the text is one.
    ASSERT_TRUE(Form().Execute("ActMoveFocus"));
    ASSERT_EQ(Form().ActiveEditor(), sub);
    sub->SetSelStart(0);
    sub->TypeChar(u'X');
    EXPECT_EQ(main->GetText().substr(0, 2), u"Xf");
    EXPECT_TRUE(main->Modified());
    ASSERT_TRUE(Form().Execute("ActUndo"));
    EXPECT_EQ(main->GetText(), u"first line\nsecond line\n");
    main->SetSelStart(main->TextLength());
    main->TypeChar(u'Y');
    EXPECT_EQ(sub->GetText(), main->GetText());
    ASSERT_TRUE(Form().Execute("ActMoveFocus"));
    EXPECT_EQ(Form().ActiveEditor(), main);
    main->Undo();
  }
  // The same command again: back to one view, which keeps the text.
  ASSERT_TRUE(Form().Execute("ActDivVertical"));
  EXPECT_EQ(doc->DivisionMode(), 0);
  EXPECT_EQ(doc->SubEditor(), nullptr);
  EXPECT_EQ(doc->findChild<QSplitter*>(), nullptr);
  EXPECT_EQ(main->GetText(), u"first line\nsecond line\n");
  EXPECT_FALSE(Form().Action("ActMoveFocus")->isEnabled());
  EXPECT_EQ(Form().ActiveEditor(), main);
  main->SetSelStart(0);
  main->TypeChar(u'Z');  // the main view still edits its own model
  EXPECT_EQ(main->GetText().front(), u'Z');

  // A split document closes cleanly, and its neighbour takes over.
  Form().Execute("ActFileNew");
  Form().Execute("ActDivHorizontal");
  ASSERT_NE(Tabs().ActiveSubEditor(), nullptr);
  Form().RemoveDocument(Tabs().ActiveIndex());
  EXPECT_EQ(Tabs().Count(), 1);
}

TEST_F(TabsTest, ChangingTheTypeOfASplitDocumentAsksToUnsplitFirst) {
  Shown();
  Form().Execute("ActDivHorizontal");
  TExChildForm* doc = Tabs().ActiveDocument();
  auto* types = qobject_cast<QToolButton*>(Form().StatusItem("ItemType"));
  ASSERT_NE(types, nullptr);
  QAction* other = nullptr;
  for (QAction* a : types->menu()->actions())
    if (a->data().toInt() != doc->FileTypeIndex) other = a;
  ASSERT_NE(other, nullptr);
  const int before = doc->FileTypeIndex;
  FDialogs.Expect(u"大変申し訳ありませんが仕様です。", TModalResult::Cancel);
  other->trigger();
  EXPECT_EQ(doc->FileTypeIndex, before);
  EXPECT_EQ(doc->DivisionMode(), 1);
  FDialogs.Expect(u"大変申し訳ありませんが仕様です。", TModalResult::Ok);
  other->trigger();
  EXPECT_EQ(doc->FileTypeIndex, other->data().toInt());
  EXPECT_EQ(doc->DivisionMode(), 0);
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_EQ(FDialogs.Asked().front().Buttons, TMsgDlgButtons::OkCancel);
}

TEST(PreviewBaseTest, TheBaseReferenceIsRewrittenOrPutAfterTheHeadTag) {
  const QString base = QStringLiteral("file:///home/a%20b/");
  struct TCase {
    std::u16string In, Out;
  };
  for (const TCase& c : {
           // An upper-case head tag takes the reference right after it.
           TCase{u"<HTML><HEAD><TITLE>t</TITLE></HEAD>", u"<HTML><HEAD><base href=\"file:///home/a%20b/\"><TITLE>t</TITLE></HEAD>"},
           TCase{u"<head lang=\"ja\">\n<title>x</title>", u"<head lang=\"ja\"><base href=\"file:///home/a%20b/\">\n<title>x</title>"},
           // An existing reference is rewritten in place, whatever its case.
           TCase{u"<head><BASE HREF=\"http://old/\"></head>", u"<head><BASE HREF=\"file:///home/a%20b/\"></head>"},
           // A header element is not the head.
           TCase{u"<body><header>h</header></body>", u"<body><header>h</header></body>"},
           TCase{u"plain text", u"plain text"},
       }) {
    EXPECT_EQ(WithBaseReference(c.In, base), c.Out) << QString::fromStdU16String(c.In).toStdString();
  }
  EXPECT_EQ(PreviewBaseUrl(QStringLiteral("/home/a b/page.html")), QStringLiteral("file:///home/a%20b/"));
}

TEST_F(TabsTest, PreviewShowsASavedFileItselfAndUnsavedTextFromAPrivateFolderRemovedOnExit) {
  Shown();
  const QString cwdBefore = QDir::currentPath();
  const QStringList cwdFiles = QDir::current().entryList(QDir::Files);
  const std::string page = Write("page.html", "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><img src=\"i.png\"></BODY></HTML>\n");
  TWideEditor* e = Open(page);
  ASSERT_NE(e, nullptr);
  TExChildForm* doc = Tabs().ActiveDocument();
  ASSERT_TRUE(Form().Execute("ActDivWebPreview"));
  ASSERT_EQ(doc->DivisionMode(), 3);
  ASSERT_NE(doc->Preview(), nullptr);
  EXPECT_TRUE(Form().Action("ActRefresh")->isEnabled());
  EXPECT_FALSE(Form().Action("ActMoveFocus")->isEnabled());
  // Saved and unchanged: the file itself, and nothing written.
  EXPECT_EQ(doc->Preview()->Url(), QUrl::fromLocalFile(QString::fromStdString(page)));
  EXPECT_EQ(Form().PreviewFiles().Written(), 0);

  // Changed: a copy whose base is the document's folder, in a folder of its own.
  e->SetSelStart(e->TextLength());
  e->TypeChar(u'x');
  ASSERT_TRUE(Form().Execute("ActRefresh"));
  const QString shown = doc->Preview()->Url().toLocalFile();
  const QString folder = Form().PreviewFiles().Folder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(QFileInfo(shown).absolutePath(), folder);
  EXPECT_EQ(QFileInfo(shown).fileName(), QStringLiteral("Temp0.html"));
  EXPECT_NE(QFileInfo(folder).canonicalFilePath(), QFileInfo(QString::fromStdString(FDir)).canonicalFilePath());
  const std::string written = Read(shown.toStdString());
  const std::string base = "<HEAD><base href=\"" + PreviewBaseUrl(QString::fromStdString(page)).toStdString() + "\">";
  EXPECT_NE(written.find(base), std::string::npos) << written;
  EXPECT_NE(written.find("</HTML>\nx"), std::string::npos);

  // An untitled document's text goes as it is, to the next file.
  Form().Execute("ActFileNew");
  Tabs().ActiveEditor()->SetText(u"<head></head>untitled");
  Form().Execute("ActDivWebPreview");
  const QString second = Tabs().ActiveDocument()->Preview()->Url().toLocalFile();
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Temp1.html"));
  EXPECT_EQ(Read(second.toStdString()), "<head></head>untitled");

  // The bar's close button leaves the preview.
  auto* close = Tabs().ActiveDocument()->Preview()->findChild<QToolButton*>(QStringLiteral("Close"));
  ASSERT_NE(close, nullptr);
  close->click();
  EXPECT_EQ(Tabs().ActiveDocument()->DivisionMode(), 0);
  EXPECT_FALSE(Form().Action("ActDivWebPreview")->isChecked());

  // Nothing landed in the working folder, and the previews go with the window.
  EXPECT_EQ(QDir::current().entryList(QDir::Files), cwdFiles);
  EXPECT_EQ(QDir::currentPath(), cwdBefore);
  ASSERT_TRUE(QFileInfo::exists(shown));
  FForm.reset();
  EXPECT_FALSE(QFileInfo::exists(shown));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TabsTest, ParsingALargeTextShowsProgressUntilTheLastRowIsParsed) {
  Shown();
  std::string big = "<html><head></head><body>\n";
  for (int i = 0; i < 60000; ++i) big += "<p class=\"x\">line " + std::to_string(i) + "</p>\n";
  big += "</body></html>\n";
  TWideEditor* e = Open(Write("big.html", big));
  ASSERT_NE(e, nullptr);
  QProgressBar* bar = Form().ParseProgress();
  ASSERT_NE(bar, nullptr) << "no bar while the rest of the text is parsed";
  EXPECT_EQ(bar->geometry(), QRect(2, 4, 150, 20));
  EXPECT_EQ(bar->parentWidget(), static_cast<QWidget*>(Form().statusBar()));
  EXPECT_GE(bar->maximum(), 60000);
  const int first = bar->value();
  // The parse goes on from the event loop: the window is not held while it runs.
  EXPECT_TRUE(e->BackgroundWorkPending());
  QApplication::processEvents();
  if (Form().ParseProgress()) {
    EXPECT_GT(Form().ParseProgress()->value(), first);
  }
  for (int guard = 0; guard < 100000 && e->BackgroundWorkPending(); ++guard) QApplication::processEvents();
  EXPECT_FALSE(e->BackgroundWorkPending());
  EXPECT_EQ(Form().ParseProgress(), nullptr);
  EXPECT_EQ(e->ParsedRows(), e->Strings().RowCount());

  // A small text parses without a bar.
  Open(Write("small.html", "<html></html>\n"));
  EXPECT_EQ(Form().ParseProgress(), nullptr);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(TabsTest, SplittingAndUnsplittingKeepTheFocusInTheMainView) {
  Shown();
  Form().activateWindow();
  QApplication::setActiveWindow(&Form());
  TWideEditor* main = Form().ActiveEditor();
  main->setFocus();
  ShellFixture::Pump();
  ASSERT_EQ(QApplication::focusWidget(), main) << "the platform gives no focus";
  for (const char* command : {"ActDivHorizontal", "ActDivWebPreview", "ActDivVertical"}) {
    ASSERT_TRUE(Form().Execute(command));
    EXPECT_EQ(QApplication::focusWidget(), main) << command;
  }
  ASSERT_TRUE(Form().Execute("ActMoveFocus"));
  EXPECT_EQ(QApplication::focusWidget(), Tabs().ActiveDocument()->SubEditor());
  ASSERT_TRUE(Form().Execute("ActDivVertical"));  // the second view goes while it has the focus
  EXPECT_EQ(QApplication::focusWidget(), main);
  EXPECT_EQ(Form().ActiveEditor(), main);
}

TEST_F(TabsTest, TheTabPopupListsTheCommandsOfTheSettings) {
  Shown();
  QMenu menu;
  Form().FillTabPopup(menu);
  QStringList names;
  for (QAction* a : menu.actions()) names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  // The shipped list starts with the close commands; commands this build lacks are left out, and no
  // separator doubles or ends the menu.
  ASSERT_GE(names.size(), 4);
  EXPECT_EQ(names.mid(0, 4), (QStringList{"ActClose", "ActCloseDeactive", "ActCloseLeftAll", "ActCloseRightAll"}));
  EXPECT_NE(names.back(), QStringLiteral("-"));
  for (qsizetype i = 1; i < names.size(); ++i) EXPECT_FALSE(names[i] == "-" && names[i - 1] == "-") << i;
}

TEST_F(TabsTest, TheTabBarMovesBelowTheDocumentsAndStoresIt) {
  Shown();
  QWidget* central = Form().centralWidget();
  auto* column = qobject_cast<QBoxLayout*>(central->layout());
  ASSERT_NE(column, nullptr);
  ASSERT_TRUE(Form().Execute("ActTabBarOnBottom"));
  EXPECT_EQ(column->indexOf(&Tabs()), column->count() - 1);
  EXPECT_EQ(Tabs().shape(), QTabBar::RoundedSouth);
  EXPECT_TRUE(TSettings::ReadTabOptions(Form().Settings()).Bottom);
  EXPECT_TRUE(Form().Action("ActTabBarOnBottom")->isChecked());
  ASSERT_TRUE(Form().Execute("ActTabBarOnTop"));
  EXPECT_EQ(column->indexOf(&Tabs()), 0);
  EXPECT_FALSE(TSettings::ReadTabOptions(Form().Settings()).Bottom);
}

TEST_F(TabsTest, CopyAllTakesTheWholeTextAndLeavesTheSelection) {
  Shown();
  TWideEditor* e = Form().ActiveEditor();
  e->SetText(u"alpha beta gamma");
  e->SetSelStart(6);
  e->SetSelLength(4);
  ASSERT_TRUE(Form().Execute("ActCopyAll"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta gamma"));
  EXPECT_EQ(e->Strings().AnchorPos(), 6);
  EXPECT_EQ(e->Strings().CaretPos(), 10);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST_F(TabsTest, ShiftWheelScrollsAStripThatDoesNotFitAndLeavesTheActiveDocument) {
  Shown();
  for (int i = 0; i < 11; ++i) Form().Execute("ActFileNew");
  Form().resize(300, 300);
  ShellFixture::Pump();
  Tabs().SelectTab(0);
  ShellFixture::Pump();
  const int before = Tabs().tabRect(0).x();
  QWheelEvent e(QPointF(5, 5), Tabs().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Tabs(), &e);
  ShellFixture::Pump();
  EXPECT_LT(Tabs().tabRect(0).x(), before) << "the strip did not scroll";
  EXPECT_EQ(Tabs().ActiveIndex(), 0);
}

}  // namespace
}  // namespace qarvin
