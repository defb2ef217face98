// A loaded text is wrapped while its rows are built, with the widths summed from a copy of the width
// cache, and a text handed over whole becomes the buffer itself. The rows must be exactly those of a
// full re-wrap, which walks every row character by character, and the text exactly the converted one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

using test::CheckInvariants;

// Every row as offset+length|end with its flags, the line count and the text.
std::string Layout(const TBaseStrings& m) {
  std::string out = "text " + test::Narrow(m.GetText()) + "\nrows";
  for (int r = 0; r < m.RowCount(); ++r) {
    const TLineAttr* a = m.RowAttr(r);
    out += " " + std::to_string(m.RowOffset(r)) + "+" + std::to_string(a->Length) + "|" + std::to_string(a->RowEnd) +
           (a->Changed ? "c" : "") + (a->Dirty ? "d" : "") + (a->Parsed ? "p" : "");
  }
  return out + "\nlines " + std::to_string(m.LineCount());
}

void Configure(TBaseStrings& m, ICharMeasurer* measurer, bool proportional, int wrap, int tab) {
  m.FontObj().SetMeasurer(measurer, 8, !proportional);
  m.BeginUpdate();
  m.SetTabWidth(tab);
  m.SetWrapWidth(wrap);
  m.EndUpdate();
}

// The rows of the full re-wrap: the width is moved away and back, so every line is broken again by the
// character-by-character walk.
void RewrapFully(TBaseStrings& m) {
  const int wrap = m.WrapWidth();
  m.SetWrapWidth(wrap == 20 ? 21 : 20);
  m.SetWrapWidth(wrap);
}

const char16_t kPair[] = u"\U0001F600";  // a surrogate pair, two cells wide

struct TText {
  const char* what;
  std::u16string text;
};

