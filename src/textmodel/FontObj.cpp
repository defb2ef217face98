/*
 * Fills the width cache lazily: the first lookup of a character measures it, and SetMeasurer
 * empties the cache.
 */
#include "textmodel/FontObj.h"

#include <algorithm>
#include <cstring>

namespace qarvin {

TFontObj::TFontObj() : FWidths(new uint8_t[65536]()) {}

void TFontObj::SetMeasurer(ICharMeasurer* Measurer, int HalfWidth, bool EvenFullWidth) {
  std::memset(FWidths.get(), 0, 65536);
  FMeasurer = Measurer;
  ++FGeneration;
  FHalfWidth = std::clamp(HalfWidth, 1, 255);
  FEvenFullWidth = EvenFullWidth;
  FHeight = Measurer ? std::max(1, Measurer->FontHeight()) : 2 * FHalfWidth;
}

int TFontObj::Measure(char16_t Ch) {
  int measured = FMeasurer ? FMeasurer->MeasureChar(Ch) : (Ch >= 0x1100 ? 2 * FHalfWidth : FHalfWidth);
  // A stored 0 would read as unmeasured in CharWidth, so the character would be measured on every
  // call.
  int w = std::max(measured, 2);
  // With HalfWidth 8, 15 becomes 16 while 14 stays.
  if (FEvenFullWidth && w + 1 == 2 * FHalfWidth) ++w;
  w = std::min(w, MaxCharWidth);
  FWidths[Ch] = static_cast<uint8_t>(w);
  return w;
}

}  // namespace qarvin
