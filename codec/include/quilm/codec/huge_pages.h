#pragma once
// Large buffers (texts, records, ROMs of tens of MiB) are written once from start to end.
// Fresh 4 KiB pages each cost a page fault, which is expensive on some machines (virtual
// machines above all); asking for huge pages on such a buffer spares most of them.
#include <cstddef>

#include "quilm/codec/codec.h"

namespace quilm::memory {

// Advises huge pages for the part of [data, data + size) that whole huge pages cover.
// Only advice: nothing changes for the program if the system declines.
void advise_huge_pages(void* data, std::size_t size);

// An empty byte vector with room for `capacity` bytes, advised as above.
Bytes reserved_bytes(std::size_t capacity);

}  // namespace quilm::memory
