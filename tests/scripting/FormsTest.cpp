// Script forms on a real main window (off-screen): class names, members, ownership, layout, list
// files, events and modal results. Modal forms are always ended from a timer.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <map>
#include <set>

#include "ShellFixture.h"
#include "scripting/Messages.h"
#include "scripting/ScriptHost.h"
#include "scripting/forms/FormMessages.h"
#include "scripting/forms/ListFile.h"
#include "scripting/forms/VclObjects.h"
#include "scripting/forms/VclWidgets.h"

namespace qarvin {

namespace {

using TObj = std::shared_ptr<TScriptObject>;

// An event sink as a script would be: records every call and answers from a table.
class TSink : public TScriptObject {
 public:
  struct TCall {
    std::u16string Name;
    std::vector<TVariant> Args;
  };
  std::vector<TCall> Calls;
  std::map<std::u16string, TVariant> Answers;
  std::map<std::u16string, std::function<TVariant(std::vector<TVariant>&)>> Handlers;
  THResult CallByName(std::u16string_view name, std::vector<TVariant>& args, TVariant& result, std::u16string&) override {
    Calls.push_back({std::u16string(name), args});
    if (auto h = Handlers.find(std::u16string(name)); h != Handlers.end()) {
      result = h->second(args);
      return S_Ok;
    }
    auto it = Answers.find(std::u16string(name));
    if (it == Answers.end()) return Disp_E_UnknownName;
    result = it->second;
    return S_Ok;
  }
  int Count(std::u16string_view name) const {
    return int(std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Name == name; }));
  }
};

class FormsTest : public ShellFixture {
 protected:
  TScriptHost& Host() {
    if (!FHost) {
      Form().DialogShown = [](QDialog&) { return false; };
      FHost = &InstallScripting(Form());
      FVcl = std::make_shared<TVCL>(*FHost);
    }
    return *FHost;
  }
  // VCL.newVCLObject; HR receives the call's status, Error its message.
  TObj New(std::u16string_view name, const TObj& parent = nullptr, THResult* hr = nullptr, std::u16string* error = nullptr) {
    Host();
    std::vector<TVariant> args{TVariant(std::u16string(name))};
    if (parent) args.push_back(TVariant(parent));
    TVariant result;
    std::u16string message;
    const THResult r = FVcl->CallByName(u"newVCLObject", args, result, message);
    if (hr) *hr = r;
    if (error) *error = message;
    return r == S_Ok ? result.AsObject() : nullptr;
  }
  static THResult Try(const TObj& o, std::u16string_view name, std::vector<TVariant> args, TVariant* result = nullptr,
                      std::u16string* error = nullptr) {
    TVariant r;
    std::u16string e;
    const THResult hr = o->CallByName(name, args, r, e);
    if (result) *result = r;
    if (error) *error = e;
    return hr;
  }
  static TVariant Call(const TObj& o, std::u16string_view name, std::vector<TVariant> args = {}) {
    TVariant r;
    std::u16string e;
    const THResult hr = o->CallByName(name, args, r, e);
    EXPECT_EQ(hr, S_Ok) << QString::fromStdU16String(std::u16string(name)).toStdString() << ": "
                        << QString::fromStdU16String(e).toStdString();
    return r;
  }
  static THResult Put(const TObj& o, std::u16string_view name, std::vector<TVariant> args, std::u16string* error = nullptr) {
    const int index = o->Interface().IndexOfName(name);
    EXPECT_GE(index, 0);
    TVariant r;
    std::u16string e;
    const THResult hr = o->Invoke(o->Interface().Member(index).Id, TCallKind::Put, args, r, e);
    if (error) *error = e;
    return hr;
  }
  static QWidget* Widget(const TObj& o) { return static_cast<TVclObject&>(*o).E().Widget; }
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TScriptHost* FHost = nullptr;
  std::shared_ptr<TVCL> FVcl;
};

}  // namespace

