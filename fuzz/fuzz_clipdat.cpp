// Clip.dat as a crash or another program may leave it: parsing never reads past the bytes it was
// given, and what it kept writes back to bytes that parse to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cliphistory/ClipHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qarvin;
  const auto items = TClipHistory::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t total = 0;
  for (const auto& s : items) {
    if (s.empty()) std::abort();
    total += s.size() * 2;
  }
  if (total > size) std::abort();
  if (TClipHistory::Parse(TClipHistory::Serialize(items)) != items) std::abort();
  return 0;
}
