#include "syntax/Foundation.h"

#include <gtest/gtest.h>

namespace qarvin {
namespace {

TEST(ColorListTest, FreshSetDefaults) {
  TColorList c;
  ASSERT_EQ(c.Count(), 46u);
  // One attribute object serves all the cases, so KindColor has to write all four fields each
  // time; a skipped one would still hold the value of the case before.
  TColumnAttr a;
  struct Case {
    uint16_t Kind;
    uint32_t Fore, Back;
    uint8_t Style;
  };
  const Case cases[] = {
      {5, 0, clNone, 0},           {18, 0, clNone, 0},         {1, 0, clNone, 0},
      {17, clSysWindowText, clSysWindow, 0}, {64, clSysWindowText, clSysWindow, 0},
      {82, 0xFFFFFF, 0x0000FF, 1}, {15, clNone, clNone, 0},    {16, clNone, clNone, 0},
      {93, clNone, clNone, 0},     {10, clNone, clNone, 0},    {255, clNone, clNone, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Kind);
    c.KindColor(k.Kind, a);
    EXPECT_EQ(a.Fore, k.Fore);
    EXPECT_EQ(a.Back, k.Back);
    EXPECT_EQ(a.Style, k.Style);
    EXPECT_EQ(a.Kind, k.Kind);
  }
  EXPECT_EQ(c.Items(ciSelection)->Fore, clSysHighlightText);
  EXPECT_EQ(c.Items(ciSelection)->Back, clSysHighlight);
  for (int i = 0; i < ColorItemCount; ++i) {
    // Items without texts return null here and are passed over. The digit item is one of them,
    // while the search match item has texts that start out empty.
    if (auto ex = c.ItemEx(i)) {
      EXPECT_TRUE(ex->Text1.empty() && ex->Text2.empty());
    }
  }
  EXPECT_EQ(c.ItemEx(ciDigit), nullptr);
  EXPECT_NE(c.ItemEx(ciSearchMatch), nullptr);
  EXPECT_NE(c.ItemEx(ciOtherUnicode), nullptr);
}

TEST(ColorListTest, KindsReachTheirItems) {
  TColorList c;
  // Giving each item its own foreground makes the result name the item it came from. Kind 14, for
  // example, must yield 1000 + ciComment1 + 3, the fourth comment item.
  for (int i = 0; i < ColorItemCount; ++i) c.Items(i)->Fore = static_cast<uint32_t>(1000 + i);
  struct Case {
    uint16_t Kind;
    int Item;
  };
  const Case cases[] = {{11, ciComment1}, {14, ciComment1 + 3}, {59, ciHex1 + 3}, {62, ciQuote1 + 2},
                        {72, ciTag},      {70, ciTagElement},   {73, ciTagValue}, {77, ciBin1 + 3},
                        {78, ciOct1},     {87, ciDec1 + 3},     {83, ciOtherUnicode}, {88, ciHangul},
                        {54, ciUrl},      {55, ciMail},         {46, ciHalfKanaPunct}, {50, ciHalfKatakana}};
  TColumnAttr a;
  for (const auto& k : cases) {
    c.KindColor(k.Kind, a);
    EXPECT_EQ(a.Fore, static_cast<uint32_t>(1000 + k.Item)) << k.Kind;
  }
}

TEST(ColorListTest, AssignCopiesItemsAndTexts) {
  TColorList a, b;
  a.ItemEx(ciQuote1)->Text1 = u"\"";
  a.ItemEx(ciQuote1)->Text2 = u"\\";
  a.Items(ciDigit)->Style = 4;
  a.UrlMailOn = 1;
  a.SpareText = u"s";
  b.Assign(a);
  EXPECT_EQ(b.ItemEx(ciQuote1)->Text1, u"\"");
  EXPECT_EQ(b.ItemEx(ciQuote1)->Text2, u"\\");
  EXPECT_EQ(b.Items(ciDigit)->Style, 4);
  EXPECT_EQ(b.UrlMailOn, 1);
  EXPECT_EQ(b.SpareText, u"s");
  // A plain item given as the source of an extended one copies the plain fields only.
  TColorItemEx ex;
  ex.Text1 = u"keep";
  TColorItem plain;
  plain.Fore = 7;
  // The source has no texts to give, so those of the target must stay as they are instead of being
  // cleared.
  ex.Assign(plain);
  EXPECT_EQ(ex.Fore, 7u);
  EXPECT_EQ(ex.Text1, u"keep");
}

TEST(FoundationTest, FreshTypeAndLinks) {
  TFoundation t, other;
  EXPECT_TRUE(t.ReserveList.CaseSensitive());
  EXPECT_EQ(t.HasTags, 0);
  EXPECT_FALSE(t.DefinesTags());
  // A type cannot link to itself; the call is ignored and the slot stays null.
  t.SetLink1(&t);
  EXPECT_EQ(t.LinkedTypes[0], nullptr);
  t.SetLink1(&other);
  EXPECT_EQ(t.LinkedTypes[0], &other);
  TFoundation third;
  t.SetLink1(&third);  // already set
  EXPECT_EQ(t.LinkedTypes[0], &other);
  // The setters count from one and the array from zero, so link 5 lands at index 4. It was still
  // empty, so the same type that was refused for link 1 is accepted here.
  t.SetLink5(&third);
  EXPECT_EQ(t.LinkedTypes[4], &third);
}

TEST(FoundationTest, AssignIsDeepButSharesLinks) {
  TFoundation src, linked;
  src.ReserveList.SetCaseSensitive(false);
  src.ReserveList.Add(TReserveRec{u"select"});
  src.ReserveList.BuildHash();
  src.KeywordList.Add(TKeywordRec{u"\\d+"});
  TBracketRec b;
  b.StartText = u"/*";
  b.EndText = u"*/";
  src.Brackets.Add(b);
  src.Links.Items(1)->StartText = u"<script>";
  src.Colors.ItemEx(ciTag)->Text1 = u"<";
  src.Colors.ItemEx(ciTag)->Text2 = u">";
  src.Options.TypeName = u"HTML";
  src.VertLines.push_back({80, 0xFF});
  // The link is a plain pointer to another type. Assign copies the pointer and not the type, so
  // the source and the copy both refer to the same object.
  src.SetLink2(&linked);
  src.LinkNames[1] = u"JavaScript";
  src.UpdateHasTags();
  TFoundation copy;
  copy.Assign(src);
  EXPECT_EQ(copy.HasTags, 0);  // until links are resolved again
  EXPECT_EQ(copy.LinkedTypes[1], &linked);
  EXPECT_EQ(copy.LinkNames[1], u"JavaScript");
  EXPECT_FALSE(copy.ReserveList.CaseSensitive());
  std::u16string text = u"SELECT";
  // The copy is searched without a BuildHash() call of its own, so Assign must leave it ready for
  // lookups. "SELECT" matches the stored "select" at index 0 only because the case setting was
  // copied as well.
  EXPECT_EQ(copy.ReserveList.MatchAt(text.data(), 6, 0), 0);
  // Changing the source after the copy shows that the bracket records are separate objects.
  src.Brackets.Items(0)->EndText = u"changed";
  EXPECT_EQ(copy.Brackets.Items(0)->EndText, u"*/");
  EXPECT_EQ(copy.KeywordList.Count(), 1u);
  EXPECT_EQ(copy.Links.Items(1)->StartText, u"<script>");
  EXPECT_EQ(copy.Options, src.Options);
  EXPECT_EQ(copy.VertLines, src.VertLines);
  EXPECT_TRUE(copy.DefinesTags());
}

TEST(FoundationTest, FilterEntries) {
  TFoundation c, none;
  c.Options.TypeName = u"C/C++";
  c.Options.Extensions = u"*.c;*.h";
  EXPECT_EQ(c.FilterEntry(), u"C/C++  (*.c;*.h)|*.c;*.h");
  // A type without a name and extensions adds no entry, and the entry for all files comes first.
  // The extensions appear twice in an entry: in brackets for the reader, then after the bar as the
  // actual filter.
  EXPECT_EQ(OpenDialogFilter({&none}), u"All Files (*.*)|*.*");
  EXPECT_EQ(OpenDialogFilter({&none, &c}), u"All Files (*.*)|*.*|C/C++  (*.c;*.h)|*.c;*.h");
}

TEST(FoundationTest, SyncBaseColors) {
  TFoundation t;
  t.Colors.Items(ciBase)->Fore = 0x123456;
  t.Colors.Items(ciBase)->Back = 0x654321;
  t.SyncBaseColors();
  EXPECT_EQ(t.Options.TextColor, 0x123456u);
  EXPECT_EQ(t.Options.BackColor, 0x654321u);
}

// ApplyProfile accepts any type with these four methods. SetOptions keeps the whole structure and
// GetOptions returns it, so a second call starts from the result of the first. Calls records the
// order.
struct FakeEditor {
  TEditorOptions Options;
  std::vector<std::string> Calls;
  void GetOptions(TEditorOptions& o) { o = Options; }
  void SetOptions(const TEditorOptions& o) {
    Options = o;
    Calls.push_back("SetOptions");
  }
  void SetWrapColumn(int) { Calls.push_back("SetWrapColumn"); }
  void SetWrapMode(int) { Calls.push_back("SetWrapMode"); }
};

TEST(ApplyProfileTest, CopiesDisplayOptionsAndFixesThree) {
  TFoundation t;
  t.Options.ShowEofMark = 1;
  t.Options.ShowDBSpaceMark = 0;
  t.Options.TabWidth = 8;
  t.Options.FontName = u"IPAGothic";
  t.Options.FontSize = 12.5f;
  t.Options.CaretLineColor = 0x010203;
  FakeEditor e;
  // These starting values differ from what the profile or the fixed settings should give, so a
  // field left untouched would fail. Inverse, WrapColumnOpt and SpareColor are the opposite case:
  // they must survive, which requires reading the editor's current options first.
  e.Options.ShowDBSpaceMark = true;
  e.Options.RowNumbers = true;
  e.Options.ShowWrapLine = false;
  e.Options.Inverse = true;
  e.Options.WrapColumnOpt = 9;
  e.Options.SpareColor = 5;
  ApplyProfile(e, t);
  EXPECT_TRUE(e.Options.ShowEofMark);
  EXPECT_FALSE(e.Options.ShowDBSpaceMark);
  EXPECT_EQ(e.Options.TabWidth, 8);
  EXPECT_EQ(e.Options.FontName, u"IPAGothic");
  EXPECT_FLOAT_EQ(e.Options.FontSize, 12.5f);
  EXPECT_EQ(e.Options.CaretLineColor, 0x010203u);
  // These three do not come from the profile: row numbers off, wrap line on and its colour set to
  // the button face, whatever the editor had before.
  EXPECT_FALSE(e.Options.RowNumbers);
  EXPECT_TRUE(e.Options.ShowWrapLine);
  EXPECT_EQ(e.Options.WrapLineColor, clSysButtonFace);
  EXPECT_TRUE(e.Options.Inverse);
  EXPECT_EQ(e.Options.WrapColumnOpt, 9);
  EXPECT_EQ(e.Options.SpareColor, 5u);
  // The wrap column and mode are set before the options, and each call happens exactly once.
  EXPECT_EQ(e.Calls, (std::vector<std::string>{"SetWrapColumn", "SetWrapMode", "SetOptions"}));
  // The reverse settings show the reverse.
  t.Options.ShowEofMark = 0;
  t.Options.ShowDBSpaceMark = 1;
  // The editor still holds the first result, with the end mark on and the space mark off. Both
  // must flip, which shows that values are copied in either direction and not merely switched on.
  ApplyProfile(e, t);
  EXPECT_FALSE(e.Options.ShowEofMark);
  EXPECT_TRUE(e.Options.ShowDBSpaceMark);
}

TEST(EditorOptionsTest, Defaults) {
  TEditorOptions o;
  EXPECT_EQ(o.AutoIndent, 1);
  EXPECT_EQ(o.WrapLineColor, 0xFF00000Fu);
  EXPECT_EQ(o.SpareColor, clNone);
  EXPECT_EQ(o.FontName, u"ＭＳ ゴシック");
  // Row numbers are on in a fresh options object, although ApplyProfile turns them off; the
  // defaults alone do not describe an editor that has had a profile applied.
  EXPECT_TRUE(o.RowNumbers);
  EXPECT_EQ(o.WrapColumnOpt, 70);
  EXPECT_TRUE(o.RulerEvents);
  EXPECT_FALSE(o.SpareFlag);
}

}  // namespace
}  // namespace qarvin
