/*
 * Gives model tests a text model whose wrapping depends on fixed character widths.
 */
#pragma once

#include <gtest/gtest.h>

#include "textmodel/BaseStrings.h"

namespace qarvin::test {

// Every character one cell of 8 pixels, from U+1100 on two cells.
class TCellMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { m.FontObj().SetMeasurer(&cells, 8, true); }
  void Load(std::u16string_view text, int wrapColumns = 2500) {
    m.SetWrapWidth(wrapColumns);
    m.LoadText(text, false);
  }
  void Select(int anchor, int caret) {
    m.SetAnchorPos(anchor);
    m.SetCaretPos(caret);
  }
  // SetUp hands the model's font a pointer to this measurer, so it stands before m and is
  // destroyed after it.
  TCellMeasurer cells;
  TBaseStrings m;
};

}  // namespace qarvin::test
