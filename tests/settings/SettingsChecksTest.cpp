/*
 * Checks what the settings dialogs rely on before and while saving: key clashes, the rules for
 * type values, word lists, and writing profiles and the settings file. The check functions return
 * a message when a value is refused and nothing when it is accepted, so EXPECT_FALSE means
 * success. The save functions likewise report failures through what they return. The last test
 * writes options into a document, passes it through bytes and reads them back with TSettings.
 */
#include "settings/SettingsChecks.h"

#include <gtest/gtest.h>

#include "settings/ProfileFile.h"
#include "settings/SettingsValues.h"
#include "settings/SettingsWriters.h"
#include "TestUtil.h"

namespace qarvin {
namespace {

using test::ReadFile;
using test::TTempDir;

TEST(KeyClashes, ReportsEveryKeyHeldTwiceAndIgnoresNoKey) {
  const std::vector<TKeyHolder> holders = {
      {u"ActFileNew", kCtrlKey | 'N'}, {u"ActFind", kCtrlKey | 'F'}, {u"Tool: grep", kCtrlKey | 'N'},
      {u"ActCut", 0},                  {u"ActCopy", 0},              {u"Help: man", kCtrlKey | 'N'},
  };
  // The result maps a key to the positions of its holders. Ctrl+N is held at 0, 2 and 5. The two
  // commands with key 0 have no key and so do not clash.
  const auto clashes = FindKeyClashes(holders);
  ASSERT_EQ(clashes.size(), 1u);
  EXPECT_EQ(clashes.begin()->first, kCtrlKey | 'N');
  EXPECT_EQ(clashes.begin()->second, (std::vector<size_t>{0, 2, 5}));
  // The last argument leaves one holder out, so an entry being edited is not reported against
  // itself: without 2, Ctrl+N is still held at 0 and 5.
  EXPECT_EQ(KeyHoldersOf(holders, kCtrlKey | 'N', 2), (std::vector<size_t>{0, 5}));
  EXPECT_TRUE(KeyHoldersOf(holders, 0).empty());
  EXPECT_TRUE(KeyHoldersOf(holders, kCtrlKey | 'F', 1).empty());
}

TEST(ValueChecks, MasksAndDefaultExtensions) {
  struct TCase {
    const char16_t* Text;
    bool MaskOk;
  } masks[] = {
      {u"*.txt;*.log", true}, {u"\"my file.*\";*.c", true}, {u"", true}, {u"*.[ch]", true}, {u"*.[!a]x", true},
      {u"*.[ch", false},      {u"src/*.c", false},          {u"*.txt;[abc", false},
  };
  // An empty list is accepted, which suits link-only types. A folder in a mask is refused, and one
  // unclosed set spoils the list even after a good mask.
  for (const TCase& c : masks) EXPECT_EQ(!CheckFileMasks(c.Text).has_value(), c.MaskOk) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
  EXPECT_FALSE(CheckDefaultExt(u""));
  EXPECT_FALSE(CheckDefaultExt(u".txt"));
  EXPECT_TRUE(CheckDefaultExt(u"txt"));
  // A lone dot is refused, as is a slash inside, while leaving the extension empty is allowed at
  // this level.
  EXPECT_TRUE(CheckDefaultExt(u"."));
  EXPECT_TRUE(CheckDefaultExt(u".t/x"));
}

TEST(ValueChecks, RegexErrorsCarryTheLibrarysWords) {
  EXPECT_FALSE(CheckRegex(u"\\b(if|else)\\b"));
  const auto bad = CheckRegex(u"(unclosed");
  ASSERT_TRUE(bad);
  EXPECT_NE(bad->find(u"(unclosed"), std::u16string::npos);
  // The message quotes the pattern first. Being longer than the quoted prefix shows that an
  // explanation follows, without tying the test to the library's wording.
  EXPECT_GT(bad->size(), std::u16string(u"「(unclosed」: ").size());
  // An empty pattern counts as an error here.
  EXPECT_TRUE(CheckRegex(u""));
}

TEST(ValueChecks, TypeValuesThatTheFileOrEditorWouldNotTake) {
  // Each case breaks one thing in an otherwise valid type, so a pass can be put down to that one
  // rule. The lambdas capture nothing and so convert to plain function pointers.
  struct TCase {
    const char* Name;
    void (*Break)(TFoundation&);
  } cases[] = {
      {"tab width 5", [](TFoundation& t) { t.Options.TabWidth = 5; }},
      {"left margin 21", [](TFoundation& t) { t.Options.LeftMargin = 21; }},
      {"top margin -1", [](TFoundation& t) { t.Options.TopMargin = -1; }},
      {"gutter digits 9", [](TFoundation& t) { t.Options.MinGutterDigits = 9; }},
      {"wrap column 19", [](TFoundation& t) { t.Options.WrapColumn = 19; }},
      {"wrap mode 3", [](TFoundation& t) { t.Options.WrapMode = 3; }},
      {"guide column 2001", [](TFoundation& t) { t.VertLines.push_back({2001, 0}); }},
      {"unclosed mask", [](TFoundation& t) { t.Options.Extensions = u"*.[c"; }},
      {"extension without dot", [](TFoundation& t) { t.Options.DefaultExt = u"c"; }},
      {"bad keyword pattern", [](TFoundation& t) { t.KeywordList.Add(TKeywordRec{u"a[", 0, clNone, 0, 1, 1, 1}); }},
      {"comment without end", [](TFoundation& t) {
         TBracketRec b;
         // No EndText is set, and that is the whole point of this case.
         b.StartText = u"/*";
         t.Brackets.Add(b);
       }},
      {"bad link regex", [](TFoundation& t) {
         t.Links.Items(2)->StartText = u"<script(";
         t.Links.Items(2)->EndText = u"</script>";
         // StartRegex makes the start text a pattern, so its open parenthesis becomes an error.
         // The end text is filled in so that a missing end cannot be the cause.
         t.Links.Items(2)->StartRegex = 1;
       }},
  };
  TFoundation fine;
  fine.Options.Extensions = u"*.c";
  fine.Options.DefaultExt = u".c";
  fine.VertLines.push_back({80, 0xFF});
  fine.KeywordList.Add(TKeywordRec{u"\\d+", 0, clNone, 0, 1, 1, 1});
  // The base type has to pass first, or the failures below would prove nothing.
  EXPECT_FALSE(CheckTypeValues(fine));
  for (const TCase& c : cases) {
    TFoundation t;
    // A fresh copy for each case keeps one case's damage out of the next.
    t.Assign(fine);
    c.Break(t);
    EXPECT_TRUE(CheckTypeValues(t)) << c.Name;
  }
}

TEST(ValueChecks, ListCheckNamesTheTypeAndKeepsTheNameRules) {
  TFoundList list;
  auto text = std::make_unique<TFoundation>();
  text->Options.TypeName = u"Text";
  text->Options.Extensions = u"*.txt";
  text->Options.DefaultExt = u".txt";
  // The pointer is empty after the move, so later changes go through list.Profile.
  list.AddProfile(std::move(text));
  auto c = std::make_unique<TFoundation>();
  c->Options.TypeName = u"C";
  c->Options.Extensions = u"*.c";
  c->Options.DefaultExt = u".c";
  // The sole bad value in the list, so the complaint must carry index 1 and begin with that type's
  // name.
  c->Options.WrapColumn = 5000;
  list.AddProfile(std::move(c));
  auto e = CheckTypeListValues(list);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Index, 1u);
  EXPECT_EQ(e->Message.substr(0, 1), u"C");
  // Mends the wrap column first, so that the missing extension is the one thing left to report.
  list.Profile(1)->Options.WrapColumn = 80;
  list.Profile(1)->Options.DefaultExt.clear();  // the existing rule: masks need a default extension
  e = CheckTypeListValues(list);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Title, u"デフォルトの拡張子が未設定です。");
}