// Class names are exact; a control's parent must be a live control that can hold others.
TEST_F(FormsTest, NewVCLObjectTakesExactNamesAndCheckedParents) {
  TObj form = New(u"Form");
  ASSERT_TRUE(form);
  EXPECT_STREQ(form->Interface().Name(), "IVCLForm");
  const std::pair<const char16_t*, const char*> classes[] = {
      {u"Label", "IVCLLabel"},       {u"Edit", "IVCLEdit"},         {u"Memo", "IVCLMemo"},
      {u"Button", "IVCLButton"},     {u"ComboBox", "IVCLComboBox"}, {u"ListBox", "IVCLListBox"},
      {u"CheckBox", "IVCLCheckBox"}, {u"Panel", "IVCLPanel"},       {u"GroupBox", "IVCLGroupBox"},
      {u"RadioButton", "IVCLRadioButton"}, {u"RadioGroup", "IVCLRadioGroup"}};
  for (const auto& [name, iface] : classes) {
    TObj control = New(name, form);
    ASSERT_TRUE(control) << iface;
    EXPECT_STREQ(control->Interface().Name(), iface);
    EXPECT_EQ(Widget(control)->parentWidget(), Widget(form)) << iface;
    EXPECT_TRUE(Widget(control)->isVisibleTo(Widget(form))) << iface;
  }
  THResult hr;
  std::u16string error;
  for (const char16_t* wrong : {u"form", u"EDIT", u"ProgressBar", u"TrackBar", u""}) {
    EXPECT_FALSE(New(wrong, form, &hr, &error));
    EXPECT_EQ(hr, Disp_E_Exception);
    EXPECT_EQ(error, std::u16string(wrong) + u" は無効なオブジェクト名です。");
  }
  // A label cannot hold controls: it has no pointer to give.
  TObj label = New(u"Label", form);
  EXPECT_FALSE(New(u"Edit", label, &hr, &error));
  EXPECT_EQ(error, scriptmsg::kMemberNotFound);
  EXPECT_FALSE(New(u"Edit", nullptr, &hr, &error));
  EXPECT_EQ(error, formmsg::kObjectRequired);
  // A forged number, and the number of a control that is gone, find nothing.
  auto forger = std::make_shared<TSink>();
  forger->Answers[u"getVCLPointer"] = TVariant(int(reinterpret_cast<intptr_t>(Widget(form)) & 0x7FFFFFFF));
  EXPECT_FALSE(New(u"Edit", forger, &hr, &error));
  EXPECT_EQ(error, formmsg::kBadParent);
  TObj panel = New(u"Panel", form);
  Call(panel, u"free");
  EXPECT_FALSE(New(u"Edit", panel, &hr, &error));
  EXPECT_EQ(error, formmsg::kControlGone);
  forger->Answers[u"getVCLPointer"] = Call(form, u"getVCLPointer");
  EXPECT_TRUE(New(u"Edit", forger));
}

// Written values come back clamped or encoded.
TEST_F(FormsTest, ValuesAreClampedAndEncoded) {
  TObj form = New(u"Form");
  struct TCase {
    const char16_t* Class;
    const char16_t* Member;
    TVariant Written, Read;
  } cases[] = {
      {u"Form", u"alphaBlendValue", 300, 255},
      {u"Form", u"alphaBlendValue", -5, 0},
      {u"Form", u"fontStyle", 15, 7},
      {u"Label", u"align", 9, 6},
      {u"Label", u"align", -1, 0},
      {u"Label", u"alignment", -1, 0},
      {u"Label", u"alignment", 7, 2},
      {u"Label", u"anchors", 31, 15},
      {u"Edit", u"passwordChar", u"ab", u"a"},
      {u"Edit", u"passwordChar", u"", u""},
      {u"ComboBox", u"dropDownList", true, true},
      {u"ComboBox", u"dropDownList", false, false},
      {u"Memo", u"scrollBars", 3, 3},
      {u"RadioGroup", u"columns", 40, 16},
      {u"CheckBox", u"color", int(0x00FF8000), int(0x00FF8000)},
      {u"Panel", u"color", int(0x80000005), int(0x80000005)},
  };
  for (const TCase& c : cases) {
    TObj o = std::u16string_view(c.Class) == u"Form" ? form : New(c.Class, form);
    const std::string what = QString::fromStdU16String(std::u16string(c.Class) + u"." + c.Member).toStdString();
    ASSERT_TRUE(o) << what;
    EXPECT_EQ(Put(o, c.Member, {c.Written}), S_Ok) << what;
    EXPECT_EQ(Call(o, c.Member), c.Read) << what;
  }
  // The edit-field style of a combo box is the one at creation.
  EXPECT_EQ(Call(New(u"ComboBox", form), u"dropDownList"), TVariant(false));
  // A colour the parent gives: read through the parent.
  TObj panel = New(u"Panel", form);
  TObj check = New(u"CheckBox", panel);
  Put(panel, u"color", {int(0x123456)});
  EXPECT_EQ(Call(check, u"color"), TVariant(int(0x123456)));
  Put(check, u"color", {int(0x654321)});
  EXPECT_EQ(Call(check, u"parentColor"), TVariant(false));
}

