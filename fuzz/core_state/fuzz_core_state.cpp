// Genuine states of the test programs, mutated: core_load_state takes or refuses each,
// and a machine that took one runs 60 frames with sound, without a crash, a hang or an
// access outside its memory.
//
// Input: one byte that picks a genuine state, then up to 2 KiB laid over the state's
// start (CPU, audio, timers, DMA, cartridge hardware, save memory and I/O registers live
// there), then 4-byte patches (24-bit offset, value) anywhere in the state.
//
// With QUILM_FUZZ_WRITE_SEEDS=FOLDER the target writes its seeds (each genuine state's
// start and a few patches, all unchanged) there and exits.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core_adapter.h"

namespace {

constexpr std::size_t OVERLAY_BYTES = 2048;

struct Genuine {
  std::vector<std::uint8_t> rom;
  std::vector<std::uint8_t> state;
};

std::vector<Genuine> genuine;
std::size_t state_size = 0;
std::array<std::int16_t, 2 * 4096> audio;

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(CoreContext* ctx, int frames) {
  for (int i = 0; i < frames; ++i) {
    core_run_frame(ctx, (static_cast<std::uint32_t>(i) * 37u) & 0x3FF);
    core_read_audio(ctx, audio.data(), 4096, 48000);
  }
}

// States of each program early on and after it has settled.
void capture_genuine_states() {
  const std::string built = QUILM_TEST_ROM_DIR;
  const std::string tests = QUILM_GBA_TESTS_DIR;
  const std::string paths[] = {
      built + "/key_colours.gba", built + "/frame_counter.gba", tests + "/arm.gba",    tests + "/thumb.gba",
      tests + "/memory.gba",      tests + "/bios.gba",          tests + "/sram.gba",   tests + "/flash64.gba",
      tests + "/flash128.gba",    tests + "/none.gba",          tests + "/hello.gba",  tests + "/shades.gba",
  };
  for (const std::string& path : paths) {
    std::vector<std::uint8_t> rom = read_file(path);
    if (rom.empty()) continue;  // gba-tests may be missing on this machine
    int status = -1;
    CoreContext* ctx = core_new(rom.data(), rom.size(), nullptr, &status);
    if (!ctx) continue;
    state_size = core_state_size(ctx);
    for (int frames : {20, 100}) {
      run(ctx, frames);
      std::vector<std::uint8_t> state(state_size);
      if (core_save_state(ctx, state.data())) genuine.push_back({rom, std::move(state)});
    }
    core_free(ctx);
  }
  if (genuine.empty()) {
    std::fprintf(stderr, "no test program found under %s\n", built.c_str());
    std::abort();
  }
}

void write_seeds(const std::string& folder) {
  for (std::size_t i = 0; i < genuine.size(); ++i) {
    std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(i)};
    seed.insert(seed.end(), genuine[i].state.begin(), genuine[i].state.begin() + OVERLAY_BYTES);
    // A few patches that change nothing, spread over the rest (palette, OAM, VRAM, RAM),
    // so that inputs reach past the overlay from the start.
    for (std::size_t k = 1; k <= 8; ++k) {
      const std::size_t offset = OVERLAY_BYTES + (state_size - OVERLAY_BYTES) * k / 9;
      seed.insert(seed.end(), {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                               static_cast<std::uint8_t>(offset >> 16), genuine[i].state[offset]});
    }
    std::ofstream out(folder + "/state-" + std::to_string(i), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  capture_genuine_states();
  if (const char* folder = std::getenv("QUILM_FUZZ_WRITE_SEEDS")) {
    write_seeds(folder);
    std::printf("%zu seeds in %s\n", genuine.size(), folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Genuine& base = genuine[data[0] % genuine.size()];
  ++data;
  --size;
  // Aligned as a vector's bytes are in the console.
  static std::vector<std::uint8_t> state;
  state = base.state;
  const std::size_t overlay = size < OVERLAY_BYTES ? size : OVERLAY_BYTES;
  std::memcpy(state.data(), data, overlay);
  for (std::size_t at = overlay; at + 4 <= size; at += 4) {
    const std::size_t offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % state.size();
    state[offset] = data[at + 3];
  }

  int status = -1;
  CoreContext* ctx = core_new(base.rom.data(), base.rom.size(), nullptr, &status);
  if (!ctx) std::abort();
  if (core_load_state(ctx, state.data())) run(ctx, 60);
  core_free(ctx);
  return 0;
}
