#include <gtest/gtest.h>

#include "transform/WebSearch.h"

namespace qarvin {
namespace {

TEST(WebSearch, EscapingOfTheSelectedText) {
  struct {
    std::u16string Text;
    std::string Out;
  } cases[] = {
      // Letters stay, "+" is escaped, the space becomes "+", and each kanji three UTF-8 escapes.
      {u"C++ 漢字", "C%2B%2B+%E6%BC%A2%E5%AD%97"},
      {u"a\r\nb\u3000c", "a++b+c"},
      {u"50% & 1", "%35%30%25+%26+%31"},
      {u"x-y_z.", "x%2Dy%5Fz%2E"},
      {u"\U0001F600", "%F0%9F%98%80"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeSearchText(c.Text), c.Out);
}

TEST(WebSearch, OtherByteEncodings) {
  EXPECT_EQ(EscapeSearchText(u"漢a", TQueryEncoding::ShiftJis), "%8A%BFa");
  EXPECT_EQ(EscapeSearchText(u"漢a", TQueryEncoding::EucJp), "%B4%C1a");
}

TEST(WebSearch, AddressesOfTheEngines) {
  EXPECT_EQ(SearchAddress(TSearchEngine::Google, true, u"C++"),
            "https://www.google.co.jp/search?hl=ja&lr=lang_ja&ie=UTF-8&oe=UTF-8&num=50&q=C%2B%2B");
  EXPECT_EQ(SearchAddress(TSearchEngine::Google, false, u"a b"),
            "https://www.google.co.jp/search?hl=ja&lr=&ie=UTF-8&oe=UTF-8&num=50&q=a+b");
  EXPECT_EQ(SearchAddress(TSearchEngine::Yahoo, true, u"x"),
            "https://search.yahoo.co.jp/search?&ei=UTF-8&fr=top_v2&x=wrt&meta=vl%3Dlang_ja&p=x");
  EXPECT_EQ(SearchAddress(TSearchEngine::Yahoo, false, u"x"),
            "https://search.yahoo.co.jp/search?&ei=UTF-8&fr=top_v2&x=wrt&meta=vl%3D&p=x");
  // The search text is a query parameter of the search page, not part of the page's name.
  const std::string wiki = SearchAddress(TSearchEngine::Wikipedia, true, u"猫");
  EXPECT_EQ(wiki, "https://ja.wikipedia.org/wiki/%E7%89%B9%E5%88%A5:Search?go=%E8%A1%A8%E7%A4%BA&search=%E7%8C%AB");
  EXPECT_LT(wiki.find('?'), wiki.find('&'));
}

}  // namespace
}  // namespace qarvin
