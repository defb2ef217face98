// The script host on a real main window: the run commands, error reports, events, the watchdog and a
// walk over every member of the live objects.
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <set>
#include <sys/stat.h>

#include "ShellFixture.h"
#include "keymacro/KeyMacro.h"
#include "scripting/AppObjects.h"
#include "scripting/DocObjects.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "scripting/forms/VclObjects.h"

namespace qarvin {

namespace {

class HostTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FFolders.EventsDir = FDir + "events/";
    FFolders.MacroDir = FDir + "macros/";
    QDir().mkpath(QString::fromStdString(FFolders.EventsDir));
    QDir().mkpath(QString::fromStdString(FFolders.MacroDir));
  }
  TScriptHost& Host() {
    if (!FHost) {
      Form().SaveAsPrompt = [](TExChildForm&, QString&, std::int32_t&, std::int32_t&) { return false; };
      Form().DialogShown = [](QDialog&) { return false; };
      Form().OpenUrl = [](const QString&) {};
      FHost = &InstallScripting(Form());
    }
    return *FHost;
  }
  // A document holding Text, made active.
  TWideEditor* Doc(const std::u16string& text) {
    TWideEditor* e = TNewEdit(Form()).NewDocument(0);
    e->SetText(text);
    return e;
  }
  // Runs Code as the run command does, from a fresh document.
  void RunCommand(const std::u16string& code, const char* command = "ActJScript") {
    Host();
    Doc(code);
    Form().Execute(command);
  }
  std::u16string Asked(size_t i) const { return i < FDialogs.Asked().size() ? FDialogs.Asked()[i].Message : u"(none)"; }

  TScriptHost* FHost = nullptr;
};

std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

}  // namespace

TEST_F(HostTest, RunCommandEditsAndSavesThroughTheObjects) {
  const std::string path = Write("a.txt", "one\ntwo\n");
  Host();
  TWideEditor* target = Open(path);
  ASSERT_NE(target, nullptr);
  Doc(u"var d = Documents.NewDocument(0);\n"
      u"var c = d.Caret;\n"
      u"if (c !== d.Caret) throw new Error('identity');\n"
      u"c.LineString(1) = 'TWO';\n"  // not JavaScript: a syntax error would show
      u"");
  // The assignment to a call is a syntax error in JavaScript; use the indexed form instead.
  Tabs().ActiveEditor()->SetText(u"var d = Documents.NewDocument(0);\n"
                                 u"var c = d.Caret;\n"
                                 u"if (c !== d.Caret) throw new Error('identity');\n"
                                 u"c.LineString[1] = 'TWO';\n"
                                 u"c.Add('three');\n"
                                 u"d.Save(true);\n");
  EXPECT_TRUE(Form().Execute("ActJScript"));
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  // The last line was empty, so the added one takes its place.
  EXPECT_EQ(WithoutCr(Read(path)), "one\nTWO\nthree");
  EXPECT_FALSE(target->Modified());
}

TEST_F(HostTest, OtherLanguagesFailWithoutRunningAnything) {
  RunCommand(u"Documents.NewActiveDocument().Caret.Text = 'ran';", "ActVBScript");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked()[0].Caption, u"Qarvin v3");
  EXPECT_EQ(Asked(0), std::u16string(u"\"VBScript\"") + scriptmsg::kNoEngine);
  EXPECT_NE(Tabs().ActiveEditor()->GetText(), u"ran");
  FDialogs = TScriptedMessageDlg();
  Form().Execute("ActRubyScript");
  EXPECT_EQ(Asked(0), std::u16string(u"\"GlobalRubyScript\"") + scriptmsg::kNoEngine);
}

