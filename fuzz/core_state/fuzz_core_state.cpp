// Genuine states of the test programs and games, mutated field by field: core_load_state
// takes or refuses each, and a machine that took one runs 20 frames with sound, without
// a crash, an access outside its memory, or a frame that holds the CPU for longer than
// a small budget: 50 ms of CPU time, or four times the heaviest frame a game may ask for
// where the sanitizers make that heavier (QUILM_FUZZ_FRAME_BUDGET_MS overrides it).
//
// Input: one byte that picks a genuine state, then 6-byte edits:
//   kind, selector, value (4 bytes, little-endian)
// kind % 4 = 0: set whitelist field `selector` to boundary value number `value`
//           1: set whitelist field `selector` to `value`
//           2: add `value` to whitelist field `selector`
//           3: write the low byte of `value` at state offset `selector | value >> 8`
// The fields and their groups come from the whitelist itself (state_check_fields), so
// every checked field, and the raw bytes around them, is reached one at a time or
// together.
//
// With QUILM_FUZZ_WRITE_SEEDS=FOLDER the target writes its seeds (each genuine state
// unchanged, then one boundary value per field group) there and exits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core_adapter.h"
#include "state_check.h"

namespace {

struct Genuine {
  std::string name;
  const std::vector<std::uint8_t>* rom;
  std::vector<std::uint8_t> state;
};

std::vector<std::vector<std::uint8_t>> roms;
std::vector<Genuine> genuine;
const StateField* fields = nullptr;
std::size_t field_count = 0;
std::size_t state_size = 0;
double frame_budget_ms = 50;
std::array<std::int16_t, 2 * 4096> audio;

// Values at the edges of every range in the whitelist, and beyond them.
constexpr std::uint32_t BOUNDARIES[] = {
    0,          1,          2,          3,          7,          8,          0xFF,       0x100,
    0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x10001,    1024,       1025,       -1024u,
    -1025u,     1232,       1233,       -1232u,     -1233u,     0x4000,     0x4001,     280896,
    -280896u,   0x8000000,  -0x8000000u, 0x40000000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE,
    0xFFFFFFFF, 0x00FFFFFF, 0x1000000,  68,         69,         0x400000,   -0x400000u, 115000,
};

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the frames; returns the first whose CPU time passed the budget, or -1.
int run(CoreContext* ctx, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double before = cpu_ms();
    core_run_frame(ctx, (static_cast<std::uint32_t>(i) * 37u) & 0x3FF);
    core_read_audio(ctx, audio.data(), 4096, 48000);
    if (cpu_ms() - before > frame_budget_ms) return i;
  }
  return -1;
}

// States of each program early on, while it settles and once it has run a while.
void capture_genuine_states() {
  const std::string built = QUILM_TEST_ROM_DIR;
  const std::string tests = QUILM_GBA_TESTS_DIR;
  const std::string paths[] = {
      built + "/rtc_flash.gba", built + "/eeprom_save.gba", built + "/sram_save.gba",
      built + "/key_colours.gba", built + "/frame_counter.gba", tests + "/arm.gba",
      tests + "/thumb.gba", tests + "/memory.gba", tests + "/bios.gba",
      tests + "/sram.gba", tests + "/flash64.gba", tests + "/flash128.gba",
      tests + "/none.gba", tests + "/hello.gba", tests + "/shades.gba",
  };
  roms.reserve(std::size(paths));
  for (const std::string& path : paths) {
    std::vector<std::uint8_t> rom = read_file(path);
    if (rom.empty()) continue;  // gba-tests may be missing on this machine
    roms.push_back(std::move(rom));
    int status = -1;
    CoreContext* ctx = core_new(roms.back().data(), roms.back().size(), nullptr, &status);
    if (!ctx) continue;
    state_size = core_state_size(ctx);
    for (int frames : {0, 3, 17, 80}) {
      run(ctx, frames);
      std::vector<std::uint8_t> state(state_size);
      if (core_save_state(ctx, state.data())) genuine.push_back({path, &roms.back(), std::move(state)});
    }
    core_free(ctx);
  }
  if (genuine.empty()) {
    std::fprintf(stderr, "no test program found under %s\n", built.c_str());
    std::abort();
  }
}

