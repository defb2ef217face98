/*
 * Checks the conversion of source text into an HTML fragment, a pre block of escaped text and
 * styled spans, by comparing the result character for character. The Convert helper follows the
 * usual path: the text goes into a TTextRows, a TSource2Html reads it with an optional TFoundation
 * that supplies reserved words and colours, and the fragment is appended to a string. Tests that
 * set fields or callbacks, or take the output in pieces, build those objects themselves.
 */
#include "output/Source2Html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "syntax/Foundation.h"
#include "syntax/ParseSource.h"

namespace qarvin {
namespace {

const std::u16string kOpen = u"<pre style=\"color: #000000; background-color: #ffffff; font-size: medium;\">\n";

std::u16string Convert(const TFoundation* type, std::u16string text, int wrap = 0) {
  TTextRows rows(std::move(text), wrap);
  TSource2Html html(rows, type);
  std::u16string out;
  html.Convert(&out);
  return out;
}

// "int" in pure red and bold, the rest in the type's defaults.
void MakeKeywordType(TFoundation& t) {
  t.ReserveList.SetCaseSensitive(true);
  // The low byte of a colour is red, so 0x0000FF comes out as #ff0000. clNone keeps the background
  // out of the style, and the final 1 gives bold.
  t.ReserveList.Add(TReserveRec{u"int", 0x0000FF, clNone, 1});
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
}

TEST(Source2Html, PlainTextIsEscapedOnceInTheDefaultColours) {
  struct TCase {
    std::u16string Text;
    std::u16string Body;
  } cases[] = {
      {u"a<b>", u"a&lt;b&gt;\n"},
      {u"R&D", u"R&amp;D\n"},
      {u"a<b> R&D", u"a&lt;b&gt; R&amp;D\n"},
      {u"\"&lt;\" \u00A9\t x", u"&quot;&amp;lt;&quot; &copy;\t x\n"},
      {u"one\ntwo", u"one\ntwo\n"},
  };
  // A null type must give the same output as a default TFoundation. An entity already present in
  // the source is plain text, so its ampersand is escaped too, while a tab passes through
  // unchanged.
  for (const TCase& c : cases) {
    TFoundation plain;
    EXPECT_EQ(Convert(&plain, c.Text), kOpen + c.Body + u"</pre>\n");
    EXPECT_EQ(Convert(nullptr, c.Text), kOpen + c.Body + u"</pre>\n");
  }
}

TEST(Source2Html, KeywordGetsAColourSpanAroundBold) {
  TFoundation t;
  MakeKeywordType(t);
  EXPECT_EQ(Convert(&t, u"int x;"),
            kOpen + u"<span style=\"color: #ff0000\"><b>int</b></span> x;\n</pre>\n");
}

TEST(Source2Html, SpansFollowWhichColoursDiffer) {
  TFoundation t;
  t.ReserveList.SetCaseSensitive(true);
  t.ReserveList.Add(TReserveRec{u"bg", clNone, 0x00FFFF, 0});    // background only
  t.ReserveList.Add(TReserveRec{u"both", 0x00FF00, 0xFF0000, 6});  // both colours, italic and underline
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
  EXPECT_EQ(Convert(&t, u"bg both"),
            kOpen +
                u"<span style=\"background-color: #ffff00\">bg</span> "
                u"<span style=\"color: #00ff00; background-color: #0000ff\"><i><u>both</u></i></span>\n</pre>\n");
}

TEST(Source2Html, TypeDefaultsFontAndSizeOpenTheBlock) {
  TFoundation t;
  t.Options.TextColor = 0x102030;
  t.Options.BackColor = 0xFF000005;  // a system colour: white
  // With no colour of their own, letters take the block's text colour, so the x is expected
  // without a span.
  t.Colors.Items(ciLetter)->Fore = clNone;
  TTextRows rows(u"x");
  TSource2Html html(rows, &t);
  html.FontName = u"Mono \"<Sans>\"";
  html.SizeKind = 6;
  std::u16string out;
  html.Convert(&out);
  EXPECT_EQ(out,
            u"<pre style=\"color: #302010; background-color: #ffffff; font-family: Mono &quot;&lt;Sans&gt;&quot;; "
            u"font-size: xx-large;\">\nx\n</pre>\n");
}

TEST(Source2Html, EveryDisplayRowIsOneLine) {
  TFoundation plain;
  // 25 characters wrapped at 20: two rows of one line.
  EXPECT_EQ(Convert(&plain, std::u16string(25, u'a'), 20),
            kOpen + std::u16string(20, u'a') + u"\n" + std::u16string(5, u'a') + u"\n</pre>\n");
}

TEST(Source2Html, ProgressAndNoBuffer) {
  TTextRows rows(u"a\nb\nc");
  TSource2Html html(rows, nullptr);
  std::vector<int> seen;
  int start = -1, finished = 0;
  html.OnStart = [&](int n) { start = n; };
  html.OnRow = [&](int r) { seen.push_back(r); };
  html.OnFinish = [&] { ++finished; };
  // Without a buffer the call returns before OnStart: start keeps its -1, and the values checked
  // below come from the second call alone.
  html.Convert(nullptr);
  EXPECT_EQ(start, -1);
  std::u16string out = u"kept:";
  html.Convert(&out);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(out.substr(0, 5), u"kept:");
}

TEST(Source2Html, InPiecesGivesTheSameFragmentAndCanStop) {
  TFoundation t;
  MakeKeywordType(t);
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += u"int a<b && c > \"d\";\n";
  const std::u16string whole = Convert(&t, text);
  // The sizes cover a chunk smaller than any row, one of about a row, and one (1048576) larger
  // than the whole output.
  for (size_t chunk : {size_t(1), size_t(100), size_t(1) << 20}) {
    TTextRows rows{std::u16string(text)};
    TSource2Html html(rows, &t);
    std::u16string joined;
    size_t pieces = 0, largest = 0;
    EXPECT_TRUE(html.ConvertInPieces(
        [&](std::u16string_view piece) {
          joined += piece;
          ++pieces;
          largest = std::max(largest, piece.size());
          return true;
        },
        chunk));
    EXPECT_EQ(joined, whole) << chunk;
    // Whole rows: a piece passes the chunk by at most one row's markup.
    if (chunk == 100) {
      // One row becomes 87 characters of markup, so two rows make 174: past the chunk of 100 and
      // still under the limit of 180. At that size 200 rows give about 100 pieces.
      EXPECT_GT(pieces, 50u);
      EXPECT_LT(largest, 100u + 80u);
    }
  }
  TTextRows rows{std::u16string(text)};
  TSource2Html html(rows, &t);
  int calls = 0, finished = 0;
  html.OnFinish = [&] { ++finished; };
  // The callback returns true twice and false on its third call. That ends the conversion with a
  // false result and without OnFinish.
  EXPECT_FALSE(html.ConvertInPieces([&](std::u16string_view) { return ++calls < 3; }, 100));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace qarvin