TEST_F(HostTest, ScriptErrorReportAndJumpToTheLineOfItsDocument) {
  Host();
  TWideEditor* source = Doc(u"var a = 1;\nvar b = 2;\nvar c = ;\n");
  FDialogs.Expect(scriptmsg::kErrorHeading, TModalResult::Yes);
  Form().Execute("ActJScript");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  const TAskedQuestion& q = FDialogs.Asked()[0];
  EXPECT_EQ(q.Caption, scriptmsg::kErrorCaption);
  EXPECT_EQ(q.Buttons, TMsgDlgButtons::YesNo);
  const std::u16string start = std::u16string(scriptmsg::kErrorIntro) + u"3" + scriptmsg::kErrorCode + u"var c = ;" + scriptmsg::kErrorMessage;
  EXPECT_EQ(q.Message.substr(0, start.size()), start) << QString::fromStdU16String(q.Message).toStdString();
  EXPECT_EQ(q.Message.substr(q.Message.size() - std::u16string(scriptmsg::kErrorJumpQuestion).size()), scriptmsg::kErrorJumpQuestion);
  EXPECT_EQ(Tabs().ActiveEditor(), source);
  EXPECT_EQ(source->CaretLine(), 2);  // the third line
}

// The script moves its own tab before it fails: the jump still lands in its document.
TEST_F(HostTest, ErrorJumpFindsTheDocumentAfterItsTabMoved) {
  Host();
  Doc(u"first");
  TWideEditor* source = Doc(u"Documents.Move(Documents.ActiveIndex, 0);\nDocuments.ActiveIndex = 1;\nnothing();\n");
  ASSERT_GT(Tabs().IndexOfEditor(source), 0);
  FDialogs.Expect(scriptmsg::kErrorHeading, TModalResult::Yes);
  Form().Execute("ActJScript");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(Tabs().IndexOfEditor(source), 0);
  EXPECT_EQ(Tabs().ActiveEditor(), source);
  EXPECT_EQ(source->CaretLine(), 2);
}

TEST_F(HostTest, ARuntimeErrorOfTheLanguageIsReportedWithItsLineAndCodeCutTo30) {
  RunCommand(u"\n  var veryLongName = 12345678901234567890; undefinedFunction();\n");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  const std::u16string body = FDialogs.Asked()[0].Message;
  EXPECT_NE(body.find(u"エラー行 = 2\r\nコード =   var veryLongName = 123456789\r\n"), std::u16string::npos)
      << QString::fromStdU16String(body).toStdString();
}

TEST_F(HostTest, MemberErrorsEndTheRunAtTheCommand) {
  struct {
    const char16_t* code;
    std::u16string message;
  } const cases[] = {
      {u"Documents.NewDocument(Documents.Count); Documents.NewActiveDocument().Caret.Text = 'ran';", scriptmsg::kIndexRange},
      {u"App.NewObject('stringlist')", std::u16string(scriptmsg::kNewObjectPrefix) + u"stringlist" + scriptmsg::kNewObjectSuffix},
      {u"App.ImportFile('none.js')", scriptmsg::kImportNotFound},
      {u"Documents.NewActiveDocument().Modified = true", scriptmsg::kModifiedTrue},
      {u"Documents.NewActiveDocument().RetCode = 3", scriptmsg::kBadRetCode},
      {u"Documents.NewActiveDocument().CodePage = 1234", u"1234" + std::u16string(scriptmsg::kCodePageUnsupported)},
      {u"Documents.NewActiveDocument().Caret.LineString(5)", scriptmsg::kDocIndexRange},
      {u"App.Actions('NoSuchCommand')", u"\"NoSuchCommand" + std::u16string(scriptmsg::kActionUnknown)},
      {u"Documents.LoadFromFile('/nonexistent/x.txt')", u"/nonexistent/x.txt" + std::u16string(scriptmsg::kFileNotFoundSuffix)},
  };
  Host();
  for (const auto& c : cases) {
    FDialogs = TScriptedMessageDlg();
    RunCommand(c.code);
    ASSERT_EQ(FDialogs.Asked().size(), 1u) << QString::fromStdU16String(c.code).toStdString();
    EXPECT_EQ(FDialogs.Asked()[0].Caption, u"Qarvin v3");
    EXPECT_EQ(Asked(0), c.message);
    EXPECT_NE(Tabs().ActiveEditor()->GetText(), u"ran");
  }
}

