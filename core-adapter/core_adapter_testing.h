#ifndef QUILM_CORE_ADAPTER_TESTING_H
#define QUILM_CORE_ADAPTER_TESTING_H
/* For tests only: where core_new puts its copy of the ROM. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* alloc returns len zero bytes, writable, or null; release gets the pointer and len
 * back once the core is done with the copy. Null for either restores the heap. Set it
 * only while no context exists. */
void core_test_set_rom_allocator(void* (*alloc)(size_t len), void (*release)(void* copy, size_t len));

#ifdef __cplusplus
}
#endif

#endif
