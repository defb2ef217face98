// The JavaScript side of late binding, with small objects of the real interfaces.
#include <gtest/gtest.h>

#include <QJSEngine>

#include "scripting/JsBridge.h"
#include "scripting/Messages.h"
#include "scripting/ScriptObject.h"

using namespace qarvin;

namespace {

class TList : public TScriptObject {
 public:
  explicit TList(const TInterfaceInfo& info) : TScriptObject(info) {
    Method("Add", [this](const TArgs& a) { Items.push_back(a.Str(0)); return TVariant(int(Items.size()) - 1); });
    Property("Count", [this](const TArgs&) {
      if (Changer) Changer();
      return TVariant(int(Items.size()));
    });
    Property("Items", [this](const TArgs& a) {
      ++SingleReads;
      if (a.Int(0) < 0 || a.Int(0) >= int(Items.size())) throw TScriptError(u"\"StringList\" インデックスの範囲を超えました。");
      return TVariant(Items[size_t(a.Int(0))]);
    }, [this](const TArgs& a) {
      Items.at(size_t(a.Int(0))) = a.Str(1);
      return TVariant();
    });
    // Items in runs, for loops that read them in order; the single read stays the reference.
    RunReader("Items", [this](int from, int count, const std::function<void(std::u16string_view)>& out) {
      ++Runs;
      for (int i = from; i >= 0 && i < int(Items.size()) && i - from < count; ++i) out(Items[size_t(i)]);
    });
    Property("Sorted", [this](const TArgs&) { return TVariant(Sorted); }, [this](const TArgs& a) {
      Sorted = a.Bool(0);
      return TVariant();
    });
    KeepsRuns("Sorted");
  }
  std::vector<std::u16string> Items;
  bool Sorted = false;
  int SingleReads = 0, Runs = 0;
  std::function<void()> Changer;  // what reading Count changes besides
};

// An application object whose Actions returns the same child each time and whose SetAppEvent keeps
// what the script gave.
class TFakeApp : public TScriptObject {
 public:
  TFakeApp(const TInterfaceInfo& app, const TInterfaceInfo& list) : TScriptObject(app) {
    Child = std::make_shared<TList>(list);
    Method("NewObject", [this](const TArgs&) { return TVariant(std::shared_ptr<TScriptObject>(Child)); });
    Method("SetAppEvent", [this](const TArgs& a) { Sink = a[0]; return TVariant(); });
    Method("GetVersion", [this](const TArgs&) {
      if (CallBack) CallBack();
      return TVariant(u"3.0");
    });
    Method("MsgBox", [](const TArgs& a) { return TVariant(a.Count()); }, 1);
  }
  std::shared_ptr<TList> Child;
  TVariant Sink;
  std::function<void()> CallBack;  // what GetVersion does besides
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FLibs.Load(QARVIN_SCRIPTYPES_PATH));
    FBridge = std::make_unique<TJsBridge>(FEngine, FLibs);
    FBridge->Start();
    FApp = std::make_shared<TFakeApp>(*FLibs.Interface("IApp"), *FLibs.Interface("IStringList"));
    FBridge->AddGlobal(QStringLiteral("App"), FApp, true);
  }
  QJSValue Run(const char* code) { return FEngine.evaluate(QString::fromUtf8(code)); }
  QString Error(const char* code) {
    QJSValue r = Run(code);
    EXPECT_TRUE(r.isError()) << code;
    return r.property(QStringLiteral("message")).toString();
  }

  TTypeLibraries FLibs;
  QJSEngine FEngine;
  std::unique_ptr<TJsBridge> FBridge;
  std::shared_ptr<TFakeApp> FApp;
};

}  // namespace

TEST_F(BridgeTest, NamesResolveIgnoringCaseAndGlobalMembersWork) {
  EXPECT_EQ(Run("App.GetVersion()").toString(), QStringLiteral("3.0"));
  EXPECT_EQ(Run("app = App; App.getversion()").toString(), QStringLiteral("3.0"));
  // Global members keep the case of the tables, as identifiers of the language do.
  EXPECT_TRUE(Run("typeof GETVERSION === 'undefined'").toBool());
  EXPECT_EQ(Run("GetVersion()").toString(), QStringLiteral("3.0"));
  // The optional trailing arguments of a member: one, two or three.
  EXPECT_EQ(Run("App.MsgBox('a') + App.MsgBox('a', 'b') + MsgBox('a', 'b', 0)").toInt(), 6);
}