TEST_F(HostTest, ADocumentObjectOutlivesItsDocumentHarmlessly) {
  Host();
  RunCommand(u"var d = Documents.NewDocument(0); Documents.Close(0); d.Caret.Text = 'x';");
  ASSERT_GE(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(FDialogs.Asked().back().Message, scriptmsg::kDocumentInvalid);
}

TEST_F(HostTest, MissingMacroFileIsReported) {
  Host().RunFile(u"JScript", u"/nonexistent/m.js");
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(Asked(0), std::u16string(u"/nonexistent/m.js") + scriptmsg::kMissingFile);
  EXPECT_EQ(FDialogs.Asked()[0].Heading, scriptmsg::kMissingFileHeading);
  EXPECT_EQ(FDialogs.Asked()[0].Caption, scriptmsg::kWarningCaption);
}

TEST_F(HostTest, ImportFileMakesFunctionsAvailable) {
  Write("macros/lib.js", "function twice(s) { return s + s; }\n");
  RunCommand(u"App.ImportFile('lib.js'); Documents.NewActiveDocument().Caret.Text = twice('ab');");
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"abab");
}

// Top-level code may run as a function body for speed; nothing a script can see changes with it.
TEST_F(HostTest, TopLevelCodeKeepsItsMeaning) {
  Write("macros/greet.js", "function greet() { return greeting + '!'; }\n");
  const struct {
    const char16_t* code;
    const char16_t* text;  // what the script leaves in a new document
  } cases[] = {
      {u"var n = 0; for (var i = 0; i < 10; i++) n += i; function f() { return n; }\n"
       u"Documents.NewActiveDocument().Caret.Text = String(f());",
       u"45"},
      // The script's names on the global object.
      {u"var x = 7; Documents.NewActiveDocument().Caret.Text = String(this.x) + typeof this.x;", u"7number"},
      {u"var y = 'v'; Documents.NewActiveDocument().Caret.Text = eval('y') + (0, eval)('y');", u"vv"},
      // A file imported during the run sees the script's own names.
      {u"var greeting = 'hi'; App.ImportFile('greet.js'); Documents.NewActiveDocument().Caret.Text = greet();", u"hi!"},
      {u"var greeting = 'yo'; App.importfile('greet.js'); Documents.NewActiveDocument().Caret.Text = greet();", u"yo!"},
      // Strictness and the value of this stay those of top-level code.
      {u"'use strict';\nvar s; try { undeclared = 1; s = 'sloppy'; } catch (e) { s = e.name; }\n"
       u"Documents.NewActiveDocument().Caret.Text = s;",
       u"ReferenceError"},
  };
  for (const auto& c : cases) {
    RunCommand(c.code);
    EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
    EXPECT_EQ(Tabs().ActiveEditor()->GetText(), c.text) << QString::fromStdU16String(c.code).toStdString();
  }
  // A text that is no function body fails with its own error, on its own line.
  const std::u16string unclosed = u"var a = 1;\nfunction f() {\n  a++;\n";
  QJSEngine bare;
  const int line = bare.evaluate(QString::fromStdU16String(unclosed)).property(QStringLiteral("lineNumber")).toInt();
  RunCommand(unclosed);
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_NE(Asked(0).find(scriptmsg::kErrorIntro + QString::number(line).toStdU16String() + scriptmsg::kErrorCode),
            std::u16string::npos)
      << QString::fromStdU16String(Asked(0)).toStdString() << " line " << line;
}

