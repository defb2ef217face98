#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

class ModelLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { m.FontObj().SetMeasurer(&fixed, 8, true); }
  test::TFixedMeasurer fixed;
  TBaseStrings m;
};

TEST_F(ModelLifecycle, SetTextEventsAndAFreshChangeOfRowCount) {
  m.SetText(u"one\ntwo");
  std::vector<std::string> log;
  m.OnChanging = [&] { log.push_back("changing"); };
  m.OnChange = [&] { log.push_back("change:" + std::to_string(m.RowCount() != m.RowCountAtBegin())); };
  m.OnModify = [&](bool v) { log.push_back(v ? "modify" : "unmodify"); };
  m.OnTextChange = [&] { log.push_back("text"); };
  m.OnRewrap = [&] { log.push_back("rewrap"); };
  m.OnMarkChange = [&] { log.push_back("marks"); };
  m.SetText(u"three\nfour");
  // Clearing, inserting, the full re-wrap, the end of the bracket; the row count is reported as changed
  // even though both texts have two rows.
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "modify", "text", "marks", "modify", "text", "marks",
                                           "rewrap", "marks", "change:1"}));
  EXPECT_EQ(m.DirtyFirst(), 0);
  EXPECT_GE(m.DirtyLast(), 1);
  EXPECT_EQ(m.AnchorPos(), 0);
  EXPECT_EQ(m.CaretPos(), 0);
}

TEST_F(ModelLifecycle, ClearEmptiesTextMarksAndHistory) {
  m.SetText(u"abc\ndef");
  m.AddMark(4, false);
  m.SetAnchorPos(2);
  m.SelectNone();
  m.SetSelText(u"x");
  m.Clear();
  EXPECT_EQ(m.TextLength(), 0);
  EXPECT_EQ(m.RowCount(), 1);
  EXPECT_EQ(m.MarkCount(), 0);
  EXPECT_FALSE(m.CanUndo());
  EXPECT_FALSE(m.CanRedo());
  EXPECT_TRUE(m.Modified());
  EXPECT_EQ(test::CheckInvariants(m), "");
}

TEST_F(ModelLifecycle, SettingAPositionEqualToTheOtherEndCopiesItsPlace) {
  m.SetWrapWidth(20);
  m.SetText(u"abcdefghijklmnopqrstuvwxy");
  m.SetCaretPoint(0, 1);  // column 0 of the continuation row, the same position as the end of row 0
  m.SetAnchorPos(20);
  EXPECT_EQ(m.AnchorPoint(), (TTextPoint{0, 1}));
  m.SetAnchorPos(3);
  m.SetAnchorPos(3);  // unchanged position: nothing happens
  EXPECT_EQ(m.AnchorPoint(), (TTextPoint{3, 0}));
}

TEST_F(ModelLifecycle, LineEndsOfInsertedTextAreConverted) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"a\r\nb", u"a\nb"}, {u"a\rb", u"a\nb"}, {u"\r\r\n\n", u"\n\n\n"}, {u"ab", u"ab"}, {u"\r", u"\n"}};
  for (const auto& c : cases) {
    m.SetText(u"");
    m.SetSelText(c.in);
    EXPECT_EQ(m.GetText(), c.out);
    m.SetText(u"xy");
    m.ReplaceRange(c.in, 1, 0);
    EXPECT_EQ(m.GetText(), u"x" + c.out + u"y");
    EXPECT_EQ(test::CheckInvariants(m), "");
  }
  m.SetText(u"ab");
  m.SetAnchorPos(1);
  m.SelectNone();
  m.OverwriteText(u"\r\n");
  EXPECT_EQ(m.GetText(), u"a\n");
}

TEST_F(ModelLifecycle, WrappedLoadMatchesARewrapOfTheSameRows) {
  // A load builds its rows already wrapped; a later change of the wrap width re-wraps them from scratch.
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += std::u16string(i % 70, u"ab cd\tあい、"[i % 8]) + u"\n";
  m.SetWrapWidth(25);
  m.SetText(text);
  std::string loaded = test::Rows(m);
  m.SetWrapWidth(40);
  EXPECT_NE(test::Rows(m), loaded);
  m.SetWrapWidth(25);
  EXPECT_EQ(test::Rows(m), loaded);
  EXPECT_EQ(test::CheckInvariants(m), "");
  // A font change followed by the editor's full re-wrap.
  test::TPropMeasurer prop;
  m.FontObj().SetMeasurer(&prop, 7, false);
  m.RewrapAll();
  TBaseStrings fresh;
  fresh.FontObj().SetMeasurer(&prop, 7, false);
  fresh.SetWrapWidth(25);
  fresh.SetText(text);
  EXPECT_EQ(test::Rows(m), test::Rows(fresh));
}