TEST_F(BridgeTest, OneProxyPerObjectAndIndexedProperties) {
  EXPECT_TRUE(Run("App.NewObject('x') === App.NewObject('y')").toBool());
  Run("var l = App.NewObject('StringList'); l.Add('a'); l.add('b'); l.ADD(3);");
  ASSERT_EQ(FApp->Child->Items.size(), 3u);
  EXPECT_EQ(FApp->Child->Items[2], u"3");
  EXPECT_EQ(Run("l.Items(1)").toString(), QStringLiteral("b"));
  EXPECT_EQ(Run("l.Items[2]").toString(), QStringLiteral("3"));
  Run("l.Items[0] = 'z'; l.items(1) ; l[1] = 'y';");
  EXPECT_EQ(FApp->Child->Items[0], u"z");
  EXPECT_EQ(FApp->Child->Items[1], u"y");
  // The default member by call and by index.
  EXPECT_EQ(Run("l(0) + l[1]").toString(), QStringLiteral("zy"));
  EXPECT_EQ(Run("l.Count").toInt(), 3);
  Run("l.Sorted = 'True'");
  EXPECT_TRUE(FApp->Child->Sorted);
  Run("l.sorted = 0");
  EXPECT_FALSE(FApp->Child->Sorted);
  EXPECT_TRUE(Run("'Add' in l && !('Nothing' in l)").toBool());
}

TEST_F(BridgeTest, WrongCallsRaiseTheirMessages) {
  Run("var l = App.NewObject('StringList'); l.Add('a');");
  struct {
    const char* code;
    const char16_t* message;
  } const cases[] = {
      {"l.NoSuchMember", scriptmsg::kMemberNotFound},
      {"l.NoSuchMember = 1", scriptmsg::kMemberNotFound},
      {"l.Count = 4", scriptmsg::kMemberNotFound},  // read-only
      {"l.Add()", scriptmsg::kBadParamCount},
      {"l.Add('a', 'b')", scriptmsg::kBadParamCount},
      {"l.Items('one')", scriptmsg::kTypeMismatch},
      {"l.Items(1e12)", scriptmsg::kOverflow},
      {"l.Items(null)", scriptmsg::kTypeMismatch},
      {"l.Items(5)", u"\"StringList\" インデックスの範囲を超えました。"},
      {"App()", scriptmsg::kMemberNotFound},  // IApp has no default member
  };
  for (const auto& c : cases) EXPECT_EQ(Error(c.code), QString::fromStdU16String(c.message)) << c.code;
  // Only the member's own error is marked as one: it ends the run at the command that started it.
  EXPECT_TRUE(Run("try { l.Items(5) } catch (e) { e.qarvinMemberError }").toBool());
  EXPECT_FALSE(Run("try { l.Add() } catch (e) { e.qarvinMemberError === true }").toBool());
  // An undefined index counts as left out, as a default parameter takes it: Items(undefined) is Items(),
  // and a trailing undefined does not make a call too long.
  EXPECT_EQ(Error("l.Items(undefined)"), QString::fromStdU16String(scriptmsg::kBadParamCount));
  EXPECT_EQ(Run("l.Items(0, undefined)").toString(), QStringLiteral("a"));
}

