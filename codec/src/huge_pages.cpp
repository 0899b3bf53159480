#include "quilm/codec/huge_pages.h"

#include <cstdint>

// Windows has no advice of this kind (its large pages need a privilege users lack): there
// the buffers stay as they are.
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace quilm::memory {

namespace {

constexpr std::uintptr_t HUGE_PAGE_BYTES = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const std::uintptr_t end = (start + size) & ~(HUGE_PAGE_BYTES - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

Bytes reserved_bytes(std::size_t capacity) {
  Bytes bytes;
  bytes.reserve(capacity);
  advise_huge_pages(bytes.data(), bytes.capacity());
  return bytes;
}

}  // namespace quilm::memory