TEST(WordLists, ParseDropsBlanksAndDuplicatesAndRoundTrips) {
  // Spaces, tabs, line ends and the ideographic space U+3000 all separate words. The second "if"
  // is dropped and the first keeps its place.
  const auto words = ParseWordList(u"  if else\r\nwhile\tif\u3000関数\n\n");
  EXPECT_EQ(words, (std::vector<std::u16string>{u"if", u"else", u"while", u"関数"}));
  EXPECT_EQ(ParseWordList(WordListText(words)), words);
  EXPECT_TRUE(ParseWordList(u" \n ").empty());
}

TEST(WordLists, SetReservedWordsKeepsColoursOfWordsThatStay) {
  TFoundation t;
  t.ReserveList.Add(TReserveRec{u"if", 0xFF, clNone, 1, 1});
  t.ReserveList.Add(TReserveRec{u"goto", 0xFF00, clNone, 0, 1});
  // Serves as a template for words that are new to the list; its own word stays empty.
  TReserveRec colour{u"", 0x123456, clNone, 2, 1};
  // "if" stays with its own colours, "goto" goes, and "return" takes the template's colours.
  SetReservedWords(t, {u"if", u"return"}, colour);
  ASSERT_EQ(t.ReserveList.Count(), 2u);
  EXPECT_EQ(t.ReserveList.Items(0)->Fore, 0xFFu);
  EXPECT_EQ(t.ReserveList.Items(0)->Style, 1);
  EXPECT_EQ(t.ReserveList.Items(1)->Word, u"return");
  EXPECT_EQ(t.ReserveList.Items(1)->Fore, 0x123456u);
  const std::u16string text = u"x return y";
  // Matching must follow the new list: "return" starts at offset 2 of the text and is entry 1.
  EXPECT_EQ(t.ReserveList.MatchAt(text.data(), static_cast<ptrdiff_t>(text.size()), 2), 1);
}

