// Any bytes as a ROM: core_new gives a status, and a started machine runs 30 frames with
// keys and sound and is freed, without reading or writing outside its memory, and without
// any frame taking more than FRAME_BUDGET_MS of CPU time: no program may hold the window.
#include <time.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core_adapter.h"

namespace {

// With the sanitizers and coverage a frame costs about ten times a release frame: up to
// about 30 ms here for the test programs and the BIOS-call seeds (2-4 ms in a release
// build). Work the core does without emulated time passing took seconds to minutes.
constexpr double FRAME_BUDGET_MS = 100;

double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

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
    const double start = thread_cpu_ms();
    core_run_frame(ctx, (frame * 37u) & 0x3FF);  // a changing key mask reaches the keypad interrupt
    const double spent = thread_cpu_ms() - start;
    if (spent > FRAME_BUDGET_MS) {
      std::fprintf(stderr, "slow frame: frame %u took %.1f ms of CPU time\n", frame, spent);
      std::abort();
    }
    core_read_audio(ctx, audio.data(), 4096, 48000);
  }
  core_free(ctx);
  return 0;
}