// A form owns its controls; a control object only refers to its control.
TEST_F(FormsTest, FreedControlsRaiseAndReleasedObjectsLeaveTheirControls) {
  TObj form = New(u"Form");
  TObj panel = New(u"Panel", form);
  TObj edit = New(u"Edit", panel);
  QPointer<QWidget> editWidget = Widget(edit);
  auto sink = std::make_shared<TSink>();
  Call(edit, u"setEvent", {TVariant(TObj(sink))});
  // Freeing the container frees what is on it; the objects then raise, never touch freed memory.
  Call(panel, u"free");
  Flush();
  EXPECT_TRUE(editWidget.isNull());
  std::u16string error;
  for (const char16_t* member : {u"text", u"left", u"getVCLPointer", u"setFocus", u"free"}) {
    EXPECT_EQ(Try(edit, member, {}, nullptr, &error), Disp_E_Exception) << QString::fromStdU16String(member).toStdString();
    EXPECT_EQ(error, formmsg::kControlGone);
  }
  EXPECT_EQ(Put(edit, u"text", {u"x"}, &error), Disp_E_Exception);

  // Releasing a control object leaves the control, which raises nothing from then on.
  TObj other = New(u"Edit", form);
  QPointer<QLineEdit> line = static_cast<QLineEdit*>(Widget(other));
  Call(other, u"setEvent", {TVariant(TObj(sink))});
  line->setText(QStringLiteral("one"));
  const int changes = sink->Count(u"onChange");
  EXPECT_EQ(changes, 1);
  other.reset();
  Flush();
  ASSERT_FALSE(line.isNull());
  line->setText(QStringLiteral("two"));
  EXPECT_EQ(sink->Count(u"onChange"), changes);

  // Releasing the form object destroys the form and all on it.
  QPointer<QWidget> formWidget = Widget(form);
  form.reset();
  Flush();
  EXPECT_TRUE(formWidget.isNull());
  EXPECT_TRUE(line.isNull());
}