TEST_F(BridgeTest, ScriptObjectsHandedToTheProgramAnswerByName) {
  Run("var calls = []; App.SetAppEvent({ onShow: function (t, i) { calls.push(t + ':' + i); return i * 2; },"
      " self: function () { return App; } });");
  ASSERT_EQ(FApp->Sink.Kind(), TVariant::Object);
  std::vector<TVariant> args{TVariant(3), TVariant(4)};
  TVariant result;
  std::u16string error;
  ASSERT_EQ(FApp->Sink.AsObject()->CallByName(u"onShow", args, result, error), S_Ok);
  EXPECT_EQ(Run("calls.join()").toString(), QStringLiteral("3:4"));
  TVariant n;
  ASSERT_EQ(ChangeType(result, 3 /* I4 */, n), S_Ok);
  EXPECT_EQ(n.AsInt(), 8);
  // A program object comes back as itself.
  std::vector<TVariant> none;
  ASSERT_EQ(FApp->Sink.AsObject()->CallByName(u"self", none, result, error), S_Ok);
  ASSERT_EQ(result.Kind(), TVariant::Object);
  EXPECT_EQ(result.AsObject().get(), FApp.get());
  // A missing handler is told apart from a failing one.
  EXPECT_EQ(FApp->Sink.AsObject()->CallByName(u"onHide", none, result, error), Disp_E_UnknownName);
  Run("App.SetAppEvent({ onHide: function () { throw new Error('boom'); } })");
  EXPECT_EQ(FApp->Sink.AsObject()->CallByName(u"onHide", none, result, error), Disp_E_Exception);
  EXPECT_EQ(error, u"boom");
}

// A loop reading an indexed property in order gets runs of values, and still exactly what single reads
// give: any other call, and any call the program makes into the script, drops the run.
TEST_F(BridgeTest, ReadsInOrderComeInRunsThatNoOtherCallOutlives) {
  Run("var l = App.NewObject('StringList'); for (var i = 0; i < 1000; ++i) l.Add('v' + i);");
  std::vector<std::u16string>& items = FApp->Child->Items;
  EXPECT_EQ(Run("var all = []; for (var i = 0; i < 1000; ++i) all.push(l.Items(i)); all.join()").toString(),
            Run("var all = []; for (var i = 0; i < 1000; ++i) all.push(l.Items[i]); all.join()").toString());
  FApp->Child->SingleReads = 0;
  Run("for (var i = 0; i < 1000; ++i) l.Items(i);");
  EXPECT_LT(FApp->Child->SingleReads, 10);
  EXPECT_GT(FApp->Child->Runs, 0);

  struct {
    const char* edit;  // made while the loop stands at item 500, runs going
    const char* expected;  // items 500 to 502 as the loop reads them after it
  } const cases[] = {
      {"l.Items[501] = 'x'", "v500,x,v502"},
      {"l.items[502] = 'y'", "v500,v501,y"},
      {"l[501] = 'z'", "v500,z,v502"},
      {"l.Sorted = true", "v500,v501,v502"},  // no change, only a call
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 1000; ++i) items[size_t(i)] = u"v" + QString::number(i).toStdU16String();
    const std::string code = std::string("var seen = []; for (var i = 0; i < 503; ++i) { if (i === 500) { ") + c.edit +
                             "; } if (i >= 500) seen.push(l.Items(i)); else l.Items(i); } seen.join()";
    EXPECT_EQ(Run(code.c_str()).toString().toStdString(), c.expected) << c.edit;
  }
  // A change the program makes behind a call the script makes (here: the call's own handler).
  for (int i = 0; i < 1000; ++i) items[size_t(i)] = u"v" + QString::number(i).toStdU16String();
  FApp->Child->Changer = [&items] { items[601] = u"changed"; };
  EXPECT_EQ(Run("for (var i = 0; i < 600; ++i) l.Items(i); l.Count; l.Items(600) + l.Items(601)").toString(),
            QStringLiteral("v600changed"));
  FApp->Child->Changer = nullptr;

  // Errors and argument rules stay those of the single read, also with a run going.
  struct {
    const char* code;
    const char16_t* message;
  } const errors[] = {
      {"for (var i = 0; i <= 1000; ++i) l.Items(i);", u"\"StringList\" インデックスの範囲を超えました。"},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items()", scriptmsg::kBadParamCount},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items(100, 1)", scriptmsg::kBadParamCount},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items(100, 1, 2)", scriptmsg::kBadParamCount},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items(undefined, 1)", scriptmsg::kBadParamCount},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items(undefined)", scriptmsg::kBadParamCount},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items('one')", scriptmsg::kTypeMismatch},
      {"for (var i = 0; i < 100; ++i) l.Items(i); l.Items(-1)", u"\"StringList\" インデックスの範囲を超えました。"},
  };
  for (const auto& c : errors) EXPECT_EQ(Error(c.code), QString::fromStdU16String(c.message)) << c.code;
  EXPECT_EQ(Run("for (var i = 0; i < 100; ++i) l.Items(i); [l.Items(100, undefined), l.Items(0, undefined)].join()").toString(),
            QStringLiteral("v100,v0"));
  // Indexes that are no whole numbers convert as a single read converts them.
  EXPECT_EQ(Run("for (var i = 0; i < 100; ++i) l.Items(i); [l.Items(100.5), l.Items(101.5), l.Items('102')].join()").toString(),
            QStringLiteral("v100,v102,v102"));
}