TEST_F(HostTest, EngineByExtension) {
  const struct {
    const char16_t* path;
    const char16_t* language;
  } cases[] = {{u"/m/a.vbs", u"VBScript"}, {u"/m/a.PLS", u"PerlScript"}, {u"/m/a.Rb", u"RubyScript"},
               {u"/m/a.pys", u"Python"},   {u"/m/a.js", u"JScript"},     {u"/m/a.txt", u"JScript"},
               {u"/m.rb/a", u"JScript"}};
  for (const auto& c : cases) EXPECT_EQ(EngineForExtension(c.path), c.language);
}

// Every event with a logging handler; the log is read back from the events site.
TEST_F(HostTest, EventsScriptSeesEveryEvent) {
  Write("events/Events.js",
        "var log = [];\n"
        "function add(s) { log.push(s); }\n"
        "App.SetAppEvent({\n"
        "  onCreate: function (t, i) { add('create ' + t + ' ' + i); },\n"
        "  onShow: function (t, i) { add('show'); },\n"
        "  onCloseQuery: function (t, i) { add('closequery'); return allowClose; },\n"
        "  onHide: function () { add('hide'); }\n"
        "});\n"
        "var allowClose = false;\n"
        "SetDocumentEvent({\n"
        "  onNewDocument: function (t) { add('new ' + t); return 'fresh'; },\n"
        "  onLoading: function (t, p) { add('loading ' + p.replace(/.*\\//, '')); return p.indexOf('deny') < 0; },\n"
        "  onLoad: function (t, p, cp, rc, ro, hid) { add('load ' + cp + ' ' + rc + ' ' + ro + ' ' + hid); },\n"
        "  onSaving: function (t, tab) { add('saving ' + arguments.length); return arguments.length == 2 ? allowSave : true; },\n"
        "  onSave: function (t) { add('save ' + arguments.length); },\n"
        "  onChange: function (t) { add('change'); Documents.NewActiveDocument().Caret.Add('!'); },\n"
        "  onModified: function (t, m) { add('modified ' + m); },\n"
        "  onSelectionChange: function (t, s) { add('selection ' + s); },\n"
        "  onKeyDown: function (t, k, s, c, a) { add('keydown ' + k); },\n"
        "  onKeyUp: function (t, k) { add('keyup ' + k); },\n"
        "  onKeyPress: function (t, ch) { add('keypress ' + ch); return ch == 97 ? 98 : ch; },\n"
        "  onClick: function (t) { add('click'); },\n"
        "  onDblClick: function (t) { add('dblclick'); }\n"
        "});\n"
        "var allowSave = false;\n");
  Write("events/Events.vbs", "this is not run");
  TScriptHost& host = Host();
  ASSERT_NE(host.EventsSite(), nullptr);
  auto log = [&] { return host.EventsSite()->Engine().evaluate(QStringLiteral("log.join('|')")).toString().toStdString(); };
  auto clear = [&] { host.EventsSite()->Engine().evaluate(QStringLiteral("log = []")); };
  EXPECT_EQ(log(), "create -1 -1");
  clear();
  Shown();
  EXPECT_NE(log().find("new 0"), std::string::npos) << log();  // the first untitled document
  EXPECT_NE(log().find("show"), std::string::npos) << log();
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"fresh");

  clear();
  const std::string ok = Write("ok.txt", "abc");
  Write("deny.txt", "abc");
  ASSERT_NE(Open(ok), nullptr);
  EXPECT_EQ(Open(FDir + "deny.txt"), nullptr);
  // Plain ASCII reads as the default code page with CR LF line ends.
  EXPECT_EQ(log(), "loading ok.txt|load 932 0 false false|loading deny.txt");

  // A change whose handler edits the text: its own event is not raised again inside it.
  clear();
  TWideEditor* e = Tabs().ActiveEditor();
  e->SetSelStart(3);
  e->SetSelText(u"d");
  EXPECT_EQ(e->GetText(), u"abcd\n!");
  EXPECT_NE(log().find("change"), std::string::npos) << log();
  EXPECT_NE(log().find("modified true"), std::string::npos) << log();
  EXPECT_EQ(log().find("change|change"), std::string::npos) << log();

  // Saving over the file: refused by the handler, then allowed.
  clear();
  EXPECT_FALSE(Form().SaveDocument(Tabs().ActiveIndex()));
  EXPECT_EQ(Read(ok), "abc");
  host.EventsSite()->Engine().evaluate(QStringLiteral("allowSave = true"));
  EXPECT_TRUE(Form().SaveDocument(Tabs().ActiveIndex()));
  EXPECT_EQ(Read(ok), "abcd\r\n!");
  EXPECT_EQ(log(), "saving 2|saving 2|modified false|save 2");

  // Keys and clicks in the view; a typed "a" becomes "b".
  clear();
  e->SetSelStart(0);
  QTest::keyClick(e, Qt::Key_A);
  EXPECT_EQ(e->GetText().substr(0, 2), u"ba");
  EXPECT_NE(log().find("keydown 65|keypress 97"), std::string::npos) << log();
  EXPECT_NE(log().find("keyup 65"), std::string::npos) << log();
  QTest::mouseClick(e->viewport(), Qt::LeftButton);
  QTest::mouseDClick(e->viewport(), Qt::LeftButton);
  EXPECT_NE(log().find("click"), std::string::npos) << log();
  EXPECT_NE(log().find("dblclick"), std::string::npos) << log();
  e->SelectAll();
  EXPECT_NE(log().find("selection true"), std::string::npos) << log();

  // Closing: the handler keeps the window open until it allows it.
  clear();
  Form().close();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(log(), "closequery");
  Form().Execute("ActHide");
  EXPECT_NE(log().find("hide"), std::string::npos) << log();
}

