/*
 * Places each copy so that its length, rounded up to whole 4-byte words, ends flush against an
 * inaccessible page of its own anonymous mapping, so any access past that rounded end faults at
 * once. guarded_release needs the same len, because it finds the mapping's start again from the
 * copy pointer.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tests/core/guarded_copy.h"

namespace quilm::core_test {
namespace {

std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
std::size_t words(std::size_t len) { return (len + 3) / 4 * 4; }
// With a 4096-byte page and len 5, words gives 8 and span gives 4096 + 4096 = 8192, so the copy
// starts 8 bytes before the guard page.
std::size_t span(std::size_t len) { return (words(len) + page() - 1) / page() * page() + page(); }

}  // namespace

void* guarded_alloc(std::size_t len) {
  void* base = ::mmap(nullptr, span(len), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  auto* guard = static_cast<std::uint8_t*>(base) + span(len) - page();
  if (::mprotect(guard, page(), PROT_NONE) != 0) std::abort();
  return guard - words(len);
}

void guarded_release(void* copy, std::size_t len) {
  ::munmap(static_cast<std::uint8_t*>(copy) + words(len) + page() - span(len), span(len));
}

}  // namespace quilm::core_test
