/*
 * Splits a text into rows at line feeds and at the wrap width, and finds the row that holds a
 * position. An edit rebuilds the whole row list, then copies the stored parse state of the
 * untouched lines from the old list. The rows in between start with a cleared state and are
 * reported as a range.
 */
#include "syntax/ParseSource.h"

#include <algorithm>

namespace qarvin {

TTextRows::TTextRows(std::u16string Text, int WrapWidth) : FText(std::move(Text)), FWrapWidth(WrapWidth) {
  BuildRows(FRows);
}

void TTextRows::BuildRows(std::vector<TRow>& Rows) const {
  Rows.clear();
  int n = static_cast<int>(FText.size());
  int pos = 0;
  for (;;) {
    int lf = pos;
    while (lf < n && FText[static_cast<size_t>(lf)] != u'\n') ++lf;
    int start = pos;
    // A line exactly as long as the width stays whole: at width 10, 25 characters give rows of 10,
    // 10 and 5.
    while (FWrapWidth > 0 && lf - start > FWrapWidth) {
      Rows.push_back({start, FWrapWidth, 1, 0, 0});
      start += FWrapWidth;
    }
    Rows.push_back({start, lf - start, static_cast<uint8_t>(lf < n ? 2 : 0), 0, 0});
    if (lf >= n) break;
    pos = lf + 1;
  }
}

int TTextRows::RowOf(int Pos) const {
  auto it = std::upper_bound(FRows.begin(), FRows.end(), Pos,
                             [](int p, const TRow& r) { return p < r.Offset; });
  return std::max(0, static_cast<int>(it - FRows.begin()) - 1);
}

std::pair<int, int> TTextRows::Replace(int Pos, int Count, const std::u16string& S) {
  // The changed lines: from the start of the line holding Pos to the end of the line holding Pos + Count.
  int first = RowOf(Pos);
  while (first > 0 && FRows[static_cast<size_t>(first - 1)].End == 1) --first;
  int last = RowOf(Pos + Count);
  while (last + 1 < RowCount() && FRows[static_cast<size_t>(last)].End == 1) ++last;
  int tailRows = RowCount() - 1 - last;
  FText.replace(static_cast<size_t>(Pos), static_cast<size_t>(Count), S);
  std::vector<TRow> rows;
  BuildRows(rows);
  for (int r = 0; r < first; ++r) {
    rows[static_cast<size_t>(r)].State = FRows[static_cast<size_t>(r)].State;
    rows[static_cast<size_t>(r)].Parsed = FRows[static_cast<size_t>(r)].Parsed;
  }
  int newCount = static_cast<int>(rows.size());
  // Matched from the bottom, since row numbers below the edit shift: with rows 3..4 of 10 edited,
  // 5 rows lie below, and if 12 rows result the returned range is 3..6.
  for (int k = 0; k < tailRows; ++k) {
    rows[static_cast<size_t>(newCount - 1 - k)].State = FRows[FRows.size() - 1 - static_cast<size_t>(k)].State;
    rows[static_cast<size_t>(newCount - 1 - k)].Parsed = FRows[FRows.size() - 1 - static_cast<size_t>(k)].Parsed;
  }
  FRows = std::move(rows);
  return {first, newCount - 1 - tailRows};
}

}  // namespace qarvin
