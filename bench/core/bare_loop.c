/*
 * Runs an mGBA GBA core with nothing around it: bare_new copies the ROM, configures and resets the
 * core with its picture drawn into the handle's own pixel array, bare_frame runs one frame with
 * the given keys and reads its stereo sound, and bare_free releases everything, so bare_new must
 * come before the other two.
 */
#include "bare_loop.h"

#include <mgba/flags.h>

#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba-util/vfs.h>

#include <stdlib.h>
#include <string.h>

struct BareCore {
  struct mCore* core;
  void* rom;
  color_t pixels[240 * 160];
};

static void quiet(struct mLogger* logger, int category, enum mLogLevel level, const char* format,
                  va_list args) {
  (void) logger;
  (void) category;
  (void) level;
  (void) format;
  (void) args;
}
static struct mLogger quiet_logger = {.log = quiet, .filter = NULL};

struct BareCore* bare_new(const uint8_t* rom, size_t rom_len, int sample_rate) {
  mLogSetDefaultLogger(&quiet_logger);
  struct BareCore* bare = calloc(1, sizeof(*bare));
  /* The VFile reads straight from this copy, so it must outlive the core; bare_free releases it
     last. */
  bare->rom = malloc(rom_len);
  memcpy(bare->rom, rom, rom_len);
  struct VFile* vf = VFileFromConstMemory(bare->rom, rom_len);
  struct mCore* core = mCoreCreate(mPLATFORM_GBA);
  core->init(core);
  mCoreInitConfig(core, NULL);
  struct mCoreOptions options;
  memset(&options, 0, sizeof(options));
  options.audioBuffers = 2048;
  options.volume = 256;
  mCoreConfigLoadDefaults(&core->config, &options);
  mCoreLoadForeignConfig(core, &core->config);
  core->setVideoBuffer(core, bare->pixels, 240);
  core->setAudioBufferSize(core, 2048);
  core->loadROM(core, vf);
  core->reset(core);
  /* Both channels are resampled from the core's clock to the caller's rate. */
  blip_set_rates(core->getAudioChannel(core, 0), core->frequency(core), sample_rate);
  blip_set_rates(core->getAudioChannel(core, 1), core->frequency(core), sample_rate);
  bare->core = core;
  return bare;
}

size_t bare_frame(struct BareCore* bare, uint32_t keys, int16_t* out, size_t max_frames) {
  struct mCore* core = bare->core;
  core->setKeys(core, keys);
  core->runFrame(core);
  struct blip_t* left = core->getAudioChannel(core, 0);
  int n = blip_samples_avail(left);
  if ((size_t) n > max_frames) n = (int) max_frames;
  /* With the stereo flag set, left samples fill the even slots and right samples the odd ones, so
     `out` needs room for 2 * max_frames values; samples beyond max_frames stay buffered for the
     next frame. */
  blip_read_samples(left, out, n, 1);
  blip_read_samples(core->getAudioChannel(core, 1), out + 1, n, 1);
  return (size_t) n;
}

void bare_free(struct BareCore* bare) {
  mCoreConfigDeinit(&bare->core->config);
  bare->core->deinit(bare->core);
  free(bare->rom);
  free(bare);
}
