#pragma once
// The page setup that printing keeps in "*.printer.xml" files.
#include <cstdint>
#include <string>
#include <string_view>

namespace qarvin {

struct TPrinterSettings {
  int32_t FontSize = 10;        // points
  std::u16string Header, Footer;
  uint8_t HeaderAlign = 0;      // 0 none, 1 left, 2 centre, 3 right
  uint8_t FooterAlign = 0;
  bool LineNumbers = false;
  int32_t ColumnCount = 1;      // 1..3
  int32_t ColumnSpace = 4;      // mm
  int32_t MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0;  // mm from the paper edge
  int32_t LineGap = 0;          // mm between printed lines
  int32_t NumberGap = 10;       // mm between the line numbers and the text
  uint32_t NumberColor = 0x1FFFFFFF;  // none: the text colour
  uint8_t PrintMode = 0;        // 0 monochrome, 1 colour
  uint8_t RangeMode = 0;        // 0 all pages, 1 FirstPage..LastPage
  int32_t FirstPage = 1, LastPage = 999999;
  int32_t FirstLineNumber = 1;

  // Brings every value into the range the setup dialog offers, so that a hand-edited file can never
  // ask for no columns, a font of 0 points or margins larger than any paper.
  void Clamp();
  bool operator==(const TPrinterSettings&) const = default;
};

// Reads a printer-setup file's bytes over Settings: each element by name, in any order; a missing or
// non-integer value takes the reading default, booleans in any case. Returns false (Settings untouched)
// for bytes that are not a "printer" document, or that declare a document type. The result is clamped.
bool ReadPrinterXml(std::string_view Bytes, TPrinterSettings& Settings);
// The file's bytes: UTF-8, tab-indented, the elements in their fixed order.
std::string WritePrinterXml(const TPrinterSettings& Settings);

}  // namespace qarvin
