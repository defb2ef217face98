// The file-type dialog on a real main window: edits reach the documents only on OK.
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <set>

#include "ShellFixture.h"
#include "settings/ProfileFile.h"
#include "shell/settingsui/FileTypeDialog.h"
#include "shell/settingsui/SettingsUi.h"
#include "syntax/Foundation.h"

namespace qarvin {
namespace {

class TypeDialog : public ShellFixture {
 protected:
  void TearDown() override {
    // Pick() leaves its hook in a static member that outlives the window. Without this reset a
    // later test that clicks a colour button would silently receive the old colour.
    TColorButton::PickHook = nullptr;
    ShellFixture::TearDown();
  }
  // Runs ActTypeSet with the dialog answered by Fill (OK when it returns true).
  void Run(std::function<bool(TFileTypeDialog&)> fill) {
    // Exactly one dialog must pass through the hook. Message prompts are answered by FDialogs and
    // do not count here. The counter can be captured by reference because the dialog is finished
    // when Execute returns.
    int seen = 0;
    Form().DialogShown = [&seen, fill](QDialog& d) {
      ++seen;
      auto* dialog = qobject_cast<TFileTypeDialog*>(&d);
      EXPECT_TRUE(dialog);
      return dialog && fill(*dialog);
    };
    EXPECT_TRUE(Form().Execute("ActTypeSet"));
    EXPECT_EQ(seen, 1);
  }
  // Call this before Pick(), as the colour buttons act on the current item of the list. A failed
  // assertion leaves only this helper, and the calling test goes on.
  static void SelectColorItem(QDialog& d, const QString& name) {
    auto* items = d.findChild<QListWidget*>(QStringLiteral("ColorItems"));
    ASSERT_TRUE(items);
    const auto found = items->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    items->setCurrentItem(found[0]);
  }
  // The hook stands in for the colour chooser: it stores the value and returns true, which counts
  // as accepting it. It stays installed until the next Pick() or TearDown().
  static void Pick(QDialog& d, const char* button, uint32_t value) {
    TColorButton::PickHook = [value](uint32_t& v) {
      v = value;
      return true;
    };
    auto* b = d.findChild<TColorButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b);
    b->click();
  }
  // Returns the raw content of the profile file, fit both for a byte comparison and for parsing
  // with ReadProfile().
  std::string ProfileBytes(const char* name) { return Read(FFolders.UserDataDir + "FileType/" + name + ".qfd"); }
};

TEST_F(TypeDialog, OkRecoloursOpenDocumentsAndWritesTheProfile) {
  TWideEditor* e = Open(Write("a.cpp", "int x = 42;\n"));
  ASSERT_TRUE(e);
  const TFoundation* before = e->FileType();
  ASSERT_EQ(before->Options.TypeName, u"C++");
  Run([](TFileTypeDialog& d) {
    EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("Types"))->currentRow(), 1);  // the document's type
    SelectColorItem(d, QStringLiteral("半角数字"));
    Pick(d, "ItemFore", 0x0000FF);
    // The copy changed, the document's type did not.
    EXPECT_EQ(d.Types().Profile(1)->Colors.Items(ciDigit)->Fore, 0x0000FFu);
    return true;
  });
  const TFoundation* after = e->FileType();
  ASSERT_TRUE(after);
  // The type is fetched again after OK and must be the very object in the main window's list, not
  // the copy the dialog worked on.
  EXPECT_EQ(after, Form().FoundList().Profile(1));
  EXPECT_EQ(after->Colors.Items(ciDigit)->Fore, 0x0000FFu);
  TFoundation disk;
  // Parsing the file into a fresh object shows that the colour reached the disk and not just the
  // list in memory.
  ASSERT_EQ(ReadProfile(ProfileBytes("C++"), disk), TProfileRead::Complete);
  EXPECT_EQ(disk.Colors.Items(ciDigit)->Fore, 0x0000FFu);
  EXPECT_TRUE(FDialogs.Done());
}

TEST_F(TypeDialog, CancelChangesNothingInMemoryOrOnDisk) {
  TWideEditor* e = Open(Write("a.cpp", "int x;\n"));
  const TFoundation* before = e->FileType();
  // Both files are read before the dialog opens, so that any write made in spite of Cancel shows
  // up as a difference.
  const std::string bytes = ProfileBytes("C++");
  const std::string settings = Read(FFolders.SettingsFile);
  Run([](TFileTypeDialog& d) {
    SelectColorItem(d, QStringLiteral("半角数字"));
    Pick(d, "ItemFore", 0x0000FF);
    d.findChild<QPlainTextEdit*>(QStringLiteral("Keywords"))->appendPlainText(QStringLiteral("qarvin_word"));
    return false;
  });
  EXPECT_EQ(e->FileType(), before);
  // This also shows that the picked colour is not what the type starts with, so finding it after
  // OK in the test above means something.
  EXPECT_NE(before->Colors.Items(ciDigit)->Fore, 0x0000FFu);
  EXPECT_EQ(ProfileBytes("C++"), bytes);
  EXPECT_EQ(Read(FFolders.SettingsFile), settings);
}