// A text handed over is copied in blocks while its memory is given back; the result must be exactly
// what a load of a copy gives, also where a CR LF pair straddles two blocks.
TEST(LoadTextFrom, TakesTheTextOverAndLoadsWhatLoadTextLoads) {
  const struct {
    const char* name;
    std::u16string unit;
    size_t repeat;
  } cases[] = {
      // Period 3: the 2^21st character, the last of the first block, is a CR followed by its LF.
      {"CR LF across blocks", u"a\r\n", 1500000},
      {"lone CRs and LFs", u"ab\rcd\nef\r\n", 500000},
      {"short", u"x\r\ny", 1},
      {"empty", u"", 1},
  };
  for (const auto& c : cases) {
    std::u16string text;
    for (size_t i = 0; i < c.repeat; ++i) text += c.unit;
    TBaseStrings copied, taken;
    ASSERT_TRUE(copied.LoadText(text, false)) << c.name;
    std::u16string handed = text;
    ASSERT_TRUE(taken.LoadTextFrom(std::move(handed), true)) << c.name;
    EXPECT_TRUE(handed.empty()) << c.name;
    EXPECT_TRUE(taken.GetText() == copied.GetText()) << c.name;
    EXPECT_EQ(taken.RowCount(), copied.RowCount()) << c.name;
    EXPECT_EQ(taken.LineBreak(), copied.LineBreak()) << c.name;
    EXPECT_TRUE(taken.ReadOnly()) << c.name;
    EXPECT_FALSE(taken.Modified()) << c.name;
    EXPECT_EQ(test::CheckInvariants(taken), "") << c.name;
  }
}

TEST_F(ModelLifecycle, LoadingReplacesTheTextWhateverTheReadOnlyStateWas) {
  struct Case {
    bool before, after;
  } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    std::string what = std::string(c.before ? "read-only" : "editable") + " to " + (c.after ? "read-only" : "editable");
    m.SetReadOnly(false);
    m.SetText(u"old text");
    m.SetAnchorPos(3);
    m.SelectNone();
    m.SetSelText(u"x");
    m.SetReadOnly(c.before);
    m.LoadText(u"new\r\ntext", c.after);
    EXPECT_EQ(m.GetText(), u"new\ntext") << what;
    EXPECT_EQ(m.ReadOnly(), c.after) << what;
    EXPECT_FALSE(m.CanUndo()) << what << ": a loaded document has no history";
    EXPECT_FALSE(m.Modified()) << what;
    EXPECT_EQ(m.SavedUndoCount(), 0) << what;
    EXPECT_EQ(m.LineBreak(), 2) << what;
  }
}

TEST_F(ModelLifecycle, TextsPastTheLimitAreRefusedWithNothingChanged) {
  EXPECT_EQ(TBaseStrings::MaxTextLength, 0x7FFFFFEF) << "the storage, terminator included, is indexed by int";
  EXPECT_EQ(m.TextLimit(), TBaseStrings::MaxTextLength) << "the real limit unless a test lowers it";
  m.SetText(u"0123456789");
  m.SetTextLimit(12);
  int events = 0;
  m.OnModify = [&](bool) { ++events; };
  m.OnTextChange = [&] { ++events; };
  m.OnChange = [&] { ++events; };
  struct Case {
    const char* what;
    std::function<bool()> edit;
  } refused[] = {
      {"a whole text one too long", [&] { return m.SetText(u"0123456789abc"); }},
      {"a load", [&] { return m.LoadText(u"0123456789abc", true); }},
      {"typing three characters", [&] { m.SetAnchorPos(5); m.SelectNone(); return m.SetSelText(u"abc"); }},
      {"a replacement that grows by three", [&] { return m.ReplaceRange(u"abcd", 2, 1); }},
      {"a column paste", [&] { m.SetAnchorPos(1); m.SelectNone(); return m.SetSelTextBox(u"a\nb"); }},
      {"a box key", [&] { m.SetBoxMode(true); m.SetAnchorPos(1); m.SetCaretPos(2); bool done = m.SetSelText(u"abc"); m.SetBoxMode(false); return done; }},
  };
  for (const auto& c : refused) {
    events = 0;
    int undo = m.UndoCount();
    EXPECT_FALSE(c.edit()) << c.what;
    EXPECT_EQ(m.LastError(), TEditError::TooLong) << c.what;
    EXPECT_EQ(m.GetText(), u"0123456789") << c.what;
    EXPECT_EQ(m.UndoCount(), undo) << c.what;
    EXPECT_EQ(events, 0) << c.what;
    EXPECT_FALSE(m.ReadOnly()) << c.what << ": a refused load keeps the state";
  }
  // Up to the limit everything goes, counted after line-end conversion and after what is replaced.
  EXPECT_TRUE(m.SetText(u"0123456\r\n89ab")) << "13 characters with CR LF, 12 in the model";
  EXPECT_EQ(m.LastError(), TEditError::None);
  EXPECT_EQ(m.TextLength(), 12);
  EXPECT_TRUE(m.ReplaceRange(u"XY", 0, 2));
  m.SetAnchorPos(0);
  m.SetCaretPos(3);
  EXPECT_TRUE(m.SetSelText(u"abc"));
  EXPECT_EQ(m.TextLength(), 12);
  EXPECT_EQ(test::CheckInvariants(m), "");
}

TEST_F(ModelLifecycle, ATextOfTwoToTheThirtyTwoUnitsIsRefusedNotLoadedEmpty) {
  // The real limit, without 8 GiB of memory: a read-only view of zero pages that are never touched.
  // (Its length cut to an int is 0: such a text used to load as an empty one.)
  const size_t units = size_t(1) << 32;
  void* p = mmap(nullptr, units * sizeof(char16_t), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) GTEST_SKIP() << "no address space for the view";
  m.SetText(u"kept");
  EXPECT_FALSE(m.SetText(std::u16string_view(static_cast<const char16_t*>(p), units)));
  EXPECT_EQ(m.LastError(), TEditError::TooLong);
  EXPECT_EQ(m.GetText(), u"kept");
  EXPECT_FALSE(m.LoadText(std::u16string_view(static_cast<const char16_t*>(p), units), false));
  EXPECT_EQ(m.GetText(), u"kept");
  munmap(p, units * sizeof(char16_t));
}

}  // namespace
}  // namespace qarvin