// The list file format, and the list errors.
TEST_F(FormsTest, ListsSaveAndLoadTheirFiles) {
  TObj form = New(u"Form");
  const std::string path = FDir + "list.txt";
  for (const char16_t* name : {u"ListBox", u"ComboBox"}) {
    TObj list = New(name, form);
    Call(list, u"add", {u"a"});
    Call(list, u"add", {u"b"});
    Call(list, u"saveToFile", {TVariant(QString::fromStdString(path).toStdU16String())});
    EXPECT_EQ(Read(path), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));
    Call(list, u"clear");
    Call(list, u"loadFromFile", {TVariant(QString::fromStdString(path).toStdU16String())});
    EXPECT_EQ(Call(list, u"count"), TVariant(2));
    EXPECT_EQ(Call(list, u"itemText", {1}), TVariant(u"b"));
  }
  TObj memo = New(u"Memo", form);
  Put(memo, u"text", {u"one\r\ntwo"});
  Call(memo, u"saveToFile", {TVariant(QString::fromStdString(path).toStdU16String())});
  EXPECT_EQ(Read(path), std::string("\xFF\xFE" "o\0n\0e\0\r\0\n\0t\0w\0o\0", 18));
  // Marks of other encodings, and none (the locale's, UTF-8 here).
  const std::pair<std::string, std::u16string> files[] = {
      {"\xEF\xBB\xBF\xE3\x81\x82\nx\n", u"\u3042\r\nx"},
      {std::string("\xFE\xFF\x30\x42\0\r\0\n\0y", 10), u"\u3042\r\ny"},
      {"p\rq\r\n", u"p\r\nq"},
  };
  for (const auto& [bytes, text] : files) {
    const std::string p = Write("in.txt", bytes);
    Call(memo, u"loadFromFile", {TVariant(QString::fromStdString(p).toStdU16String())});
    EXPECT_EQ(Call(memo, u"text"), TVariant(text));
  }
  // One argument exactly; a missing file and an index outside the list raise.
  std::u16string error;
  for (const char16_t* name : {u"Memo", u"ComboBox", u"ListBox"}) {
    TObj o = New(name, form);
    EXPECT_EQ(Try(o, u"loadFromFile", {}), Disp_E_BadParamCount);
    EXPECT_EQ(Try(o, u"loadFromFile", {u"/nonexistent/x"}, nullptr, &error), Disp_E_Exception);
    EXPECT_EQ(error, u"/nonexistent/x" + std::u16string(formmsg::kCannotOpen));
  }
  TObj list = New(u"ListBox", form);
  Call(list, u"add", {u"only"});
  EXPECT_EQ(Try(list, u"itemText", {5}, nullptr, &error), Disp_E_Exception);
  EXPECT_EQ(error, u"リストのインデックスが範囲を超えています (5)");
  EXPECT_EQ(Try(list, u"remove", {-1}, nullptr, &error), Disp_E_Exception);
  EXPECT_EQ(error, u"リストのインデックスが範囲を超えています (-1)");
  EXPECT_EQ(Try(list, u"insert", {1, u"end"}), S_Ok);  // the end is a place to insert
  Call(list, u"exchange", {0, 1});
  EXPECT_EQ(Call(list, u"indexOf", {u"only"}), TVariant(1));
  EXPECT_EQ(Call(list, u"indexOf", {u"ONLY"}), TVariant(-1));
  TObj lines = New(u"Memo", form);
  Call(lines, u"add", {u"x"});
  Call(lines, u"add", {u"y"});
  Call(lines, u"move", {0, 1});
  EXPECT_EQ(Call(lines, u"text"), TVariant(u"y\r\nx"));
}

// Docking and anchors on a real form: the script resizes the form, the controls follow.
TEST_F(FormsTest, AlignAndAnchorsFollowTheParent) {
  TObj form = New(u"Form");
  Put(form, u"width", {400});
  Put(form, u"height", {300});
  TObj top = New(u"Panel", form);
  Put(top, u"height", {40});
  Put(top, u"align", {1});
  TObj client = New(u"Memo", form);
  Put(client, u"align", {5});
  TObj bottom = New(u"Panel", form);
  Put(bottom, u"height", {50});
  Put(bottom, u"align", {2});
  TObj ok = New(u"Button", bottom);
  Put(ok, u"left", {300});
  Put(ok, u"anchors", {1 | 4});  // top, right
  auto rect = [](const TObj& o) {
    return std::vector<TVariant>{Call(o, u"left"), Call(o, u"top"), Call(o, u"width"), Call(o, u"height")};
  };
  EXPECT_EQ(rect(top), (std::vector<TVariant>{0, 0, 400, 40}));
  EXPECT_EQ(rect(bottom), (std::vector<TVariant>{0, 250, 400, 50}));
  EXPECT_EQ(rect(client), (std::vector<TVariant>{0, 40, 400, 210}));
  Put(form, u"width", {500});
  Put(form, u"height", {320});
  EXPECT_EQ(rect(top), (std::vector<TVariant>{0, 0, 500, 40}));
  EXPECT_EQ(rect(bottom), (std::vector<TVariant>{0, 270, 500, 50}));
  EXPECT_EQ(rect(client), (std::vector<TVariant>{0, 40, 500, 230}));
  EXPECT_EQ(Call(ok, u"left"), TVariant(400));
  // Hidden, the bottom panel gives its room to the client control.
  Put(bottom, u"visible", {false});
  EXPECT_EQ(Call(client, u"height"), TVariant(280));
  // A label that sized itself to a larger font keeps that size when its parent is resized.
  TObj label = New(u"Label", top);
  Put(label, u"caption", {u"some text"});
  Put(label, u"left", {10});
  const int64_t plain = Call(label, u"width").AsInt();
  Put(label, u"fontSize", {30});
  const int64_t big = Call(label, u"width").AsInt();
  EXPECT_GT(big, plain);
  Put(form, u"width", {600});
  EXPECT_EQ(Call(label, u"width"), TVariant(big));
}

