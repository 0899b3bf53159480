#ifndef QUILM_CORE_ADAPTER_H
#define QUILM_CORE_ADAPTER_H
/* The console's small C interface over the mGBA core (GBA platform only).
 *
 * One CoreContext per running cartridge. Every function except core_new takes a
 * context that core_new returned and core_free has not yet released; none of them
 * tests it. All calls come from one thread, and calls on one context never overlap.
 *
 * The log callback silent_log is defined in core_adapter.c only: its signature uses
 * mGBA's own types, and mGBA's headers stay inside that file. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CoreContext CoreContext;

/* What core_new writes to *status on every path. */
typedef enum CoreStatus {
  CORE_OK = 0,      /* the context was created */
  CORE_NOT_GBA = 1, /* mGBA does not take the bytes for a GBA program */
  CORE_FAILED = 2,  /* memory, core creation or initialisation, ROM loading */
} CoreStatus;

enum {
  SCREEN_WIDTH = 240,
  SCREEN_HEIGHT = 160,
  CORE_AUDIO_BUFFER_SAMPLES = 2048,
  CORE_VOLUME = 256, /* full volume */
  CORE_CLOCK_HZ = 16777216,
};

/* Starts an emulated GBA from a copy of the ROM bytes. save_path (UTF-8, or null for
 * none) is the battery-save file, opened for reading and writing and created when
 * missing; when it cannot be opened, or is not a regular file, the game runs without one
 * and nothing is written there. Returns null unless *status is CORE_OK. */
CoreContext* core_new(const uint8_t* rom, size_t rom_len, const char* save_path, int* status);

/* True when the save path named something that is not a regular file (a folder, a FIFO,
 * a device...): the game keeps its save memory in memory only. */
bool core_save_not_a_file(const CoreContext* ctx);

/* Runs one video frame with the given GBA key bits held (A = bit 0 ... L = bit 9). */
void core_run_frame(CoreContext* ctx, uint32_t keys);

/* Writes up to max_frames interleaved stereo frames (left, right) resampled to
 * sample_rate into out (room for 2 * max_frames values) and returns how many. */
size_t core_read_audio(CoreContext* ctx, int16_t* out, size_t max_frames, int sample_rate);

/* SCREEN_WIDTH x SCREEN_HEIGHT words, row stride SCREEN_WIDTH, red in bits 0-7, green
 * in 8-15, blue in 16-23; bits 24-31 carry no colour. Same pointer for the context's life. */
const uint32_t* core_frame_buffer(const CoreContext* ctx);

size_t core_state_size(CoreContext* ctx);
/* Writes exactly core_state_size bytes: the state, with every byte it does not use zero. */
bool core_save_state(CoreContext* ctx, uint8_t* buffer);
/* False when the state does not fit the running game, or holds values the core could
 * not run safely (the adapter checks those before the core sees them); the machine is
 * then left as it was. */
bool core_load_state(CoreContext* ctx, const uint8_t* buffer);

/* Writes the battery save back, closes its file and releases everything. */
void core_free(CoreContext* ctx);

#ifdef __cplusplus
}
#endif

#endif
