/* The C adapter over mGBA: the only file of the console that includes mGBA's headers. */
#include "core_adapter.h"
#include "core_adapter_testing.h"
#include "state_check.h"
#include "save_file.h"

/* Must come before every other mGBA header: it fixes the layout of struct mCore. */
#include <mgba/flags.h>

#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/internal/gba/gba.h>
#include <mgba/internal/gba/io.h>
#include <mgba/internal/gba/savedata.h>
#include <mgba/internal/gba/serialize.h>
#include <mgba-util/vfs.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#endif

struct CoreContext {
  struct mCore* core;
  uint32_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];
  /* The adapter's own copy of the ROM, at least ROM_COPY_MIN bytes, zero beyond the ROM.
   * The core reads it through a read-only memory file of the ROM's own length, but for a
   * power-of-two length it also uses the copy in place: it reads fixed header offsets up
   * to 0x16B and fetches words at the ROM mask, and writes the cartridge's GPIO
   * registers (0xC4-0xC9) into it. So the copy must be writable and never shorter than
   * a header. */
  void* rom;
  size_t rom_copy_len;
  /* The save path named a folder, a FIFO, a device...: the save memory lives in memory. */
  bool save_not_a_file;
};

/* Covers every header offset mGBA reads and a word fetched at the mask of a tiny ROM. */
enum { ROM_COPY_MIN = 0x200 };

static void* heap_rom_alloc(size_t len) {
  return calloc(1, len);
}

static void heap_rom_release(void* copy, size_t len) {
  (void) len;
  free(copy);
}

static void* (*rom_alloc)(size_t) = heap_rom_alloc;
static void (*rom_release)(void*, size_t) = heap_rom_release;

void core_test_set_rom_allocator(void* (*alloc)(size_t), void (*release)(void*, size_t)) {
  rom_alloc = alloc ? alloc : heap_rom_alloc;
  rom_release = release ? release : heap_rom_release;
}

_Static_assert(sizeof(color_t) == sizeof(uint32_t), "mGBA must be built with 32-bit colour");
_Static_assert(sizeof(struct GBASerializedState) == 397312, "the GBA core's state layout");

void silent_log(struct mLogger* logger, int category, enum mLogLevel level, const char* format,
                va_list args);

void silent_log(struct mLogger* logger, int category, enum mLogLevel level, const char* format,
                va_list args) {
  (void) logger;
  (void) category;
  (void) level;
  (void) format;
  (void) args;
}

/* A large ROM copy is mostly first touches of fresh memory, which huge pages make a few
 * hundred instead of thousands. Only whole huge pages inside the buffer are advised. */
static void advise_huge_pages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = (uintptr_t) 2 << 20;
  const uintptr_t start = (uintptr_t) data;
  const uintptr_t begin = (start + huge - 1) & ~(huge - 1);
  const uintptr_t end = (start + size) & ~(huge - 1);
  if (end > begin) {
    madvise((void*) begin, end - begin, MADV_HUGEPAGE);
  }
#else
  (void) data;
  (void) size;
#endif
}

/* mGBA maps the save file and writes the game's save memory through that mapping. On a
 * FIFO or a device the mapping fails and its save init writes through a null pointer, so
 * it only ever gets a regular file (or one it creates); with none it keeps the save
 * memory in memory. */
static struct VFile* open_battery_save(const char* path, bool* not_a_file) {
  return VFileFromFD(open_save_file(path, not_a_file));
}

/* Without a default logger mGBA prints every message to standard output. */
static struct mLogger silent_logger = {.log = silent_log, .filter = NULL};