std::uint32_t get_field(const std::vector<std::uint8_t>& s, const StateField& f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &s[f.offset], f.size);
  return v;
}

void set_field(std::vector<std::uint8_t>& s, const StateField& f, std::uint32_t v) {
  std::memcpy(&s[f.offset], &v, f.size);  // little-endian: the low bytes
}

void apply(std::vector<std::uint8_t>& state, const std::uint8_t* edit) {
  const std::uint32_t value = edit[2] | edit[3] << 8 | edit[4] << 16 | static_cast<std::uint32_t>(edit[5]) << 24;
  const StateField& field = fields[edit[1] % field_count];
  switch (edit[0] % 4) {
    case 0:
      set_field(state, field, BOUNDARIES[value % std::size(BOUNDARIES)]);
      break;
    case 1:
      set_field(state, field, value);
      break;
    case 2:
      set_field(state, field, get_field(state, field) + value);
      break;
    default:
      state[(edit[1] | (value >> 8)) % state.size()] = static_cast<std::uint8_t>(value);
      break;
  }
}

void write_seed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_seeds(const std::string& folder) {
  for (std::size_t i = 0; i < genuine.size(); ++i) {
    write_seed(folder + "/state-" + std::to_string(i), {static_cast<std::uint8_t>(i)});
  }
  // Each field of the whitelist at 2^31 in one of the games with cartridge hardware.
  for (std::size_t f = 0; f < field_count; ++f) {
    const std::uint8_t game = static_cast<std::uint8_t>((f % 3) * 4 + 3);
    write_seed(folder + "/field-" + std::to_string(f),
               {game, 0, static_cast<std::uint8_t>(f), 30, 0, 0, 0});
  }
}

}  // namespace

// The heaviest frame a game may ask for: DMA 3 copying 0x10000 half-words at the start
// of every drawn line (what DMA3CNT_HI = 0xFBFB does), so that the frame is one DMA
// unit after another. About 13 ms of CPU time in a release build, several times that
// under the sanitizers here. A frame four times as heavy is a finding.
void calibrate_budget() {
  const Genuine& base = genuine.front();
  std::vector<std::uint8_t> state = base.state;
  const std::uint16_t dma3_control = 0xFBFB;
  std::memcpy(&state[0x400 + 0xDE], &dma3_control, 2);
  int status = -1;
  CoreContext* ctx = core_new(base.rom->data(), base.rom->size(), nullptr, &status);
  if (!ctx || !core_load_state(ctx, state.data())) std::abort();
  double heaviest = 0;
  for (int i = 0; i < 4; ++i) {
    const double before = cpu_ms();
    core_run_frame(ctx, 0);
    core_read_audio(ctx, audio.data(), 4096, 48000);
    heaviest = std::max(heaviest, cpu_ms() - before);
  }
  core_free(ctx);
  frame_budget_ms = std::max(frame_budget_ms, 4 * heaviest);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fields = state_check_fields(&field_count);
  capture_genuine_states();
  calibrate_budget();
  if (const char* budget = std::getenv("QUILM_FUZZ_FRAME_BUDGET_MS")) frame_budget_ms = std::atof(budget);
  if (const char* folder = std::getenv("QUILM_FUZZ_WRITE_SEEDS")) {
    write_seeds(folder);
    std::printf("%zu states, %zu fields, frame budget %.0f ms: seeds in %s\n", genuine.size(), field_count,
                frame_budget_ms, folder);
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
  for (std::size_t at = 0; at + 6 <= size; at += 6) apply(state, data + at);

  // A slow frame counts when it is slow again on a second machine from the same state:
  // on a busy host one frame now and then takes longer for reasons of its own.
  int slow = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int status = -1;
    CoreContext* ctx = core_new(base.rom->data(), base.rom->size(), nullptr, &status);
    if (!ctx) std::abort();
    // A stalled scheduler shows in the first frame and a fault of the cartridge
    // hardware within a few (the games touch it all the time): 20 frames are plenty.
    const int frame = core_load_state(ctx, state.data()) ? run(ctx, 20) : -1;
    core_free(ctx);
    if (frame < 0 || (attempt == 1 && frame != slow)) return 0;
    slow = frame;
  }
  std::fprintf(stderr, "slow frame: frame %d took over %.0f ms of CPU time twice\n", slow, frame_budget_ms);
  std::abort();
}
