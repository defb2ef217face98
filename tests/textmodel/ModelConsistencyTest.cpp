// Random edit sequences against a plain string, checking after every step that the row index is sound (its
// logical-line index equal to a recount included) and that the incremental re-wrap gives exactly the rows
// a full re-wrap of the same text gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

using test::CheckInvariants;
using test::Rows;

// The name becomes part of the generated test name, so it must be unique and hold only characters
// gtest accepts there; the other values apply alike to the edited model and to the fresh ones.
struct Config {
  const char* name;
  bool proportional;
  int wrap;
  int tab;
};

// Letters are repeated in the alphabet to make them likelier. The result can exceed maxLen code
// units, since a surrogate pair counts as one draw: three draws can give four units. A pair needs
// i divisible by 3, so maxLen 1 never yields one.
std::u16string RandomText(std::mt19937& rng, int maxLen) {
  static const std::u16string alphabet = u"aaaabbbcc  \t\n\n\r.,(5%\u3042\u3044\u3001\u300C\u300D\u30C3";
  std::uniform_int_distribution<int> len(0, maxLen), pick(0, static_cast<int>(alphabet.size()) - 1);
  std::u16string s;
  for (int i = len(rng); i > 0; --i) {
    char16_t c = alphabet[pick(rng)];
    if (c == u'\u3044' && i % 3 == 0)
      s += u"\U0001F600";  // now and then a surrogate pair
    else
      s += c;
  }
  return s;
}

// The row's characters and how it ends.
std::u16string RowText(const TBaseStrings& m, int r) {
  // The end kind is appended as a digit, so a row whose characters stay but whose end changes
  // still compares as changed: "ab" before a line feed gives "ab2", wrapped "ab1".
  return m.Copy(m.RowOffset(r), m.RowAttr(r)->Length) + static_cast<char16_t>(u'0' + m.RowAttr(r)->RowEnd);
}

class ModelConsistency : public ::testing::TestWithParam<Config> {};

