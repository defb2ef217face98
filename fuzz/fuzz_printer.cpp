// Printer setup files as a user may edit them: reading either refuses the bytes or gives settings in
// the dialog's ranges, which write to a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "output/PrinterSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qarvin;
  TPrinterSettings s;
  if (!ReadPrinterXml(std::string_view(reinterpret_cast<const char*>(data), size), s)) return 0;
  if (s.ColumnCount < 1 || s.ColumnCount > 3 || s.FontSize < 6 || s.FontSize > 30 || s.HeaderAlign > 3 ||
      s.FooterAlign > 3 || s.MarginLeft < 0 || s.MarginLeft > 100 || s.NumberGap < 0 || s.NumberGap > 10)
    std::abort();
  TPrinterSettings back;
  if (!ReadPrinterXml(WritePrinterXml(s), back)) std::abort();
  // The range is not stored; everything else comes back.
  back.RangeMode = s.RangeMode;
  back.FirstPage = s.FirstPage;
  back.LastPage = s.LastPage;
  back.FirstLineNumber = s.FirstLineNumber;
  if (!(back == s)) std::abort();
  return 0;
}
