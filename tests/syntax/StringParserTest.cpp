#include "syntax/StringParser.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "text/CharClass.h"

namespace qarvin {
namespace {

// One letter per run kind, so that a row's colouring reads as a string.
char KindLetter(uint16_t k) {
  static const std::map<uint16_t, char> letters = {
      {1, 'P'},  {5, 'D'},  {10, 'b'}, {11, 'C'}, {12, 'c'}, {15, 'R'}, {16, 'K'}, {17, 't'}, {18, 'L'},
      {22, 'y'}, {26, 'd'}, {30, 'l'}, {34, 'h'}, {38, 'k'}, {42, 'J'}, {54, 'U'}, {55, 'M'}, {56, 'H'},
      {60, 'S'}, {61, 's'}, {64, '_'}, {65, '='}, {68, '<'}, {69, '>'}, {70, 'E'}, {71, 'A'}, {73, 'V'},
      {78, 'O'}, {83, 'X'}, {84, 'N'}, {88, 'G'}, {50, 'Z'}, {46, 'z'}, {93, 'B'}};
  auto it = letters.find(k);
  return it == letters.end() ? '?' : it->second;
}

// A C-like type: reserved words, "//" comments, two kinds of quotes, "/*" regions, hexadecimal and octal
// numbers, URLs.
void MakeCLike(TFoundation& t) {
  t.ReserveList.SetCaseSensitive(true);
  for (auto w : {u"int", u"integer", u"return", u"if"}) t.ReserveList.Add(TReserveRec{w, 0x0000FF, clNone, 1});
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
  t.Colors.ItemEx(ciComment1)->Text1 = u"//";
  t.Colors.ItemEx(ciComment1 + 1)->Text1 = u"#";
  t.Colors.ItemEx(ciQuote1)->Text1 = u"\"";
  t.Colors.ItemEx(ciQuote1)->Text2 = u"\\";
  t.Colors.ItemEx(ciQuote1 + 1)->Text1 = u"'";
  t.Colors.ItemEx(ciHex1)->Text1 = u"0x";
  t.Colors.ItemEx(ciOct1)->Text1 = u"0o";
  t.Colors.Items(ciLetter)->Fore = 0x112233;
  t.Colors.UrlMailOn = 1;
  TBracketRec b;
  b.StartText = u"/*";
  b.EndText = u"*/";
  b.Fore = 0x00AA00;
  t.Brackets.Add(b);
}

struct Doc {
  const TFoundation& Type;
  TTextRows Rows;
  Doc(const TFoundation& type, std::u16string text, int wrap = 0) : Type(type), Rows(std::move(text), wrap) {
    Type.CreateParser(Rows)->ParseRows(0, Rows.RowCount() - 1);
  }
  std::string Kinds(int row) {
    auto parser = Type.CreateParser(Rows);
    parser->ColorRow(row);
    std::string out;
    for (int i = 0; i < Rows.RowLength(row); ++i) out += KindLetter(ColumnAttrBuffer()[i].Kind);
    return out;
  }
  std::string AllKinds() {
    std::string out;
    auto parser = Type.CreateParser(Rows);
    for (int r = 0; r < Rows.RowCount(); ++r) {
      if (r) out += '|';
      parser->ColorRow(r);
      for (int i = 0; i < Rows.RowLength(r); ++i) out += KindLetter(ColumnAttrBuffer()[i].Kind);
    }
    return out;
  }
  const TRowState& State(int row) { return Rows.RowStates().Get(Rows.RowState(row)); }
};

struct RowCase {
  const char16_t* Text;
  int Wrap;
  const char* Kinds;  // every row, separated by '|'
};

void RunCases(const TFoundation& t, std::initializer_list<RowCase> cases) {
  for (const auto& c : cases) {
    std::u16string text(c.Text);
    SCOPED_TRACE(c.Kinds);
    Doc d(t, text, c.Wrap);
    EXPECT_EQ(d.AllKinds(), c.Kinds);
  }
}

TEST(StringParserTest, TokenRules) {
  TFoundation t;
  MakeCLike(t);
  RunCases(t, {
      {u"int x;", 0, "RRR_LP"},
      {u"integer intx int2 int(", 0, "RRRRRRR_LLLL_LLLL_RRRP"},
      {u"a1_b 42", 0, "LLLL_DD"},
      {u"x // c \"q\"", 0, "L_CCCCCCCC"},
      {u"# note", 0, "cccccc"},
      {u"\"a b\" 'c'", 0, "SSSSS_sss"},
      {u"'it''s' x", 0, "sssssss_L"},
      {u"\"a\\\"b\" x", 0, "SSSSSS_L"},        // backslash quote continues
      {u"\"a\\\\\" x", 0, "SSSSS_L"},          // two backslashes then a quote closes
      {u"\"a\\\\\\\"b\"", 0, "SSSSSSSS"},      // three backslashes then a quote continues
      {u"\"open\nx", 0, "SSSSS|L"},            // a string ends at the line end
      {u"0x1Fg 0o178", 0, "HHHHL_OOOOD"},      // an 8 ends an octal number
      {u"0X1f", 0, "HHHH"},                    // prefixes ignore case
      {u"see http://a.b/c?d=1 x", 0, "LLL_UUUUUUUUUUUUUUUU_L"},
      {u"http:// x", 0, "LLLLPCCCC"},          // a scheme without a URL character after it
      {u"mailto:me@x.jp", 0, "MMMMMMMMMMMMMM"},
      {u"漢字かなカナ　ｶﾅ", 0, "JJhhkk=ZZ"},
      {u"\t\x01", 0, "tX"},
  });
}

TEST(StringParserTest, HalfWidthKatakanaAndHangulKinds) {
  TFoundation t;
  Doc d(t, u"ｶﾅ한글");
  auto parser = t.CreateParser(d.Rows);
  parser->ColorRow(0);
  EXPECT_EQ(ColumnAttrBuffer()[0].Kind, 50);
  EXPECT_EQ(ColumnAttrBuffer()[1].Kind, 50);
  EXPECT_EQ(ColumnAttrBuffer()[2].Kind, 88);
}

TEST(StringParserTest, UrlsNeedTheSwitch) {
  TFoundation t;
  MakeCLike(t);
  t.Colors.UrlMailOn = 0;
  Doc d(t, u"http://a");
  EXPECT_EQ(d.Kinds(0), "LLLLPCCC");
}

TEST(StringParserTest, ColoursComeFromItemsAndEntries) {
  TFoundation t;
  MakeCLike(t);
  Doc d(t, u"int ab /*c*/");
  auto parser = t.CreateParser(d.Rows);
  EXPECT_EQ(parser->ColorRow(0), rkBracketClosed);
  const TColumnAttr* a = ColumnAttrBuffer();
  EXPECT_EQ(a[0].Fore, 0x0000FFu);
  EXPECT_EQ(a[0].Style, 1);
  EXPECT_EQ(a[4].Fore, 0x112233u);
  EXPECT_EQ(a[3].Fore, clSysWindowText);  // a space takes the base colours
  EXPECT_EQ(a[3].Back, clSysWindow);
  EXPECT_EQ(a[7].Fore, 0x00AA00u);
  EXPECT_EQ(a[11].Fore, 0x00AA00u);
}

TEST(StringParserTest, CarryOverWrappedRowsAndLines) {
  TFoundation t;
  MakeCLike(t);
  RunCases(t, {
      {u"ab // comment", 5, "LL_CC|CCCCC|CCC"},       // a comment continues over wrapped rows
      {u"// c\nx", 0, "CCCC|L"},                      // never over an LF
      {u"x \"abcdefg\" y", 5, "L_SSS|SSSSS|S_L"},    // a string continues on wrapped rows
      {u"abc returnx", 6, "LLL_LL|LLLLL"},            // a word run carries: no reserved word inside it
      {u"abcd return", 6, "LLLL_R|RRRRR"},            // a reserved word split by wrapping
      {u"ab 0x12345", 5, "LL_HH|HHHHH"},               // a number carries
      {u"/* a\nb\n*/ c", 0, "BBBB|B|bb_L"},            // a region over lines
      {u"x  /* ab", 4, "L__B|BBBB"},                   // the start text split by wrapping
      {u"/* a *", 6, "BBBBBB"},
      {u"/* ab */x", 7, "bbbbbbb|bL"},                 // the end text split by wrapping
      {u"x ret\nurn", 0, "L_LLL|LLL"},                 // no reserved word over an LF
  });
  Doc d(t, u"/* a\n\nb */");
  EXPECT_EQ(d.State(0).CarryKind, rkBracket);
  EXPECT_EQ(d.State(1).CarryKind, rkBracket);  // an empty row copies the state above
  EXPECT_EQ(d.State(1).LastKind, rkBracket);
  EXPECT_EQ(d.State(2).CarryKind, 0);
  EXPECT_EQ(d.State(2).OpenBracket, -1);
}

TEST(StringParserTest, ReservedWordSplitByWrappingKeepsItsColours) {
  TFoundation t;
  MakeCLike(t);
  Doc d(t, u"abcd return", 6);
  auto parser = t.CreateParser(d.Rows);
  parser->ColorRow(1);
  EXPECT_EQ(ColumnAttrBuffer()[0].Fore, 0x0000FFu);
  EXPECT_EQ(ColumnAttrBuffer()[4].Style, 1);
  EXPECT_EQ(d.State(0).CarryKind, rkReserved);
  EXPECT_EQ(d.State(0).CarryLength, 5);
}

TEST(StringParserTest, NestedAndEscapedBrackets) {
  TFoundation t;
  TBracketRec nest;
  nest.StartText = u"(*";
  nest.EndText = u"*)";
  nest.Nest = 1;
  t.Brackets.Add(nest);
  TBracketRec esc;
  esc.StartText = u"<<";
  esc.EndText = u">>";
  esc.EscapeChar = u"!";
  t.Brackets.Add(esc);
  RunCases(t, {
      {u"(* (* *) *) x", 0, "bbbbbbbbbbb_L"},
      {u"(* (* *)\n*) x", 0, "BBBBBBBB|bb_L"},
      {u"<< !>> >> x", 0, "bbbbbbbbb_L"},      // an escaped end does not close
      {u"<< !!>> x", 0, "bbbbbbb_L"},          // a doubled escape character does not escape
  });
  Doc d(t, u"(* (* a\n*) b");
  EXPECT_EQ(d.State(0).NestStarts, 1);
  EXPECT_EQ(d.State(0).NestEnds, 0);
  EXPECT_EQ(d.State(1).OpenBracket, 0);
  EXPECT_EQ(d.State(1).NestEnds, 1);
}

TEST(StringParserTest, BracketStartRules) {
  TFoundation t;
  TBracketRec b;
  b.StartText = u"rem";
  b.EndText = u"end";
  b.StartMatchCase = 0;
  b.StartWholeWord = 1;
  t.Brackets.Add(b);
  RunCases(t, {
      {u"REM x end y", 0, "bbbbbbbbb_L"},
      {u"remx end", 0, "LLLL_LLL"},
  });
}

TEST(StringParserTest, TagsAndQuotesInsideTags) {
  TFoundation t;
  t.Colors.ItemEx(ciTag)->Text1 = u"<";
  t.Colors.ItemEx(ciTag)->Text2 = u">";
  t.Colors.ItemEx(ciQuote1)->Text1 = u"\"";
  RunCases(t, {
      {u"<a href=\"x\" id=v>\"t\"", 0, "<E_AAAAPSSS_AAPV>PLP"},
      {u"</b>", 0, "<PE>"},
      {u"<a\nb=c>", 0, "<E|APV>"},
  });
}

TEST(StringParserTest, KeywordPatternsOverlay) {
  TFoundation t;
  MakeCLike(t);
  TKeywordRec k;
  k.Pattern = u"re[a-z]+";
  k.Fore = 0xABCDEF;
  k.MatchCase = 1;
  k.WholeWord = 1;
  t.KeywordList.Add(k);
  TKeywordRec bad;
  bad.Pattern = u"(";
  t.KeywordList.Add(bad);
  TKeywordRec digits;
  digits.Pattern = u"\\d\\d";
  digits.WholeWord = 0;
  t.KeywordList.Add(digits);
  RunCases(t, {
      {u"return red // reb", 0, "KKKKKK_KKK_CCCCCC"},  // over a reserved word, not inside a comment
      {u"\"rex\" rexy prex", 0, "SSSSS_KKKK_LLLL"},
      {u"x12345", 0, "LKKKKL"},                        // a match overrides character classes
      {u"12345", 0, "KKKKD"},                          // matches of one entry do not overlap
  });
  Doc d(t, u"return");
  auto parser = t.CreateParser(d.Rows);
  parser->ColorRow(0);
  EXPECT_EQ(ColumnAttrBuffer()[0].Fore, 0xABCDEFu);
}

// A pattern that could run over a line end (a negated class, a dot that takes line ends, blanks) colours
// only what it matches inside one row: never the row below, however the pattern is written.
TEST(StringParserTest, KeywordPatternsStayInsideTheirRow) {
  struct {
    const char16_t* Pattern;
    const char16_t* Text;
    const char* Kinds;
  } cases[] = {
      {u"\\[[^\\]]*\\]\\([^)]*\\)", u"a [b\nc](d) e\n[f](g)", "L_PL|LPPLP_L|KKKKKK"},
      {u"x[^y]*", u"x1\nab\ny", "KK|LL|L"},
      {u"(?m:a.*b)", u"a1\n2b\nab", "LL|DL|KK"},
      {u"\\s+", u"a\n\n  b", "L||KKL"},
  };
  for (const auto& c : cases) {
    TFoundation t;
    TKeywordRec k;
    k.Pattern = c.Pattern;
    k.WholeWord = 0;
    t.KeywordList.Add(k);
    SCOPED_TRACE(c.Kinds);
    Doc d(t, c.Text);
    EXPECT_EQ(d.AllKinds(), c.Kinds);
  }
}

// HTML with script regions handed to a linked type.
struct Linked {
  TFoundation Html, Script;
  Linked() {
    Html.Colors.ItemEx(ciTag)->Text1 = u"<";
    Html.Colors.ItemEx(ciTag)->Text2 = u">";
    Script.ReserveList.Add(TReserveRec{u"var", 0xFF});
    Script.ReserveList.BuildHash();
    Script.Colors.ItemEx(ciComment1)->Text1 = u"//";
    TKeywordRec k;
    k.Pattern = u"var";
    Html.KeywordList.Add(k);
    TBlockRec& link = *Html.Links.Items(1);
    link.StartText = u"<script>";
    link.EndText = u"</script>";
    Html.SetLink1(&Script);
  }
};

TEST(StringParserTest, LiteralLinkRegions) {
  Linked l;
  RunCases(l.Html, {
      {u"var<script>var x</script>var", 0, "KKK<EEEEEE>RRR_L<PEEEEEE>KKK"},
      {u"<script>\nvar // c\n</script> var", 0, "<EEEEEE>|RRR_CCCC|<PEEEEEE>_KKK"},
  });
  Doc d(l.Html, u"<script>\nvar\n</script>");
  EXPECT_EQ(d.State(0).Block, 1);
  EXPECT_EQ(d.State(1).Block, 1);
  EXPECT_EQ(d.State(2).Block, 0);
  auto parser = l.Html.CreateParser(d.Rows);
  parser->ColorRow(1);
  EXPECT_EQ(ColumnBlockBuffer()[0], 1);
}

TEST(StringParserTest, RegexLinkEndsAtCapturedName) {
  TFoundation t, here;
  here.Colors.ItemEx(ciComment1)->Text1 = u"#";
  TBlockRec& link = *t.Links.Items(2);
  link.StartText = u"<<(\\w+)$";
  link.StartRegex = 1;
  link.StartMatchCase = 1;
  link.EndText = u"^$1$";
  link.EndRegex = 1;
  link.EndMatchCase = 1;
  t.SetLink2(&here);
  Doc d(t, u"x <<EOT\n# a\nEND\n#EOT\nEOT\n# b");
  EXPECT_EQ(d.State(0).Block, 2);
  ASSERT_TRUE(d.State(0).Captures);
  EXPECT_EQ((*d.State(0).Captures)[1], u"EOT");
  EXPECT_EQ(d.State(2).Block, 2);  // another name does not close it
  EXPECT_EQ(d.State(3).Block, 2);
  EXPECT_EQ(d.State(4).Block, 0);
  EXPECT_FALSE(d.State(4).Captures);
  EXPECT_EQ(d.Kinds(1), "CCC");
  EXPECT_EQ(d.Kinds(5), "P_L");  // back in the type's own rules: no comments
}

TEST(StringParserTest, PropagationReparsesOnlyWhatItMust) {
  TFoundation t;
  MakeCLike(t);
  std::u16string text;
  for (int r = 0; r < 30; ++r) {
    if (r == 10) text += u"/* start";
    else if (r == 20) text += u"end */";
    else text += u"line x";
    text += u"\n";
  }
  TTextRows rows(text);
  auto parser = t.CreateParser(rows);
  parser->ParseRows(0, rows.RowCount() - 1);
  std::vector<int> reported;
  auto edit = [&](int pos, int count, const std::u16string& s) {
    auto [first, last] = rows.Replace(pos, count, s);
    auto p = t.CreateParser(rows);
    reported.clear();
    p->OnParseProgress = [&](int r) { reported.push_back(r); };
    return std::pair<int, int>(p->ParseRows(first, last), last);
  };
  // Typing inside the region: its own row, then the next row confirms an unchanged state.
  int row15 = rows.RowOffset(15);
  auto [r1, last1] = edit(row15 + 2, 0, u"z");
  EXPECT_EQ(last1, 15);
  EXPECT_EQ(r1, 16);
  EXPECT_EQ(reported, (std::vector<int>{15, 16}));
  // Removing the start text: rows 10 to 20 change, row 21 ends as before.
  auto [r2, last2] = edit(rows.RowOffset(10), 2, u"  ");
  EXPECT_EQ(last2, 10);
  EXPECT_EQ(r2, 21);
  EXPECT_EQ(reported.front(), 10);
  EXPECT_EQ(reported.back(), 21);
  for (int r = 10; r <= 20; ++r) EXPECT_EQ(rows.RowStates().Get(rows.RowState(r)).OpenBracket, -1) << r;
  // Putting it back opens the region again down to its end.
  auto [r3, last3] = edit(rows.RowOffset(10), 2, u"/*");
  EXPECT_EQ(r3, 21);
  EXPECT_EQ(rows.RowStates().Get(rows.RowState(15)).CarryKind, rkBracket);
  // An edit on the last row returns the last row.
  auto [r4, last4] = edit(rows.TextLength(), 0, u"q");
  EXPECT_EQ(r4, rows.RowCount() - 1);
}

TEST(StringParserTest, StatesAreSharedNotPerRow) {
  TFoundation t;
  MakeCLike(t);
  std::u16string text;
  for (int r = 0; r < 2000; ++r) text += (r % 100 == 5) ? u"/* a\n" : (r % 100 == 9) ? u"b */\n" : u"int x = 1; // c\n";
  TTextRows rows(text, 7);
  t.CreateParser(rows)->ParseRows(0, rows.RowCount() - 1);
  EXPECT_LT(rows.RowStates().Count(), 40u);
}

TEST(StringParserTest, LongRowsGrowTheBuffer) {
  TFoundation t;
  MakeCLike(t);
  std::u16string text(100000, u'a');
  text += u" int";
  Doc d(t, text);
  auto parser = t.CreateParser(d.Rows);
  parser->ColorRow(0);
  EXPECT_EQ(ColumnAttrBuffer()[99999].Kind, rkLetter);
  EXPECT_EQ(ColumnAttrBuffer()[100003].Kind, rkReserved);
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

// A C-like type with tags, nesting and escaped regions, and two links (a literal one and a here-document
// whose end pattern comes from the start's capture) into a small script type.
void MakeRich(TFoundation& t, TFoundation& script) {
  MakeCLike(t);
  t.Colors.ItemEx(ciTag)->Text1 = u"<";
  t.Colors.ItemEx(ciTag)->Text2 = u">";
  TBracketRec nest;
  nest.StartText = u"(*";
  nest.EndText = u"*)";
  nest.Nest = 1;
  t.Brackets.Add(nest);
  TBracketRec esc;
  esc.StartText = u"<<";
  esc.EndText = u">>";
  esc.EscapeChar = u"!";
  t.Brackets.Add(esc);
  script.Colors.ItemEx(ciComment1)->Text1 = u"#";
  script.Colors.ItemEx(ciQuote1)->Text1 = u"'";
  t.Links.Items(1)->StartText = u"[[";
  t.Links.Items(1)->EndText = u"]]";
  t.SetLink1(&script);
  TBlockRec& here = *t.Links.Items(2);
  here.StartText = u"<<(\\w+)$";
  here.StartRegex = 1;
  here.EndText = u"^$1$";
  here.EndRegex = 1;
  t.SetLink2(&script);
}

const char16_t* const kPieces[] = {u"<<EOT\n", u"EOT\n", u"<<A\n", u"A\n", u"A", u"/*", u"*/", u"\"", u"'", u"//",
                                   u"\n", u"\n", u"abc", u"int", u" ", u"(*", u"*)", u"<<", u">>", u"!", u"\\",
                                   u"[[", u"]]", u"#", u"<a ", u">", u"0x1F", u"return", u"http://x.y", u"漢字",
                                   u"x=1;"};

// The states and colours of every row of Rows against those of a parse of the same rows from scratch;
// Rows below Upto are compared (all when -1).
void ExpectSameAsFullParse(const TFoundation& t, TTextRows& rows, const std::string& where, int upto = -1,
                           bool colours = false) {
  TTextRows full = rows;
  for (int r = 0; r < full.RowCount(); ++r) full.SetRowState(r, 0, 0);
  t.CreateParser(full)->ParseRows(0, full.RowCount() - 1);
  const int n = upto < 0 ? rows.RowCount() : upto;
  for (int r = 0; r < n; ++r) {
    const TRowState& a = rows.RowStates().Get(rows.RowState(r));
    const TRowState& b = full.RowStates().Get(full.RowState(r));
    ASSERT_TRUE(a == b) << where << " row " << r;
  }
  if (!colours) return;
  auto mine = t.CreateParser(rows);
  auto theirs = t.CreateParser(full);
  for (int r = 0; r < n; ++r) {
    const int len = rows.RowLength(r);
    mine->ColorRow(r);
    std::vector<TColumnAttr> a(ColumnAttrBuffer(), ColumnAttrBuffer() + len);
    theirs->ColorRow(r);
    for (int i = 0; i < len; ++i) {
      const TColumnAttr& b = ColumnAttrBuffer()[i];
      ASSERT_TRUE(a[i].Kind == b.Kind && a[i].Fore == b.Fore && a[i].Back == b.Back && a[i].Style == b.Style)
          << where << " row " << r << " column " << i;
    }
  }
}

// After any sequence of edits, each followed by the state pass over the changed lines, every row's stored
// state is what a parse of the whole text from scratch gives: propagation stops only where it may.
TEST(StringParserTest, IncrementalStatesMatchAFullParse) {
  TFoundation t, script;
  MakeRich(t, script);
  const auto& pieces = kPieces;
  std::mt19937 rng(1234);
  bool sawBlock[4] = {};
  for (int round = 0; round < 40; ++round) {
    std::u16string text;
    for (int i = 0; i < 60; ++i) text += pieces[rng() % std::size(pieces)];
    TTextRows rows(text, 1 + static_cast<int>(rng() % 12));
    t.CreateParser(rows)->ParseRows(0, rows.RowCount() - 1);
    for (int e = 0; e < 25; ++e) {
      int len = rows.TextLength();
      int pos = len ? static_cast<int>(rng() % static_cast<unsigned>(len + 1)) : 0;
      int del = rng() % 3 == 0 ? std::min(len - pos, static_cast<int>(rng() % 6)) : 0;
      std::u16string ins = rng() % 4 == 0 ? u"" : pieces[rng() % std::size(pieces)];
      auto [first, last] = rows.Replace(pos, del, ins);
      t.CreateParser(rows)->ParseRows(first, last);
      // A copy keeps the row layout; its states are cleared and parsed from scratch.
      TTextRows full = rows;
      for (int r = 0; r < full.RowCount(); ++r) full.SetRowState(r, 0, 0);
      t.CreateParser(full)->ParseRows(0, full.RowCount() - 1);
      for (int r = 0; r < rows.RowCount(); ++r) {
        const TRowState& a = rows.RowStates().Get(rows.RowState(r));
        const TRowState& b = full.RowStates().Get(full.RowState(r));
        ASSERT_TRUE(a == b) << "round " << round << " edit " << e << " row " << r;
        sawBlock[a.Block & 3] = true;
      }
    }
  }
  // The edits went through both kinds of link.
  EXPECT_TRUE(sawBlock[1]);
  EXPECT_TRUE(sawBlock[2]);
}

// Edits followed only by parsing on demand and in slices, as the editor does: each edit marks its rows
// unparsed, a view parses what it shows, the background walks on a few rows at a time. The rows above the
// frontier always agree with a parse from scratch, and once the walk reaches the end every state and
// every colour does.
TEST(StringParserTest, BackgroundSlicesEndAsAFullParse) {
  TFoundation t, script;
  MakeRich(t, script);
  std::mt19937 rng(4321);
  auto pick = [&rng](int n) { return n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0; };
  int unfinishedEdits = 0;
  for (int round = 0; round < 30; ++round) {
    std::u16string text;
    for (int i = 0; i < 80; ++i) text += kPieces[rng() % std::size(kPieces)];
    TTextRows rows(text, 1 + pick(12));
    auto parser = t.CreateParser(rows);
    int frontier = 0;  // a loaded text starts unparsed
    for (int e = 0; e < 30; ++e) {
      const std::string where = "round " + std::to_string(round) + " edit " + std::to_string(e);
      const int len = rows.TextLength();
      const int pos = pick(len + 1);
      const int del = rng() % 3 == 0 ? std::min(len - pos, pick(6)) : 0;
      const std::u16string ins = rng() % 4 == 0 ? u"" : kPieces[rng() % std::size(kPieces)];
      auto [first, last] = rows.Replace(pos, del, ins);
      parser->Unparse(first, last);
      frontier = std::min(frontier, first);
      // A view of a few rows somewhere parses down to its last row before it is coloured.
      if (rng() % 2 == 0) {
        const int bottom = pick(rows.RowCount());
        frontier = parser->ParseOn(frontier, bottom, 1 << 30).Frontier;
        ASSERT_GT(frontier, bottom);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsFullParse(t, rows, where + " view", bottom + 1));
        for (int r = std::max(0, bottom - 3); r <= bottom; ++r) parser->ColorRow(r);
      }
      // A background slice of a few rows.
      frontier = parser->ParseOn(frontier, rows.RowCount() - 1, 1 + pick(4)).Frontier;
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsFullParse(t, rows, where + " slice", frontier));
      if (frontier < rows.RowCount()) ++unfinishedEdits;
      // Sometimes a fresh parser carries on, as after the editor dropped its own.
      if (rng() % 8 == 0) parser = t.CreateParser(rows);
    }
    const TStringParser::TReach end = parser->ParseOn(frontier, rows.RowCount() - 1, 1 << 30);
    ASSERT_EQ(end.Frontier, rows.RowCount());
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsFullParse(t, rows, "round " + std::to_string(round) + " finished", -1, true));
  }
  // The slices really were left unfinished between edits.
  EXPECT_GT(unfinishedEdits, 100);
}

