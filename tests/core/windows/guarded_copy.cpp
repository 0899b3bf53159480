/*
 * Places each copy so that its length, rounded up to whole 4-byte words, ends flush against a
 * no-access page of its own VirtualAlloc region, so any access past that rounded end faults at
 * once. guarded_release needs the same len, because it finds the region's start again from the
 * copy pointer.
 */
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "tests/core/guarded_copy.h"

namespace quilm::core_test {
namespace {

std::size_t page() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
std::size_t words(std::size_t len) { return (len + 3) / 4 * 4; }
// One whole page more than the rounded length needs; with a 4096-byte page, len 5 gives 8192.
std::size_t span(std::size_t len) { return (words(len) + page() - 1) / page() * page() + page(); }

}  // namespace

void* guarded_alloc(std::size_t len) {
  void* base = VirtualAlloc(nullptr, span(len), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!base) return nullptr;
  auto* guard = static_cast<std::uint8_t*>(base) + span(len) - page();
  DWORD old = 0;
  if (!VirtualProtect(guard, page(), PAGE_NOACCESS, &old)) std::abort();
  return guard - words(len);
}

void guarded_release(void* copy, std::size_t len) {
  // MEM_RELEASE takes size 0 and the exact base VirtualAlloc returned, which is copy + words(len)
  // + page() - span(len).
  VirtualFree(static_cast<std::uint8_t*>(copy) + words(len) + page() - span(len), 0, MEM_RELEASE);
}

}  // namespace quilm::core_test