CoreContext* core_new(const uint8_t* rom, size_t rom_len, const char* save_path, int* status) {
  mLogSetDefaultLogger(&silent_logger);

  /* No GBA program is empty, and an empty memory file is not a safe thing to probe. */
  if (rom_len == 0) {
    *status = CORE_NOT_GBA;
    return NULL;
  }
  const size_t copy_len = rom_len > ROM_COPY_MIN ? rom_len : ROM_COPY_MIN;
  void* rom_copy = rom_alloc(copy_len);
  if (!rom_copy) {
    *status = CORE_FAILED;
    return NULL;
  }
  advise_huge_pages(rom_copy, rom_len);
  memcpy(rom_copy, rom, rom_len);
  /* mGBA takes the ROM's size from the file, so the file is exactly the ROM. */
  struct VFile* rom_file = VFileFromConstMemory(rom_copy, rom_len);
  if (!rom_file) {
    rom_release(rom_copy, copy_len);
    *status = CORE_FAILED;
    return NULL;
  }

  if (mCoreIsCompatible(rom_file) != mPLATFORM_GBA) {
    rom_file->close(rom_file);
    rom_release(rom_copy, copy_len);
    *status = CORE_NOT_GBA;
    return NULL;
  }

  CoreContext* ctx = calloc(1, sizeof(*ctx));
  struct mCore* core = mCoreCreate(mPLATFORM_GBA);
  if (!ctx || !core || !core->init(core)) {
    free(ctx);
    free(core); /* never finished initialising: nothing to deinit */
    rom_file->close(rom_file);
    rom_release(rom_copy, copy_len);
    *status = CORE_FAILED;
    return NULL;
  }
  ctx->core = core;
  ctx->rom = rom_copy;
  ctx->rom_copy_len = copy_len;

  /* No configuration file is ever read or written: the options are fixed here. */
  mCoreInitConfig(core, NULL);
  struct mCoreOptions options;
  memset(&options, 0, sizeof(options));
  options.audioBuffers = CORE_AUDIO_BUFFER_SAMPLES;
  options.volume = CORE_VOLUME; /* left at 0 the core would be mute */
  mCoreConfigLoadDefaults(&core->config, &options);
  mCoreLoadForeignConfig(core, &core->config);

  core->setVideoBuffer(core, ctx->pixels, SCREEN_WIDTH);
  core->setAudioBufferSize(core, CORE_AUDIO_BUFFER_SAMPLES);

  if (!core->loadROM(core, rom_file)) {
    rom_file->close(rom_file);
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    rom_release(rom_copy, copy_len);
    free(ctx);
    *status = CORE_FAILED;
    return NULL;
  }

  /* The save file is opened only once the ROM has loaded, so a refused ROM never
   * creates one. */
  if (save_path) {
    struct VFile* save_file = open_battery_save(save_path, &ctx->save_not_a_file);
    if (save_file) {
      core->loadSave(core, save_file);
    }
  }

  core->reset(core);
  *status = CORE_OK;
  return ctx;
}

void core_run_frame(CoreContext* ctx, uint32_t keys) {
  ctx->core->setKeys(ctx->core, keys);
  ctx->core->runFrame(ctx->core);
}

size_t core_read_audio(CoreContext* ctx, int16_t* out, size_t max_frames, int sample_rate) {
  struct mCore* core = ctx->core;
  struct blip_t* left = core->getAudioChannel(core, 0);
  struct blip_t* right = core->getAudioChannel(core, 1);
  blip_set_rates(left, (double) core->frequency(core), (double) sample_rate);
  blip_set_rates(right, (double) core->frequency(core), (double) sample_rate);

  size_t n = (size_t) blip_samples_avail(left);
  if (n > max_frames) {
    n = max_frames;
  }
  blip_read_samples(left, out, (int) n, 1);
  blip_read_samples(right, out + 1, (int) n, 1);
  return n;
}

bool core_save_not_a_file(const CoreContext* ctx) {
  return ctx->save_not_a_file;
}

const uint32_t* core_frame_buffer(const CoreContext* ctx) {
  return ctx->pixels;
}

size_t core_state_size(CoreContext* ctx) {
  return ctx->core->stateSize(ctx->core);
}

bool core_save_state(CoreContext* ctx, uint8_t* buffer) {
  /* mGBA leaves reserved fields and unused parts of the state unwritten: zeroed first,
   * the buffer carries nothing but the state. */
  memset(buffer, 0, ctx->core->stateSize(ctx->core));
  return ctx->core->saveState(ctx->core, buffer);
}

bool core_load_state(CoreContext* ctx, const uint8_t* buffer) {
  struct mCore* core = ctx->core;
  struct GBASerializedState* now = malloc(sizeof(*now));
  if (!now) {
    return false;
  }
  core_save_state(ctx, (uint8_t*) now);
  /* mGBA's loader trusts most of a state: some values write outside its buffers or
   * make its scheduler loop for minutes. Every field it reads is checked first. */
  const bool fits = state_check_fits(buffer, (const uint8_t*) now, ctx->rom, ctx->rom_copy_len);
  const uint8_t type_now = now->savedata.type;
  free(now);
  if (!fits) {
    return false;
  }
  /* A state taken before the game first touched its save memory names no type. Loaded
   * as it is, the core would unmap the save, and its next read would pick SRAM: a flash
   * game's commands would land in the battery save as data. The running type stays. */
  const struct GBASerializedState* state = (const struct GBASerializedState*) buffer;
  if ((int8_t) state->savedata.type == SAVEDATA_AUTODETECT && (int8_t) type_now != SAVEDATA_AUTODETECT) {
    struct GBASerializedState* kept = malloc(sizeof(*kept));
    if (!kept) {
      return false;
    }
    memcpy(kept, state, sizeof(*kept));
    kept->savedata.type = type_now;
    const bool loaded = core->loadState(core, kept);
    free(kept);
    return loaded;
  }
  return core->loadState(core, buffer);
}

void core_free(CoreContext* ctx) {
  struct mCore* core = ctx->core;
  mCoreConfigDeinit(&core->config);
  /* Writes the battery save back, closes it and the ROM file, frees the core. */
  core->deinit(core);
  /* Only now that the ROM file is closed may the bytes under it go. */
  rom_release(ctx->rom, ctx->rom_copy_len);
  free(ctx);
}
