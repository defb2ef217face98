/*
 * Drives the completion popup with real key events and checks the resulting text, caret and list.
 * A test shows the form, writes or removes a dictionary under the user data folder, opens a
 * document whose extension selects the file type, and then types. Keys go to the editor until a
 * popup is open and to the popup's list after that. Closing is followed by Pump(), so that pending
 * events are handled before the popup is looked up again.
 */
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "ShellFixture.h"
#include "settings/Settings.h"
#include "shell/tools/CompForm.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

class CompletionTest : public ShellFixture {
 protected:
  // A document of the type that Name's extension selects, completion switched on.
  TWideEditor* Document(const std::string& name) {
    TWideEditor* e = Open(Write(name, ""));
    // An expectation, because gtest's ASSERT macros need a function that returns void and this one
    // returns the editor.
    EXPECT_NE(e, nullptr);
    e->FileType()->Options.CompletionEnabled = 1;
    e->setFocus();
    return e;
  }
  // Creates the folders on the way, as for "HTML/h1.xml", and overwrites a dictionary that is
  // already there. The stream is a temporary, so the file is closed and complete before the next
  // key is sent.
  void Dictionary(const std::string& relative, const std::string& xml) {
    const std::string path = FFolders.UserDataDir + "Complete/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << xml;
  }
  // Null while no popup is open. The key helpers below use the result unchecked, so a test asserts
  // that a popup exists before it sends keys to it.
  TCompForm* Popup() { return CompletionOf(Form())->Current(); }
  void Key(TWideEditor* e, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(e, key, mods); }
  void PopupKeys(const QString& keys) { QTest::keyClicks(Popup()->List(), keys); }
  void PopupKey(Qt::Key key) { QTest::keyClick(Popup()->List(), key); }
  QString SelectedWord() {
    const TCompRec* r = Popup()->Selected();
    return r ? QString::fromStdU16String(r->Word) : QString();
  }
};

TEST_F(CompletionTest, CtrlSpaceCompletesTheWordBegunAsOneEdit) {
  Shown();
  TWideEditor* e = Document("a.cpp");  // the shipped C++ dictionary, made from the type's keywords
  QTest::keyClicks(e, QStringLiteral("x = ret"));
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(SelectedWord(), QStringLiteral("return"));
  PopupKey(Qt::Key_Return);
  Pump();
  EXPECT_EQ(e->GetText(), u"x = return");
  EXPECT_EQ(e->Strings().CaretPos(), 10);
  EXPECT_EQ(Popup(), nullptr);
  // A single undo gives back the typed "ret", so replacing it with "return" must be one edit and
  // not a deletion plus an insertion.
  e->Undo();
  EXPECT_EQ(e->GetText(), u"x = ret");
  // Ctrl+Space stayed with the editor: the completion switch was not toggled by its shortcut.
  EXPECT_TRUE(e->FileType()->Options.CompletionEnabled);
}

TEST_F(CompletionTest, NoDictionaryOrCompletionOffShowsNothingAndAddsNoSpace) {
  Shown();
  TWideEditor* e = Document("a.cpp");
  // The dictionary goes after the document was opened, so completion must notice the missing file
  // when it is asked for. Further down, a dictionary without entries has the same result.
  std::filesystem::remove(FFolders.UserDataDir + "Complete/C++.xml");
  QTest::keyClicks(e, QStringLiteral("re"));
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"re");
  Dictionary("C++.xml", "<complete/>");
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"re");
}