TEST_F(TypeDialog, AnAddedKeywordIsColouredAndOthersKeepTheirColours) {
  TWideEditor* e = Open(Write("a.cpp", "qarvin_word;\n"));
  const std::u16string text = u"qarvin_word";
  Run([](TFileTypeDialog& d) {
    d.findChild<QPlainTextEdit*>(QStringLiteral("Keywords"))->appendPlainText(QStringLiteral("qarvin_word"));
    return true;
  });
  const TReserveList& words = e->FileType()->ReserveList;
  const int found = words.MatchAt(text.data(), static_cast<ptrdiff_t>(text.size()), 0);
  // MatchAt() returns the index of the matching entry, or a negative number for none. The
  // assertion keeps a negative result from turning into a huge index in the cast below.
  ASSERT_GE(found, 0);
  EXPECT_EQ(words.Items(static_cast<size_t>(found))->Word, text);
  // The shipped C++ type colours two groups of words differently; both survive.
  std::set<uint32_t> colours;
  for (size_t i = 0; i < words.Count(); ++i) colours.insert(words.Items(i)->Fore);
  EXPECT_GE(colours.size(), 2u);
}

TEST_F(TypeDialog, ABadPatternIsRefusedWithTheLibrarysReason) {
  Form();
  const std::string bytes = ProfileBytes("Text");
  FDialogs.Expect(u"設定値が正しくありません。", TModalResult::Ok);
  Run([](TFileTypeDialog& d) {
    d.SelectType(0);
    d.findChild<QPushButton*>(QStringLiteral("PatternAdd"))->click();
    auto* table = d.findChild<QTableWidget*>(QStringLiteral("Patterns"));
    // The opening parenthesis is never closed, so the pattern cannot compile. Although the dialog
    // is answered with OK, neither the profile file nor the list in memory may change, and the
    // message has to quote the pattern.
    table->item(table->rowCount() - 1, 0)->setText(QStringLiteral("(abc"));
    return true;
  });
  ASSERT_TRUE(FDialogs.Done());
  EXPECT_NE(FDialogs.Asked().back().Message.find(u"(abc"), std::u16string::npos);
  EXPECT_EQ(ProfileBytes("Text"), bytes);
  EXPECT_EQ(Form().FoundList().Profile(0)->KeywordList.Count(), 0u);
}

TEST_F(TypeDialog, TypeListNamingDeletingAndOrder) {
  Form();
  const size_t count = Form().FoundList().ProfileCount();
  // The answers are queued in the order the questions come: the copy asks for a name first, and
  // the deletion is tried last.
  FDialogs.Expect(u"この名前は使えません。", TModalResult::Ok);  // "c++" is taken (case ignored)
  FDialogs.Expect(u"削除できません。", TModalResult::Ok);        // the default type stays
  Run([](TFileTypeDialog& d) {
    // "c++" is refused, so the name is asked for again and "Mine" is taken. With no answers left
    // the hook returns false, which ends the asking instead of repeating it forever.
    std::vector<QString> answers = {QStringLiteral("c++"), QStringLiteral("Mine")};
    d.AskName = [&answers](const QString&, QString& name) {
      if (answers.empty()) return false;
      name = answers.front();
      answers.erase(answers.begin());
      return true;
    };
    d.SelectType(1);
    d.findChild<QPushButton*>(QStringLiteral("TypeCopy"))->click();
    // The fresh copy is the current type, so this button moves the copy and not the C++ type it
    // came from.
    d.findChild<QPushButton*>(QStringLiteral("TypeUp"))->click();
    d.SelectType(0);
    d.findChild<QPushButton*>(QStringLiteral("TypeDelete"))->click();
    return true;
  });
  ASSERT_TRUE(FDialogs.Done());
  TFoundList& types = Form().FoundList();
  ASSERT_EQ(types.ProfileCount(), count + 1);
  // The copy is appended at index count and moved up once. With 5 types at first it lands at 5 and
  // ends at 4, which is count - 1. The refused deletion leaves the total at count + 1.
  const TFoundation* mine = types.Profile(count - 1);
  EXPECT_EQ(mine->Options.TypeName, u"Mine");
  EXPECT_EQ(mine->Options.Extensions, types.Profile(1)->Options.Extensions);  // a copy of C++
  // The saved list of names must follow the new order too, not just the list in memory.
  const std::vector<std::u16string> names = TSettings::ReadFileTypes(Form().Settings());
  EXPECT_EQ(names[count - 1], u"Mine");
  TFoundation disk;
  EXPECT_EQ(ReadProfile(ProfileBytes("Mine"), disk), TProfileRead::Complete);
}

}  // namespace
}  // namespace qarvin
