#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qarvin