TEST(Saving, ProfilesAreWrittenAndAFailureIsNamedWithItsReason) {
  TTempDir dir;
  TSettingsDocument doc;
  doc.LoadFromBytes("<Qarvin/>");
  TFoundList list;
  auto text = std::make_unique<TFoundation>();
  text->Options.TypeName = u"Text";
  text->Options.Extensions = u"*.txt";
  list.AddProfile(std::move(text));
  // The test makes no FileType folder here, so the save has to create it. An empty result means no
  // type failed.
  EXPECT_TRUE(SaveProfileFiles(list, doc, dir / "FileType").empty());
  TFoundation back;
  EXPECT_EQ(ReadProfile(ReadFile(dir / "FileType/Text.qfd"), back), TProfileRead::Complete);
  EXPECT_EQ(back.Options.Extensions, u"*.txt");
  EXPECT_EQ(TSettings::ReadFileTypes(doc), (std::vector<std::u16string>{u"Text"}));

  // A folder that cannot exist: a file stands where it should be.
  test::WriteFile(dir / "blocked", "x");
  const auto failed = SaveProfileFiles(list, doc, dir / "blocked");
  ASSERT_EQ(failed.size(), 1u);
  // A failure names the type rather than the file, together with a reason that can be shown.
  EXPECT_EQ(failed[0].Name, u"Text");
  EXPECT_FALSE(failed[0].Reason.empty());
}

TEST(Saving, SettingsFailureKeepsTheOldFileAndSaysWhy) {
  TTempDir dir;
  TSettingsDocument doc;
  doc.LoadFromBytes("<Qarvin><Keys/></Qarvin>");
  const std::string path = dir / "Setting.xml";
  EXPECT_FALSE(SaveSettingsFile(doc, path));
  const std::string before = ReadFile(path);
  EXPECT_NE(before.find("<Keys"), std::string::npos);
  test::WriteFile(dir / "notadir", "x");
  // The parent is a regular file, so nothing can be written below it, and the message has to
  // mention the path.
  const auto error = SaveSettingsFile(doc, dir / "notadir/Setting.xml");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(u"notadir"), std::u16string::npos);
  EXPECT_EQ(ReadFile(path), before);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

TEST(SettingsWriters, WhatTheyWriteTheReadersGiveBack) {
  TSettingsDocument doc;
  // Starts with values that the writers below do not set, so the test can tell whether they
  // survive.
  doc.LoadFromBytes("<Qarvin><Common><Options><Project Path=\"/p\"><ProjectFile>/p/a.qpj</ProjectFile></Project>"
                    "<DirTreeView><Root>/extra</Root></DirTreeView></Options></Common></Qarvin>");
  WriteDateTimeOptions(doc, {u"yyyy/MM/dd", u"HH:mm"});
  // Deliberately too large: reading it back must give 4.
  WriteDialogMode(doc, 9);
  TProjectLook look;
  look.FontName = u"IPAGothic";
  look.FontSize = 10.5;
  look.SelectedBkColor = 0x123456;
  look.BuildCheck = false;
  WriteProjectLook(doc, look);
  TDirTreeOptions tree;
  // The second mask contains a space, so joining and splitting the masks must not break it in two.
  tree.Mask = {u"*.c", u"my file.*"};
  tree.Root = u"/home";
  tree.DefaultMenu = true;
  WriteDirTree(doc, tree);
  // The first flag picks which of two settings is written and the second is its value. Only the
  // one for true is switched off, so the one for false must still read as on.
  WriteWebSearchJapanese(doc, true, false);

  TSettingsDocument back;
  // Going through bytes shows that the values reach the stored form and not just the document in
  // memory.
  ASSERT_EQ(back.LoadFromBytes(doc.SaveToBytes()), TSettingsLoad::Loaded);
  EXPECT_EQ(TSettings::ReadDateTimeOptions(back).Date, u"yyyy/MM/dd");
  EXPECT_EQ(TSettings::ReadDialogMode(back, 0), 4);
  const TProjectLook p = TSettings::ReadProjectLook(back);
  EXPECT_EQ(p.FontName, u"IPAGothic");
  EXPECT_DOUBLE_EQ(*p.FontSize, 10.5);
  EXPECT_EQ(p.SelectedBkColor, 0x123456);
  EXPECT_FALSE(p.BuildCheck);
  EXPECT_EQ(p.Path, u"/p");  // the project commands' values stay
  EXPECT_EQ(p.ProjectFile, u"/p/a.qpj");
  const TDirTreeOptions t = TSettings::ReadDirTree(back);
  EXPECT_EQ(t.Mask, tree.Mask);
  EXPECT_EQ(t.Root, u"/home");
  EXPECT_TRUE(t.DefaultMenu);
  // Root and the list of extra roots are separate: writing /home must not remove the /extra entry
  // already there.
  EXPECT_EQ(t.Roots, (std::vector<std::u16string>{u"/extra"}));
  EXPECT_FALSE(TSettings::ReadWebSearchJapanese(back, true));
  EXPECT_TRUE(TSettings::ReadWebSearchJapanese(back, false));
}

}  // namespace
}  // namespace qarvin
