// A large replacement rebuilds the rows of the lines it touches in one pass (the bulk path) instead of
// deleting, inserting and re-wrapping row by row. Both ways must leave the same model: the text, every
// row record, the line index, the selection, the marks, the events, and undo and redo after them.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

using test::CheckInvariants;
using test::Narrow;

// A bound above the length of any edit made here, so a model given it stays on the row-by-row
// path. A bound of 1 puts the other model on the bulk path.
constexpr int kNeverBulk = 1 << 30;

// Everything an edit leaves behind that the two paths must agree on, as one printable string.
std::string State(const TBaseStrings& m) {
  std::string out = "text " + Narrow(m.GetText()) + "\nrows";
  for (int r = 0; r < m.RowCount(); ++r) {
    const TLineAttr* a = m.RowAttr(r);
    // The flags are written as letters only when set, so a row that one path left changed, dirty
    // or parsed and the other did not shows up in the comparison.
    out += " " + std::to_string(m.RowOffset(r)) + "+" + std::to_string(a->Length) + "|" + std::to_string(a->RowEnd) +
           (a->Changed ? "c" : "") + (a->Dirty ? "d" : "") + (a->Parsed ? "p" : "");
  }
  out += "\nlines " + std::to_string(m.LineCount());
  // Anchor and caret are written both as offset and as point, since at a wrap one offset fits two
  // points and the offset alone would hide a difference.
  out += "\nanchor " + std::to_string(m.AnchorPos()) + "=" + std::to_string(m.AnchorPoint().Col) + "," +
         std::to_string(m.AnchorPoint().Row);
  out += " caret " + std::to_string(m.CaretPos()) + "=" + std::to_string(m.CaretPoint().Col) + "," +
         std::to_string(m.CaretPoint().Row);
  out += "\nmarks";
  for (int mark : m.MarkList()) out += " " + std::to_string(mark);
  // The value after redo is only whether a redo is possible, 0 or 1, whereas the one after undo is
  // a count.
  out += "\nmodified " + std::to_string(m.Modified()) + " undo " + std::to_string(m.UndoCount()) + " redo " +
         std::to_string(m.CanRedo()) + " error " + std::to_string(static_cast<int>(m.LastError()));
  return out;
}

// The model with its events recorded.
struct TWatched {
  TBaseStrings Model;
  std::string Events;
  // The handlers set below capture this, so an object must stay where it was built: in a copy,
  // they would still write into the Events of the first one.
  explicit TWatched(ICharMeasurer* measurer, bool proportional, int wrap, int tab, int bulk) {
    Model.FontObj().SetMeasurer(measurer, 8, !proportional);
    // Tab and wrap width are set in one update bracket, so the layout follows both together.
    Model.BeginUpdate();
    Model.SetTabWidth(tab);
    Model.SetWrapWidth(wrap);
    Model.EndUpdate();
    Model.SetBulkEditLength(bulk);
    Model.OnEdit = [this](int pos, int del, std::u16string_view ins) {
      // Only the length of the inserted text is logged. Its content is compared through the text
      // in State.
      Events += "edit " + std::to_string(pos) + "-" + std::to_string(del) + "+" + std::to_string(ins.size()) + "; ";
    };
    Model.OnTextChange = [this] { Events += "text; "; };
  }
};

struct TCase {
  const char* what;
  std::u16string text;
  std::function<void(TBaseStrings&)> edit;
  int wrap = 20;
  bool proportional = false;
  int tab = 4;
};

// A line that wraps into several rows at 20 columns, with CJK, hanging and closing punctuation.
const std::u16string kWrapping =
    u"one two three four five six seven eight nine ten\n"
    u"\u3042\u3044\u3046\u3048\u304A\u3001\u304B\u304D\u304F\u3051\u3053\u3002\u300C\u3055\u3057\u300D\u3059\u305B\n"
    u"\tindented\ttabs\tall\tthe\tway\tdown\tthe\tline\n"
    u"short\n\nlast line that also wraps around the edge";

