// Docking and anchoring as plain geometry.
#include <gtest/gtest.h>

#include "scripting/forms/VclLayout.h"

namespace qarvin {

namespace {

TVclLayoutItem Item(int align, TVclRect rect, int anchors = akTop | akLeft, int parentWidth = 300, int parentHeight = 200) {
  TVclLayoutItem item;
  item.Align = align;
  item.Anchors = anchors;
  item.Rect = item.Base = rect;
  item.BaseParentWidth = parentWidth;
  item.BaseParentHeight = parentHeight;
  return item;
}

}  // namespace

// The edges are served top, bottom, left, right, then the client control takes what is left,
// whatever order the controls were made in.
TEST(FormLayoutTest, DockedControlsShareTheAreaEdgeByEdge) {
  TVclLayoutItem client = Item(alClient, {5, 5, 10, 10});
  TVclLayoutItem left = Item(alLeft, {0, 0, 40, 10});
  TVclLayoutItem bottom = Item(alBottom, {0, 0, 10, 30});
  TVclLayoutItem top = Item(alTop, {0, 0, 10, 20});
  TVclLayoutItem right = Item(alRight, {0, 0, 50, 10});
  TVclLayoutItem custom = Item(alCustom, {7, 8, 9, 10});
  std::vector<TVclLayoutItem*> items{&client, &left, &bottom, &top, &right, &custom};
  AlignControls({0, 0, 300, 200}, 300, 200, items);
  EXPECT_EQ(top.Rect, (TVclRect{0, 0, 300, 20}));
  EXPECT_EQ(bottom.Rect, (TVclRect{0, 170, 300, 30}));
  EXPECT_EQ(left.Rect, (TVclRect{0, 20, 40, 150}));
  EXPECT_EQ(right.Rect, (TVclRect{250, 20, 50, 150}));
  EXPECT_EQ(client.Rect, (TVclRect{40, 20, 210, 150}));
  EXPECT_EQ(custom.Rect, (TVclRect{7, 8, 9, 10}));  // custom is left to the control
}

// Two controls on the same edge stack in the order of their places; a hidden one takes no room.
TEST(FormLayoutTest, SameEdgeStacksByPlaceAndSkipsHidden) {
  TVclLayoutItem lower = Item(alTop, {0, 50, 10, 10});
  TVclLayoutItem upper = Item(alTop, {0, 5, 10, 20});
  TVclLayoutItem hidden = Item(alTop, {0, 0, 10, 99});
  hidden.Visible = false;
  std::vector<TVclLayoutItem*> items{&lower, &hidden, &upper};
  AlignControls({2, 3, 100, 100}, 104, 106, items);
  EXPECT_EQ(upper.Rect, (TVclRect{2, 3, 100, 20}));
  EXPECT_EQ(lower.Rect, (TVclRect{2, 23, 100, 10}));
}

// A parent growing by 100 x 50 from 300 x 200.
TEST(FormLayoutTest, AnchorsKeepTheDistanceToTheirEdges) {
  struct TCase {
    int Anchors;
    TVclRect Expected;
  } cases[] = {
      {akTop | akLeft, {200, 100, 80, 20}},
      {akTop | akRight, {300, 100, 80, 20}},
      {akTop | akLeft | akRight, {200, 100, 180, 20}},
      {akLeft | akBottom, {200, 150, 80, 20}},
      {akTop | akBottom | akLeft | akRight, {200, 100, 180, 70}},
      // No edge on an axis: the centre keeps its proportional place (240 of 300 becomes 320 of 400).
      {0, {280, 127, 80, 20}},
  };
  for (const TCase& c : cases) {
    const TVclLayoutItem item = Item(alNone, {200, 100, 80, 20}, c.Anchors);
    EXPECT_EQ(AnchoredRect(item, 400, 250), c.Expected) << "anchors " << c.Anchors;
    // Back to the old size: the place the script gave, without drift.
    EXPECT_EQ(AnchoredRect(item, 300, 200), item.Base) << "anchors " << c.Anchors;
  }
}

TEST(FormLayoutTest, RadioItemsFillColumnByColumn) {
  const std::vector<TVclRect> r = ArrangeRadioItems(5, 2, 210, 100, 16);
  ASSERT_EQ(r.size(), 5u);
  // Three rows in the first column, two in the second.
  EXPECT_EQ(r[0].Left, 8);
  EXPECT_EQ(r[2].Left, 8);
  EXPECT_EQ(r[3].Left, 8 + 100);
  EXPECT_EQ(r[3].Top, r[0].Top);
  EXPECT_GT(r[1].Top, r[0].Top);
  EXPECT_TRUE(ArrangeRadioItems(0, 1, 100, 100, 16).empty());
}

}  // namespace qarvin
