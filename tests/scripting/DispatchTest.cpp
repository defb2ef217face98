// The late-binding rules on objects of the real type libraries: name lookup, call kinds, argument
// counts, conversions and errors.
#include <gtest/gtest.h>

#include "scripting/ScriptObject.h"
#include "scripting/TypeLibraries.h"

using namespace qarvin;

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FLibs = new TTypeLibraries;
    ASSERT_TRUE(FLibs->Load(QARVIN_SCRIPTYPES_PATH)) << FLibs->Error();
  }
  static void TearDownTestSuite() {
    delete FLibs;
    FLibs = nullptr;
  }
  static TTypeLibraries* FLibs;
};
TTypeLibraries* DispatchTest::FLibs = nullptr;

// A string list reduced to what the matrix needs: a method with an optional argument, a read-only
// property, a read/write property and the indexed default member.
class TFakeList : public TScriptObject {
 public:
  explicit TFakeList(const TInterfaceInfo& info) : TScriptObject(info) {
    Method("Add", [this](const TArgs& a) { Items.push_back(a.Str(0)); return TVariant(int(Items.size()) - 1); });
    Method("LoadFromFile", [](const TArgs& a) { return TVariant(a.Count() == 2); }, 1);
    Property("Count", [this](const TArgs&) { return TVariant(int(Items.size())); });
    Property("Sorted", [this](const TArgs&) { return TVariant(Sorted); }, [this](const TArgs& a) {
      Sorted = a.Bool(0);
      return TVariant();
    });
    Property("Items", [this](const TArgs& a) {
      if (a.Int(0) < 0 || a.Int(0) >= int(Items.size())) throw TScriptError(u"range");
      return TVariant(Items[size_t(a.Int(0))]);
    }, [this](const TArgs& a) {
      Items.at(size_t(a.Int(0))) = a.Str(1);
      return TVariant();
    });
  }
  std::vector<std::u16string> Items;
  bool Sorted = false;
};

}  // namespace

TEST_F(DispatchTest, LooksNamesUpIgnoringCase) {
  const TInterfaceInfo* form = FLibs->Interface("ivclform");
  ASSERT_NE(form, nullptr);
  EXPECT_STREQ(form->Name(), "IVCLForm");
  EXPECT_EQ(form->Member(form->IndexOfName(std::string_view("SHOWMODAL"))).Id, 202);
  EXPECT_EQ(FLibs->Interface(3, "IVCLFORM"), form);
  EXPECT_EQ(FLibs->Interface(1, "IVCLForm"), nullptr);  // not in library 1
  const TInterfaceInfo* app = FLibs->Interface("IApp");
  EXPECT_EQ(app->Member(app->IndexOfName(std::u16string_view(u"actions"))).Id, 204);
  const TInterfaceInfo* bar = FLibs->Interface("IVCLProgressBar");
  EXPECT_GE(bar->IndexOfName(std::string_view("VISBLE")), 0);
  EXPECT_LT(bar->IndexOfName(std::string_view("visible")), 0);
  EXPECT_LT(app->IndexOfName(std::u16string_view(u"Ｈandle")), 0);  // no folding beyond ASCII
}