std::vector<TText> Texts() {
  const std::u16string pair = kPair;
  return {
      {"tabs at the edge", u"abcdefghijklmnopq\tr\tst\n\t\t\t\t\t\tx\nabcdefghijklmnopqrs\t\tend"},
      {"wide and narrow characters",
       u"ab\u3042\u3044cd\u3046\u3048\u304A ef \u304B\u304D\u304F\u3051\u3053 gh \uFF21\uFF22\uFF23 ij\uFF71\uFF72\uFF73 kl mn"},
      {"surrogate pairs at the edge",
       u"abcdefghijklmnopqrs" + pair + u"tail\n" + u"abcdefghijklmnopqr" + pair + pair + u"x\n" + pair + pair + pair +
           pair + pair + pair + pair + pair + pair + pair + pair + pair + u"\n" + pair + u"abcdefghijklmnopqrstuvwxyz"},
      {"kinsoku characters",
       u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3001\u3053\u3055\u3057\u3059\u305B\u305D\u305F\u3061"
       u"\u3064\u3002\u3066\n\u300C\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u300D\u3053\u3055\u3057"
       u"\u3059\u305B\u305D\uFF09\u305F\u3061\u30FC\u3063\u3064\n(abcdefghijklmnopq) $123 456% \u300Cx\u300D"},
      {"a line exactly at the width", u"aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbbbbbbbbbbb\n\u3042\u3042\u3042\u3042\u3042"
                                      u"\u3042\u3042\u3042\u3042\u3042\ncccccccccccccccccccccccccccccccccccccccc"},
      {"empty lines", u"\n\n\nx\n\n"},
      {"only a line end", u"\n"},
      {"CR LF and lone CR", u"line one that is long enough to wrap\r\nline two\r\n\r\nend\rmore\r\r\nlast\r"},
      {"no final line end", u"words words words words words words words words"},
      {"a final line end", u"words words words words words words words words\n"},
      {"a long word without a break", u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789 end"},
      {"spaces and ideographic spaces", u"a b c d e f g h i j k l m n o p q r s t u v w x y z\u3000\u3000\u3000"
                                        u"\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000"},
  };
}

TEST(LoadWrap, TheRowsOfALoadAreThoseOfAFullRewrap) {
  test::TFixedMeasurer fixed;
  test::TPropMeasurer prop;
  for (const TText& t : Texts())
    for (bool proportional : {false, true})
      for (int wrap : {20, 21, 37, 2500})
        for (int tab : {1, 4, 8}) {
          SCOPED_TRACE(std::string(t.what) + (proportional ? " proportional" : " fixed") + " wrap " +
                       std::to_string(wrap) + " tab " + std::to_string(tab));
          ICharMeasurer* measurer = proportional ? static_cast<ICharMeasurer*>(&prop) : &fixed;
          TBaseStrings viewed, taken, reference;
          for (TBaseStrings* m : {&viewed, &taken, &reference}) Configure(*m, measurer, proportional, wrap, tab);
          ASSERT_TRUE(viewed.LoadText(t.text, false));
          // Handed over with room to spare, as a decoded file is: the string becomes the buffer.
          std::u16string handed;
          handed.reserve(t.text.size() * 2 + 64);
          handed = t.text;
          ASSERT_TRUE(taken.LoadTextFrom(std::move(handed), false));
          EXPECT_TRUE(handed.empty());
          ASSERT_TRUE(reference.LoadText(t.text, false));
          RewrapFully(reference);
          EXPECT_EQ(ConvertLineEnds(t.text), viewed.GetText());
          EXPECT_EQ(Layout(reference), Layout(viewed));
          EXPECT_EQ(Layout(reference), Layout(taken));
          EXPECT_EQ("", CheckInvariants(viewed));
          EXPECT_EQ("", CheckInvariants(taken));
        }
}

// Many lines: the rows are reserved from a sample of the first lines. Lines that wrap into several
// rows after short ones (more rows than the sample foresaw), and the reverse, give the same rows.
TEST(LoadWrap, ManyLinesWrapLikeAFullRewrapWhateverTheSampleForesaw) {
  test::TFixedMeasurer fixed;
  std::u16string shortFirst, longFirst;
  for (int i = 0; i < 6000; ++i) {
    const std::u16string line = u"line " + std::u16string(static_cast<size_t>(i % 7), u'x') + u"\n";
    const std::u16string wide = u"\u3042\u3044\u3046 a long line that wraps several times at twenty columns " +
                                std::u16string(static_cast<size_t>(i % 50), u'y') + u"\r\n";
    shortFirst += i < 5000 ? line : wide;
    longFirst += i < 5000 ? wide : line;
  }
  for (const std::u16string* text : {&shortFirst, &longFirst}) {
    TBaseStrings loaded, reference;
    Configure(loaded, &fixed, false, 20, 4);
    Configure(reference, &fixed, false, 20, 4);
    std::u16string handed;
    handed.reserve(text->size() * 2);
    handed = *text;
    ASSERT_TRUE(loaded.LoadTextFrom(std::move(handed), false));
    ASSERT_TRUE(reference.LoadText(*text, false));
    RewrapFully(reference);
    EXPECT_EQ(Layout(reference), Layout(loaded));
    EXPECT_EQ("", CheckInvariants(loaded));
  }
}

// A text taken over as the buffer is edited like any other: at its end (into the gap it was given),
// beyond that gap, and in the middle, with undo back to the loaded text.
TEST(LoadWrap, ATextTakenOverIsEditedAsAnyOther) {
  test::TFixedMeasurer fixed;
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += u"row " + std::u16string(static_cast<size_t>(i % 30), u'z') + u"\r\n";
  const std::u16string loadedText = ConvertLineEnds(text);
  TBaseStrings m;
  Configure(m, &fixed, false, 20, 4);
  std::u16string handed;
  handed.reserve(text.size() + text.size() / 8 + 64);
  handed = text;
  ASSERT_TRUE(m.LoadTextFrom(std::move(handed), false));
  ASSERT_EQ(loadedText, m.GetText());
  std::u16string expected = loadedText;
  m.SetCaretPos(m.TextLength());
  m.SetAnchorPos(m.TextLength());
  ASSERT_TRUE(m.SetSelText(u"end"));
  expected += u"end";
  const std::u16string big(static_cast<size_t>(loadedText.size()), u'w');
  ASSERT_TRUE(m.SetSelText(big));
  expected += big;
  m.SetAnchorPos(7);
  m.SetCaretPos(7);
  ASSERT_TRUE(m.SetSelText(u"mid\ndle"));
  expected.insert(7, u"mid\ndle");
  EXPECT_EQ(expected, m.GetText());
  EXPECT_EQ("", CheckInvariants(m));
  while (m.CanUndo()) ASSERT_TRUE(m.Undo());
  EXPECT_EQ(loadedText, m.GetText());
  EXPECT_EQ("", CheckInvariants(m));
}

}  // namespace
}  // namespace qarvin
