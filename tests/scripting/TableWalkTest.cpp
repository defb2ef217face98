// Every interface of the editor library, walked from its table on a real document: each member has
// a handler, answers a call with its fewest arguments, and raises the invalid-object error once the
// document is gone.
#include <map>
#include <set>

#include "ScriptDocFixture.h"
#include "scripting/DocObjects.h"
#include "scripting/Messages.h"

namespace qarvin {

namespace {

using TableWalkTest = ScriptDocFixture;

const std::u16string kSample = u"line one\nline two\nline three";

// The arguments of a call: the first Count of the member's declared ones, each a value it accepts on
// the sample document.
std::vector<TVariant> Arguments(const TScripMember& m, int count, const std::u16string& path) {
  std::vector<TVariant> args;
  const std::string name = m.Name;
  for (int i = 0; i < count && i < int(m.ArgCount); ++i) {
    switch (m.Args[i].Type) {
      case stBstr: args.emplace_back(name == "InsertFromFile" || name == "LoadFromFile" ? path : u"t"); break;
      case stBool: args.emplace_back(true); break;
      default: args.emplace_back(0); break;
    }
  }
  return args;
}

struct TCall {
  THResult Result;
  int Args;
  std::u16string Error;
};

// The member called (or read) with the fewest arguments it accepts.
TCall CallWithFewest(TScriptObject& obj, const TScripMember& m, const std::u16string& path) {
  TCall call{Disp_E_BadParamCount, 0, {}};
  const TCallKind kind = m.Kind == smMethod ? TCallKind::Method : TCallKind::Get;
  for (int n = 0; n <= int(m.ArgCount) && call.Result == Disp_E_BadParamCount; ++n) {
    std::vector<TVariant> args = Arguments(m, n, path);
    TVariant result;
    call.Error.clear();
    call.Result = obj.Invoke(m.Id, kind, args, result, call.Error);
    call.Args = n;
  }
  return call;
}

// A put of a value the property takes on the sample (what it holds, for the numbers).
TCall Put(TScriptObject& obj, const TScripMember& m, const std::u16string& path) {
  std::vector<TVariant> args = Arguments(m, int(m.ArgCount), path);
  TCall call{S_Ok, int(args.size()), {}};
  TVariant value;
  std::vector<TVariant> index(args);
  if (obj.Invoke(m.Id, TCallKind::Get, index, value, call.Error) != S_Ok) value = TVariant(0);
  if (std::string(m.Name) == "Modified") value = TVariant(false);
  args.push_back(value);
  TVariant ignored;
  call.Result = obj.Invoke(m.Id, TCallKind::Put, args, ignored, call.Error);
  return call;
}

}  // namespace

TEST_F(TableWalkTest, EveryEditorInterfaceAnswersAndOutlivesItsDocument) {
  Shown();
  const std::string file = Write("insert.txt", "inserted\n");
  const std::u16string path = QString::fromStdString(file).toStdU16String();
  TWideEditor* view = Doc(kSample);
  TScriptHost& host = Host();

  auto document = std::make_shared<TQDocument>(host, view);
  std::map<std::string, std::shared_ptr<TScriptObject>> objects{{"IDocuments", std::make_shared<TQDocuments>(host)},
                                                                {"IDocument", document}};
  for (const char* sub : {"Caret", "Search", "Marks", "Highlight"}) {
    TVariant obj;
    std::u16string error;
    std::vector<TVariant> none;
    ASSERT_EQ(document->CallByName(QString::fromLatin1(sub).toStdU16String(), none, obj, error), S_Ok) << sub;
    ASSERT_EQ(obj.Kind(), TVariant::Object) << sub;
    objects[obj.AsObject()->Interface().Name()] = obj.AsObject();
  }

  std::vector<std::string> walked;
  for (const TInterfaceInfo& info : host.Libraries().Interfaces()) {
    if (host.Libraries().Interface(2, info.Name()) != &info) continue;
    walked.push_back(info.Name());
    ASSERT_TRUE(objects.count(info.Name())) << "no object for " << info.Name();
    TScriptObject& obj = *objects[info.Name()];
    EXPECT_EQ(&obj.Interface(), &info);
    EXPECT_TRUE(obj.Complete()) << info.Name();
    for (int i = 0; i < info.MemberCount(); ++i) {
      const TScripMember& m = info.Member(i);
      const std::string name = std::string(info.Name()) + "." + m.Name;
      // The document's tab closes below, with the rest of the walk done.
      if (name == "IDocument.Close" || name == "IDocuments.Close") continue;
      // Every call starts from the same document: text, a mark, the target tab active.
      if (!Tabs().Document(Tabs().IndexOfEditor(view))) FAIL() << name << " closed the document";
      view->SetText(kSample);
      view->AddMark(0);
      Tabs().SelectTab(Tabs().IndexOfEditor(view));
      const TCall call = CallWithFewest(obj, m, path);
      EXPECT_EQ(call.Result, S_Ok) << name << " with " << call.Args << " arguments: " << Utf8(call.Error);
      if (m.Kind == smGetPut) {
        const TCall put = Put(obj, m, path);
        EXPECT_EQ(put.Result, S_Ok) << name << " (put): " << Utf8(put.Error);
      }
    }
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"ICaret", "ISearch", "IMarks", "IHighlight", "IDocument", "IDocuments"}));

  // Both ways of closing a tab, on tabs of their own.
  std::vector<TVariant> args;
  TVariant ignored;
  std::u16string error;
  TWideEditor* spare = TNewEdit(Form()).NewDocument(0);
  const int count = Tabs().Count();
  ASSERT_EQ(std::make_shared<TQDocument>(host, spare)->CallByName(u"Close", args, ignored, error), S_Ok);
  EXPECT_EQ(Tabs().Count(), count - 1);
  TNewEdit(Form()).NewDocument(0);
  args = {TVariant(Tabs().Count() - 1)};
  ASSERT_EQ(objects["IDocuments"]->CallByName(u"Close", args, ignored, error), S_Ok);
  EXPECT_EQ(Tabs().Count(), count - 1);

  // The document goes: every member of every object bound to it raises the one error, gets and puts.
  view->SetText(kSample);
  ASSERT_TRUE(Form().CloseDocument(Tabs().IndexOfEditor(view)));
  for (const auto& [name, obj] : objects) {
    if (name == "IDocuments") continue;
    const TInterfaceInfo& info = obj->Interface();
    for (int i = 0; i < info.MemberCount(); ++i) {
      const TScripMember& m = info.Member(i);
      const TCall call = CallWithFewest(*obj, m, path);
      EXPECT_EQ(call.Result, Disp_E_Exception) << name << "." << m.Name;
      EXPECT_EQ(call.Error, scriptmsg::kDocumentInvalid) << name << "." << m.Name;
      if (m.Kind == smGetPut) {
        const TCall put = Put(*obj, m, path);
        EXPECT_EQ(put.Result, Disp_E_Exception) << name << "." << m.Name << " (put)";
        EXPECT_EQ(put.Error, scriptmsg::kDocumentInvalid) << name << "." << m.Name << " (put)";
      }
    }
  }
  // The collection goes on with the documents that are left.
  std::vector<TVariant> none;
  TVariant value;
  EXPECT_EQ(objects["IDocuments"]->CallByName(u"Count", none, value, error), S_Ok);
  EXPECT_EQ(value.AsInt(), Tabs().Count());
}

}  // namespace qarvin
