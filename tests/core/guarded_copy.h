#pragma once
// A ROM copy for core_test_set_rom_allocator that ends against a page that cannot be
// read, so that a read past its end faults even where AddressSanitizer does not look
// (mGBA in a release build). The length is rounded up to whole words, so the copy stays
// word-aligned; the bytes are zero.
#include <cstddef>

namespace quilm::core_test {

void* guarded_alloc(std::size_t len);
void guarded_release(void* copy, std::size_t len);

}  // namespace quilm::core_test