// The walk reports how far a change carried: a region opened near the top changes every row below it.
TEST(StringParserTest, ParseOnReportsTheLastChangedRow) {
  TFoundation t;
  MakeCLike(t);
  std::u16string text;
  for (int r = 0; r < 40; ++r) text += u"line x\n";
  TTextRows rows(text);
  auto parser = t.CreateParser(rows);
  EXPECT_EQ(parser->ParseOn(0, rows.RowCount() - 1, 1 << 30).Frontier, rows.RowCount());
  auto [first, last] = rows.Replace(rows.RowOffset(2), 0, u"/*");
  parser->Unparse(first, last);
  // Down to row 9 only: the rest stays for later.
  TStringParser::TReach reach = parser->ParseOn(first, 9, 1 << 30);
  EXPECT_EQ(reach.Frontier, 10);
  EXPECT_EQ(reach.LastChanged, 9);
  EXPECT_FALSE(rows.RowParsed(10));
  EXPECT_TRUE(rows.RowParsed(11)) << "only the row below a changed one is marked";
  reach = parser->ParseOn(reach.Frontier, rows.RowCount() - 1, 1 << 30);
  EXPECT_EQ(reach.LastChanged, rows.RowCount() - 1);
  // Typing inside the region changes no state below the typed row: the walk only passes over them.
  std::tie(first, last) = rows.Replace(rows.RowOffset(20), 0, u"q");
  parser->Unparse(first, last);
  reach = parser->ParseOn(first, rows.RowCount() - 1, 1 << 30);
  EXPECT_EQ(reach.Frontier, rows.RowCount());
  EXPECT_LE(reach.LastChanged, 20);
}

}  // namespace
}  // namespace qarvin
