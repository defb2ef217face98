#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "text/TabStop.h"

namespace qarvin {

// Measures characters in the editor font. The GUI implements it over its font metrics; tests use fakes.
class ICharMeasurer {
 public:
  virtual ~ICharMeasurer() = default;
  // Advance width of one UTF-16 code unit in pixels.
  virtual int MeasureChar(char16_t Ch) = 0;
  // Font height in pixels.
  virtual int FontHeight() = 0;
};

// Character widths of one text model's font, cached per code unit.
class TFontObj {
 public:
  TFontObj();

  // Clears the width cache and measures from now on with Measurer (not owned; null = the built-in
  // fallback: HalfWidth for every character, twice that from U+1100 on). HalfWidth is the width of "0";
  // EvenFullWidth widens glyphs one pixel short of two cells (fixed-pitch fonts).
  void SetMeasurer(ICharMeasurer* Measurer, int HalfWidth, bool EvenFullWidth);
  void SetFont(ICharMeasurer* Measurer, int HalfWidth, bool EvenFullWidth) {
    SetMeasurer(Measurer, HalfWidth, EvenFullWidth);
  }
  ICharMeasurer* Measurer() const { return FMeasurer; }
  // Changes with every SetMeasurer, so that cached layouts can tell that the font changed.
  unsigned Generation() const { return FGeneration; }

  int CharWidth(char16_t Ch) {
    uint8_t w = FWidths[Ch];
    return w ? w : Measure(Ch);
  }
  // The width cache itself, one byte per code unit, 0 where a character was not measured yet.
  const uint8_t* CachedWidths() const { return FWidths.get(); }
  int HalfWidth() const { return FHalfWidth; }
  bool EvenFullWidth() const { return FEvenFullWidth; }
  int FontHeight() const { return FHeight; }
  // No character is wider than this (a tab aside); lets the wrapper skip lines that cannot reach the
  // wrap width without measuring them.
  static constexpr int MaxCharWidth = 255;
  // Width of a TAB whose left edge is at pixel X of its row.
  int TabWidthAt(int X, int TabColumns) const { return qarvin::TabWidthAt(X, TabColumns, FHalfWidth); }

 private:
  int Measure(char16_t Ch);

  // One byte per code unit: glyphs wider than 255 pixels (fonts of well over 100 points) count as 255.
  std::unique_ptr<uint8_t[]> FWidths;
  ICharMeasurer* FMeasurer = nullptr;
  int FHalfWidth = 8;
  bool FEvenFullWidth = false;
  int FHeight = 16;
  unsigned FGeneration = 0;
};

// Line-break classes, one byte per UTF-16 code unit (generated data, see tools/gen_linebreak.py).
enum : uint8_t {
  lbWord = 0x01,
  lbOpening = 0x02,
  lbClosing = 0x04,
  lbSpace = 0x08,
  lbNonStarter = 0x10,
  lbPostfix = 0x40,
  lbPrefix = 0x80,
  lbInfix = 0x84,
};
extern const std::array<uint8_t, 65536> TLineBreakClass;

// The ideographic comma and full stop (full- and half-width) may hang past the wrap edge.
inline bool CanHang(char16_t Ch) { return Ch == 0x3001 || Ch == 0x3002 || Ch == 0xFF61 || Ch == 0xFF64; }
// May a row end after A when B follows? (Inline: the wrapper asks for every row of a large load.)
inline bool CanBreakBetween(char16_t A, char16_t B) {
  const uint8_t a = TLineBreakClass[A];
  const uint8_t b = TLineBreakClass[B];
  if (a == lbOpening) return false;
  if (b & lbClosing) return false;
  if (a != lbSpace && b == lbNonStarter) return false;
  const bool bDigit = B >= u'0' && B <= u'9';
  if (A >= u'0' && A <= u'9' && b == lbPostfix) return false;
  if ((a & lbPrefix) && bDigit) return false;
  if ((a & lbWord) && (b & lbWord)) return false;
  return true;
}

}  // namespace qarvin
