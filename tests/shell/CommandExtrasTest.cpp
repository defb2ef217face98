/*
 * Drives the main window's extra commands and checks what they start, open or show, while no real
 * program is launched. The plain TEST cases call the rule functions directly, with made-up
 * environments and lookups. The fixture cases begin with Ready(), which puts recorders in place of
 * the hooks for programs, the file manager and popups; they then run commands by name or send
 * events and read what was recorded. Dialogs are answered by FDialogs or by a DialogShown
 * callback, which must be set before the command runs. Recorded programs add up over a test, so
 * later counts include the earlier steps.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/CommandExtras.h"
#include "syntax/Foundation.h"
#include "syntax/WordTables.h"

namespace qarvin {
namespace {

// One call of the StartProgram hook. The arguments stay a list, so a test can tell one argument
// with spaces in it from several.
struct TStarted {
  QString Program;
  QStringList Arguments;
};

class CommandExtrasTest : public ShellFixture {
 protected:
  // Shows the form first, because Extras() looks for a child of it, and then sets the hooks. It
  // must run before any command that could start a program, or the form's own StartProgram would
  // be used.
  TQarvinMainForm& Ready() {
    TQarvinMainForm& form = Shown();
    form.StartProgram = [this](const QString& program, const QStringList& arguments) {
      FStarted.push_back({program, arguments});
      return true;
    };
    // FFileManagerAnswers is read at each call, so a test can change the answer halfway. With
    // false the caller falls back to opening the folder through StartProgram.
    Extras().ShowInFileManager = [this](const QString& path) {
      FFileManager.push_back(path);
      return FFileManagerAnswers;
    };
    // Stores pointers to the menus, not copies, so a test can compare the actions in them by
    // identity.
    Extras().PopupShown = [this](QMenu& menu, const QPoint&) { FPopups.push_back(&menu); };
    return form;
  }
  TCommandExtras& Extras() { return *Form().findChild<TCommandExtras*>(); }
  QString Status() { return qobject_cast<QLabel*>(Form().StatusItem("ItemSpace"))->text(); }

  // What the window system sends for the right button: the press, then (on this platform) the context
  // menu request, then the moves and the release.
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers the event before it returns, so the event can live on the stack and its
    // effect can be checked at once.
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(w, &e);
  }
  // The menu request follows the press directly, before anyone can know whether a drag comes. A
  // popup opened on the request would therefore spoil every gesture; the choice has to wait for
  // the release. Without drag points the release falls on the place of the press.
  void RightClick(QWidget* w, QPoint at, Qt::KeyboardModifiers mods, std::vector<QPoint> drag = {}) {
    Mouse(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, mods);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at), mods);
    QApplication::sendEvent(w, &menu);
    for (const QPoint& p : drag) {
      Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::RightButton, mods);
      // Read after each move, because the release clears the gesture from the status.
      FStatusWhileDrawing.push_back(Status());
    }
    Mouse(w, QEvent::MouseButtonRelease, drag.empty() ? at : drag.back(), Qt::RightButton, Qt::NoButton, mods);
    Pump();
  }

  std::vector<TStarted> FStarted;
  std::vector<QString> FFileManager;
  bool FFileManagerAnswers = false;
  std::vector<QMenu*> FPopups;
  // One entry for each drag point, in order. RightClick() does not clear it, so it grows over
  // several calls.
  std::vector<QString> FStatusWhileDrawing;
};

// A submenu is listed by the name of its menu, not of its action, and a separator as "-". The
// order is that of the menu, so the result can be compared as a whole.
QStringList Entries(QMenu& menu) {
  QStringList names;
  for (QAction* a : menu.actions())
    names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
  return names;
}

TEST(CommandExtrasRules, PopupByModifierAndGestureSteps) {
  EXPECT_STREQ(EditorPopupFor(Qt::NoModifier), "Default");
  EXPECT_STREQ(EditorPopupFor(Qt::ShiftModifier), "Shift");
  EXPECT_STREQ(EditorPopupFor(Qt::ControlModifier), "Ctrl");
  // Only Shift alone or Ctrl alone has a popup of its own; these combinations fall back to the
  // default one.
  EXPECT_STREQ(EditorPopupFor(Qt::ShiftModifier | Qt::ControlModifier), "Default");
  EXPECT_STREQ(EditorPopupFor(Qt::ShiftModifier | Qt::AltModifier), "Default");

  struct TStep {
    int Dx, Dy;
    char16_t Direction;
  };
  // A step counts once one axis reaches 16, so 15,15 gives nothing and 16,0 gives a direction. The
  // longer axis decides, and a tie such as 20,20 goes to the horizontal one. y grows downwards, so
  // -40 is up.
  const TStep steps[] = {{15, 15, 0},     {-15, 0, 0},     {16, 0, u'→'},  {-16, 3, u'←'}, {0, 16, u'↓'},
                         {2, -40, u'↑'},  {20, 20, u'→'},  {20, -20, u'→'}, {21, 20, u'→'}, {-30, 29, u'←'}};
  for (const TStep& s : steps) EXPECT_EQ(GestureDirection(s.Dx, s.Dy), s.Direction) << s.Dx << "," << s.Dy;
}

TEST(CommandExtrasRules, InputMethodToolsComeFromTheRunningInputMethodOnly) {
  const std::map<QString, QString> installed = {{QStringLiteral("fcitx5-configtool"), QStringLiteral("/usr/bin/fcitx5-configtool")},
                                                {QStringLiteral("ibus-setup"), QStringLiteral("/usr/bin/ibus-setup")},
                                                {QStringLiteral("/usr/lib/mozc/mozc_tool"), QStringLiteral("/usr/lib/mozc/mozc_tool")}};
  // Takes the place of the search for an executable: an empty string means not installed. The mozc
  // tool is known here only by its full path, so it is found only when asked for by that path.
  auto find = [&installed](const QString& p) {
    auto it = installed.find(p);
    return it == installed.end() ? QString() : it->second;
  };
  auto nothing = [](const QString&) { return QString(); };
  // The inner lambda holds its own copy of the map, since the parameter is gone by the time the
  // lambda is called.
  auto env = [](std::map<std::string, QString> vars) {
    return [vars](const char* name) {
      auto it = vars.find(name);
      return it == vars.end() ? QString() : it->second;
    };
  };
  // QT_IM_MODULE is preferred where both variables name an input method, and the "@im=" of
  // XMODIFIERS is stripped. "xim" and "none" count as no input method and give an empty string.
  EXPECT_EQ(RunningInputMethod(env({{"QT_IM_MODULE", "fcitx"}})), QStringLiteral("fcitx"));
  EXPECT_EQ(RunningInputMethod(env({{"XMODIFIERS", "@im=ibus"}})), QStringLiteral("ibus"));
  EXPECT_EQ(RunningInputMethod(env({{"QT_IM_MODULE", "ibus"}, {"XMODIFIERS", "@im=fcitx"}})), QStringLiteral("ibus"));
  EXPECT_EQ(RunningInputMethod(env({{"QT_IM_MODULE", "xim"}, {"XMODIFIERS", "@im=none"}})), QString());

  struct TCase {
    const char* InputMethod;
    const char* Command;
    const char* Program;  // nullptr: nothing to start
    const char* Argument;
  };
  // The lookup would find all three tools, so the rows with an empty input method show that being
  // installed is not enough. ActSoftKeyboard has nothing to start even when fcitx is running.
  const TCase cases[] = {
      {"fcitx", "ActImeProperty", "/usr/bin/fcitx5-configtool", nullptr},
      {"ibus", "ActImeProperty", "/usr/bin/ibus-setup", nullptr},
      {"", "ActImeProperty", nullptr, nullptr},
      {"fcitx", "ActRegisterWord", "/usr/lib/mozc/mozc_tool", "--mode=word_register_dialog"},
      {"ibus", "ActHandWrite", "/usr/lib/mozc/mozc_tool", "--mode=hand_writing"},
      {"fcitx", "ActCharPalette", "/usr/lib/mozc/mozc_tool", "--mode=character_palette"},
      {"fcitx", "ActSoftKeyboard", nullptr, nullptr},
      {"", "ActCharPalette", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.InputMethod) + " " + c.Command);
    const std::optional<TProgramCall> call = InputMethodTool(QString::fromLatin1(c.InputMethod), c.Command, find);
    ASSERT_EQ(call.has_value(), c.Program != nullptr);
    if (!call) continue;
    EXPECT_EQ(call->Program, QString::fromLatin1(c.Program));
    EXPECT_EQ(call->Arguments, c.Argument ? QStringList{QString::fromLatin1(c.Argument)} : QStringList{});
    // Where the tool is not installed nothing is started either.
    EXPECT_FALSE(InputMethodTool(QString::fromLatin1(c.InputMethod), c.Command, nothing).has_value());
  }
}

TEST(CommandExtrasRules, KeywordLinesJoinTheSortedReservedWords) {
  TReserveList list(true);
  // Put in before the others, "while" must still end up last, because the list is sorted by word.
  list.Add(TReserveRec{u"while", 1, 2, 0, 1});
  // The result counts the lines that are not empty: "foo", "barbaz", "foo" and "bar" make 4. The
  // list grows by only 3, from 1 to 4, as the repeated "foo" is dropped. The "\r" must not become
  // part of the word.
  EXPECT_EQ(AddKeywordLines(list, u"foo\r\n\nbarbaz\nfoo\nbar", 0xFF0000, clNone, 0), 4);
  ASSERT_EQ(list.Count(), 4u);  // the second "foo" goes
  EXPECT_EQ(list.Items(0)->Word, u"bar");
  EXPECT_EQ(list.Items(1)->Word, u"barbaz");
  EXPECT_EQ(list.Items(2)->Word, u"foo");
  EXPECT_EQ(list.Items(3)->Word, u"while");
  EXPECT_EQ(list.Items(0)->Fore, 0xFF0000u);
  EXPECT_EQ(list.Items(0)->Back, clNone);
  EXPECT_EQ(list.Items(0)->Flag, 1);
  // The index is rebuilt: the longest word wins at a place where two start.
  const std::u16string text = u"x barbaz y";
  // Offset 2 is the "b" of "barbaz", where "bar" (index 0) and "barbaz" (index 1) both match; the
  // answer is the index of the longer one.
  EXPECT_EQ(list.MatchAt(text.data(), static_cast<ptrdiff_t>(text.size()), 2), 1);
  // Empty lines are not words, so text made only of line breaks adds nothing.
  EXPECT_EQ(AddKeywordLines(list, u"\n\n", 0, 0, 0), 0);
  EXPECT_EQ(list.Count(), 4u);
}

TEST(CommandExtrasRules, HelpAddressesTakeTheKeywordOnlyWhereTheyAskForIt) {
  // The keyword is percent-encoded as UTF-8: the space becomes %20 and "ü" becomes %C3%BC. "&" has
  // to become %26, or it would end the q parameter.
  EXPECT_EQ(HelpAddress(QStringLiteral("https://doc.example/s?q=%s"), u"a b&ü"),
            QStringLiteral("https://doc.example/s?q=a%20b%26%C3%BC"));
  EXPECT_EQ(HelpAddress(QStringLiteral("https://doc.example/"), u"word"), QStringLiteral("https://doc.example/"));
  // A local path is not a web address, so "%s" stays in it as part of the file name.
  EXPECT_EQ(HelpAddress(QStringLiteral("/usr/share/doc/x/%s.html"), u"word"), QStringLiteral("/usr/share/doc/x/%s.html"));
}

TEST_F(CommandExtrasTest, ARightClickShowsThePopupOfTheModifiersAndADragIsAGestureWithoutOne) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  Edit(e, u"some text\n");
  QWidget* view = e->viewport();
  const QPoint at(60, 10);

  struct TCase {
    Qt::KeyboardModifiers Mods;
    const char* Menu;
  };
  const TCase cases[] = {{Qt::NoModifier, "MenuEditPopup"},
                         {Qt::ShiftModifier, "MenuEditPopupShift"},
                         {Qt::ControlModifier, "MenuEditPopupCtrl"},
                         {Qt::ShiftModifier | Qt::ControlModifier, "MenuEditPopup"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Menu);
    // Cleared for each case, so that the size check counts the popups of this click alone.
    FPopups.clear();
    RightClick(view, at, c.Mods);
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(FPopups[0]->objectName(), QString::fromLatin1(c.Menu));
  }
  // The shipped entries, the submenu commands bringing the very menus of the menu bar.
  FPopups.clear();
  RightClick(view, at, Qt::NoModifier);
  ASSERT_EQ(FPopups.size(), 1u);
  EXPECT_EQ(Entries(*FPopups[0]).join(u' '),
            QStringLiteral("ActUndo ActRedo - ActCut ActCopy ActPaste ActDelete - ActSelectAll - MenuEditEx MenuConvert "
                           "MenuInsertDateTime - MenuStrSearch MenuBookMark - ActTagJump ActPairParen"));
  QMenu* convert = form.findChild<QMenu*>(QStringLiteral("MenuConvert"));
  ASSERT_NE(convert, nullptr);
  // Compares the action object itself. A copy of the menu with the same name would pass the list
  // of names above but not this.
  EXPECT_TRUE(FPopups[0]->actions().contains(convert->menuAction()));

  // A drag with the right button draws a gesture: the status shows it as it grows, and no popup opens.
  FPopups.clear();
  // The first point is too close to the press to count. The second is far to the right and gives
  // "→"; the third goes on the same way, and a repeated direction is not added. The last lies 2,54
  // from the third and gives "↓". Measured from the press it would be 82,60 and so "→", which
  // shows that the reference point moves along with the gesture.
  RightClick(view, at, Qt::NoModifier, {at + QPoint(5, 3), at + QPoint(40, 2), at + QPoint(80, 6), at + QPoint(82, 60)});
  EXPECT_TRUE(FPopups.empty());
  // The clicks before had no drag points and recorded no status, so the indexes below start with
  // this gesture.
  ASSERT_EQ(FStatusWhileDrawing.size(), 4u);
  EXPECT_EQ(FStatusWhileDrawing[0], QString());
  EXPECT_EQ(FStatusWhileDrawing[1], QStringLiteral("→"));
  EXPECT_EQ(FStatusWhileDrawing[2], QStringLiteral("→"));
  EXPECT_EQ(FStatusWhileDrawing[3], QStringLiteral("→↓"));
  EXPECT_EQ(Status(), QString());
  EXPECT_TRUE(Extras().Gesture().empty());
  // A small wobble is still a click.
  RightClick(view, at, Qt::NoModifier, {at + QPoint(4, -3)});
  // The move of 4,-3 stays under the 16 that a step needs, so the release still opens the popup.
  EXPECT_EQ(FPopups.size(), 1u);
  // The menu key opens the plain popup at the caret.
  FPopups.clear();
  // Sent to the editor itself and not to its viewport, with no position that could be used, as a
  // key press has none.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
  QApplication::sendEvent(e, &key);
  ASSERT_EQ(FPopups.size(), 1u);
  EXPECT_EQ(FPopups[0]->objectName(), QStringLiteral("MenuEditPopup"));
}

TEST_F(CommandExtrasTest, SixToolbarButtonsDropTheirMenusDown) {
  TQarvinMainForm& form = Ready();
  struct TCase {
    const char* Bar;
    const char* Command;
    const char* Menu;
    QToolButton::ToolButtonPopupMode Mode;
  };
  // MenuButtonPopup keeps the command on the button and opens the menu from the arrow beside it.
  // InstantPopup opens the menu on any press, so the button does not run a command of its own.
  const TCase cases[] = {{"File", "ActFileNew", "MenuFileNewEx", QToolButton::MenuButtonPopup},
                         {"File", "ActFileOpen", "MenuFileHistory", QToolButton::MenuButtonPopup},
                         {"Edit", "ActFontSet", "MenuFontCashe", QToolButton::MenuButtonPopup},
                         {"Macro", "ActMacroScript", "MenuMacroScript", QToolButton::InstantPopup},
                         {"Macro", "ActTool", "MenuTool", QToolButton::InstantPopup},
                         {"Macro", "ActFixedForm", "MenuFixedForm", QToolButton::InstantPopup}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    QToolBar* bar = form.ToolBar(c.Bar);
    ASSERT_NE(bar, nullptr);
    // widgetForAction returns a plain QWidget, and the cast gives null if it is not a tool button;
    // the ASSERT after it stops the case before the pointer is used.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(form.Action(c.Command)));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->menu()->objectName(), QString::fromLatin1(c.Menu));
    EXPECT_EQ(button->popupMode(), c.Mode);
    EXPECT_TRUE(button->isEnabled());
  }
  // Plain buttons stay plain.
  auto* save = qobject_cast<QToolButton*>(form.ToolBar("File")->widgetForAction(form.Action("ActFileSave")));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->menu(), nullptr);
  // The font list is read as it opens.
  std::vector<std::u16string> fonts = {u"Face A", u"Face B"};
  TSettings::WriteFonts(form.Settings(), fonts);
  QMenu* recent = form.findChild<QMenu*>(QStringLiteral("MenuFontCashe"));
  // The menu is never really opened here, so its signal is sent by hand. The fonts were written
  // after the form was up, so entries filled in earlier would not match.
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("Face B"));
}

// The desktop's applications for text/plain, in private folders: every test of them runs in a
// process of its own, so the application database is read with these folders only.
class PlainTextEditorTest : public CommandExtrasTest {
 protected:
  // Writes a desktop entry for text/plain under the given id. exec goes in as it is, so the caller
  // has to quote a path with spaces.
  void Desktop(const std::string& id, const std::string& exec, bool terminal = false) {
    Write("share/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec +
                                          "\nMimeType=text/plain;\nTerminal=" + (terminal ? "true" : "false") + "\n");
  }
  // Has to run before the first lookup of an application. The two DIRS variables point to an empty
  // folder, which keeps the programs installed on this machine out of the result.
  void Folders() {
    std::filesystem::create_directories(FDir + "share/applications");
    std::filesystem::create_directories(FDir + "config");
    std::filesystem::create_directories(FDir + "none");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(FDir + "share"));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(FDir + "none"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FDir + "config"));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(FDir + "none"));
  }
};

// "Notepad" is the desktop's text editor: the user's default unless that is this program, never one that
// needs a terminal; the file is one argument (a file address where the entry asks for one).
TEST_F(PlainTextEditorTest, TheDesktopsTextEditorGetsTheFile) {
  Folders();
  // The space in the folder name makes the test depend on the quotes in Exec being read properly;
  // splitting at spaces would break the program path.
  std::filesystem::create_directories(FDir + "pad dir");
  const std::string pad = Write("pad dir/pad", "#!/bin/sh\n");
  std::filesystem::permissions(pad, std::filesystem::perms::owner_all);
  Desktop("qarvin.desktop", "\"" + pad + "\" %F");
  Desktop("term.desktop", "\"" + pad + "\" --in-terminal %F", true);
  // Gives three arguments: "%%" stands for a plain percent sign, so "%%x" becomes "%x", and "%U"
  // becomes the address of the file.
  Desktop("pad.desktop", "\"" + pad + "\" --new-window %%x %U");
  // The two entries that must be passed over come before the right one: qarvin.desktop is the
  // default but is this program, and term.desktop needs a terminal. Taking simply the first or
  // second entry would fail.
  Write("config/mimeapps.list", "[Default Applications]\ntext/plain=qarvin.desktop;\n"
                                "[Added Associations]\ntext/plain=qarvin.desktop;term.desktop;pad.desktop;\n");
  const std::string doc = Write("a.txt", "text\n");
  TQarvinMainForm& form = Ready();
  Open(doc);
  form.Execute("ActExecNotePad");
  ASSERT_EQ(FStarted.size(), 1u);
  EXPECT_EQ(FStarted[0].Program, QString::fromStdString(pad));
  EXPECT_EQ(FStarted[0].Arguments,
            (QStringList{"--new-window", "%x", QUrl::fromLocalFile(QString::fromStdString(doc)).toString()}));
  EXPECT_TRUE(FDialogs.Asked().empty());
}

TEST_F(PlainTextEditorTest, WithoutATextEditorTheUserIsToldAndNothingStarts) {
  // Without a call of Desktop() there is no program for text/plain at all, whatever is installed
  // on the machine.
  Folders();
  const std::string doc = Write("a.txt", "text\n");
  TQarvinMainForm& form = Ready();
  Open(doc);
  FDialogs.Expect(u"メモ帳で開けません。", TModalResult::Ok);
  form.Execute("ActExecNotePad");
  EXPECT_TRUE(FDialogs.Done());
  EXPECT_TRUE(FStarted.empty());
}

TEST_F(CommandExtrasTest, TheDocumentsFileGoesToTheDesktopAsOneArgument) {
  // A shell would split or expand this name at the space, the brackets, the quote and the dollar
  // sign. It has to arrive unchanged as a single list element.
  const std::string path = Write("a b (c)'$x.txt", "text\n");
  TQarvinMainForm& form = Ready();
  // Without a file there is nothing to hand over.
  FDialogs.Expect(u"ファイルが見つかりません。", TModalResult::Ok);
  form.Execute("ActExecFile");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"関連付けされたアプリで開く");
  EXPECT_TRUE(FStarted.empty());

  Open(path);
  form.Execute("ActExecFile");
  ASSERT_EQ(FStarted.size(), 1u);
  EXPECT_EQ(FStarted[0].Program, QStringLiteral("xdg-open"));
  EXPECT_EQ(FStarted[0].Arguments, QStringList{QString::fromStdString(path)});

  // The file manager selects the file; without one the folder opens.
  form.Execute("ActExplorer");
  ASSERT_EQ(FFileManager.size(), 1u);
  EXPECT_EQ(FFileManager[0], QString::fromStdString(path));
  ASSERT_EQ(FStarted.size(), 2u);
  // The file manager hook answered false, so the folder goes to StartProgram. FDir ends with a
  // slash, which the argument does not have.
  EXPECT_EQ(FStarted[1].Arguments, QStringList{QString::fromStdString(FDir).chopped(1)});
  // Now the hook reports success, so the second ActExplorer reaches the file manager and adds no
  // program.
  FFileManagerAnswers = true;
  form.Execute("ActExplorer");
  EXPECT_EQ(FFileManager.size(), 2u);
  EXPECT_EQ(FStarted.size(), 2u);
  // Both run while a modal dialog is open.
  form.SetModal(true);
  EXPECT_TRUE(form.Execute("ActExecFile"));
  form.SetModal(false);
  EXPECT_EQ(FStarted.size(), 3u);
}

TEST_F(CommandExtrasTest, KeywordsJoinTheTypeInMemoryAndColourAtOnce) {
  const std::string path = Write("k.c", "int alpha;\nbeta gamma;\n");
  TQarvinMainForm& form = Ready();
  TWideEditor* e = Open(path);
  TFoundation* type = e->FileType();
  ASSERT_NE(type, nullptr);
  const std::string profile = FFolders.UserDataDir + "FileType/" + QString::fromStdU16String(type->Options.TypeName).toStdString() + ".qfd";
  const std::string before = Read(profile);
  // If the profile could not be read, two empty strings would compare equal later and prove
  // nothing.
  ASSERT_FALSE(before.empty());
  const std::size_t count = type->ReserveList.Count();
  // "alpha" begins at offset 4. The 10 characters are "alpha;" (6), the line break (1) and "bet"
  // (3), which makes two keywords, one per line. The words are taken as selected, with the
  // semicolon and cut in the middle.
  e->SetSelStart(4);
  e->SetSelLength(10);  // "alpha;\nbet"
  form.Execute("ActAddKeyword");
  EXPECT_EQ(type->ReserveList.Count(), count + 2);
  bool alpha = false;
  for (std::size_t i = 0; i < type->ReserveList.Count(); ++i) {
    const TReserveRec* r = type->ReserveList.Items(i);
    if (r->Word == u"alpha;") alpha = r->Fore == 0xFF0000 && r->Back == clNone && r->Style == 0 && r->Flag == 1;
  }
  EXPECT_TRUE(alpha);
  EXPECT_EQ(Read(profile), before);  // the type dialog is what stores a type

  // With options: the dialog's words, colours and style.
  form.DialogShown = [](QDialog& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("オプション指定でキーワードの登録"));
    // Replaces the words in the dialog, so "delta", which is not in the document, shows that the
    // dialog's text is used and not the selection.
    dlg.findChild<QPlainTextEdit*>(QStringLiteral("Words"))->setPlainText(QStringLiteral("gamma\ndelta"));
    dlg.findChild<QCheckBox*>(QStringLiteral("Bold"))->setChecked(true);
    dlg.findChild<QCheckBox*>(QStringLiteral("Underline"))->setChecked(true);
    return true;
  };
  // Offset 16 is the start of "gamma" in the second line: 11 for the line, then "beta" and a
  // space.
  e->SetSelStart(16);
  e->SetSelLength(5);
  form.Execute("ActAddkeyword2");
  bool gamma = false, delta = false;
  for (std::size_t i = 0; i < type->ReserveList.Count(); ++i) {
    const TReserveRec* r = type->ReserveList.Items(i);
    // Bold and underline ticked together are stored as style 5.
    if (r->Word == u"gamma") gamma = r->Style == 5;
    if (r->Word == u"delta") delta = r->Style == 5;
  }
  EXPECT_TRUE(gamma);
  EXPECT_TRUE(delta);
  // Without a selection nothing is added.
  e->SetSelLength(0);
  // Taken anew, because both commands above have changed the count.
  const std::size_t now = type->ReserveList.Count();
  form.Execute("ActAddKeyword");
  EXPECT_EQ(type->ReserveList.Count(), now);
}

TEST_F(CommandExtrasTest, HelpEntriesOpenTheirFileOrAddressAndTheManualReportsItsAbsence) {
  const std::string manual = Write("manual.html", "<html></html>");
  TQarvinMainForm& form = Ready();
  // One entry for each way an entry can go: a file that does not exist, one that does, and a web
  // address with a place for the keyword.
  TSettings::WriteHelps(form.Settings(), {{u"Missing", u"/nonexistent/help.chm", 0},
                                          {u"Manual", QString::fromStdString(manual).toStdU16String(), 0},
                                          {u"Web", u"https://doc.example/search?q=%s", 0}});
  QMenu* menu = form.findChild<QMenu*>(QStringLiteral("MenuOutsideHelp"));
  ASSERT_NE(menu, nullptr);
  // The entries are built when the menu is about to open, so the signal has to be sent before its
  // actions are read.
  emit menu->aboutToShow();
  QStringList captions;
  for (QAction* a : menu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  // The help entries come in the order they were stored, then a separator and the command that
  // edits the list.
  EXPECT_EQ(captions.join(u'|'), QStringLiteral("Missing|Manual|Web|-|") + form.Action("ActHelpSet")->text());

  FDialogs.Expect(u"ヘルプファイルが見つかりません。", TModalResult::Ok);
  menu->actions()[0]->trigger();
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Message, u"/nonexistent/help.chm\r\n\r\nこのヘルプファイルが見つからないため開くことができません。");
  EXPECT_TRUE(FStarted.empty());

  menu->actions()[1]->trigger();
  ASSERT_EQ(FStarted.size(), 1u);
  EXPECT_EQ(FStarted[0].Arguments, QStringList{QString::fromStdString(manual)});

  // The keyword is the word at the caret; the caret stays.
  TWideEditor* e = form.ActiveEditor();
  Edit(e, u"find word here");
  // Offset 7 is the "r" of "word", which covers 5 to 8, so the word is found from a caret in its
  // middle. Selecting it on the way would show up in the last two checks.
  e->SetSelStart(7);
  menu->actions()[2]->trigger();
  ASSERT_EQ(FStarted.size(), 2u);
  EXPECT_EQ(FStarted[1].Arguments, QStringList{QStringLiteral("https://doc.example/search?q=word")});
  EXPECT_EQ(e->SelStart(), 7);
  EXPECT_EQ(e->SelLength(), 0);

  // The program's own manual is not shipped beside a test: the error box says so.
  form.Execute("ActShowHelp");
  // FDialogs keeps the earlier box too, so this one is the second.
  ASSERT_EQ(FDialogs.Asked().size(), 2u);
  EXPECT_EQ(FDialogs.Asked()[1].Caption, u"Qarvin v3");
  EXPECT_EQ(FDialogs.Asked()[1].Message, u"ヘルプファイルが見つかりません。");
}

TEST_F(CommandExtrasTest, InputMethodCommandsDoNothingWithoutAnInputMethod) {
  // qgetenv gives a null array for a variable that is not set and an empty one for a variable set
  // to nothing. The end of the test uses this to put each one back as it was.
  const QByteArray saved[3] = {qgetenv("QT_IM_MODULE"), qgetenv("XMODIFIERS"), qgetenv("GTK_IM_MODULE")};
  // The session that runs the tests may have an input method of its own, which would make the
  // commands below start something.
  for (const char* n : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) qunsetenv(n);
  TQarvinMainForm& form = Ready();
  for (const char* n : {"ActImeProperty", "ActRegisterWord", "ActSoftKeyboard", "ActHandWrite", "ActCharPalette"})
    EXPECT_TRUE(form.Execute(n)) << n;
  EXPECT_TRUE(FStarted.empty());
  EXPECT_TRUE(FDialogs.Asked().empty());
  // Set when the form is already up, so the command has to read the environment when it runs and
  // not once at the start.
  qputenv("QT_IM_MODULE", "fcitx");
  form.Execute("ActImeProperty");
  // The configuration tool is started when this machine has it.
  if (!QStandardPaths::findExecutable(QStringLiteral("fcitx5-configtool")).isEmpty()) {
    // The earlier commands recorded nothing, so one entry means that this command alone asked for
    // a program.
    ASSERT_EQ(FStarted.size(), 1u);
    EXPECT_TRUE(FStarted[0].Program.endsWith(QStringLiteral("fcitx5-configtool")));
  }
  const char* names[3] = {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i].isNull()) qunsetenv(names[i]);
    else qputenv(names[i], saved[i]);
  }
}

TEST_F(CommandExtrasTest, MultiLineTabsWrapOntoRowsInsteadOfScrolling) {
  TQarvinMainForm& form = Ready();
  // Narrow on purpose: the tabs of the added documents must not fit side by side in 500 pixels, or
  // there would be nothing to wrap.
  form.resize(500, 400);
  for (int i = 0; i < 14; ++i) TNewEdit(form).NewDocument(0);
  Pump();
  TExTabCtrl& tabs = Tabs();
  const int oneRow = tabs.height();
  // Without the option the tabs stay in one row, even when they do not fit.
  EXPECT_EQ(tabs.RowCount(), 1);
  form.Execute("ActTabMultiLine");
  Pump();
  EXPECT_TRUE(tabs.MultiLine());
  EXPECT_TRUE(form.Action("ActTabMultiLine")->isChecked());
  // The command changes the strip, its own check mark and the stored settings together.
  EXPECT_TRUE(TSettings::ReadTabOptions(form.Settings()).MultiLine);
  ASSERT_GT(tabs.RowCount(), 1);
  // Rows are as high as a tab and have no gap between them.
  EXPECT_EQ(tabs.height(), tabs.RowCount() * tabs.TabRect(0).height());
  EXPECT_GT(tabs.height(), oneRow);
  // Every tab lies inside the strip, none over another, in order along the rows.
  for (int i = 0; i < tabs.Count(); ++i) {
    const QRect r = tabs.TabRect(i);
    EXPECT_TRUE(tabs.rect().contains(r)) << i;
    if (i > 0) {
      const QRect p = tabs.TabRect(i - 1);
      EXPECT_FALSE(p.intersects(r)) << i;
      // The next tab is either in a lower row or further right in the same one. QRect::right() is
      // left + width - 1, so a tab that follows directly begins at right() + 1 and passes.
      EXPECT_TRUE(r.top() > p.top() || (r.top() == p.top() && r.left() >= p.right())) << i;
    }
    // Drawing and hit testing must agree: the centre of a tab's rectangle has to lead back to the
    // same index.
    EXPECT_EQ(tabs.TabAt(r.center()), i);
  }
  // A press on a tab of the last row selects its document.
  const int last = tabs.Count() - 1;
  // Moves away from the last tab first, so that the press below has something to change.
  tabs.SelectTab(0);
  QMouseEvent press(QEvent::MouseButtonPress, tabs.TabRect(last).center(), tabs.mapToGlobal(tabs.TabRect(last).center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tabs, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, tabs.TabRect(last).center(),
                      tabs.mapToGlobal(tabs.TabRect(last).center()), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&tabs, &release);
  EXPECT_EQ(tabs.ActiveIndex(), last);
  EXPECT_EQ(form.ActiveDocument(), tabs.Document(last));
  // A wider window needs fewer rows.
  const int rows = tabs.RowCount();
  form.resize(1600, 400);
  Pump();
  EXPECT_LT(tabs.RowCount(), rows);
  // The command is a toggle: the second call goes back to one row and to the height measured at
  // the start.
  form.Execute("ActTabMultiLine");
  Pump();
  EXPECT_EQ(tabs.RowCount(), 1);
  EXPECT_EQ(tabs.height(), oneRow);
}

TEST_F(CommandExtrasTest, FontSetOffersFixedPitchJapaneseFacesFirst) {
  TQarvinMainForm& form = Ready();
  TWideEditor* e = form.ActiveEditor();
  QString first, chosen;
  // The callback runs inside Execute(), so the locals it captures by reference are still alive.
  form.DialogShown = [&first, &chosen](QDialog& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("フォントの設定"));
    auto* faces = dlg.findChild<QComboBox*>(QStringLiteral("Face"));
    first = faces->itemText(0);
    // Takes the last face, which differs from the first whenever there is more than one.
    faces->setCurrentIndex(faces->count() - 1);
    chosen = faces->currentText();
    dlg.findChild<QDoubleSpinBox*>(QStringLiteral("Size"))->setValue(14.5);
    return true;
  };
  form.Execute("ActFontSet");
  EXPECT_EQ(QString::fromStdU16String(e->Options().FontName), chosen);
  EXPECT_FLOAT_EQ(e->Options().FontSize, 14.5f);
  // The chosen face goes to the front of the stored list of fonts.
  EXPECT_EQ(QString::fromStdU16String(TSettings::ReadFonts(form.Settings()).front()), chosen);
  // Which fonts exist depends on the machine. The order is checked only if at least one family is
  // both fixed pitch and Japanese; otherwise no such face could come first.
  bool anyJapaneseFixed = false;
  for (const QString& f : QFontDatabase::families())
    anyJapaneseFixed |= QFontDatabase::isFixedPitch(f) && QFontDatabase::writingSystems(f).contains(QFontDatabase::Japanese);
  if (anyJapaneseFixed) {
    EXPECT_TRUE(QFontDatabase::isFixedPitch(first));
    EXPECT_TRUE(QFontDatabase::writingSystems(first).contains(QFontDatabase::Japanese));
  }
  // Cancel changes nothing.
  form.DialogShown = [](QDialog&) { return false; };
  // A callback that returns false stands for Cancel, so the face chosen before must remain.
  form.Execute("ActFontSet");
  EXPECT_EQ(QString::fromStdU16String(e->Options().FontName), chosen);
}

}  // namespace
}  // namespace qarvin
