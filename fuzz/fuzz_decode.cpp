// Bytes of any shape through detection and every decoder. The first byte picks the encoding the
// rest is decoded in; detection always runs over the rest as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "encoding/CodePage.h"
#include "encoding/Detect.h"
#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

namespace {

constexpr int kCodePages[] = {-2,   932,  50220, 51932, 65000, 65001, 65002, 1200,  1201,
                              12000, 12001, 950, 936,   20936, 949,   51949, 1361,  866,
                              874,  1250, 1251, 1252,  1253,  1254,  1255,  1256,  1257, 1258};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int codePage = kCodePages[data[0] % std::size(kCodePages)];
  const unsigned char* body = data + 1;
  const std::size_t n = size - 1;

  const int detected = qarvin::DetectCodePage(body, n, 0);
  if (qarvin::NormalizeCodePage(detected) != detected && detected != -1) std::abort();
  qarvin::DetectCodePage(body, n, n / 2);

  bool damaged = false;
  const std::u16string text = qarvin::DecodeBytes(body, n, codePage, &damaged);
  if (text.size() > n + 1) std::abort();

  // What was decoded can always be encoded again without a fault.
  qarvin::EncodeBytes(text, codePage == -2 ? 932 : codePage);
  qarvin::HanKanaToZenKana(text);
  qarvin::DetectRetCode(text);
  bool valid = true;
  qarvin::DecodeUtf7(body, n, &valid);
  if (qarvin::IsUtf7Text(body, n) && !valid) std::abort();
  return 0;
}
