#include "text/TabStop.h"

#include <gtest/gtest.h>

namespace qarvin {
namespace {

TEST(TabStop, WidthToTheNextStopAndNeverBelowOneCell) {
  const struct { int X, Columns, Cell, Width; } cases[] = {
      {0, 4, 8, 32},   // from a stop to the next one
      {8, 4, 8, 24},
      {31, 4, 8, 1 + 32},  // one pixel before a stop: too narrow, so on to the stop after
      {28, 4, 8, 4 + 32},  // a full-width character of 12 pixels left the pen at 28
      {24, 4, 8, 8},       // exactly one cell is wide enough
      {40, 1, 8, 8},       // a stop on every cell
      {5, 0, 8, 11},       // no columns counts as one: 3 to the stop is too narrow
      {10, 4, 0, 0},       // no font yet
  };
  for (const auto& c : cases) EXPECT_EQ(TabWidthAt(c.X, c.Columns, c.Cell), c.Width) << c.X << " " << c.Columns;
  static_assert(TabWidthAt(0, 8, 7) == 56);
}

}  // namespace
}  // namespace qarvin
