// The tab rule shared by wrapping, painting and tab-to-space conversion, so that all three put a TAB's
// right edge on the same pixel.
#pragma once

namespace qarvin {

// Width in pixels of a TAB whose left edge is at pixel X of its row: up to the next tab stop, the stops
// lying every TabColumns half-width cells. A TAB is never narrower than one cell (it would vanish, and
// turned into spaces it would give none): when the next stop is closer it reaches the stop after.
// TabColumns below 1 count as 1.
constexpr int TabWidthAt(int X, int TabColumns, int CellWidth) {
  if (CellWidth <= 0) return 0;
  const int t = (TabColumns < 1 ? 1 : TabColumns) * CellWidth;
  int w = t - X % t;
  if (w < CellWidth) w += t;
  return w;
}

}  // namespace qarvin
