// The emulator's frame cost through the adapter beside mGBA's bare frame loop, the cost of
// starting and freeing a core, and what linking libmgba adds to a process start.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bare_loop.h"
#include "core_adapter.h"
#include "test_roms.h"

// environ is declared here so that posix_spawn can hand each spawned program the benchmark's own
// environment.
extern char** environ;

namespace {

// Every loop asks for audio at this rate: the bare loop takes it once in bare_new, the adapter
// takes it on each core_read_audio.
constexpr int SAMPLE_RATE = 48000;
// Both channels are interleaved into one buffer, so each audio array holds 2 * MAX_FRAMES samples,
// 4096 in all.
constexpr std::size_t MAX_FRAMES = 2048;  // what the console's scratch buffer allows

// A missing or unreadable file gives an empty vector, which each frame benchmark reports as "ROM
// missing".
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both ROMs are read once, by function-local statics on the first call, so no file reading falls
// inside a timed loop; any argument but 0 selects arm.gba.
const std::vector<std::uint8_t>& rom(int which) {
  static const std::vector<std::uint8_t> key_colours = read_bytes(quilm::test_roms::KEY_COLOURS_ROM);
  static const std::vector<std::uint8_t> arm =
      read_bytes(std::filesystem::path(quilm::test_roms::GBA_TESTS_DIR) / "arm.gba");
  return which == 0 ? key_colours : arm;
}

const char* rom_name(int which) { return which == 0 ? "key_colours" : "arm"; }

// Held keys change every frame, as under a player's hands.
std::uint32_t keys_for(std::int64_t frame) { return static_cast<std::uint32_t>(frame >> 3) & 0x3FF; }

void adapter_frames(benchmark::State& state) {
  const auto& bytes = rom(static_cast<int>(state.range(0)));
  // SkipWithError returns void, so this ends the benchmark before any core is made.
  if (bytes.empty()) return state.SkipWithError("ROM missing");
  int status = 0;
  CoreContext* ctx = core_new(bytes.data(), bytes.size(), nullptr, &status);
  std::array<std::int16_t, 2 * MAX_FRAMES> audio;
  // This counter drives keys_for, which shifts out three bits: frames 0 to 7 hold mask 0, and
  // frame 17 gives 17 >> 3 = 2. The ten-bit mask wraps after 1024 * 8 = 8192 frames.
  std::int64_t frame = 0;
  std::size_t samples = 0;
  for (auto _ : state) {
    core_run_frame(ctx, keys_for(frame++));
    // The sum of what each read returns, divided by the iteration count at the end, gives
    // samples_per_frame.
    samples += core_read_audio(ctx, audio.data(), MAX_FRAMES, SAMPLE_RATE);
    benchmark::DoNotOptimize(audio.data());
  }
  core_free(ctx);
  state.SetLabel(rom_name(static_cast<int>(state.range(0))));
  // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples_per_frame"] = static_cast<double>(samples) / static_cast<double>(state.iterations());
}

// Same shape as adapter_frames, but bare_frame runs the frame and drains the audio in one call.
void bare_frames(benchmark::State& state) {
  const auto& bytes = rom(static_cast<int>(state.range(0)));
  if (bytes.empty()) return state.SkipWithError("ROM missing");
  BareCore* bare = bare_new(bytes.data(), bytes.size(), SAMPLE_RATE);
  std::array<std::int16_t, 2 * MAX_FRAMES> audio;
  std::int64_t frame = 0;
  std::size_t samples = 0;
  for (auto _ : state) {
    samples += bare_frame(bare, keys_for(frame++), audio.data(), MAX_FRAMES);
    benchmark::DoNotOptimize(audio.data());
  }
  bare_free(bare);
  state.SetLabel(rom_name(static_cast<int>(state.range(0))));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples_per_frame"] = static_cast<double>(samples) / static_cast<double>(state.iterations());
}

// Registered in pairs so that the adapter and the bare loop run close together in time.
BENCHMARK(adapter_frames)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_frames)->Arg(0)->Unit(benchmark::kMicrosecond);
// Registration order is run order, so each ROM's adapter run is followed directly by its bare run.
BENCHMARK(adapter_frames)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_frames)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two loops alternate in blocks of one emulated second, so that drift in the shared
// machine's speed falls on both alike; the counters give the adapter's extra cost.
void adapter_vs_bare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto& bytes = rom(static_cast<int>(state.range(0)));
  if (bytes.empty()) return state.SkipWithError("ROM missing");
  int status = 0;
  // Both cores start from the same bytes. Each has its own frame counter, so both see the same key
  // sequence.
  CoreContext* ctx = core_new(bytes.data(), bytes.size(), nullptr, &status);
  BareCore* bare = bare_new(bytes.data(), bytes.size(), SAMPLE_RATE);
  std::array<std::int16_t, 2 * MAX_FRAMES> audio;
  // Each iteration runs BLOCK adapter frames and BLOCK bare frames, 120 frames in all, which is
  // why this benchmark reports in milliseconds.
  constexpr int BLOCK = 60;
  std::int64_t adapter_frame = 0, bare_frame_count = 0;
  // Time is added up only inside the two blocks, so the benchmark's own per-iteration work counts
  // toward neither.
  Clock::duration adapter_time{}, bare_time{};
  bool adapter_first = true;
  for (auto _ : state) {
    // Which loop runs first alternates too: the second one of a pair finds warmer caches.
    auto adapter_block = [&] {
      auto t0 = Clock::now();
      for (int i = 0; i < BLOCK; ++i) {
        core_run_frame(ctx, keys_for(adapter_frame++));
        core_read_audio(ctx, audio.data(), MAX_FRAMES, SAMPLE_RATE);
      }
      adapter_time += Clock::now() - t0;
    };
    auto bare_block = [&] {
      auto t0 = Clock::now();
      for (int i = 0; i < BLOCK; ++i) bare_frame(bare, keys_for(bare_frame_count++), audio.data(), MAX_FRAMES);
      bare_time += Clock::now() - t0;
    };
    if (adapter_first) {
      adapter_block();
      bare_block();
    } else {
      bare_block();
      adapter_block();
    }
    // Over an even number of iterations, each loop goes first equally often.
    adapter_first = !adapter_first;
    benchmark::DoNotOptimize(audio.data());
  }
  core_free(ctx);
  bare_free(bare);
  // Mean microseconds per frame: for example, 1200 µs spent over 600 adapter frames gives 2.0.
  const double a = std::chrono::duration<double, std::micro>(adapter_time).count() / static_cast<double>(adapter_frame);
  const double b = std::chrono::duration<double, std::micro>(bare_time).count() / static_cast<double>(bare_frame_count);
  state.SetLabel(rom_name(static_cast<int>(state.range(0))));
  state.counters["adapter_us_per_frame"] = a;
  state.counters["bare_us_per_frame"] = b;
  // With a = 2.2 and b = 2.0, the adapter's extra cost is 100 * 0.2 / 2.0 = 10 percent.
  state.counters["adapter_extra_pct"] = 100.0 * (a - b) / b;
}
BENCHMARK(adapter_vs_bare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0) selects the ROM and range(1) whether a save path is passed. The save file is removed
// only once the loop has ended.
void core_new_free(benchmark::State& state) {
  const auto& bytes = rom(static_cast<int>(state.range(0)));
  const bool with_save = state.range(1) != 0;
  const auto save = std::filesystem::temp_directory_path() / "quilm-bench-core.sav";
  for (auto _ : state) {
    int status = 0;
    CoreContext* ctx = core_new(bytes.data(), bytes.size(), with_save ? save.c_str() : nullptr, &status);
    core_free(ctx);
  }
  std::filesystem::remove(save);
  state.SetLabel(std::string(rom_name(static_cast<int>(state.range(0)))) + (with_save ? ", save file" : ""));
}
// Both runs use the key_colours ROM, one without a save path and one with it.
BENCHMARK(core_new_free)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);

// Each iteration spawns a whole process and waits for it to exit. The two program paths come from
// build-time macros, and a nonzero argument picks the build that links libmgba.
void process_start(benchmark::State& state) {
  const char* program = state.range(0) ? QUILM_STARTUP_WITH_MGBA : QUILM_STARTUP_PLAIN;
  char* argv[] = {const_cast<char*>(program), nullptr};
  for (auto _ : state) {
    pid_t pid;
    // argv[0] is the program path itself. A failed spawn ends the benchmark with an error.
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return state.SkipWithError("spawn");
    int status;
    // Waiting reaps the child and keeps one start from overlapping the next.
    waitpid(pid, &status, 0);
  }
  state.SetLabel(state.range(0) ? "linked with libmgba" : "plain");
}
BENCHMARK(process_start)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which parses the benchmark flags and runs every registration
// above.
BENCHMARK_MAIN();
