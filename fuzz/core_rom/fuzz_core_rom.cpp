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
constexpr std::uint32_t FRAMES = 30;

double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::uint32_t keys_of(std::uint32_t frame) { return (frame * 37u) & 0x3FF; }  // reaches the keypad interrupt

// Runs frames up to `until` (all of them when FRAMES) and returns the first that takes
// longer than the budget, or FRAMES.
std::uint32_t run(CoreContext* ctx, std::uint32_t until) {
  static std::array<std::int16_t, 2 * 4096> audio;
  for (std::uint32_t frame = 0; frame < FRAMES; ++frame) {
    const double start = thread_cpu_ms();
    core_run_frame(ctx, keys_of(frame));
    if ((until == FRAMES || frame == until) && thread_cpu_ms() - start > FRAME_BUDGET_MS) return frame;
    core_read_audio(ctx, audio.data(), 4096, 48000);
    if (frame == until) break;
  }
  return FRAMES;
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
  const std::uint32_t slow = run(ctx, FRAMES);
  core_free(ctx);
  if (slow < FRAMES) {
    // CPU time grows when other work crowds the machine's caches: the machine runs again
    // from the start (it is deterministic), and the frame counts only if slow both times.
    ctx = core_new(data, size, nullptr, &status);
    const bool again = ctx && run(ctx, slow) == slow;
    if (ctx) core_free(ctx);
    if (again) {
      std::fprintf(stderr, "slow frame: frame %u took more than %.0f ms of CPU time twice\n", slow, FRAME_BUDGET_MS);
      std::abort();
    }
  }
  return 0;
}