// Every kind against every shape of member, with fewer, exact and more arguments.
TEST_F(DispatchTest, KindAndArgumentCountMatrix) {
  TFakeList list(*FLibs->Interface("IStringList"));
  list.Items = {u"a", u"b"};
  const int Add = 201, Load = 217, Count = 212, Sorted = 209, Items = 215;
  using K = TCallKind;
  struct TCase {
    const char* what;
    int id;
    K kind;
    int args;
    THResult hr;
  } const cases[] = {
      // a method: any kind that includes "method"
      {"method/method", Add, K::Method, 1, S_Ok},
      {"method/method-or-get", Add, K::MethodOrGet, 1, S_Ok},
      {"method/get", Add, K::Get, 1, Disp_E_MemberNotFound},
      {"method/put", Add, K::Put, 1, Disp_E_MemberNotFound},
      {"method/putref", Add, K::PutRef, 1, Disp_E_MemberNotFound},
      {"method/too few", Add, K::Method, 0, Disp_E_BadParamCount},
      {"method/too many", Add, K::Method, 2, Disp_E_BadParamCount},
      {"optional/short form", Load, K::Method, 1, S_Ok},
      {"optional/full form", Load, K::Method, 2, S_Ok},
      {"optional/too few", Load, K::Method, 0, Disp_E_BadParamCount},
      {"optional/too many", Load, K::Method, 3, Disp_E_BadParamCount},
      // a read-only property
      {"read/get", Count, K::Get, 0, S_Ok},
      {"read/method-or-get", Count, K::MethodOrGet, 0, S_Ok},
      {"read/method alone", Count, K::Method, 0, Disp_E_MemberNotFound},
      {"read/put", Count, K::Put, 1, Disp_E_MemberNotFound},
      {"read/get with an argument", Count, K::Get, 1, Disp_E_BadParamCount},
      // a read/write property
      {"rw/get", Sorted, K::Get, 0, S_Ok},
      {"rw/put", Sorted, K::Put, 1, S_Ok},
      {"rw/putref", Sorted, K::PutRef, 1, Disp_E_MemberNotFound},
      {"rw/put without value", Sorted, K::Put, 0, Disp_E_BadParamCount},
      {"rw/put two values", Sorted, K::Put, 2, Disp_E_BadParamCount},
      // an indexed property
      {"indexed/get", Items, K::Get, 1, S_Ok},
      {"indexed/method-or-get", Items, K::MethodOrGet, 1, S_Ok},
      {"indexed/get without index", Items, K::Get, 0, Disp_E_BadParamCount},
      {"indexed/put", Items, K::Put, 2, S_Ok},
      {"indexed/put without index", Items, K::Put, 1, Disp_E_BadParamCount},
      // identifiers the interface does not have
      {"unknown id", 200, K::MethodOrGet, 0, Disp_E_MemberNotFound},
      {"unknown id 999", 999, K::Get, 0, Disp_E_MemberNotFound},
  };
  for (const auto& c : cases) {
    std::vector<TVariant> args;
    for (int i = 0; i < c.args; ++i) args.push_back(TVariant(i == 0 && c.id == Items ? TVariant(1) : TVariant(u"x")));
    if (c.id == Sorted || c.id == Load) for (auto& a : args) a = TVariant(c.id == Sorted ? TVariant(true) : TVariant(u"f"));
    if (c.id == Load && c.args >= 2) args[1] = TVariant(932);
    TVariant result;
    std::u16string error;
    EXPECT_EQ(list.Invoke(c.id, c.kind, args, result, error), c.hr) << c.what;
  }
}

TEST_F(DispatchTest, ConvertsArgumentsAndResultsToTheDeclaredTypes) {
  TFakeList list(*FLibs->Interface("IStringList"));
  list.Items = {u"a", u"b", u"c"};
  TVariant result;
  std::u16string error;
  // An index given as text and as a fraction (1.5 rounds to 2).
  std::vector<TVariant> args{TVariant(u"1")};
  ASSERT_EQ(list.Invoke(215, TCallKind::Get, args, result, error), S_Ok);
  EXPECT_TRUE(result == TVariant(u"b"));
  args = {TVariant(1.5)};
  ASSERT_EQ(list.Invoke(215, TCallKind::Get, args, result, error), S_Ok);
  EXPECT_TRUE(result == TVariant(u"c"));
  // A number where text is declared becomes text.
  args = {TVariant(7)};
  ASSERT_EQ(list.Invoke(201, TCallKind::Method, args, result, error), S_Ok);
  EXPECT_EQ(list.Items.back(), u"7");
  EXPECT_TRUE(result == TVariant(int64_t(3)));
  // "True" into a boolean property, an unreadable index, an overflowing one.
  args = {TVariant(u"True")};
  ASSERT_EQ(list.Invoke(209, TCallKind::Put, args, result, error), S_Ok);
  EXPECT_TRUE(list.Sorted);
  args = {TVariant(u"one")};
  EXPECT_EQ(list.Invoke(215, TCallKind::Get, args, result, error), Disp_E_TypeMismatch);
  args = {TVariant(1e10)};
  EXPECT_EQ(list.Invoke(215, TCallKind::Get, args, result, error), Disp_E_Overflow);
  // An error the member raises carries its message.
  args = {TVariant(9)};
  EXPECT_EQ(list.Invoke(215, TCallKind::Get, args, result, error), Disp_E_Exception);
  EXPECT_EQ(error, u"range");
}

TEST_F(DispatchTest, AMemberWithoutHandlerSaysNotImplemented) {
  TFakeList list(*FLibs->Interface("IStringList"));
  EXPECT_FALSE(list.Complete());
  std::vector<TVariant> args;
  TVariant result;
  std::u16string error;
  EXPECT_EQ(list.Invoke(202, TCallKind::Method, args, result, error), E_NotImpl);  // Clear
}
