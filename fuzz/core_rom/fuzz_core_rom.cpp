// Any bytes as a ROM: core_new gives a status, and a started machine runs 30 frames with
// keys and sound and is freed, without reading or writing outside its memory.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core_adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int status = -1;
  CoreContext* ctx = core_new(data, size, nullptr, &status);
  if (!ctx) {
    if (status != CORE_NOT_GBA && status != CORE_FAILED) std::abort();
    return 0;
  }
  if (status != CORE_OK) std::abort();
  static std::array<std::int16_t, 2 * 4096> audio;
  for (std::uint32_t frame = 0; frame < 30; ++frame) {
    core_run_frame(ctx, (frame * 37u) & 0x3FF);  // a changing key mask reaches the keypad interrupt
    core_read_audio(ctx, audio.data(), 4096, 48000);
  }
  core_free(ctx);
  return 0;
}
