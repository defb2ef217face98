/*
 * Exercises word completion on small in-memory inputs, from reading a dictionary to finding the
 * word being typed. A parse gives a sorted entry list or nothing at all, so the tests assert the
 * result before they look inside it. The later tests need no dictionary: they turn names into file
 * paths, filter a list by prefix, and locate the element or word around a caret offset.
 */
#include <gtest/gtest.h>

#include <string>

#include "completion/CompDictionary.h"
#include "encoding/Unicode.h"

namespace qarvin {
namespace {

// Keeps the order of the entries, so comparing with a literal list checks the sorting as well as
// the content.
std::vector<std::string> Words(const TCompDictionary& d) {
  std::vector<std::string> out;
  for (const TCompRec& r : d.Entries) out.push_back(EncodeUtf8(r.Word));
  return out;
}

using V = std::vector<std::string>;

// Sorting ignores case: "Return" comes before "while", where plain code order would put it first.
// The false argument picks the tag entries, so the attr is passed over, as is the tag with an
// empty name.
TEST(CompDictionary, TagEntriesSortedWithColoursAndDefaults) {
  const auto d = ParseCompDictionary(R"(<?xml version="1.0" encoding="UTF-8"?>
<complete face="IPAGothic" color="#102030" hintcolor="#A0B0C0" bgcolor="#FFFFFF">
  <tag element="while" hint="loop"/>
  <tag element="Return" color1="#FF0000" color2="#x"/>
  <attr name="skipped"/>
  <tag element="break"/>
  <tag element=""/>
  <tag element="font-size"/>
</complete>)", false);
  ASSERT_TRUE(d);
  EXPECT_EQ(Words(*d), (V{"break", "font-size", "Return", "while"}));
  EXPECT_EQ(d->Face, u"IPAGothic");
  EXPECT_TRUE(d->HyphenWords);
  EXPECT_EQ(d->BgColor, 0xFFFFFFu);
  EXPECT_EQ(d->SelColor, 0xDDEEFFu);  // the default
  EXPECT_EQ(d->Entries[3].Hint, u"loop");
  EXPECT_EQ(d->Entries[3].WordColor, 0x102030u);  // the document's defaults
  EXPECT_EQ(d->Entries[3].HintColor, 0xA0B0C0u);
  // The entry's own color1 wins over the document's color.
  EXPECT_EQ(d->Entries[2].WordColor, 0xFF0000u);
  EXPECT_EQ(d->Entries[2].HintColor, 0u);  // not a number: black
}

TEST(CompDictionary, AttributeEntriesWithValuesScriptsAndTypes) {
  const auto d = ParseCompDictionary(R"(<complete>
  <attr name="type"><value>text</value><value></value><value>button</value></attr>
  <attr name="onclick" src="click.js"><value>ignored</value></attr>
  <attr name="checked" type="1"/>
  <attr name="lang" lang="VBScript"/>
</complete>)", true);
  ASSERT_TRUE(d);
  EXPECT_EQ(Words(*d), (V{"checked", "lang", "onclick", "type"}));
  EXPECT_EQ(d->Entries[0].Type, 1);
  EXPECT_EQ(d->Entries[1].Lang, u"VBScript");
  // A src without a lang falls back to JScript; "lang" above keeps the language it names.
  EXPECT_EQ(d->Entries[2].Lang, u"JScript");
  EXPECT_EQ(d->Entries[2].Src, u"click.js");
  EXPECT_TRUE(d->Entries[2].Values.empty());  // a script takes the place of values
  // Values are sorted too, and the empty one is dropped.
  EXPECT_EQ(d->Entries[3].Values, (std::vector<std::u16string>{u"button", u"text"}));
  EXPECT_FALSE(d->HyphenWords);
}

TEST(CompDictionary, NothingFromMissingEmptyMalformedOrHostileFiles) {
  EXPECT_FALSE(ReadCompDictionary("/nonexistent/x.xml", false));
  EXPECT_FALSE(ParseCompDictionary("", false));
  EXPECT_FALSE(ParseCompDictionary("<complete/>", false));
  EXPECT_FALSE(ParseCompDictionary("<complete><tag element='a'>", false));
  // This text is well-formed, yet a document that declares its own entity yields no dictionary
  // instead of an entry "x".
  EXPECT_FALSE(ParseCompDictionary(R"(<!DOCTYPE c [<!ENTITY e "x">]><complete><tag element="&e;"/></complete>)", false));
}

// The second argument is returned only when no digits are given; unreadable digits give 0, not 7.
TEST(CompDictionary, Colours) {
  EXPECT_EQ(ParseCompColor(u"#FF8000", 7), 0xFF8000u);
  EXPECT_EQ(ParseCompColor(u"#", 7), 7u);
  EXPECT_EQ(ParseCompColor(u"", 7), 7u);
  EXPECT_EQ(ParseCompColor(u"#zz", 7), 0u);
}

// A missing slash after the folder is supplied. Only ".." as a whole path part is refused, so
// "a..b.js" passes.
TEST(CompDictionary, PathsAndScriptsStayInTheirFolders) {
  EXPECT_EQ(CompDictionaryPath("/d/", u"HTML"), "/d/Complete/HTML.xml");
  EXPECT_EQ(CompAttributePath("/d/", u"HTML", u"h1"), "/d/Complete/HTML/h1.xml");
  EXPECT_EQ(CompScriptPath("/m", u"sub/a.js"), "/m/sub/a.js");
  EXPECT_FALSE(CompScriptPath("/m/", u"../a.js"));
  EXPECT_FALSE(CompScriptPath("/m/", u"sub/../../a.js"));
  EXPECT_FALSE(CompScriptPath("/m/", u"/etc/a.js"));
  EXPECT_FALSE(CompScriptPath("/m/", u""));
  EXPECT_EQ(CompScriptPath("/m/", u"a..b.js"), "/m/a..b.js");
}

// Results are indices into the list, not words. An empty prefix matches nothing rather than
// everything.
TEST(CompFilter, PrefixInUpperCaseInListOrder) {
  std::vector<TCompRec> entries;
  for (const char16_t* w : {u"BODY", u"br", u"button", u"div"}) {
    entries.emplace_back();
    entries.back().Word = w;
  }
  EXPECT_EQ(FilterCompWords(entries, u"b"), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(FilterCompWords(entries, u"Bu"), (std::vector<int>{2}));
  EXPECT_EQ(FilterCompWords(entries, u"/bo"), (std::vector<int>{0}));  // a closing tag's slash is left out
  EXPECT_TRUE(FilterCompWords(entries, u"x").empty());
  EXPECT_TRUE(FilterCompWords(entries, u"").empty());
  EXPECT_TRUE(FilterCompWords(entries, u"buttons").empty());
}

TEST(CompWords, ElementAroundTheCaret) {
  struct TCase {
    const char16_t* Text;
    int Caret;
    const char* Element;  // nullptr: none
  } cases[] = {
      {u"<h1 ", 4, "h1"},
      {u"<x0 class=\"a\" ", 15, "x0"},
      {u"<my-tag ", 8, "my-tag"},
      {u"<p>text ", 8, nullptr},   // the tag is closed
      {u"plain ", 6, nullptr},     // no tag start
      {u"< ", 2, nullptr},         // no name
      {u"<a><b ", 6, "b"},
  };
  for (const TCase& k : cases) {
    const auto e = ElementBeforeCaret(k.Text, k.Caret, u'<', u'>');
    if (!k.Element) EXPECT_FALSE(e) << EncodeUtf8(k.Text);
    else EXPECT_EQ(e ? EncodeUtf8(*e) : "<none>", k.Element);
  }
}

// A result equal to the starting offset means there is no word there. The first flag lets a hyphen
// continue the word, giving 9 instead of 4 for "font-size"; the second accepts a leading slash,
// giving 4 instead of 0 for "/div".
TEST(CompWords, WordBoundsUnderTheRules) {
  EXPECT_EQ(WordStartBefore(u"x = ret", 7), 4);
  EXPECT_EQ(WordStartBefore(u"a_b9", 4), 0);
  EXPECT_EQ(WordStartBefore(u"a ", 2), 2);
  EXPECT_EQ(CompWordEnd(u"font-size: 1", 0, false, false), 4);
  EXPECT_EQ(CompWordEnd(u"font-size: 1", 0, true, false), 9);
  EXPECT_EQ(CompWordEnd(u"/div>", 0, false, true), 4);
  EXPECT_EQ(CompWordEnd(u"/div>", 0, false, false), 0);
}

}  // namespace
}  // namespace qarvin