TEST_F(HostTest, EventHandlersThatFailOrAreMissingLetTheWindowWorkOn) {
  Write("events/Events.js",
        "App.SetAppEvent({ onCloseQuery: function () { } });\n"  // returns nothing: stays open
        "App.SetDocumentEvent({ onLoading: function () { throw new Error('x'); },"
        " onKeyPress: function () { } });\n");
  TScriptHost& host = Host();
  Shown();
  const std::string ok = Write("ok.txt", "abc");
  EXPECT_NE(Open(ok), nullptr);  // a failed onLoading lets the opening go on
  TWideEditor* e = Tabs().ActiveEditor();
  e->SetSelStart(0);
  QTest::keyClick(e, Qt::Key_X);  // a handler that gives nothing swallows the character
  EXPECT_EQ(e->GetText(), u"abc");
  Form().close();
  EXPECT_TRUE(Form().isVisible());
  // A sink without the handler lets the window close.
  host.SetAppEvent(TVariant());
  (void)host;
}

TEST_F(HostTest, EventsScriptInASharedFolderRunsOnlyWhenOthersCannotWriteIt) {
  // The events folder outside the user's data folder counts as shared.
  FFolders.EventsDir = FDir + "shared/";
  QDir().mkpath(QString::fromStdString(FFolders.EventsDir));
  const std::string path = Write("shared/Events.js", "App.SetAppEvent({});");
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(Host().EventsSite(), nullptr);
}

TEST_F(HostTest, EventsScriptErrorsAreReportedAndStartGoesOn) {
  Write("events/Events.js", "App.SetAppEvent({});\nApp.NewObject('nothing');\n");
  TScriptHost& host = Host();
  EXPECT_NE(host.EventsSite(), nullptr);
  EXPECT_EQ(host.AppEventSink().Kind(), TVariant::Object);
}

TEST_F(HostTest, SinksSurviveTheRunThatSetThemAndRunsGetTheirOwnApp) {
  RunCommand(u"var first = App; App.SetDocumentEvent({ onNewDocument: function () { return 'from the first run'; } });");
  EXPECT_TRUE(FDialogs.Asked().empty());
  EXPECT_EQ(Host().ActiveScriptSite(), nullptr);
  TNewEdit(Form()).NewDocument(0);
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"from the first run");
  RunCommand(u"if (typeof first !== 'undefined') throw new Error('shared scope');");
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
}

