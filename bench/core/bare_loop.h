#ifndef QUILM_BENCH_BARE_LOOP_H
#define QUILM_BENCH_BARE_LOOP_H
/* mGBA driven directly, the way its own front ends run a frame: the yardstick that the
 * adapter's frame cost is measured against. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct BareCore;

/* Same options as the adapter; the output rate is set once here, not per read. */
struct BareCore* bare_new(const uint8_t* rom, size_t rom_len, int sample_rate);
/* setKeys + runFrame, then drains both channels into out (room for 2 * max_frames). */
size_t bare_frame(struct BareCore* bare, uint32_t keys, int16_t* out, size_t max_frames);
void bare_free(struct BareCore* bare);

#ifdef __cplusplus
}
#endif

#endif
