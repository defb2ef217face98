// Output buffers of the decoders. A decoder writes straight into the final string, sized for the
// worst case and trimmed afterwards. Large buffers are first-touched page by page, and a page fault
// per 4 KiB dominates decoding time on big files (more so under virtualisation); asking for
// transparent huge pages and mapping the range in one call before the first touch avoids most of
// that cost.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qarvin::detail {

inline constexpr std::size_t kHugePage = 2u << 20;

inline void AdviseHugePages(void* data, std::size_t bytes) {
  if (bytes < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  // One call maps the whole range instead of a trap per page (ignored by kernels before 5.14).
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

// Grows `out` to `size` code units for the decoder to overwrite.
inline void GrowForWrite(std::u16string& out, std::size_t size) {
  if (size > out.capacity() && size * sizeof(char16_t) >= 2 * kHugePage) {
    out.reserve(size);
    AdviseHugePages(out.data(), size * sizeof(char16_t));
  }
  out.resize(size);
}

inline void GrowForWrite(std::string& out, std::size_t size) {
  if (size > out.capacity() && size >= 2 * kHugePage) {
    out.reserve(size);
    AdviseHugePages(out.data(), size);
  }
  out.resize(size);
}

// A decoder's output is sized for the worst case and mapped whole before it is written; once it is
// trimmed to what was written, the pages past its end (a third of a Shift-JIS text's reservation) go
// back to the system. The string keeps its capacity: a page touched again comes back zeroed, and
// nothing past size() is read before it is written.
inline void ReleaseSlack(std::u16string& out) {
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t first = (begin + (out.size() + 1) * sizeof(char16_t) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + out.capacity() * sizeof(char16_t)) & ~(kPage - 1);
  if (last > first && last - first >= kHugePage) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// A byte buffer of its own pages (the raw file image of a load), released as soon as it is decoded.
class TByteBuffer {
public:
  TByteBuffer() = default;
  ~TByteBuffer() { Release(); }
  TByteBuffer(const TByteBuffer&) = delete;
  TByteBuffer& operator=(const TByteBuffer&) = delete;

  bool Allocate(std::size_t capacity) {
    Release();
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    AdviseHugePages(p, capacity);
    FData = static_cast<unsigned char*>(p);
    FCapacity = capacity;
    return true;
  }
  bool Grow(std::size_t capacity) {
    void* p = ::mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    FData = static_cast<unsigned char*>(p);
    FCapacity = capacity;
    return true;
  }
  void Release() {
    if (FData) ::munmap(FData, FCapacity);
    FData = nullptr;
    FCapacity = 0;
  }
  unsigned char* Data() const { return FData; }
  std::size_t Capacity() const { return FCapacity; }

private:
  unsigned char* FData = nullptr;
  std::size_t FCapacity = 0;
};

}  // namespace qarvin::detail