TEST(BulkEdit, RebuildsTheSameRowsAsTheRowByRowEdit) {
  test::TFixedMeasurer fixed;
  test::TPropMeasurer prop;
  const std::u16string many = u"new first\nsecond \u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053 wraps\n\n\tx\ty\n";
  const TCase cases[] = {
      {"the whole text", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(many + many, 0, m.TextLength()); }},
      {"inside a wrapped row below its first", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(many, 30, 60); }},
      {"from a wrap boundary, anchored on the lower row", kWrapping,
       [&](TBaseStrings& m) {
         // Column 0 of row 1 shares its offset with the end of row 0, and setting that offset
         // would choose the upper row. Only a point can place the anchor on the lower one.
         m.SetAnchorPoint(0, 1);
         m.SetCaretPoint(3, 4);
         m.SetSelText(many);
       }},
      {"ending inside a line that wraps on below", kWrapping,
       [&](TBaseStrings& m) { m.ReplaceRange(u"a\nbb\nccc", 5, 12); }},
      {"an insertion in the middle of a wrapped line", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(many, 27, 0); }},
      {"an insertion at the end", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(many, m.TextLength(), 0); }},
      {"the selection backwards, up to the end", kWrapping,
       [&](TBaseStrings& m) {
         // The anchor lies after the caret, so the edit has to work out the start of the range
         // from the caret.
         m.SetAnchorPos(m.TextLength());
         m.SetCaretPos(60);
         m.SetSelText(u"x\ty\u3001z " + many);
       }},
      {"a proportional font", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(many + kWrapping, 10, 70); }, 17, true},
      {"surrogate pairs at the edges", u"abc",
       [&](TBaseStrings& m) {
         std::u16string s;
         // 30 repeats of seven code units make 210 on each side of the line feed, far more than a
         // row of 20 columns holds, so both parts wrap many times among pairs.
         for (int i = 0; i < 30; ++i) s += u"ab\U0001F600\U0001F600 ";
         m.ReplaceRange(s + u"\n" + s, 1, 1);
       }},
      {"a text never measured before", u"abc",
       [&](TBaseStrings& m) { m.ReplaceRange(u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B", 0, 3); }},
      {"a wide tab stop", kWrapping, [&](TBaseStrings& m) { m.ReplaceRange(u"\t\t\t\t\t\t\t\tx\n\t\ty", 40, 30); }, 40, false, 8},
  };
  for (const TCase& c : cases) {
    // Both models get the same measurer and layout and differ only in the bulk bound, so any
    // difference found below comes from the path taken.
    TWatched bulk(c.proportional ? static_cast<ICharMeasurer*>(&prop) : &fixed, c.proportional, c.wrap, c.tab, 1);
    TWatched rows(c.proportional ? static_cast<ICharMeasurer*>(&prop) : &fixed, c.proportional, c.wrap, c.tab, kNeverBulk);
    for (TWatched* w : {&bulk, &rows}) {
      w->Model.SetText(c.text);
      // Flags and history are cleared after the text is set, so that State shows what the edit did
      // and not what loading did.
      w->Model.ResetModified();
      w->Model.ClearUndo();
      w->Model.AddMark(0, false);
      // In a text without a line feed, find returns npos, and adding 1 wraps it to 0, so this asks
      // for the same mark as the line before.
      w->Model.AddMark(c.text.find(u'\n') + 1, false);
      w->Model.AddMark(static_cast<int>(c.text.size()), false);
      w->Events.clear();
    }
    // The steps build on each other: undo works on the record the edit just made, and redo on what
    // undo left behind.
    for (const char* step : {"edit", "undo", "redo"}) {
      for (TWatched* w : {&bulk, &rows}) {
        if (step[0] == 'e') c.edit(w->Model);
        else if (step[0] == 'u') w->Model.Undo();
        else w->Model.Redo();
      }
      const std::string where = std::string(c.what) + ", " + step;
      // Comparing the two models would miss a fault they share, so the bulk model is also checked
      // for consistency in itself.
      ASSERT_EQ(CheckInvariants(bulk.Model), "") << where;
      EXPECT_EQ(State(bulk.Model), State(rows.Model)) << where;
      EXPECT_EQ(bulk.Events, rows.Events) << where;
    }
  }
}

// Random texts, ranges and layouts: the bulk path against the row-by-row one, through edits, undo and
// redo in turn.
TEST(BulkEdit, RandomReplacementsMatchTheRowByRowEdit) {
  // Repeated characters are weights: a, b, c and spaces come up often, which makes words and
  // wraps, and the two line feeds make line ends fairly common.
  static const std::u16string alphabet =
      u"aaaabbbcc    \t\n\n.,(5%)\u3042\u3044\u3001\u3002\u300C\u300D\u30C3\uFF64\uFF61\u4E00";
  // A fixed seed makes a failure repeatable with the same standard library. The distributions may
  // give other numbers with another one.
  std::mt19937 rng(5);
  auto randomText = [&](int maxLength) {
    std::uniform_int_distribution<int> len(0, maxLength), pick(0, static_cast<int>(alphabet.size()) - 1);
    std::u16string s;
    for (int i = len(rng); i > 0; --i) {
      const char16_t c = alphabet[pick(rng)];
      // The alphabet is indexed by single code units and cannot hold a surrogate pair, so U+4E00
      // stands in for one and is swapped whenever i is odd.
      if (c == u'\u4E00' && i % 2) s += u"\U0001F600";
      else s += c;
    }
    return s;
  };
  test::TFixedMeasurer fixed;
  test::TPropMeasurer prop;
  for (int round = 0; round < 60; ++round) {
    const bool proportional = round % 3 == 0;
    // Wrap runs from 20 to 50 in steps of 5 and tab from 1 to 5. Round 8, for example, uses the
    // fixed font with wrap 25 and tab 4.
    const int wrap = 20 + round % 7 * 5, tab = 1 + round % 5;
    ICharMeasurer* measurer = proportional ? static_cast<ICharMeasurer*>(&prop) : &fixed;
    TWatched bulk(measurer, proportional, wrap, tab, 1);
    TWatched rows(measurer, proportional, wrap, tab, kNeverBulk);
    const std::u16string start = randomText(400);
    for (TWatched* w : {&bulk, &rows}) w->Model.SetText(start);
    for (int step = 0; step < 8; ++step) {
      const int length = bulk.Model.TextLength();
      std::uniform_int_distribution<int> at(0, length);
      const int a = at(rng), b = at(rng);
      // Even steps insert up to 30 characters and odd ones up to 300, so that texts both shrink
      // and grow over the eight steps.
      const std::u16string insert = randomText(step % 2 ? 300 : 30);
      const int kind = static_cast<int>(rng() % 4);
      // The random values are drawn before this loop, so both models receive the same edit.
      for (TWatched* w : {&bulk, &rows}) {
        TBaseStrings& m = w->Model;
        // Undo and redo run only when possible; otherwise the step falls through to a replacement.
        // Both models take the same branch, because their states were found equal after the step
        // before.
        if (kind == 0 && m.CanUndo()) {
          m.Undo();
        } else if (kind == 1 && m.CanRedo()) {
          m.Redo();
        } else if (kind == 2) {
          m.SetAnchorPos(a);
          m.SetCaretPos(b);
          m.SetSelText(insert);
        } else {
          m.AddMark(a, false);
          m.ReplaceRange(insert, std::min(a, b), std::abs(a - b));
        }
      }
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      ASSERT_EQ(CheckInvariants(bulk.Model), "") << where;
      // The first difference ends the test, since later steps would start from two models that no
      // longer match.
      ASSERT_EQ(State(bulk.Model), State(rows.Model)) << where;
      ASSERT_EQ(bulk.Events, rows.Events) << where;
    }
  }
}

// The size an editing command meets: the whole text of a document far above the bulk bound, replaced and
// undone and redone with the default bound, against the same edits made row by row.
TEST(BulkEdit, AWholeLargeTextUndoesAndRedoesExactly) {
  test::TFixedMeasurer fixed;
  std::u16string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
            u" \u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057\u3059\u305B\u305D";
    // Every fifth line is followed by an empty one, starting with the first, so the text also has
    // lines without characters.
    text += i % 5 ? u"\n" : u"\n\n";
  }
  std::u16string upper = text;
  // Changing only the case of ASCII letters keeps the length and the line starts, so the marks set
  // below belong at the same offsets after the edit.
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  TWatched bulk(&fixed, false, 24, 4, TBaseStrings::DefaultBulkEditLength);
  TWatched rows(&fixed, false, 24, 4, kNeverBulk);
  // If the default bound grew beyond this text, both models would go row by row and the comparison
  // would show nothing.
  ASSERT_GE(upper.size(), static_cast<size_t>(TBaseStrings::DefaultBulkEditLength));
  for (TWatched* w : {&bulk, &rows}) {
    w->Model.LoadText(text, false);
    for (int line = 0; line < w->Model.LineCount(); line += 1000)
      w->Model.AddMark(w->Model.RowOffset(w->Model.LineToRow(line)), false);
    w->Model.SetAnchorPos(0);
    w->Model.SetCaretPos(w->Model.TextLength());
    ASSERT_TRUE(w->Model.SetSelText(upper));
  }
  EXPECT_EQ(bulk.Model.GetText(), upper);
  EXPECT_EQ(State(bulk.Model), State(rows.Model));
  // The whole replacement has to be a single undo step, however many rows it rebuilt.
  for (TWatched* w : {&bulk, &rows}) ASSERT_TRUE(w->Model.Undo());
  EXPECT_EQ(bulk.Model.GetText(), text);
  EXPECT_EQ(State(bulk.Model), State(rows.Model));
  for (TWatched* w : {&bulk, &rows}) ASSERT_TRUE(w->Model.Redo());
  EXPECT_EQ(bulk.Model.GetText(), upper);
  EXPECT_EQ(State(bulk.Model), State(rows.Model));
  EXPECT_EQ(bulk.Events, rows.Events);
  EXPECT_EQ(CheckInvariants(bulk.Model), "");
}

}  // namespace
}  // namespace qarvin