// Tab follows tabOrder, into containers, past controls that are no tab stops.
TEST_F(FormsTest, TabOrderIsThePositionAmongSiblings) {
  TObj form = New(u"Form");
  TObj a = New(u"Edit", form), b = New(u"Edit", form), panel = New(u"Panel", form), c = New(u"Button", panel);
  TObj label = New(u"Label", form);
  EXPECT_EQ(Call(a, u"tabOrder"), TVariant(0));
  EXPECT_EQ(Call(panel, u"tabOrder"), TVariant(2));
  Put(panel, u"tabOrder", {0});
  Put(b, u"tabStop", {false});
  Put(a, u"tabOrder", {99});  // past the end: last
  EXPECT_EQ(Call(a, u"tabOrder"), TVariant(2));
  EXPECT_EQ(Call(b, u"tabOrder"), TVariant(1));
  TVclRegistry& registry = TVclRegistry::Of(Host());
  EXPECT_EQ(registry.TabSequence(Widget(form)), (std::vector<QWidget*>{Widget(c), Widget(a)}));
  (void)label;
}

// Key events: the key press handler's result replaces, swallows or leaves the character.
TEST_F(FormsTest, KeyPressResultReplacesTheCharacter) {
  TObj form = New(u"Form");
  struct TCase {
    const char* Name;
    std::function<TVariant(std::vector<TVariant>&)> Handler;  // none: no onKeyPress at all
    const char16_t* Expected;
  } cases[] = {
      {"upper", [](std::vector<TVariant>& a) { return TVariant(int(QChar(char16_t(a[0].AsInt())).toUpper().unicode())); }, u"AB"},
      {"nothing swallows", [](std::vector<TVariant>&) { return TVariant(); }, u""},
      {"same", [](std::vector<TVariant>& a) { return a[0]; }, u"ab"},
      {"not a number", [](std::vector<TVariant>&) { return TVariant(u"x"); }, u"ab"},
      {"low byte", [](std::vector<TVariant>&) { return TVariant(0x100 + 'z'); }, u"zz"},
      {"no handler", nullptr, u"ab"},
  };
  for (const TCase& c : cases) {
    for (const char16_t* kind : {u"Edit", u"Memo", u"ComboBox"}) {
      TObj o = New(kind, form);
      auto sink = std::make_shared<TSink>();
      if (c.Handler) sink->Handlers[u"onKeyPress"] = c.Handler;
      Call(o, u"setEvent", {TVariant(TObj(sink))});
      QTest::keyClicks(Widget(o), QStringLiteral("ab"));
      EXPECT_EQ(Call(o, u"text"), TVariant(c.Expected)) << c.Name;
      // Key down and up carry the virtual key and the three shift states.
      ASSERT_EQ(sink->Count(u"onKeyDown"), 2) << c.Name;
      EXPECT_EQ(sink->Calls[0].Args, (std::vector<TVariant>{0x41, false, false, false}));
    }
  }
}