TEST_F(CompletionTest, TypingFiltersWithoutRegardToCaseUnderTheKeyRules) {
  Shown();
  Dictionary("C++.xml", R"(<complete><tag element="RETURN" hint="leave"/><tag element="register"/>
    <tag element="rect2"/><tag element="while"/><tag element="x-ray"/></complete>)");
  TWideEditor* e = Document("a.cpp");
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(SelectedWord(), QString());  // nothing typed: the whole list, nothing selected
  EXPECT_EQ(Popup()->Model().rowCount(), 5);
  PopupKeys(QStringLiteral("1"));  // a digit first goes nowhere
  PopupKeys(QStringLiteral("-"));  // so does a hyphen
  EXPECT_EQ(e->GetText(), u"");
  PopupKeys(QStringLiteral("re"));
  EXPECT_EQ(e->GetText(), u"re");
  EXPECT_EQ(Popup()->Model().rowCount(), 3);
  // Three words begin with "re". Ordered without regard to case they are rect2, register and
  // RETURN, so the first is selected; a further "t" leaves RETURN alone.
  EXPECT_EQ(SelectedWord(), QStringLiteral("rect2"));
  PopupKeys(QStringLiteral("t"));
  EXPECT_EQ(SelectedWord(), QStringLiteral("RETURN"));
  PopupKey(Qt::Key_Backspace);
  EXPECT_EQ(e->GetText(), u"re");
  PopupKeys(QStringLiteral("c2"));  // a digit after a letter enters the text
  EXPECT_EQ(e->GetText(), u"rec2");
  PopupKeys(QStringLiteral("!"));  // any other character stays with the list
  EXPECT_EQ(e->GetText(), u"rec2");
  PopupKeys(QStringLiteral("q"));  // no match: the whole list, nothing selected
  EXPECT_EQ(Popup()->Model().rowCount(), 5);
  PopupKey(Qt::Key_Return);  // nothing selected: the popup closes
  Pump();
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"rec2q");
  // Escape closes without inserting.
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(Popup(), nullptr);
  PopupKey(Qt::Key_Escape);
  Pump();
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"rec2q");
}

TEST_F(CompletionTest, TagStartOpensElementsAndAClosingTagKeepsItsSlash) {
  Shown();
  Dictionary("HTML.xml", R"(<complete><tag element="div"/><tag element="body"/></complete>)");
  TWideEditor* e = Document("a.html");
  QTest::keyClicks(e, QStringLiteral("<"));
  ASSERT_NE(Popup(), nullptr);
  // The slash goes into the text without closing the popup, and the "d" after it filters the list.
  // The insertion keeps the slash and adds the tag end, with the caret at 5, just before it.
  PopupKeys(QStringLiteral("/d"));
  EXPECT_EQ(SelectedWord(), QStringLiteral("div"));
  PopupKey(Qt::Key_Return);
  Pump();
  EXPECT_EQ(e->GetText(), u"</div>");
  EXPECT_EQ(e->Strings().CaretPos(), 5);  // before the tag end
  // With no dictionary the tag start still goes in.
  std::filesystem::remove(FFolders.UserDataDir + "Complete/HTML.xml");
  e->SetSelStart(e->TextLength());
  QTest::keyClicks(e, QStringLiteral("<"));
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"</div><");
}

TEST_F(CompletionTest, AttributeWithValuesOpensTheValuePopupBetweenTheQuotes) {
  Shown();
  Dictionary("HTML/h1.xml", R"(<complete><attr name="align"><value>right</value><value>center</value></attr>
    <attr name="hidden" type="1"/></complete>)");
  TWideEditor* e = Document("a.html");
  // The text is set, not typed, since a typed "<" would open the element popup by itself.
  e->SetText(u"<h1");
  e->SetSelStart(3);
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"<h1 ");
  PopupKeys(QStringLiteral("a"));
  PopupKey(Qt::Key_Return);
  Pump();
  EXPECT_EQ(e->GetText(), u"<h1 align=\"\"");
  // "<h1 " takes 4 characters, "align" ends at 9, and the equals sign and first quote bring the
  // caret to 11, between the quotes.
  EXPECT_EQ(e->Strings().CaretPos(), 11);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(Popup()->objectName(), QStringLiteral("TValueForm"));
  PopupKeys(QStringLiteral("c"));
  PopupKey(Qt::Key_Return);
  Pump();
  EXPECT_EQ(e->GetText(), u"<h1 align=\"center\"");
  // Outside a tag nothing opens and no space goes in.
  e->SetText(u"<h1>x");
  e->SetSelStart(5);
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(e->GetText(), u"<h1>x");
}

TEST_F(CompletionTest, ThePopupSizeIsRememberedWithinItsBounds) {
  TQarvinMainForm& form = Shown();
  TWideEditor* e = Document("a.cpp");
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(Popup(), nullptr);
  EXPECT_EQ(Popup()->size(), QSize(250, 250));
  // Both sides are out of range: the width 2000 is remembered as 800 and the height 50 as 100.
  Popup()->resize(2000, 50);
  PopupKey(Qt::Key_Escape);
  Pump();
  const TCompleteSize size = TSettings::ReadCompleteSize(form.Settings());
  EXPECT_EQ(size.ListWidth, 800);
  EXPECT_EQ(size.Height, 100);
}

}  // namespace
}  // namespace qarvin
