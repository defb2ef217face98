/*
 * Reserves text memory and, from 4 MiB up, hints the kernel to back it with huge pages.
 */
#include "platform/FreshText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qarvin {

std::u16string ReserveFreshText(size_t Units) {
  std::u16string s;
  s.reserve(Units);
  AdviseFreshMemory(s.data(), Units * sizeof(char16_t));
  return s;
}

void AdviseFreshMemory(void* Data, size_t Bytes) {
  if (Bytes < (size_t(4) << 20)) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Start rounds up and end down, since madvise needs a page-aligned start and the edge pages may
  // hold other data.
  const auto from = (reinterpret_cast<uintptr_t>(Data) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // failure is harmless
}

}  // namespace qarvin