// Events without arguments of their own get one missing argument from JScript; the combo box's list
// events get none; a failing handler changes nothing.
TEST_F(FormsTest, SimpleEventsCarryTheMissingArgument) {
  TObj form = New(u"Form");
  TObj check = New(u"CheckBox", form), combo = New(u"ComboBox", form), edit = New(u"Edit", form);
  auto sink = std::make_shared<TSink>();
  for (const TObj& o : {check, combo, edit}) Call(o, u"setEvent", {TVariant(TObj(sink))});
  Put(check, u"checked", {true});
  Put(edit, u"text", {u"x"});
  static_cast<QComboBox*>(Widget(combo))->showPopup();
  static_cast<QComboBox*>(Widget(combo))->hidePopup();
  std::vector<std::u16string> names;
  for (const TSink::TCall& call : sink->Calls) {
    names.push_back(call.Name);
    const bool listEvent = call.Name == u"onDropDown" || call.Name == u"onCloseUp";
    EXPECT_EQ(call.Args.size(), listEvent ? 0u : 1u) << QString::fromStdU16String(call.Name).toStdString();
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"onClick", u"onChange", u"onDropDown", u"onCloseUp"}));
  // An empty sink stops events.
  Call(check, u"setEvent", {TVariant()});
  Put(check, u"checked", {false});
  EXPECT_EQ(sink->Count(u"onClick"), 1);
}

// Every class forwards exactly the events it lists: each control is made to do everything any event
// stands for (shown, clicked, double-clicked, pointed at, focused and left, typed into, its list opened
// and closed, closed), and the sink must hear each listed event and nothing else.
TEST_F(FormsTest, EachClassForwardsExactlyItsEvents) {
  const std::set<std::u16string> editEvents{u"onChange", u"onClick", u"onDblClick", u"onEnter",
                                            u"onExit",   u"onKeyDown", u"onKeyPress", u"onKeyUp"};
  const std::set<std::u16string> containerEvents{u"onClick", u"onDblClick", u"onEnter", u"onExit"};
  const std::map<std::u16string, std::set<std::u16string>> table = {
      {u"Form", {u"onClose", u"onCloseQuery", u"onShow"}},
      {u"Label", {u"onClick", u"onDblClick", u"onMouseEnter", u"onMouseLeave"}},
      {u"Edit", editEvents},
      {u"Memo", editEvents},
      {u"Button", {u"onClick", u"onEnter", u"onExit"}},
      {u"ComboBox", {u"onChange", u"onClick", u"onDblClick", u"onCloseUp", u"onDropDown", u"onEnter", u"onExit",
                     u"onKeyDown", u"onKeyPress", u"onKeyUp"}},
      {u"ListBox", {u"onClick", u"onDblClick", u"onEnter", u"onExit", u"onKeyDown", u"onKeyPress", u"onKeyUp"}},
      {u"CheckBox", {u"onClick", u"onEnter", u"onExit", u"onKeyDown", u"onKeyPress", u"onKeyUp"}},
      {u"Panel", containerEvents},
      {u"GroupBox", containerEvents},
      {u"RadioButton", {u"onClick", u"onDblClick", u"onEnter", u"onExit", u"onKeyDown", u"onKeyPress", u"onKeyUp"}},
      {u"RadioGroup", {u"onClick", u"onEnter", u"onExit"}},
  };
  for (const auto& [kind, expected] : table) {
    const std::string label = QString::fromStdU16String(kind).toStdString();
    TObj form = New(u"Form");
    auto* dialog = static_cast<QDialog*>(Widget(form));
    TObj outside = New(u"Button", form);
    TObj obj = kind == u"Form" ? form : New(kind, form);
    QWidget* w = Widget(obj);
    if (kind == u"ComboBox" || kind == u"ListBox" || kind == u"RadioGroup")
      for (const char16_t* item : {u"a", u"b"}) Call(obj, u"add", {TVariant(item)});
    // A container is entered when something on it takes the focus.
    TObj inner = kind == u"Panel" || kind == u"GroupBox" ? New(u"Edit", obj) : nullptr;
    Put(obj, u"left", {0});
    Put(obj, u"top", {40});
    Put(obj, u"width", {150});
    Put(obj, u"height", {80});
    auto sink = std::make_shared<TSink>();
    sink->Answers[u"onCloseQuery"] = TVariant(true);
    sink->Handlers[u"onKeyPress"] = [](std::vector<TVariant>& args) { return args[0]; };
    Call(obj, u"setEvent", {TVariant(TObj(sink))});

    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog)) << label;
    QWidget* focusTarget = inner ? Widget(inner) : w;
    QWidget* mouseTarget = w;
    QPoint at = w->rect().center();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) mouseTarget = area->viewport();
    if (auto* list = qobject_cast<QListWidget*>(w)) at = list->visualItemRect(list->item(1)).center();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) mouseTarget = combo->lineEdit();
    if (kind == u"RadioGroup") {
      auto* group = static_cast<TVclRadioGroupWidget*>(w);
      focusTarget = mouseTarget = group->Button(1);
      at = mouseTarget->rect().center();
    }
    if (mouseTarget != w && kind != u"ListBox") at = mouseTarget->rect().center();
    // A check or radio button takes clicks on its mark only, at its left.
    if (qobject_cast<QCheckBox*>(mouseTarget) || qobject_cast<QRadioButton*>(mouseTarget))
      at = QPoint(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 1, mouseTarget->height() / 2);

    focusTarget->setFocus();
    QCoreApplication::processEvents();
    Widget(outside)->setFocus();
    QCoreApplication::processEvents();
    focusTarget->setFocus();
    QCoreApplication::processEvents();
    QTest::mouseClick(mouseTarget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(mouseTarget, Qt::LeftButton, {}, at);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Down);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      combo->showPopup();
      combo->hidePopup();
    }
    dialog->close();
    QCoreApplication::processEvents();

    std::set<std::u16string> heard;
    for (const TSink::TCall& call : sink->Calls) heard.insert(call.Name);
    std::string got;
    for (const std::u16string& name : heard) got += QString::fromStdU16String(name).toStdString() + " ";
    EXPECT_EQ(heard, expected) << label << " heard: " << got;
  }
}