// A loop that reads a count on every pass keeps its runs only when that read is declared to change
// nothing; writing the same property still throws the run away.
TEST_F(BridgeTest, ReadsThatChangeNothingKeepTheRun) {
  Run("var l = App.NewObject('StringList');");
  std::vector<std::u16string>& items = FApp->Child->Items;
  items.assign(1000, u"v");
  const struct {
    const char* code;
    bool inRuns;
  } cases[] = {
      {"var s = 0; for (var i = 0; i < 1000 && !l.Sorted; ++i) s += l.Items(i).length; s", true},
      {"var s = 0; for (var i = 0; i < l.Count; ++i) s += l.Items(i).length; s", false},
      {"var s = 0; for (var i = 0; i < 1000; ++i) { l.Sorted = false; s += l.Items(i).length; } s", false},
  };
  for (const auto& c : cases) {
    FApp->Child->SingleReads = FApp->Child->Runs = 0;
    EXPECT_EQ(Run(c.code).toInt(), 1000) << c.code;
    if (c.inRuns) EXPECT_LT(FApp->Child->SingleReads + FApp->Child->Runs, 20) << c.code;
    else EXPECT_GE(FApp->Child->SingleReads, 999) << c.code;
  }
}

// A run read while a call of the script is in progress (a handler the program calls back) could go
// stale once the handler returns and the program goes on: none is kept there.
TEST_F(BridgeTest, ReadsInsideACallBackAreSingle) {
  Run("var l = App.NewObject('StringList'); for (var i = 0; i < 100; ++i) l.Add('v' + i);");
  Run("App.SetAppEvent({ onShow: function () { var s = ''; for (var i = 0; i < 50; ++i) s = l.Items(i); return s; } });");
  FApp->Child->Runs = 0;
  TVariant result;
  std::u16string error;
  std::vector<TVariant> args;
  // Called from within a call of the script: as a message box's handler would be.
  FApp->CallBack = [&] { FApp->Sink.AsObject()->CallByName(u"onShow", args, result, error); };
  Run("App.GetVersion()");
  FApp->CallBack = nullptr;
  EXPECT_EQ(result, TVariant(u"v49"));
  EXPECT_EQ(FApp->Child->Runs, 0);
}

// Long texts change case through the program's table; the result, and the functions as a script sees
// them, stay the engine's own.
TEST_F(BridgeTest, CaseOfLongTextsIsTheEngines) {
  const QString text = QString::fromUtf16(u"abc ßﬃ 日本語 Σσ İı \U0001D41A\xD801 ").repeated(2000) + QChar(0xD800);
  FEngine.globalObject().setProperty(QStringLiteral("text"), text);
  EXPECT_EQ(Run("text.toUpperCase()").toString(), text.toUpper());
  EXPECT_EQ(Run("text.toLowerCase()").toString(), text.toLower());
  EXPECT_EQ(Run("text.slice(0, 40).toUpperCase()").toString(), text.left(40).toUpper());
  EXPECT_EQ(Run("new String(text).toUpperCase() === text.toUpperCase()").toBool(), true);
  EXPECT_EQ(Run("String.prototype.toUpperCase.call(12.5)").toString(), QStringLiteral("12.5"));
  EXPECT_TRUE(Run("String.prototype.toLowerCase.call(null)").isError());
  EXPECT_EQ(Run("var f = String.prototype.toUpperCase; [f.name, f.length, Object.keys(String.prototype).length].join()").toString(),
            QStringLiteral("toUpperCase,0,0"));
}

