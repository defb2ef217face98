#include "platform/FreshText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qarvin {

std::u16string ReserveFreshText(size_t Units) {
  std::u16string s;
  s.reserve(Units);
  const size_t bytes = Units * sizeof(char16_t);
  if (bytes >= (size_t(4) << 20)) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<uintptr_t>(s.data()) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(s.data()) + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // failure is harmless
  }
  return s;
}

}  // namespace qarvin