// Modal forms: a button's modal result, Enter and Escape through the default and cancel buttons,
// the close box, and a close query that says no.
TEST_F(FormsTest, ShowModalReturnsHowTheFormWasClosed) {
  TObj form = New(u"Form");
  TObj edit = New(u"Edit", form);
  TObj ok = New(u"Button", form), cancel = New(u"Button", form);
  Put(ok, u"modalResult", {1});
  Put(ok, u"defaultBtn", {true});
  Put(cancel, u"modalResult", {2});
  Put(cancel, u"cancelBtn", {true});
  auto dialog = static_cast<QDialog*>(Widget(form));
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    int Result;
  } cases[] = {
      {"button", [&] { static_cast<QPushButton*>(Widget(ok))->click(); }, 1},
      {"enter in the edit", [&] { QTest::keyClick(Widget(edit), Qt::Key_Return); }, 1},
      {"escape", [&] { QTest::keyClick(Widget(edit), Qt::Key_Escape); }, 2},
      {"close box", [&] { dialog->close(); }, 2},
      {"close method", [&] { Call(form, u"close"); }, 2},
  };
  for (const TCase& c : cases) {
    QTimer::singleShot(0, dialog, c.Act);
    EXPECT_EQ(Call(form, u"showModal"), TVariant(c.Result)) << c.Name;
    EXPECT_FALSE(dialog->isVisible()) << c.Name;
  }
  // A close query that returns nothing keeps the form open; true lets it close.
  auto sink = std::make_shared<TSink>();
  int asked = 0;
  sink->Handlers[u"onCloseQuery"] = [&](std::vector<TVariant>& args) {
    EXPECT_EQ(args, (std::vector<TVariant>{true}));
    return ++asked == 1 ? TVariant() : TVariant(true);
  };
  Call(form, u"setEvent", {TVariant(TObj(sink))});
  QTimer::singleShot(0, dialog, [&] {
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
  });
  EXPECT_EQ(Call(form, u"showModal"), TVariant(2));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(sink->Count(u"onShow"), 1);
  EXPECT_EQ(sink->Count(u"onClose"), 1);
}