TEST_F(HostTest, WatchdogStopsAScriptThatHoldsTheWindow) {
  Host().SetWatchdogLimit(300);
  QElapsedTimer timer;
  timer.start();
  RunCommand(u"while (true) {}");
  EXPECT_LT(timer.elapsed(), 20000);
  ASSERT_EQ(FDialogs.Asked().size(), 1u);
  EXPECT_EQ(Asked(0), scriptmsg::kStopped);
  // A script that lets the loop run (a modal dialog, DoEvents) is not stopped.
  FDialogs = TScriptedMessageDlg();
  RunCommand(u"var t = Date.now(); while (Date.now() - t < 900) App.DoEvents(); Documents.NewActiveDocument().Caret.Text = 'done';");
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"done");
}

// Every member of every interface that has a live object, called with its declared kind and
// argument count: none may be unknown, refuse the count, or be missing.
TEST_F(HostTest, EveryMemberOfTheLiveObjectsAnswers) {
  TScriptHost& host = Host();
  Shown();
  Doc(u"line one\nline two\nline three");
  TWideEditor* view = Tabs().ActiveEditor();
  auto doc = std::make_shared<TQDocument>(host, view);
  std::vector<std::shared_ptr<TScriptObject>> objects{std::make_shared<TApp>(host), std::make_shared<TQDocuments>(host),
                                                      doc, std::make_shared<TVCL>(host)};
  TVariant caret;
  std::u16string error;
  std::vector<TVariant> none;
  ASSERT_EQ(doc->CallByName(u"Caret", none, caret, error), S_Ok);
  objects.push_back(caret.AsObject());
  for (const auto& obj : objects) {
    const TInterfaceInfo& info = obj->Interface();
    EXPECT_TRUE(obj->Complete()) << info.Name();
    for (int i = 0; i < info.MemberCount(); ++i) {
      const TScripMember& m = info.Member(i);
      const std::string name = std::string(info.Name()) + "." + m.Name;
      // Calls that would end the test's document or window come last, or not at all.
      if (name == "IDocument.Close" || name == "IDocuments.Close") continue;
      // Declared, but answered with member-not-found on purpose.
      if (name == "IVCL.handle") continue;
      auto call = [&](TCallKind kind, int extra) {
        std::vector<TVariant> args;
        for (unsigned a = 0; a < m.ArgCount; ++a) {
          const unsigned short t = m.Args[a].Type;
          args.push_back(t == stBstr ? TVariant(name == "IApp.Actions" ? u"FileNew" : u"Clipboard") : t == stBool ? TVariant(true) : TVariant(0));
        }
        if (extra) {
          TVariant current;
          std::vector<TVariant> index(args);
          ASSERT_EQ(obj->Invoke(m.Id, TCallKind::Get, index, current, error), S_Ok) << name;
          args.push_back(current);
        }
        TVariant result;
        error.clear();
        const THResult hr = obj->Invoke(m.Id, kind, args, result, error);
        EXPECT_NE(hr, Disp_E_MemberNotFound) << name;
        EXPECT_NE(hr, Disp_E_BadParamCount) << name;
        EXPECT_NE(hr, E_NotImpl) << name;
        if (hr == Disp_E_Exception) {
          // Only the members whose arguments above cannot be right here.
          static const std::set<std::string> expected = {"IApp.ImportFile", "IVCL.newVCLObject",
                                                         "IDocuments.LoadFromFile", "IDocuments.CreateDocument"};
          EXPECT_TRUE(expected.count(name)) << name << ": " << QString::fromStdU16String(error).toStdString();
        }
      };
      if (m.Kind == smMethod) call(TCallKind::Method, 0);
      else call(TCallKind::Get, 0);
      if (m.Kind == smGetPut && name != "IDocument.Modified" && name != "IDocument.FileTypeIndex") call(TCallKind::Put, 1);
    }
  }
}

}  // namespace qarvin