// Each step draws one operation and applies it to the model and, where the result is easy to
// predict, to a plain string. Then come the invariants, the marks, for some edits an immediate
// undo and redo, the dirty range, the text and the rows.
TEST_P(ModelConsistency, RandomEditsKeepRowsSoundAndWrappedLikeAFullRewrap) {
  const Config& cfg = GetParam();
  test::TFixedMeasurer fixed;
  test::TPropMeasurer prop;
  ICharMeasurer* measurer = cfg.proportional ? static_cast<ICharMeasurer*>(&prop) : &fixed;
  auto setup = [&](TBaseStrings& m) {
    m.FontObj().SetMeasurer(measurer, 8, !cfg.proportional);
    m.BeginUpdate();
    m.SetTabWidth(cfg.tab);
    m.SetWrapWidth(cfg.wrap);
    m.EndUpdate();
  };
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    TBaseStrings m;
    setup(m);
    m.SetText(RandomText(rng, 200));
    // states[n] is the text with n undo steps on the stack. Entries below the loaded text stay
    // empty, like a model before its first SetText.
    std::vector<std::u16string> states(m.UndoCount() + 1);
    states.back() = m.GetText();
    for (int step = 0; step < 250; ++step) {
      std::u16string before = m.GetText();
      std::string rowsBefore = Rows(m);
      int undoBefore = m.UndoCount();
      // Asks for the length at each call, so positions stay in range after earlier edits of the
      // same step.
      auto pos = [&] { return std::uniform_int_distribution<int>(0, m.TextLength())(rng); };
      std::vector<std::u16string> rowTexts;
      for (int r = 0; r < m.RowCount(); ++r) rowTexts.push_back(RowText(m, r));
      int dirtyFirst = -1, dirtyLast = -1;
      // The range is copied when the bracket ends, because the immediate undo and redo further
      // down run brackets of their own. If a step has several brackets, the last one counts.
      m.OnChange = [&] {
        dirtyFirst = m.DirtyFirst();
        dirtyLast = m.DirtyLast();
      };
      std::vector<int> marksBefore = m.MarkList();
      int anchorBefore = m.AnchorPos();
      bool box = false;
      int op = std::uniform_int_distribution<int>(0, 15)(rng);
      std::u16string expected = before;
      bool checkText = true, isEdit = true;
      std::string what;
      switch (op) {
        case 0:
        case 1:
        case 2: {
          int a = pos(), c = op == 0 ? pos() : a;
          std::u16string s = RandomText(rng, op == 2 ? 40 : 3);
          m.SetAnchorPos(a);
          m.SetCaretPos(c);
          m.SetSelText(s);
          // The anchor may lie behind the caret: a=7, c=4 replaces 3 characters at 4. The model
          // keeps line ends as line feeds, so the inserted text is converted here too.
          expected.replace(std::min(a, c), std::abs(a - c), ConvertLineEnds(s));
          what = "SetSelText";
          break;
        }
        case 3: {
          int a = pos();
          m.SetAnchorPos(a);
          m.SelectNone();
          m.BackSpace();
          what = "BackSpace";
          if (a > 0) {
            // A surrogate pair goes as a whole: with the caret at 3, after x and a pair, units 1
            // and 2 are erased. With the caret at 2, inside the pair, only the high half goes.
            int n = a >= 2 && expected[a - 1] >= 0xDC00 && expected[a - 1] <= 0xDFFF && expected[a - 2] >= 0xD800 &&
                            expected[a - 2] <= 0xDBFF
                        ? 2
                        : 1;
            expected.erase(a - n, n);
          }
          break;
        }
        case 4: {
          int a = pos();
          m.SetAnchorPos(a);
          m.SelectNone();
          m.DeleteChar();
          what = "DeleteChar";
          if (a < static_cast<int>(expected.size())) {
            // The same ahead of the caret; from inside a pair only the low half goes.
            int n = a + 1 < static_cast<int>(expected.size()) && expected[a] >= 0xD800 && expected[a] <= 0xDBFF &&
                            expected[a + 1] >= 0xDC00 && expected[a + 1] <= 0xDFFF
                        ? 2
                        : 1;
            expected.erase(a, n);
          }
          break;
        }
        case 5: {
          int p = pos();
          int len = std::uniform_int_distribution<int>(0, 10)(rng);
          std::u16string s = RandomText(rng, 5);
          m.ReplaceRange(s, p, len);
          // len may reach past the end: p=8 and len=5 in 10 characters replace just 2.
          len = std::min(len, static_cast<int>(expected.size()) - p);
          expected.replace(p, len, ConvertLineEnds(s));
          what = "ReplaceRange";
          break;
        }
        case 6:
        case 7:
          m.Undo();
          isEdit = false;
          what = "Undo";
          break;
        case 8:
          m.Redo();
          isEdit = false;
          what = "Redo";
          break;
        case 9: {
          int a = pos(), c = pos();
          m.SetAnchorPos(a);
          m.SetCaretPos(c);
          m.SetBoxMode(true);
          {
            std::u16string s = RandomText(rng, 6);
            what = "box a=" + std::to_string(m.AnchorPoint().Col) + "," + std::to_string(m.AnchorPoint().Row) + " c=" + std::to_string(m.CaretPoint().Col) + "," + std::to_string(m.CaretPoint().Row) + " s=" + test::Narrow(s) + " before " + rowsBefore;
            // Read again because this case has just moved the anchor, and undo must return to this
            // place.
            anchorBefore = m.AnchorPos();
            m.SetSelText(s);
          }
          m.SetBoxMode(false);
          checkText = false;
          box = true;
          break;
        }
        case 10: {
          int a = pos(), c = pos();
          m.SetAnchorPos(a);
          m.SetCaretPos(c);
          int row = std::uniform_int_distribution<int>(0, m.RowCount() - 1)(rng);
          m.MoveSelText(std::uniform_int_distribution<int>(0, 30)(rng), row);
          checkText = false;
          what = "MoveSelText";
          break;
        }
        case 11: {
          int a = pos();
          m.SetAnchorPos(a);
          m.SelectNone();
          // With one draw at most, s[0] is never half of a surrogate pair.
          std::u16string s = RandomText(rng, 1);
          if (!s.empty()) m.OverwriteChar(s[0]);
          checkText = false;
          what = "OverwriteChar";
          break;
        }
        case 13: {
          // A column paste, over a box, over a stream selection or at the caret.
          int a = pos(), c = std::uniform_int_distribution<int>(0, 2)(rng) ? pos() : a;
          m.SetAnchorPos(a);
          m.SetCaretPos(c);
          m.SetBoxMode(std::uniform_int_distribution<int>(0, 1)(rng) == 1);
          std::u16string s = RandomText(rng, 12);
          what = std::string(m.BoxMode() ? "box" : "stream") + " column paste a=" + std::to_string(a) + " c=" +
                 std::to_string(c) + " s=" + test::Narrow(s) + " before " + rowsBefore;
          anchorBefore = m.AnchorPos();
          m.SetSelTextBox(s);
          m.SetBoxMode(false);
          checkText = false;
          box = true;
          break;
        }
        case 14: {
          // Marks come and go between edits; every edit and its undo must carry them along.
          int p = pos();
          // The search relies on the list being sorted, which is asserted after every step.
          // DeleteMark takes an index, hence the lower_bound.
          if (std::binary_search(m.MarkList().begin(), m.MarkList().end(), p))
            m.DeleteMark(static_cast<int>(std::lower_bound(m.MarkList().begin(), m.MarkList().end(), p) -
                                          m.MarkList().begin()));
          else
            m.AddMark(p, true);
          isEdit = false;
          checkText = false;
          what = "mark";
          break;
        }
        case 15: {
          // Re-wrap at another width and back: the line index must survive both full re-wraps.
          m.SetWrapWidth(std::uniform_int_distribution<int>(20, 60)(rng));
          // CheckInvariants below sees only the configured width again, so the index at the drawn
          // width is checked here.
          ASSERT_EQ(test::CheckLineIndex(m), "") << "re-wrapped at " << m.WrapWidth();
          m.SetWrapWidth(cfg.wrap);
          isEdit = false;
          what = "re-wrap";
          break;
        }
        case 12: {
          // Several small edits in one bracket, the way a command or a macro makes them.
          m.BeginUpdate();
          for (int k = std::uniform_int_distribution<int>(2, 4)(rng); k > 0; --k) {
            int a = pos();
            m.SetAnchorPos(a);
            m.SelectNone();
            if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
              m.DeleteChar();
            } else {
              m.SetSelText(RandomText(rng, 12));
            }
            // Each edit is its own undo step.
            states.resize(m.UndoCount());
            states.push_back(m.GetText());
          }
          m.EndUpdate();
          checkText = false;
          what = "bracket";
          break;
        }
      }
      std::string where = std::string(cfg.name) + " seed " + std::to_string(seed) + " step " +
                          std::to_string(step) + " " + what;
      ASSERT_EQ(CheckInvariants(m), "") << where;
      // The callback refers to locals of this step, and the undo and redo below must not overwrite
      // the range it recorded.
      m.OnChange = nullptr;
      ASSERT_TRUE(std::is_sorted(m.MarkList().begin(), m.MarkList().end())) << where;
      // A mark sits on the first character of a line, never at the end of the text: "ab\n" may
      // have one at 0 but not at 3. Testing for 0 first avoids asking for character -1.
      for (int mark : m.MarkList())
        ASSERT_TRUE(mark < m.TextLength() && (mark == 0 || m.Chars(mark - 1) == u'\n')) << where << ": mark " << mark;
      // Box edits are always tried, others one time in four. That draw is made only when the
      // conditions before it hold, so changing them alters the later steps of a seed. A bracket is
      // left out because one Undo takes back only its last edit.
      if (op != 12 && op != 14 && op != 15 && isEdit && m.UndoCount() > undoBefore &&
          (box || std::uniform_int_distribution<int>(0, 3)(rng) == 0)) {
        // Undone at once, the edit gives back the text and the marks exactly; redone, it gives back what it
        // made. A box edit's selection comes back exactly too.
        std::u16string after = m.GetText();
        std::vector<int> marksAfter = m.MarkList();
        int anchorAfter = m.AnchorPos(), caretAfter = m.CaretPos();
        m.Undo();
        ASSERT_EQ(m.GetText(), before) << where << ": undone at once";
        ASSERT_EQ(m.MarkList(), marksBefore) << where << ": marks undone at once";
        ASSERT_EQ(CheckInvariants(m), "") << where << ": undone at once";
        if (box) {
          ASSERT_EQ(m.AnchorPos(), anchorBefore) << where << ": undone at once";
          // Undo leaves no selection, so the caret is expected at the old anchor as well.
          ASSERT_EQ(m.CaretPos(), anchorBefore) << where << ": undone at once";
        }
        m.Redo();
        ASSERT_EQ(m.GetText(), after) << where << ": redone at once";
        ASSERT_EQ(m.MarkList(), marksAfter) << where << ": marks redone at once";
        ASSERT_EQ(CheckInvariants(m), "") << where << ": redone at once";
        if (box) {
          ASSERT_EQ(m.AnchorPos(), anchorAfter) << where << ": redone at once";
          ASSERT_EQ(m.CaretPos(), caretAfter) << where << ": redone at once";
        }
      }
      // dirtyFirst is still -1 if no change was reported. After an immediate undo and redo,
      // RowCountAtBegin belongs to the redo, which starts from the same text as the edit did.
      if (dirtyFirst >= 0 && m.RowCount() == m.RowCountAtBegin()) {
        // The editor repaints and re-parses only the dirty range when the row count is unchanged.
        for (int r = 0; r < m.RowCount(); ++r) {
          if (r < static_cast<int>(rowTexts.size()) && rowTexts[r] == RowText(m, r)) continue;
          ASSERT_TRUE(dirtyFirst <= r && r <= dirtyLast)
              << where << ": row " << r << " changed outside " << dirtyFirst << ".." << dirtyLast;
        }
      }
      if (isEdit) {
        if (checkText) {
          ASSERT_EQ(m.GetText(), expected) << where;
        }
        if (m.UndoCount() > undoBefore) {
          // A new edit ends the redo chain, so the texts of undone steps are dropped: with 6 steps
          // on the stack, entries 0 to 5 stay and the new text becomes entry 6.
          states.resize(m.UndoCount());
          states.push_back(m.GetText());
        }
      } else if (op != 12) {
        ASSERT_EQ(m.GetText(), states[m.UndoCount()]) << where;
      } else {
        ASSERT_EQ(m.GetText(), before) << where;
      }
      // The reference is the same text loaded in one go. Rows shows non-ASCII characters as
      // question marks, which hides nothing here: the texts are equal, so only the row breaks can
      // differ.
      TBaseStrings fresh;
      setup(fresh);
      fresh.SetText(m.GetText());
      ASSERT_EQ(Rows(m), Rows(fresh)) << where;
      ASSERT_EQ(m.LineCount(), fresh.LineCount()) << where;
      if (step % 50 == 49) {
        // A full re-wrap of the edited model agrees as well.
        m.RewrapAll();
        ASSERT_EQ(Rows(m), Rows(fresh)) << where;
      }
    }
  }
}

// At 2500 practically nothing wraps and rows are whole lines; the narrow widths wrap often.
INSTANTIATE_TEST_SUITE_P(Fonts, ModelConsistency,
                         ::testing::Values(Config{"fixed20", false, 20, 4}, Config{"prop20", true, 20, 3},
                                           Config{"fixed2500", false, 2500, 4}, Config{"prop33", true, 33, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qarvin
