// Clip.dat as a crash or another program may leave it: parsing never reads past the bytes it was
// given, what it kept writes back to bytes that parse to the same list, and loading the bytes from a
// file (where entries are read in place) gives the same list as parsing them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

  static const int fd = ::memfd_create("Clip.dat", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  TClipHistory loaded;
  loaded.LoadFromFile("/proc/self/fd/" + std::to_string(fd));
  if (loaded.List() != items) std::abort();
  return 0;
}