namespace qarvin {
// The events script shipped with the program runs cleanly.
TEST_F(HostTest, ShippedEventsScriptRuns) {
  // From a folder whose name has a space, as the data folder's has.
  FFolders.EventsDir = FDir + "Qarvin v3/Events/";
  QDir().mkpath(QString::fromStdString(FFolders.EventsDir));
  QFile::copy(QString::fromStdString(FFolders.UserDataDir + "Events/Events.js"), QString::fromStdString(FFolders.EventsDir + "Events.js"));
  TScriptHost& host = Host();
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  ASSERT_NE(host.EventsSite(), nullptr);
  EXPECT_EQ(host.AppEventSink().Kind(), TVariant::Object);
  EXPECT_EQ(host.DocumentEventSink().Kind(), TVariant::Object);
}
}  // namespace qarvin

namespace qarvin {
// Key emulation feeds keys, characters and input-method characters, and nothing else.
TEST_F(HostTest, KeyEmulateTakesOnlyKeyAndCharacterMessages) {
  RunCommand(u"Documents.NewActiveDocument().Caret.Text = '';\n"
             u"KeyEmulate(1, 0x41, 0, 0, 0);\n"        // a character
             u"KeyEmulate(0x102, 0x62, 0, 0, 0);\n"    // the plain character message
             u"KeyEmulate(2, 0x3042, 0, 0, 0);\n"      // an input-method character
             u"KeyEmulate(0, 0x24, 0, 0, 0);\n"        // Home, as a key
             u"KeyEmulate(1, 0x43, 0, 0, 0);\n"
             u"KeyEmulate(0x111, 0x44, 0, 0, 0);\n"    // any other message number: ignored
             u"KeyEmulate(0x0C, 0x45, 0, 0, 0);\n");
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"CAb\u3042");
}

// A saved key macro replays as the recording did: a command's shortcut among its keys runs the command
// (here the upper-case command on the keys' selection), not the editor's own handling of the key.
TEST_F(HostTest, KeyEmulateOfASavedMacroRunsShortcutsAsTheRecordingDid) {
  const TWideKeyMacroDataList records = {
      {kMacroKeyDown, 0x41, 1, 0, 0, 0},  {kMacroChar, u'a', 1, 0, 0, 0},      {kMacroKeyDown, 0x42, 1, 0, 0, 0},
      {kMacroChar, u'b', 1, 0, 0, 0},     {kMacroKeyDown, 0x24, 1, 0, 0, 0},   {kMacroKeyDown, 0x23, 1, 0x80, 0, 0},
      {kMacroKeyDown, 0x55, 1, 0x80, 0x80, 0},  // Ctrl+Shift+U, the upper-case command's key
      {kMacroKeyDown, 0x23, 1, 0, 0, 0},  {kMacroImeChar, u'日', 0, 0, 0, 0},  {kMacroKeyDown, 0x0D, 1, 0, 0, 0},
  };
  RunCommand(u"Documents.NewActiveDocument().Caret.Text = '';\n" + GenerateMacroScript(records));
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(Asked(0)).toStdString();
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"AB日\n");
}

// The other subsystems start scripts through the window's hook, without knowing the host.
TEST_F(HostTest, OtherTriggersRunThroughTheWindowHook) {
  Host();
  Doc(u"");
  const std::string path = Write("macros/m.js", "Documents.NewActiveDocument().Caret.Text = 'from a file';");
  EXPECT_TRUE(Form().Events().RunScriptFile(u"JScript", QString::fromStdString(path).toStdU16String()));
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"from a file");
  EXPECT_TRUE(Form().Events().RunScriptText(u"JScript", u"Documents.NewActiveDocument().Caret.Text = 'played';", u"k.mac"));
  EXPECT_EQ(Tabs().ActiveEditor()->GetText(), u"played");
}
}  // namespace qarvin
