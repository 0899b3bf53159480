// ROMs and save states are user data: no ROM may make the core read outside the
// adapter's copy, and no crafted state may crash, freeze or corrupt the machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core_adapter.h"
#include "core_adapter_testing.h"
#include "core_test_support.h"
#include "guarded_copy.h"

namespace quilm::core_test {
namespace {


using State = std::vector<std::uint8_t>;

State capture(CoreContext* ctx) {
  State state(core_state_size(ctx));
  EXPECT_TRUE(core_save_state(ctx, state.data()));
  return state;
}

// --- ROMs of every small size ---------------------------------------------------------

// Header bytes that make mGBA take the bytes for a GBA program, the rest pseudo-random.
std::vector<std::uint8_t> small_rom(std::size_t size) {
  std::mt19937 gen(static_cast<unsigned>(size));
  std::vector<std::uint8_t> rom(size);
  for (auto& b : rom) b = static_cast<std::uint8_t>(gen());
  if (size > 3) rom[3] = 0xEA;      // ARM branch at the entry point
  if (size > 0xB2) rom[0xB2] = 0x96;  // fixed header byte
  // Every other size carries the game code of a cartridge with a real-time clock: mGBA
  // then writes the clock's GPIO registers (0xC4-0xC9) into the copy itself.
  if (size % 2 == 0 && size > 0xAF) std::memcpy(&rom[0xAC], "AXVE", 4);
  return rom;
}

void start_every_size(const char* how) {
  SCOPED_TRACE(how);
  int started = 0;
  for (std::size_t size = 1; size <= 4096; ++size) {
    const std::vector<std::uint8_t> rom = small_rom(size);
    int status = -1;
    CoreContext* ctx = core_new(rom.data(), rom.size(), nullptr, &status);
    ASSERT_TRUE(status == CORE_OK || status == CORE_NOT_GBA || status == CORE_FAILED) << size;
    ASSERT_EQ(ctx != nullptr, status == CORE_OK) << size;
    if (ctx) {
      ++started;
      run_pictures(ctx, 2);
      core_free(ctx);
    }
  }
  // From 0xB3 bytes up both header bytes are there, and mGBA takes the ROM.
  EXPECT_EQ(started, 4096 - 0xB2);
}

// Under AddressSanitizer a read past the heap copy is reported; a read past the guarded
// copy faults in every build.
TEST(HostileRoms, EverySizeUpTo4KiBStaysInsideItsCopyOnTheHeap) { start_every_size("copy on the heap"); }

TEST(HostileRoms, EverySizeUpTo4KiBStaysInsideItsCopyBeforeAnUnreadablePage) {
  core_test_set_rom_allocator(guarded_alloc, guarded_release);
  start_every_size("copy against an unreadable page");
  core_test_set_rom_allocator(nullptr, nullptr);
}

// --- Crafted save states --------------------------------------------------------------

// Offsets in mGBA 0.10's GBA state (struct GBASerializedState).
constexpr std::size_t NEXT_SAMPLE = 0x1D4;                  // audio: cycles to the next sample
constexpr std::size_t TIMER_RELOAD = 0x200;                 // + 0x14 per timer
constexpr std::size_t TIMER_LAST_EVENT = 0x200 + 0x04;      // relative to the state's moment
constexpr std::size_t TIMER_FLAGS = 0x200 + 0x10;
constexpr std::size_t DEVICES = 0x2B7;                      // cartridge hardware bits
constexpr std::size_t SAVE_TYPE = 0x2E0;                    // 1 SRAM, 2/3 flash, 4/5 EEPROM
constexpr std::size_t MISC_FLAGS = 0x31C;                   // bit 0: CPU halted
constexpr std::size_t IO = 0x400;                           // the I/O registers
constexpr std::size_t SOUNDCNT_HI = IO + 0x82, SOUNDCNT_X = IO + 0x84, VCOUNT = IO + 0x06;

void put16(State& s, std::size_t at, std::uint16_t v) { std::memcpy(&s[at], &v, 2); }
void put32(State& s, std::size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); }

// Direct sound A and B on both sides, fed by timer 0, which runs.
void direct_sound_on(State& s) {
  put16(s, SOUNDCNT_HI, 0x3300 | 0x000E);
  put16(s, SOUNDCNT_X, 0x0080);
  put32(s, TIMER_FLAGS, 0x40);
}

struct Crafted {
  const char* name;
  void (*craft)(State&);
};

// Values mGBA's loader takes on trust. The sample counter, timer 2 with the CPU halted
// and VCOUNT crashed or froze the console on mGBA 0.10.1.
const Crafted CRAFTED[] = {
    {"audio sample counter 0x1000", [](State& s) { direct_sound_on(s); put32(s, NEXT_SAMPLE, 0x1000); }},
    {"audio sample counter 0x10000", [](State& s) { direct_sound_on(s); put32(s, NEXT_SAMPLE, 0x10000); }},
    {"audio sample counter -2000", [](State& s) { direct_sound_on(s); put32(s, NEXT_SAMPLE, static_cast<std::uint32_t>(-2000)); }},
    {"timer 2 prescale 15, CPU halted",
     [](State& s) {
       put32(s, TIMER_FLAGS + 2 * 0x14, 0xEF);
       put32(s, MISC_FLAGS, 1);
     }},
    {"timer 0 prescale 4", [](State& s) { put32(s, TIMER_FLAGS, 0x44); }},
    // Running timers that last counted almost 2^31 cycles ago: catching up on every
    // overflow since stalls mGBA 0.10.5 for about 1.5 s per timer.
    {"four timers last counted long ago",
     [](State& s) {
       for (std::size_t t = 0; t < 4; ++t) {
         put16(s, TIMER_RELOAD + t * 0x14, 0xFFFF);
         put32(s, TIMER_LAST_EVENT + t * 0x14, 0x80100000);
         put32(s, TIMER_FLAGS + t * 0x14, 0x40);
       }
     }},
    {"VCOUNT 228", [](State& s) { put16(s, VCOUNT, 228); }},
    {"VCOUNT 0xFFFF", [](State& s) { put16(s, VCOUNT, 0xFFFF); }},
};

TEST(HostileStates, CraftedStatesAreRefusedAndTheGameGoesOn) {
  if (!have_gba_tests()) GTEST_SKIP() << "gba-tests programs missing";
  const std::vector<std::uint8_t> rom = read_bytes(gba_test("arm.gba"));
  Context twin = start_core(rom);
  Context ctx = start_core(rom);
  run_pictures(twin.get(), 30);
  run_pictures(ctx.get(), 30);
  const State genuine = capture(ctx.get());
  for (const Crafted& c : CRAFTED) {
    SCOPED_TRACE(c.name);
    State state = genuine;
    c.craft(state);
    EXPECT_FALSE(core_load_state(ctx.get(), state.data()));
  }
  EXPECT_EQ(run_pictures(ctx.get(), 10), run_pictures(twin.get(), 10)) << "a refused state changed the machine";
  // The genuine state itself is taken.
  EXPECT_TRUE(core_load_state(ctx.get(), genuine.data()));
}

TEST(HostileStates, StatesOfAnotherGameOrBuildAreRefused) {
  if (!have_gba_tests()) GTEST_SKIP() << "gba-tests programs missing";
  // All the gba-tests programs share the title "GBA Tests" and the game code "1337":
  // only the ROM's CRC32 tells them apart.
  Context arm = start_core(read_bytes(gba_test("arm.gba")));
  Context hello = start_core(read_bytes(gba_test("hello.gba")));
  run_pictures(arm.get(), 5);
  const State state = capture(arm.get());
  EXPECT_FALSE(core_load_state(hello.get(), state.data()));

  struct Field {
    const char* name;
    std::size_t at;
  } fields[] = {{"format version", 0x00}, {"BIOS checksum", 0x04}, {"ROM CRC32", 0x08},
                {"title", 0x10},          {"game code", 0x1C}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    State changed = state;
    changed[f.at] ^= 1;
    EXPECT_FALSE(core_load_state(arm.get(), changed.data()));
  }
}

TEST(HostileStates, SaveMemoryAndHardwareStayTheGames) {
  if (!have_gba_tests()) GTEST_SKIP() << "gba-tests programs missing";
  const std::vector<std::uint8_t> rom = read_bytes(gba_test("sram.gba"));
  Context ctx = start_core(rom);
  run_pictures(ctx.get(), 30);  // the program has found its SRAM by now
  const State genuine = capture(ctx.get());
  ASSERT_EQ(genuine[SAVE_TYPE], 1);
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    bool taken;
  } cases[] = {
      {"EEPROM instead of SRAM", SAVE_TYPE, 4, false},
      {"flash instead of SRAM", SAVE_TYPE, 2, false},
      {"no such type", SAVE_TYPE, 7, false},
      {"taken before the first access to SRAM", SAVE_TYPE, 0xFF, true},
      {"a real-time clock the cartridge lacks", DEVICES, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state = genuine;
    state[c.at] = c.value;
    EXPECT_EQ(core_load_state(ctx.get(), state.data()), c.taken);
  }
  // While the core has not yet learnt the type, a state brings it: a real one.
  Context fresh = start_core(rom);
  State none = genuine;
  none[SAVE_TYPE] = 0;
  EXPECT_FALSE(core_load_state(fresh.get(), none.data()));
  EXPECT_TRUE(core_load_state(fresh.get(), genuine.data()));
}

TEST(HostileStates, SavedStatesHoldOnlyTheState) {
  // Whatever the buffer held before, the state written into it is the same.
  Context ctx = start_core(key_colours_rom());
  run_pictures(ctx.get(), 5);
  State a(core_state_size(ctx.get()), 0x00);
  State b(core_state_size(ctx.get()), 0xA5);
  ASSERT_TRUE(core_save_state(ctx.get(), a.data()));
  ASSERT_TRUE(core_save_state(ctx.get(), b.data()));
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace quilm::core_test
