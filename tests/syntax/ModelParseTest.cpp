#include <gtest/gtest.h>

#include "syntax/StringParser.h"
#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

class TCellMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};

// The parser over a document's own rows: states live in the row records and follow edits.
TEST(ModelParseTest, ParsesTheDocumentRows) {
  TFoundation t;
  TBracketRec b;
  b.StartText = u"/*";
  b.EndText = u"*/";
  t.Brackets.Add(b);
  t.Colors.ItemEx(ciComment1)->Text1 = u"//";
  TCellMeasurer cells;
  TBaseStrings m;
  m.FontObj().SetMeasurer(&cells, 8, true);
  m.SetText(u"a\nb // c\nc\nd */ e\nf");
  ASSERT_EQ(m.RowCount(), 5);
  t.CreateParser(m)->ParseRows(0, m.RowCount() - 1);
  for (int r = 0; r < m.RowCount(); ++r) EXPECT_EQ(m.RowAttr(r)->Parsed, 1) << r;
  EXPECT_EQ(m.RowStates().Get(m.RowAttr(1)->State).LastKind, 11);

  // The editor's re-wrap handler: parse the dirty rows and whatever the change reaches below them.
  int first = -1, last = -1, reached = -1;
  m.OnRewrap = [&] {
    first = std::max(0, m.DirtyFirst());
    last = std::min(m.RowCount() - 1, m.DirtyLast());
    reached = t.CreateParser(m)->ParseRows(first, last);
  };
  m.ReplaceRange(u"/*", 0, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(reached, 3);  // the region now runs to row 3, which ends as it did before
  for (int r = 0; r <= 2; ++r) EXPECT_EQ(m.RowStates().Get(m.RowAttr(r)->State).CarryKind, 93) << r;
  auto parser = t.CreateParser(m);
  parser->ColorRow(1);
  EXPECT_EQ(ColumnAttrBuffer()[0].Kind, 93);
  EXPECT_EQ(ColumnAttrBuffer()[3].Kind, 93);  // no comment inside the region
  parser->ColorRow(3);
  EXPECT_EQ(ColumnAttrBuffer()[0].Kind, 10);
  EXPECT_EQ(ColumnAttrBuffer()[5].Kind, 18);
}

}  // namespace
}  // namespace qarvin