// A whole script: events call back into the engine while it waits in showModal, and everything the
// run made is gone when the run ends.
TEST_F(FormsTest, ScriptFormRunsAndGoesWithItsRun) {
  TScriptHost& host = Host();
  TWideEditor* doc = TNewEdit(Form()).NewDocument(0);
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    QLineEdit* edit = modal->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  host.RunText(u"JScript",
               u"var f = VCL.newVCLObject('Form');\n"
               u"f.caption = 'Upper';\n"
               u"var e = VCL.newVCLObject('Edit', f);\n"
               u"var b = VCL.newVCLObject('Button', f);\n"
               u"b.modalResult = 1; b.defaultBtn = true;\n"
               u"e.setEvent({ onKeyPress: function (k) { return String.fromCharCode(k).toUpperCase().charCodeAt(0); } });\n"
               u"f.setEvent(f);\n"  // an object of the program as its own sink: it has no handlers
               u"var r = f.showModal();\n"
               u"Documents.NewActiveDocument().Caret.Text = r + ':' + e.text;\n",
               u"");
  EXPECT_TRUE(FDialogs.Asked().empty()) << QString::fromStdU16String(FDialogs.Asked()[0].Message).toStdString();
  EXPECT_EQ(doc->GetText(), u"1:AB");
  Flush();
  EXPECT_TRUE(Form().findChildren<TVclFormWidget*>().isEmpty());
}

// Handles: a form's is its window id; VCL's own is not served.
TEST_F(FormsTest, HandlesAreWindowIdsAndVclHandleIsNotServed) {
  TObj form = New(u"Form");
  EXPECT_EQ(Call(form, u"handle"), TVariant(uint32_t(Widget(form)->winId())));
  TVariant r;
  std::u16string error;
  std::vector<TVariant> none;
  EXPECT_EQ(FVcl->CallByName(u"handle", none, r, error), Disp_E_MemberNotFound);
  EXPECT_TRUE(FVcl->Complete());
}

// Every member of every class answers when called with its declared kind and argument count.
TEST_F(FormsTest, EveryMemberOfEveryClassAnswers) {
  TObj form = New(u"Form");
  std::vector<TObj> objects{form};
  for (const char16_t* name : {u"Label", u"Edit", u"Memo", u"Button", u"ComboBox", u"ListBox", u"CheckBox", u"Panel",
                               u"GroupBox", u"RadioButton", u"RadioGroup"})
    objects.push_back(New(name, form));
  // The members whose placeholder arguments cannot be right: list items on empty lists, file names.
  static const std::set<std::string> mayRaise = {"remove", "move", "exchange", "itemText", "lines", "saveToFile",
                                                 "loadFromFile", "setFocusControl"};
  std::set<std::string> freed;
  for (const TObj& obj : objects) {
    const TInterfaceInfo& info = obj->Interface();
    EXPECT_TRUE(obj->Complete()) << info.Name();
    for (int i = 0; i < info.MemberCount(); ++i) {
      const TScripMember& m = info.Member(i);
      const std::string name = std::string(info.Name()) + "." + m.Name;
      // Ending the form or the control, or waiting for the user, comes not at all.
      if (std::string_view(m.Name) == "free" || std::string_view(m.Name) == "showModal") continue;
      auto call = [&](TCallKind kind, int extra) {
        std::vector<TVariant> args;
        for (unsigned a = 0; a < m.ArgCount; ++a) {
          const unsigned short t = m.Args[a].Type;
          args.push_back(t == stBstr ? TVariant(u"/nonexistent/x") : t == stBool ? TVariant(true) : TVariant(0));
        }
        if (extra) args.push_back(kind == TCallKind::Put && m.Type == stBstr ? TVariant(u"v") : TVariant(1));
        TVariant result;
        std::u16string error;
        const THResult hr = obj->Invoke(m.Id, kind, args, result, error);
        EXPECT_NE(hr, Disp_E_MemberNotFound) << name;
        EXPECT_NE(hr, Disp_E_BadParamCount) << name;
        EXPECT_NE(hr, E_NotImpl) << name;
        if (hr == Disp_E_Exception) {
          EXPECT_TRUE(mayRaise.count(m.Name)) << name << ": " << QString::fromStdU16String(error).toStdString();
        }
      };
      if (m.Kind == smMethod) call(TCallKind::Method, 0);
      else call(TCallKind::Get, 0);
      if (m.Kind == smGetPut) call(TCallKind::Put, 1);
    }
  }
  // free last: every object, the form at the end.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) EXPECT_EQ(Try(*it, u"free", {}), S_Ok);
}

}  // namespace qarvin
