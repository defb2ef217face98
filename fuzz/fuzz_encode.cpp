// Any UTF-16 text through every encoder; the lossless encodings must give the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  for (char16_t& c : text)
    if (c == 0) c = u' ';  // U+0000 is outside what a loaded text can hold

  for (int cp : {1200, 1201, 12000, 12001, 65000}) {
    const std::string bytes = qarvin::EncodeBytes(text, cp);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (qarvin::DecodeBytes(p, bytes.size(), cp) != text) std::abort();
  }
  // UTF-8 keeps every character it can carry; a lone surrogate becomes U+FFFD.
  if (qarvin::CanEncode(text, 65001)) {
    for (int cp : {65001, 65002}) {
      const std::string bytes = qarvin::EncodeBytes(text, cp);
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      if (qarvin::DecodeBytes(p, bytes.size(), cp) != text) std::abort();
    }
  }
  // Code page 932 and EUC-JP give back every character they can encode.
  if (qarvin::CanEncode(text, 932)) {
    const std::string bytes = qarvin::EncodeShiftJis(text);
    if (qarvin::DecodeShiftJis(bytes) != text) std::abort();
  }
  if (qarvin::CanEncode(text, 51932)) {
    const std::string bytes = qarvin::EncodeEucJp(text);
    if (qarvin::DecodeEucJp(bytes) != text) std::abort();
  }
  // JIS text cannot hold the shift and escape controls themselves: they read back as shifts.
  const std::u16string zen = qarvin::HanKanaToZenKana(text);
  if (qarvin::CanEncode(zen, 50220) && zen.find_first_of(u"\x0E\x0F\x1B") == std::u16string::npos) {
    if (qarvin::DecodeJis(qarvin::EncodeJis(zen)) != zen) std::abort();
  }
  for (int cp : {1252, 936, 949}) qarvin::EncodeBytes(text, cp);
  for (int cp : {0, 1, 2}) qarvin::ConvertRetCode(text, cp);
  return 0;
}
