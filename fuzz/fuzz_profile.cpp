// Profile files from anywhere (imports, damaged data folders): reading never crashes, never
// allocates without bound, and whatever was read writes back to a file that reads back the same.
// The input's tail also drives the file-mask matcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/FileMask.h"
#include "settings/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qarvin::TFoundation type;
  if (qarvin::ReadProfile(bytes, type) != qarvin::TProfileRead::BadHeader) {
    const std::string written = qarvin::WriteProfile(type);
    qarvin::TFoundation again;
    if (qarvin::ReadProfile(written, again) != qarvin::TProfileRead::Complete) std::abort();
    if (qarvin::WriteProfile(again) != written) std::abort();
  }
  if (size >= 2) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const size_t cut = text.size() / 3;
    qarvin::MatchesMaskList(std::u16string_view(text).substr(cut), std::u16string_view(text).substr(0, cut));
  }
  return 0;
}
