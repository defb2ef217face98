// The application object and the objects scripts create, driven by real scripts on a main window:
// message boxes and their codes, web addresses, the text buffer, the string list with its exact
// messages, the popup menu and the file dialogs (answered through the window's hooks), and a walk
// over every member of the first type library.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <map>

#include "ShellFixture.h"
#include "scripting/AppObjects.h"
#include "scripting/LibObjects.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"

namespace qarvin {

namespace {

// Gives UTF-8 text, both for comparing with narrow literals and for readable failure messages.
std::string N(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Every check runs a script through the real window and reads back what it left there. The
// window's hooks stand in for the user: they record what was shown and answer from FDialogAnswer
// and FPopupChoice, which they read at the moment of the call, so a test may change them between
// scripts.
class LibObjectsTest : public ShellFixture {
 protected:
  // Installs the hooks and the scripting once, on the first call; later calls return the same
  // host. Run calls it before anything else, so no script starts without the hooks.
  TScriptHost& Host() {
    if (!FHost) {
      Form().SaveAsPrompt = [](TExChildForm&, QString&, std::int32_t&, std::int32_t&) { return false; };
      // Counts the dialog before looking for an answer, so a dialog nobody prepared for is still
      // counted and is then answered with false, as if cancelled.
      Form().DialogShown = [this](QDialog& d) {
        ++FDialogsShown;
        return FDialogAnswer ? FDialogAnswer(d) : false;
      };
      Form().OpenUrl = [this](const QString& address) { FUrls.push_back(address.toStdString()); };
      FHost = &InstallScripting(Form());
      // Replaces the choice a user would make in the menu. A negative FPopupChoice returns null,
      // which means nothing was picked, and value() also gives null for an index past the last
      // item.
      FHost->PopupShown = [this](QMenu& menu, const QPoint& at) -> QAction* {
        FPopupAt = at;
        FPopupItems.clear();
        for (QAction* a : menu.actions()) FPopupItems.push_back(a->text().toStdString());
        return FPopupChoice >= 0 ? menu.actions().value(FPopupChoice) : nullptr;
      };
    }
    return *FHost;
  }
  // Runs Body (a function body) as the run command does, and gives what it returned as text. A script
  // error or a message box nobody expected fails the test.
  std::string Eval(const std::u16string& body) {
    // The function wrapper lets a body use return, and String() turns any result into text, so a
    // call without a result reads as "undefined". The whole text of the active editor is handed
    // back, so a comparison holds only if the result is all that editor contains.
    Run(u"var r = (function () {\n" + body + u"\n})();\nDocuments.NewActiveDocument().Caret.Text = String(r);");
    // The message is shown to explain a failure; the empty check is needed because back() must not
    // be called on an empty list.
    EXPECT_EQ(FDialogs.Unexpected(), 0) << N(FDialogs.Asked().empty() ? u"" : FDialogs.Asked().back().Message);
    return N(Tabs().ActiveEditor()->GetText());
  }
  // Each run puts its code into a new document, so every call adds a tab. Tests that count tabs
  // have to allow for it.
  void Run(const std::u16string& code) {
    Host();
    TNewEdit(Form()).NewDocument(0)->SetText(code);
    Form().Execute("ActJScript");
  }
  // The message a script's run ended with.
  std::u16string Failure(const std::u16string& code) {
    // A fresh recorder drops the questions and prepared answers of earlier runs, so the last
    // question asked must come from this code. If nothing was asked, the placeholder text makes
    // the caller's comparison fail readably.
    FDialogs = TScriptedMessageDlg();
    Run(code);
    if (FDialogs.Asked().empty()) return u"(no error)";
    // Script errors carry this caption, while a script's own boxes default to plain "Qarvin", so
    // the check also tells an error report from an ordinary message box.
    EXPECT_EQ(FDialogs.Asked().back().Caption, u"Qarvin v3");
    return FDialogs.Asked().back().Message;
  }

  // Null until Host() has run; the fixture only refers to the host and does not delete it.
  TScriptHost* FHost = nullptr;
  std::vector<std::string> FUrls;
  // While this is empty, every dialog is answered with false.
  std::function<bool(QDialog&)> FDialogAnswer;
  int FDialogsShown = 0;
  // Zero-based position of the item to pick in the menu; -1 closes the menu without a choice.
  int FPopupChoice = -1;
  QPoint FPopupAt;
  // Items of the last menu that reached the hook. Like FPopupAt, it keeps its old value when a
  // script shows no menu.
  std::vector<std::string> FPopupItems;
};

}  // namespace

TEST_F(LibObjectsTest, NewObjectMakesEveryKindByItsExactName) {
  // The objects report themselves as functions, not as "object". The closing "00" is two zeros
  // joined as text, the count of an empty list and the length of an empty buffer, and it also
  // shows NewObject working without the App prefix.
  EXPECT_EQ(Eval(u"var names = ['Clipboard', 'StringBuffer', 'StringList', 'PopupMenu', 'OpenDialog', 'SaveDialog'];\n"
                 u"var out = [];\n"
                 u"for (var i = 0; i < names.length; ++i) out.push(typeof App.NewObject(names[i]));\n"
                 u"return out.join(' ') + ' ' + NewObject('StringList').Count + NewObject('StringBuffer').Length;"),
            "function function function function function function 00");
  // Different case, a trailing space and an empty name must all be refused, and the message
  // repeats the name exactly as it was given.
  for (const char16_t* name : {u"stringlist", u"Popupmenu", u"StringBuffer ", u""})
    EXPECT_EQ(Failure(u"App.NewObject('" + std::u16string(name) + u"')"),
              scriptmsg::kNewObjectPrefix + std::u16string(name) + scriptmsg::kNewObjectSuffix);
}

// The style bits pick the buttons, the icon and the focused button; the result is the platform's code.
TEST_F(LibObjectsTest, MessageBoxesAndTheirCodes) {
  // In 2 + 48 + 512, the 2 gives Abort, Retry, Ignore, the 48 the warning icon and the 512 focus
  // on the third button, so focus is 3, counted from one. Without icon bits the type is
  // Information, the same as with 64, and a missing caption becomes "Qarvin". Alert returns
  // nothing, and Confirm turns Yes and No into true and false.
  const struct {
    const char16_t* call;
    TModalResult answer;
    const char* result;
    std::u16string caption;
    TMsgDlgButtons buttons;
    TMsgDlgType type;
    int focus;
  } cases[] = {
      {u"MsgBox('x')", TModalResult::Ok, "1", u"Qarvin", TMsgDlgButtons::Ok, TMsgDlgType::Information, 1},
      {u"MsgBox('x', 'Cap')", TModalResult::Ok, "1", u"Cap", TMsgDlgButtons::Ok, TMsgDlgType::Information, 1},
      {u"MsgBox('x', 'C', 1 + 16)", TModalResult::Cancel, "2", u"C", TMsgDlgButtons::OkCancel, TMsgDlgType::Error, 1},
      {u"MsgBox('x', 'C', 2 + 48 + 512)", TModalResult::Abort, "3", u"C", TMsgDlgButtons::AbortRetryIgnore, TMsgDlgType::Warning, 3},
      {u"MsgBox('x', 'C', 2)", TModalResult::Retry, "4", u"C", TMsgDlgButtons::AbortRetryIgnore, TMsgDlgType::Information, 1},
      {u"MsgBox('x', 'C', 2)", TModalResult::Ignore, "5", u"C", TMsgDlgButtons::AbortRetryIgnore, TMsgDlgType::Information, 1},
      {u"MsgBox('x', 'C', 3 + 32 + 256)", TModalResult::Yes, "6", u"C", TMsgDlgButtons::YesNoCancel, TMsgDlgType::Confirmation, 2},
      {u"MsgBox('x', 'C', 4 + 64)", TModalResult::No, "7", u"C", TMsgDlgButtons::YesNo, TMsgDlgType::Information, 1},
      {u"MsgBox('x', 'C', 5)", TModalResult::Retry, "4", u"C", TMsgDlgButtons::RetryCancel, TMsgDlgType::Information, 1},
      {u"Alert('x')", TModalResult::Ok, "undefined", u"Qarvin", TMsgDlgButtons::Ok, TMsgDlgType::Warning, 1},
      {u"Confirm('x')", TModalResult::Yes, "true", u"Qarvin", TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation, 1},
      {u"Confirm('x')", TModalResult::No, "false", u"Qarvin", TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation, 1},
  };
  Host();
  for (const auto& c : cases) {
    // Starting each case with an empty recorder is what makes the size check and the use of the
    // first question valid.
    FDialogs = TScriptedMessageDlg();
    FDialogs.Expect(u"", c.answer);
    EXPECT_EQ(Eval(u"return " + std::u16string(c.call) + u";"), c.result) << N(c.call);
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(FDialogs.Asked().size(), 1u) << N(c.call);
    const TAskedQuestion& q = FDialogs.Asked()[0];
    EXPECT_EQ(q.Message, u"x");
    EXPECT_EQ(q.Caption, c.caption) << N(c.call);
    EXPECT_EQ(q.Buttons, c.buttons) << N(c.call);
    EXPECT_EQ(q.Type, c.type) << N(c.call);
    EXPECT_EQ(q.FocusButton, c.focus) << N(c.call);
  }
  // Unanswered, a box takes its focused button: the third of Abort, Retry, Ignore.
  EXPECT_EQ(FocusedButton(TMsgDlgButtons::AbortRetryIgnore, 3), TModalResult::Ignore);
  // A focus of 0, meaning none given, falls back to the first button just as 1 would.
  EXPECT_EQ(FocusedButton(TMsgDlgButtons::RetryCancel, 0), TModalResult::Retry);
}

TEST_F(LibObjectsTest, PromptThroughTheDialogHook) {
  // The hook appends to what the edit already holds, so "def!" proves both that the default text
  // was filled in and that the edited text came back.
  FDialogAnswer = [](QDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Qarvin");
    d.findChild<QLineEdit*>()->setText(d.findChild<QLineEdit*>()->text() + QStringLiteral("!"));
    return true;
  };
  EXPECT_EQ(Eval(u"return Prompt('name?', 'Qarvin', 'def');"), "def!");
  FDialogAnswer = [](QDialog&) { return false; };
  // The brackets make an empty string visible: a cancelled prompt gives "", where null would have
  // read "[null]".
  EXPECT_EQ(Eval(u"return '[' + Prompt('name?') + ']';"), "[]");
}

TEST_F(LibObjectsTest, WebStringsAndSearches) {
  // Letters pass through, but digits are escaped, so "1" becomes %31. A space, the wide space
  // U+3000, CR and LF each become one plus sign. The code page decides the bytes of other
  // characters: U+3042 is 82 A0 in 932 and A4 A2 in 51932, while 50220 gives the same UTF-8 bytes
  // as no code page at all.
  const struct {
    const char16_t* call;
    const char* result;
  } cases[] = {
      {u"ToWebString('a b&c1')", "a+b%26c%31"},
      {u"ToWebString('a b&c1', 1252)", "a+b%26c%31"},
      {u"ToWebString('\\u3042\\u3000%\\r\\n')", "%E3%81%82+%25++"},
      {u"ToWebString('\\u3042', 932)", "%82%A0"},
      {u"ToWebString('\\u3042', 51932)", "%A4%A2"},
      {u"ToWebString('\\u3042', 50220)", "%E3%81%82"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(u"return " + std::u16string(c.call) + u";"), c.result) << N(c.call);

  Eval(u"WebSearch('x', 5, 9); WebSearch('x'); WebSearch('x y', 1, 1); WebSearch('z', 0, 1); return 0;");
  ASSERT_EQ(FUrls.size(), 4u);
  // The out-of-range arguments 5 and 9 must give the same address as leaving both out.
  EXPECT_EQ(FUrls[0], FUrls[1]);
  // Only the path and query are compared. The second argument chooses the form of the address, and
  // a third argument of 1 adds the language limit: compare the empty lr= here with lr=lang_ja in
  // the last address.
  EXPECT_NE(FUrls[0].find("/search?hl=ja&lr=&ie=UTF-8&oe=UTF-8&num=50&q=x"), std::string::npos) << FUrls[0];
  EXPECT_NE(FUrls[2].find("/search?&ei=UTF-8&fr=top_v2&x=wrt&meta=vl%3Dlang_ja&p=x+y"), std::string::npos) << FUrls[2];
  EXPECT_NE(FUrls[3].find("/search?hl=ja&lr=lang_ja&ie=UTF-8&oe=UTF-8&num=50&q=z"), std::string::npos) << FUrls[3];
}

TEST_F(LibObjectsTest, ActionsAreOneObjectReboundByName) {
  // Asking for a second action rebinds the object already handed out, so a script that keeps "a"
  // finds it speaking for Undo afterwards. That is why the caption is saved before the second
  // call.
  EXPECT_EQ(Eval(u"var a = App.Actions('FileNew'); var caption = a.Caption;\n"
                 u"var b = App.Actions('Undo');\n"
                 u"return (a === b) + ' ' + (a.Caption != caption);"),
            "true true");
  // 0x4000 is Ctrl, 0x2000 is Shift and 0x4E is the key N, read back as text. Setting the text
  // works the other way: Ctrl+F12 becomes 0x4000 + 0x7B, which is 407b.
  EXPECT_EQ(Eval(u"var a = App.Actions('FileNew');\n"
                 u"a.Shortcut = 0x4000 | 0x2000 | 0x4E;\n"
                 u"var text = a.ShortcutText;\n"
                 u"a.ShortcutText = 'Ctrl+F12';\n"
                 u"a.Caption = 'New one'; a.Hint = 'makes one';\n"
                 u"return text + ' ' + a.Shortcut.toString(16) + ' ' + a.Caption + ' ' + a.Hint;"),
            "Ctrl+Shift+N 407b New one makes one");
  const int before = Tabs().Count();
  EXPECT_EQ(Eval(u"return Actions('FileNew').Execute();"), "true");
  EXPECT_EQ(Tabs().Count(), before + 2);  // the script's own document and the one it made
}

TEST_F(LibObjectsTest, ClipboardTextAndBoxMarker) {
  // The format is 6 when the last write passed true and 2 when it did not, so AddText sets or
  // drops the marker for the whole text rather than keeping the earlier state.
  EXPECT_EQ(Eval(u"var c = NewObject('Clipboard');\n"
                 u"c.SetText('one', true); var f1 = c.GetFormat();\n"
                 u"c.AddText(' two'); var f2 = c.GetFormat();\n"
                 u"c.AddText('!', true);\n"
                 u"return f1 + ' ' + f2 + ' ' + c.GetFormat() + ' ' + c.GetText();"),
            "6 2 6 one two!");
  // An empty clipboard must give format 0 and empty text, not an error.
  QApplication::clipboard()->clear();
  EXPECT_EQ(Eval(u"return NewObject('Clipboard').GetFormat() + '[' + NewObject('Clipboard').GetText() + ']';"), "0[]");
}

TEST_F(LibObjectsTest, StringBufferFromAScript) {
  // Five "ab" between angle brackets shrink to "<xxxxx>", one replacement per pass. The loop reads
  // MatchPos after Replace, so replacing must leave it unchanged; adding 1 steps over the new "x".
  // The pattern then captures the x run, and $1 puts it between square brackets: 7 characters, the
  // first with code 91. Regexp is still on for the last Find, so the malformed pattern "(" gives
  // false instead of raising an error.
  EXPECT_EQ(Eval(u"var b = NewObject('StringBuffer');\n"
                 u"for (var i = 0; i < 5; ++i) b.Append('ab');\n"
                 u"b.Insert(0, '<'); b.Append('>');\n"
                 u"var n = 0; var at = 0;\n"
                 u"while (b.Find('ab', at)) { b.Replace(b.MatchPos, b.MatchLen, 'x'); at = b.MatchPos + 1; ++n; }\n"
                 u"b.Regexp = true;\n"
                 u"b.Find('<(x+)>', 0, true);\n"
                 u"b.Replace(b.MatchPos, b.MatchLen, '[$1]');\n"
                 u"return n + ' ' + b.ToString() + ' ' + b.Length + ' ' + b.CharCodeAt(0) + ' ' + b.SubString(1, 2)"
                 u" + ' ' + b.Find('(') + ' ' + b.MatchPos;"),
            "5 [xxxxx] 7 91 xx false 0");
  // Ranges are refused, not clipped: Remove(2, 5) on "abc" would reach position 7 of 3, and an
  // empty buffer has neither a character 0 nor an insert position 1.
  for (const char16_t* code : {u"NewObject('StringBuffer').Insert(1, 'x')", u"NewObject('StringBuffer').CharCodeAt(0)",
                               u"var b = NewObject('StringBuffer'); b.Append('abc'); b.Remove(2, 5)"})
    EXPECT_EQ(Failure(code), scriptmsg::kBufferIndexRange) << N(code);
}

TEST_F(LibObjectsTest, StringBufferAndListFiles) {
  // The bytes 82 A0 are U+3042 in code page 932, which the buffer has to detect by itself because
  // its load names no code page.
  const std::string in = Write("in.txt", "\x82\xa0\r\nline\r\n");
  const std::u16string dir = QString::fromStdString(FDir).toStdU16String();
  // Code page and line-end kind are -1 until a load succeeds. They still read 932 and 0 after the
  // missing file and after saving as 65001 with kind 2, so neither step overwrites what was
  // loaded. The list counts 3 because the line end closing the file does not start another, empty
  // line.
  EXPECT_EQ(Eval(u"var b = NewObject('StringBuffer');\n"
                 u"var before = b.codePage + ' ' + b.retCode;\n"
                 u"var ok = b.LoadFromFile('" + dir + u"in.txt');\n"
                 u"var missing = b.LoadFromFile('" + dir + u"none.txt');\n"
                 u"b.Append('more');\n"
                 u"b.SaveToFile('" + dir + u"buffer.txt', 65001, 2);\n"
                 u"var l = NewObject('StringList');\n"
                 u"l.LoadFromFile('" + dir + u"in.txt', 932);\n"
                 u"l.Add('added');\n"
                 u"l.SaveToFile('" + dir + u"list.txt');\n"
                 u"return before + ' ' + ok + ' ' + missing + ' ' + b.codePage + ' ' + b.retCode + ' ' + l.Count;"),
            "-1 -1 true false 932 0 3");
  // Saving converts the CRLF that was loaded to bare LF, writes UTF-8 without a byte order mark
  // and adds nothing after the last word.
  EXPECT_EQ(Read(FDir + "buffer.txt"), "\xe3\x81\x82\nline\nmore");
  // Saved without a code page, the list goes back to 932 and CRLF, and ends every item with a line
  // break, the last one included.
  EXPECT_EQ(Read(FDir + "list.txt"), "\x82\xa0\r\nline\r\nadded\r\n");
}

TEST_F(LibObjectsTest, StringListFromAScript) {
  // "a b" is quoted because of its space. With Duplicates 0, adding "c" again returns 1, the place
  // of the existing one. Assigning DelimitedText replaces the items, trims the spaces around y,
  // keeps the quoted comma and sorts the result. Sorting is turned off before items are assigned,
  // since a sorted list refuses that. An emptied QuoteChar still reads back one character long.
  EXPECT_EQ(Eval(u"var l = NewObject('StringList');\n"
                 u"l.Add('a b'); l.Add('c');\n"
                 u"var d = l.DelimitedText;\n"
                 u"l.Sorted = true; l.Duplicates = 0;\n"
                 u"var again = l.Add('c');\n"
                 u"l.DelimitedText = 'z, y ,\"q,r\"';\n"
                 u"var items = [l(0), l.Items(1), l[2]].join('|');\n"
                 u"l.Sorted = false; l[0] = 'first'; l.Items[1] = 'y';\n"
                 u"l.Delimiter = ';'; l.QuoteChar = '';\n"
                 u"return d + ' ' + again + ' ' + items + ' ' + l.Count + ' ' + l.IndexOf('z') + ' '"
                 u" + l.Delimiter + l.QuoteChar.length + ' ' + l.Text.replace(/\\n/g, '/');"),
            "\"a b\",c 1 q,r|y|z 3 2 ;1 first/y/z/");
}

// The list's messages, word for word: Remove's index message differs from every other one.
TEST_F(LibObjectsTest, StringListMessages) {
  // The list holds three items, so 3 is the first bad index. Move reports a bad source with
  // Remove's message and a bad target with the general one. Duplicates 2 raises an error where 0
  // quietly keeps the existing item, and it applies to a whole Text assignment as well as to Add.
  const struct {
    const char16_t* code;
    const char16_t* message;
  } cases[] = {
      {u"l.Remove(3)", scriptmsg::kListRemoveIndexRange},
      {u"l.Remove(-1)", scriptmsg::kListRemoveIndexRange},
      {u"l.Exchange(0, 3)", scriptmsg::kListIndexRange},
      {u"l.Insert(4, 'x')", scriptmsg::kListIndexRange},
      {u"l.Items(3)", scriptmsg::kListIndexRange},
      {u"l[3] = 'x'", scriptmsg::kListIndexRange},
      {u"l.Move(5, 0)", scriptmsg::kListRemoveIndexRange},
      {u"l.Move(0, 5)", scriptmsg::kListIndexRange},
      {u"l.Sorted = true; l.Insert(0, 'x')", scriptmsg::kListInsertSorted},
      {u"l.Sorted = true; l[0] = 'x'", scriptmsg::kListAssignSorted},
      {u"l.Sorted = true; l.Duplicates = 2; l.Add('b')", scriptmsg::kListDuplicate},
      {u"l.Sorted = true; l.Duplicates = 2; l.Text = 'x\\nx'", scriptmsg::kListDuplicate},
  };
  // Each case builds its own list, because Sorted and Duplicates would otherwise carry over into
  // the next one.
  for (const auto& c : cases)
    EXPECT_EQ(Failure(u"var l = NewObject('StringList'); l.Text = 'a\\nb\\nc';\n" + std::u16string(c.code)), c.message)
        << N(c.code);
}

TEST_F(LibObjectsTest, PopupMenu) {
  Host();
  Shown();
  // Nothing to show: -1 and no menu.
  EXPECT_EQ(Eval(u"return NewObject('PopupMenu').Execute();"), "-1");
  EXPECT_TRUE(FPopupItems.empty());

  // Picks the second item; Execute returns the same zero-based position.
  FPopupChoice = 1;
  EXPECT_EQ(Eval(u"var p = NewObject('PopupMenu'); p.Add('one'); p.Add('two'); p.Add('three');\n"
                 u"return p.Execute();"),
            "1");
  EXPECT_EQ(FPopupItems, (std::vector<std::string>{"one", "two", "three"}));
  // Without a point, beside the active view's top-left corner.
  EXPECT_EQ(FPopupAt, Tabs().ActiveEditor()->mapToGlobal(QPoint(4, 4)));
  FPopupChoice = -1;
  // The first Execute is closed without a choice; the second has nothing to show after Clear. Both
  // give -1.
  EXPECT_EQ(Eval(u"var p = NewObject('PopupMenu'); p.Add('a'); var r = p.Execute(120, 80);\n"
                 u"p.Clear(); return r + ' ' + p.Execute(1, 1);"),
            "-1 -1");
  // Still the first call's point, not (1, 1), which shows that the emptied menu never reached the
  // hook.
  EXPECT_EQ(FPopupAt, QPoint(120, 80));
  // The menu is the window's while the object lives, and goes with it.
  const int menus = int(Form().findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size());
  EXPECT_EQ(Eval(u"var p = NewObject('PopupMenu'); return 0;"), "0");
  EXPECT_EQ(int(Form().findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size()), menus);
}

TEST_F(LibObjectsTest, OpenDialogSingleAndMultiple) {
  Write("a.txt", "a");
  Write("b.log", "b");
  const QString dir = QString::fromStdString(FDir);
  std::vector<std::string> filters;
  FDialogAnswer = [&](QDialog& d) {
    // A cast to a reference throws if some other kind of dialog appears, so the test cannot go on
    // with the wrong one.
    auto& f = dynamic_cast<QFileDialog&>(d);
    filters.clear();
    for (const QString& n : f.nameFilters()) filters.push_back(n.toStdString());
    EXPECT_EQ(QDir(f.directory()).canonicalPath(), QDir(dir).canonicalPath());
    // FilterIndex counts from one, so the script's 2 is entry 1 in Qt's list.
    EXPECT_EQ(f.selectedNameFilter(), f.nameFilters().value(1));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ファイルを開く"));
    // Execute with a list argument opens the dialog for several files, without one for a single
    // file, and the mode is how the hook tells them apart.
    if (f.fileMode() == QFileDialog::ExistingFiles) {
      // Several names are entered the way a user types them into the dialog's own name field, each
      // in quotes.
      f.findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("\"a.txt\" \"b.log\""));
    } else {
      f.selectFile(dir + QStringLiteral("b.log"));
    }
    // Choosing the third filter must come back as FilterIndex 3. A script that runs the same
    // dialog again therefore has to set 2 once more, or the check on the starting filter above
    // fails.
    f.selectNameFilter(f.nameFilters().value(2));
    return true;
  };
  const std::u16string setup = u"var d = NewObject('OpenDialog');\n"
                               u"d.Filter = 'Text (*.txt)|*.txt|Logs|*.log;*.LOG|All|*.*';\n"
                               u"d.FilterIndex = 2;\n"
                               u"d.InitialDir = '" + dir.toStdU16String() + u"';\n";
  EXPECT_EQ(Eval(setup + u"var before = d.FileName + '|' + d.FilterIndex;\n"
                         u"return before + ' ' + d.Execute() + ' ' + d.FileName.replace(/.*\\//, '') + ' ' + d.FilterIndex;"),
            "|2 true b.log 3");
  // Each label and pattern pair becomes one Qt filter: semicolons turn into spaces, *.* into *,
  // and the pattern is added in brackets unless the label already shows it, as "Text (*.txt)"
  // does.
  EXPECT_EQ(filters, (std::vector<std::string>{"Text (*.txt)", "Logs (*.log *.LOG)", "All (*)"}));

  // Several files into a string list, and into any object a script makes with Clear and Add.
  EXPECT_EQ(Eval(setup + u"var l = NewObject('StringList'); l.Add('stale');\n"
                         u"var mine = { got: ['stale'], Clear: function () { this.got = []; },"
                         u" Add: function (f) { this.got.push(f.replace(/.*\\//, '')); } };\n"
                         u"d.Execute(l); d.FilterIndex = 2; d.Execute(mine);\n"
                         u"return l.Count + ' ' + l[0].replace(/.*\\//, '') + ' ' + l[1].replace(/.*\\//, '') + ' ' + mine.got.join(',');"),
            "2 a.txt b.log a.txt,b.log");

  // Cancelled: false, and the last choice stays.
  FDialogAnswer = [](QDialog&) { return false; };
  // The list keeps its item, so it may be cleared only once the dialog has been accepted.
  EXPECT_EQ(Eval(setup + u"var l = NewObject('StringList'); l.Add('kept');\n"
                         u"return d.Execute(l) + ' ' + l.Count + ' [' + d.FileName + ']';"),
            "false 1 []");
}

TEST_F(LibObjectsTest, SaveDialogStartsWithItsFileName) {
  const QString dir = QString::fromStdString(FDir);
  FDialogAnswer = [&](QDialog& d) {
    auto& f = dynamic_cast<QFileDialog&>(d);
    EXPECT_EQ(f.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("名前を付けて保存"));
    // The name set by the script must already be selected when the dialog opens, although no such
    // file was written.
    EXPECT_EQ(QFileInfo(f.selectedFiles().value(0)).fileName(), QStringLiteral("start.txt"));
    f.selectFile(dir + QStringLiteral("chosen.csv"));
    f.selectNameFilter(f.nameFilters().value(1));
    return true;
  };
  EXPECT_EQ(Eval(u"var d = NewObject('SaveDialog'); d.Filter = 'Text|*.txt|CSV|*.csv'; d.FileName = '" +
                 dir.toStdU16String() + u"start.txt';\n"
                 u"return d.Execute() + ' ' + d.FileName.replace(/.*\\//, '') + ' ' + d.FilterIndex;"),
            "true chosen.csv 2");
  EXPECT_EQ(FDialogsShown, 1);
}

// Every interface of the first library: the object has a handler for every member, and every member
// answers its shortest argument list, refuses one argument fewer, and never crashes (an error the
// member raises towards the script is fine).
TEST_F(LibObjectsTest, EveryMemberOfTheFirstLibraryAnswers) {
  TScriptHost& host = Host();
  Shown();
  TNewEdit(Form()).NewDocument(0)->SetText(u"some text");
  // Nearly every string argument in the walk gets this path, which keeps the members that save
  // files inside the test's own folder.
  const std::u16string file = QString::fromStdString(FDir + "walk.txt").toStdU16String();
  // The shorter argument lists the objects accept; every other member needs all its arguments.
  const std::map<std::string, int> shortest = {
      {"IApp.MsgBox", 1},           {"IApp.Prompt", 1},          {"IApp.WebSearch", 1},
      {"IApp.ToWebString", 1},      {"IClipboard.SetText", 1},   {"IClipboard.AddText", 1},
      {"IStringBuffer.LoadFromFile", 1}, {"IStringBuffer.SaveToFile", 1}, {"IStringBuffer.Find", 1},
      {"IStringList.LoadFromFile", 1},   {"IStringList.SaveToFile", 1},   {"IPopup.Execute", 0},
      {"IOpenDialog.Execute", 0},
  };
  auto app = std::make_shared<TApp>(host);
  std::map<std::string, std::shared_ptr<TScriptObject>> objects{{"IApp", app}};
  for (const char16_t* kind : {u"Clipboard", u"StringBuffer", u"StringList", u"PopupMenu", u"OpenDialog", u"SaveDialog"}) {
    std::vector<TVariant> args{TVariant(kind)};
    TVariant made;
    std::u16string error;
    ASSERT_EQ(app->CallByName(u"NewObject", args, made, error), S_Ok) << N(kind);
    // Keyed by the name the object itself reports, so the table walk below finds it without a
    // second list of names.
    objects[made.AsObject()->Interface().Name()] = made.AsObject();
  }
  {
    std::vector<TVariant> args{TVariant(u"FileNew")};
    TVariant made;
    std::u16string error;
    ASSERT_EQ(app->CallByName(u"Actions", args, made, error), S_Ok);
    objects["IAction"] = made.AsObject();
  }
  const TTypeLibraries& libs = host.Libraries();
  int walked = 0;
  for (const TInterfaceInfo& info : libs.Interfaces()) {
    // Skips interfaces that belong to another library.
    if (!libs.Interface(1, info.Name())) continue;
    ++walked;
    // Must stop the test: indexing the map with a missing name would insert a null pointer, which
    // the next line would follow.
    ASSERT_TRUE(objects.count(info.Name())) << info.Name();
    TScriptObject& obj = *objects[info.Name()];
    EXPECT_TRUE(obj.Complete()) << info.Name();
    for (int i = 0; i < info.MemberCount(); ++i) {
      const TScripMember& m = info.Member(i);
      const std::string name = std::string(info.Name()) + "." + m.Name;
      const int least = shortest.count(name) ? shortest.at(name) : int(m.ArgCount);
      // Builds arguments from the declared types. NewObject and Actions get real names in place of
      // the path, so that they reach their normal result and not just the error for an unknown
      // name.
      auto args = [&](int count) {
        std::vector<TVariant> out;
        for (int a = 0; a < count; ++a) {
          const unsigned short t = m.Args[a].Type;
          if (t == stBstr) out.push_back(name == "IApp.NewObject" ? TVariant(u"StringList") : name == "IApp.Actions" ? TVariant(u"FileNew") : TVariant(file));
          else if (t == stBool) out.push_back(TVariant(true));
          else if (t == stVariant) out.push_back(TVariant());
          else out.push_back(TVariant(0));
        }
        return out;
      };
      TVariant result;
      std::u16string error;
      const TCallKind kind = m.Kind == smMethod ? TCallKind::Method : TCallKind::Get;
      std::vector<TVariant> a = args(least);
      const THResult hr = obj.Invoke(m.Id, kind, a, result, error);
      EXPECT_TRUE(hr == S_Ok || hr == Disp_E_Exception) << name << ": " << std::hex << hr;
      // A member that needs no arguments has no shorter list to refuse.
      if (least > 0) {
        std::vector<TVariant> fewer = args(least - 1);
        EXPECT_EQ(obj.Invoke(m.Id, kind, fewer, result, error), Disp_E_BadParamCount) << name;
      }
      // A put takes the index arguments first and the new value last. Writing back the value just
      // read keeps the change small; "x" serves when the read raised an error.
      if (m.Kind == smGetPut) {
        std::vector<TVariant> put = args(int(m.ArgCount));
        TVariant current;
        std::vector<TVariant> index(put);
        put.push_back(obj.Invoke(m.Id, TCallKind::Get, index, current, error) == S_Ok ? current : TVariant(u"x"));
        const THResult phr = obj.Invoke(m.Id, TCallKind::Put, put, result, error);
        EXPECT_TRUE(phr == S_Ok || phr == Disp_E_Exception) << name << " (put): " << std::hex << phr;
      }
    }
  }
  // The application, the six kinds from NewObject and the action. A new interface in this library
  // needs an object above and a higher number here.
  EXPECT_EQ(walked, 8);
  // The calls made one argument short must be refused before any box opens, or this count would be
  // higher.
  EXPECT_EQ(FDialogs.Unexpected(), 3);  // the walk's own MsgBox, Alert and Confirm, unanswered
}

}  // namespace qarvin
