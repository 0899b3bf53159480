// Save states against the whitelist of state fields: a crafted value in any field group
// is refused and leaves the machine as it was; every genuine state loads.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core_adapter.h"
#include "core_test_support.h"

namespace quilm::core_test {
namespace {

using State = std::vector<std::uint8_t>;

// Offsets in mGBA 0.10's GBA state (struct GBASerializedState).
constexpr std::size_t MASTER_CYCLES = 0x0C;
constexpr std::size_t GPRS = 0x20, CPSR = 0x60, CPU_CYCLES = 0x68;
constexpr std::size_t PSG_CH1_NEXT_FRAME = 0x134, PSG_CH4_LFSR = 0x17C, PSG_CH4_LAST_EVENT = 0x184;
constexpr std::size_t VIDEO_NEXT_EVENT = 0x1F4;
constexpr std::size_t TIMERS = 0x200, TIMER_SIZE = 0x14;  // reload +0, last +4, next +8, flags +0x10
constexpr std::size_t DMAS = 0x250, DMA_SIZE = 0x10;      // source, dest, count +8, when +0xC
constexpr std::size_t RTC_BYTES_REMAINING = 0x294, RTC_TRANSFER_STEP = 0x298, RTC_BITS_READ = 0x29C;
constexpr std::size_t RTC_COMMAND_ACTIVE = 0x2A4, RTC_COMMAND = 0x2A8, RTC_TIME = 0x2B0;
constexpr std::size_t SAVE_TYPE = 0x2E0, SAVE_FLAGS = 0x2E2, SAVE_READ_BITS = 0x2E3;
constexpr std::size_t CPU_PREFETCH = 0x2F8, MISC_FLAGS = 0x31C, NEXT_IRQ = 0x320, BIOS_STALL = 0x324;
constexpr std::size_t IO = 0x400, IWRAM = 0x19000;
constexpr std::size_t SOUNDCNT_X = IO + 0x84, DMA0CNT_HI = IO + 0xBA;

std::uint32_t get32(const State& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, &s[at], 4);
  return v;
}
void put16(State& s, std::size_t at, std::uint16_t v) { std::memcpy(&s[at], &v, 2); }
void put32(State& s, std::size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); }
std::uint32_t state_now(const State& s) { return get32(s, MASTER_CYCLES) + get32(s, CPU_CYCLES); }

State capture(CoreContext* ctx) {
  State state(core_state_size(ctx));
  EXPECT_TRUE(core_save_state(ctx, state.data()));
  return state;
}

// The clock's time comes from the host's clock: two machines that read it a second
// apart differ there and nowhere else.
State comparable(State s) {
  std::memset(&s[RTC_TIME], 0, 7);
  std::memset(&s[IWRAM], 0, 8);
  return s;
}

constexpr std::uint32_t MINUS_2_31 = 0x80000000u, PLUS_2_31 = 0x7FFFFFFFu;

// Four running timers with reload 0xFFFF and prescale 1: one overflow per cycle.
void fast_timers(State& s, std::size_t field, std::uint32_t value) {
  for (std::size_t t = 0; t < 4; ++t) {
    put16(s, TIMERS + t * TIMER_SIZE, 0xFFFF);
    put32(s, TIMERS + t * TIMER_SIZE + 0x10, 0x40);
    put32(s, TIMERS + t * TIMER_SIZE + 4, 0);
    put32(s, TIMERS + t * TIMER_SIZE + 8, 1);
    put32(s, TIMERS + t * TIMER_SIZE + field, value);
  }
}

// A clock transfer in the middle of reading the date and time.
void rtc_mid_transfer(State& s, std::int32_t remaining) {
  put32(s, RTC_TRANSFER_STEP, 2);
  put32(s, RTC_COMMAND_ACTIVE, 1);
  put32(s, RTC_COMMAND, 0xA6);
  put32(s, RTC_BITS_READ, 0);
  put32(s, RTC_BYTES_REMAINING, static_cast<std::uint32_t>(remaining));
}

// Channel 0 of DMA enabled with a unit left, due at now + delta.
void dma_due(State& s, std::uint32_t delta) {
  put16(s, DMA0CNT_HI, 0x8000);
  put32(s, DMAS + 8, 1);
  put32(s, DMAS + 0xC, state_now(s) + delta);
}

// The CPU about to run BgAffineSet (SWI 0x0E, ARM) over 2^32 - 1 records, the call
// either in the decode slot or, with the slots empty, in IWRAM under the PC.
void affine_call(State& s, bool in_memory) {
  put32(s, CPSR, get32(s, CPSR) & ~0x20u);  // ARM state
  put32(s, GPRS + 2 * 4, 0xFFFFFFFF);
  put32(s, IWRAM + 0x7000, 0xEF0E0000);
  put32(s, GPRS + 15 * 4, 0x03007004);
  put32(s, CPU_PREFETCH, in_memory ? 0 : 0xEF0E0000);
  put32(s, CPU_PREFETCH + 4, in_memory ? 0 : 0xE1A00000);
}

struct Crafted {
  const char* group;
  const char* name;
  std::function<void(State&)> craft;
};

// One or more values out of range per field group. Event times at +-2^31 froze the
// window for seconds to minutes; the clock's byte count read outside its struct.
const std::vector<Crafted>& crafted() {
  static const std::vector<Crafted> rows = {
      {"rtc", "8 bytes remaining", [](State& s) { rtc_mid_transfer(s, 8); }},
      {"rtc", "0 bytes remaining during a command", [](State& s) { rtc_mid_transfer(s, 0); }},
      {"rtc", "-1 bytes remaining", [](State& s) { rtc_mid_transfer(s, -1); }},
      {"rtc", "0x40000000 bytes remaining", [](State& s) { rtc_mid_transfer(s, 0x40000000); }},
      {"rtc", "bit 8 of a byte", [](State& s) { rtc_mid_transfer(s, 7); put32(s, RTC_BITS_READ, 8); }},
      {"rtc", "transfer step 3", [](State& s) { put32(s, RTC_TRANSFER_STEP, 3); }},
      {"timers", "next overflow 2^31 ago", [](State& s) { fast_timers(s, 8, MINUS_2_31); }},
      {"timers", "next overflow 2^27 ago", [](State& s) { fast_timers(s, 8, 0xF8000000u); }},
      {"timers", "next overflow in 2^31", [](State& s) { fast_timers(s, 8, PLUS_2_31); }},
      {"timers", "last overflow 2^31 ago", [](State& s) { fast_timers(s, 4, MINUS_2_31); }},
      {"video", "next event 2^31 ago", [](State& s) { put32(s, VIDEO_NEXT_EVENT, MINUS_2_31); }},
      {"video", "next event in 2^31", [](State& s) { put32(s, VIDEO_NEXT_EVENT, PLUS_2_31); }},
      {"irq", "pending IRQ 2^31 ago", [](State& s) { put32(s, MISC_FLAGS, 4); put32(s, NEXT_IRQ, MINUS_2_31); }},
      {"irq", "pending IRQ in 2^31", [](State& s) { put32(s, MISC_FLAGS, 4); put32(s, NEXT_IRQ, PLUS_2_31); }},
      {"irq", "BIOS stall 2^31", [](State& s) { put32(s, BIOS_STALL, PLUS_2_31); }},
      {"psg", "frame sequencer 2^31 ago", [](State& s) { put32(s, PSG_CH1_NEXT_FRAME, MINUS_2_31); }},
      {"psg", "frame sequencer in 2^31", [](State& s) { put32(s, PSG_CH1_NEXT_FRAME, PLUS_2_31); }},
      {"psg", "noise channel's last step 2^31 ago",
       [](State& s) {
         put16(s, SOUNDCNT_X, 0x0088);
         put32(s, PSG_CH4_LAST_EVENT, state_now(s) + MINUS_2_31);
       }},
      {"psg", "a 16-bit noise register", [](State& s) { put32(s, PSG_CH4_LFSR, 0x8000); }},
      {"dma", "transfer due 2^31 ago", [](State& s) { dma_due(s, MINUS_2_31); }},
      {"dma", "transfer due in 2^31", [](State& s) { dma_due(s, PLUS_2_31); }},
      {"dma", "count beyond the count register", [](State& s) { put32(s, DMAS + 8, 0x4001); }},
      {"dma", "units left after the end mark", [](State& s) { put32(s, DMAS + 8, 0x80000005); }},
      {"cpu", "a second of cycles since the last event", [](State& s) { put32(s, CPU_CYCLES, 0x00FFFFFF); }},
      {"cpu", "BgAffineSet over 2^32 - 1 records (decode slot)", [](State& s) { affine_call(s, false); }},
      {"cpu", "BgAffineSet over 2^32 - 1 records (memory)", [](State& s) { affine_call(s, true); }},
      {"savedata", "no save memory", [](State& s) { s[SAVE_TYPE] = 0; }},
      {"savedata", "no such type", [](State& s) { s[SAVE_TYPE] = 7; }},
      {"savedata", "SRAM over flash", [](State& s) { s[SAVE_TYPE] = 1; }},
      {"savedata", "128 KiB flash over 64 KiB", [](State& s) { s[SAVE_TYPE] = 3; }},
      {"savedata", "EEPROM over flash", [](State& s) { s[SAVE_TYPE] = 4; }},
      {"savedata", "flash state 3", [](State& s) { s[SAVE_FLAGS] |= 3; }},
      {"savedata", "EEPROM read of 69 bits", [](State& s) { s[SAVE_READ_BITS] = 69; }},
  };
  return rows;
}

TEST(StateWhitelist, CraftedStatesAreRefusedAndTheGameStaysAsItsTwin) {
  // The game with a clock and flash reaches every group above.
  const std::vector<std::uint8_t> rom = read_bytes(test_roms::RTC_FLASH_ROM);
  Context twin = start_core(rom);
  Context ctx = start_core(rom);
  run_pictures(twin.get(), 30);
  run_pictures(ctx.get(), 30);
  const State genuine = capture(ctx.get());
  ASSERT_EQ(genuine[SAVE_TYPE], 2) << "the game's code gives it 64 KiB flash";
  for (const Crafted& c : crafted()) {
    SCOPED_TRACE(std::string(c.group) + ": " + c.name);
    State state = genuine;
    c.craft(state);
    ASSERT_NE(state, genuine);
    EXPECT_FALSE(core_load_state(ctx.get(), state.data()));
  }
  EXPECT_EQ(comparable(capture(ctx.get())), comparable(capture(twin.get())));
  EXPECT_EQ(run_pictures(ctx.get(), 10), run_pictures(twin.get(), 10)) << "a refused state changed the machine";
  EXPECT_EQ(comparable(capture(ctx.get())), comparable(capture(twin.get())));
  // The genuine state itself is taken.
  EXPECT_TRUE(core_load_state(ctx.get(), genuine.data()));
}


// Values mGBA itself produces, at the edges of their ranges, are taken.
TEST(StateWhitelist, ValuesAtTheEdgesOfTheirRangesAreTaken) {
  const std::vector<std::uint8_t> rom = read_bytes(test_roms::RTC_FLASH_ROM);
  Context ctx = start_core(rom);
  run_pictures(ctx.get(), 30);
  const State genuine = capture(ctx.get());
  const Crafted edges[] = {
      {"rtc", "7 bytes remaining", [](State& s) { rtc_mid_transfer(s, 7); }},
      {"rtc", "1 byte remaining, bit 7", [](State& s) { rtc_mid_transfer(s, 1); put32(s, RTC_BITS_READ, 7); }},
      {"timers", "next overflow a whole period ahead", [](State& s) { fast_timers(s, 8, 0x10000); }},
      {"video", "next event a scanline ahead", [](State& s) { put32(s, VIDEO_NEXT_EVENT, 1232); }},
      {"dma", "a finished transfer before its end event",
       [](State& s) {
         dma_due(s, 3);
         put32(s, DMAS + 8, 0x80000000);
       }},
      {"dma", "0x4000 units due in 3 cycles", [](State& s) { dma_due(s, 3); put32(s, DMAS + 8, 0x4000); }},
      {"psg", "a 15-bit noise register", [](State& s) { put32(s, PSG_CH4_LFSR, 0x7FFF); }},
  };
  for (const Crafted& c : edges) {
    SCOPED_TRACE(std::string(c.group) + ": " + c.name);
    State state = genuine;
    c.craft(state);
    EXPECT_TRUE(core_load_state(ctx.get(), state.data()));
    run_pictures(ctx.get(), 2);
  }
}

std::vector<std::uint8_t> bytes_beyond(const std::filesystem::path& path, std::size_t from) {
  std::vector<std::uint8_t> all = read_bytes(path);
  return all.size() > from ? std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end())
                           : std::vector<std::uint8_t>();
}

// A state of a game whose save type the core learns at its first access, taken before
// that access, names no type. Loaded into the game once it uses flash, the game keeps
// its flash: its commands never land in the battery save as data.
TEST(StateWhitelist, AStateTakenBeforeDetectionKeepsTheRunningSaveType) {
  TempDir dir;
  const std::string sav = (dir / "game.sav").string();
  const std::vector<std::uint8_t> rom = read_bytes(test_roms::RTC_FLASH_ROM);
  {
    Context ctx = start_core(rom, sav.c_str());
    run_pictures(ctx.get(), 20);
    State early = capture(ctx.get());
    early[SAVE_TYPE] = 0xFF;  // as a state from before the first access has it
    for (int k = 0; k < 5; ++k) {
      ASSERT_TRUE(core_load_state(ctx.get(), early.data()));
      EXPECT_EQ(capture(ctx.get())[SAVE_TYPE], 2);
      run_pictures(ctx.get(), 20);
    }
  }
  const std::vector<std::uint8_t> saved = read_bytes(sav);
  ASSERT_EQ(saved.size(), 0x10000u);
  EXPECT_EQ(saved[0x5555], 0xFF) << "a flash command was stored as data";
  EXPECT_EQ(saved[0x2AAA], 0xFF) << "a flash command was stored as data";
  EXPECT_EQ(bytes_beyond(sav, 0x100), std::vector<std::uint8_t>(0x10000 - 0x100, 0xFF));
}

// --- The genuine sweep ----------------------------------------------------------------

struct Program {
  std::string path;
  std::size_t written = 0;  // a game with battery save writes only below this offset
};

std::vector<Program> sweep_programs() {
  // The games write a small area of their save memory, and nothing else.
  std::vector<Program> programs = {{test_roms::RTC_FLASH_ROM, 0x100},
                                   {test_roms::EEPROM_SAVE_ROM, 16 * 8},
                                   {test_roms::SRAM_SAVE_ROM, 0x100},
                                   {test_roms::KEY_COLOURS_ROM},
                                   {test_roms::FRAME_COUNTER_ROM},
                                   {test_roms::CRASH_ROM}};
  for (const char* name : {"arm.gba", "thumb.gba", "memory.gba", "bios.gba", "sram.gba", "flash64.gba",
                           "flash128.gba", "none.gba", "hello.gba", "shades.gba"}) {
    programs.push_back({gba_test(name).string()});
  }
  return programs;
}

void PrintTo(const Program& program, std::ostream* out) {
  *out << std::filesystem::path(program.path).filename().string();
}

class GenuineStates : public testing::TestWithParam<Program> {};

// States every 10 frames over 600 frames load into their own game (which has run on)
// and into a fresh one, and both go on alike. The early ones load into the game once it
// has long found its save type: the type stays the game's. A game's battery save then
// differs from that of a twin that never saw a state only where the game writes.
TEST_P(GenuineStates, LoadIntoTheirOwnGameAndAFreshOneAndKeepTheSaveType) {
  const Program& program = GetParam();
  if (!std::filesystem::exists(program.path)) GTEST_SKIP() << program.path << " missing";
  const std::vector<std::uint8_t> rom = read_bytes(program.path);
  TempDir dir;
  const std::string sav = (dir / "game.sav").string();
  const std::string twin_sav = (dir / "twin.sav").string();
  {
    Context ctx = start_core(rom, sav.c_str());
    ASSERT_TRUE(ctx);
    std::vector<State> states;
    for (int frame = 0; frame < 600; frame += 10) {
      states.push_back(capture(ctx.get()));
      run_pictures(ctx.get(), 10);
    }
    if (program.written) {
      Context twin = start_core(rom, twin_sav.c_str());
      run_pictures(twin.get(), 600);
    }
    const std::uint8_t found = capture(ctx.get())[SAVE_TYPE];
    for (std::size_t i = 0; i < states.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i * 10));
      ASSERT_TRUE(core_load_state(ctx.get(), states[i].data()));
      if (i < 6) {
        EXPECT_EQ(capture(ctx.get())[SAVE_TYPE], found) << "the state changed the save type";
      }
      Context fresh = start_core(rom);
      ASSERT_TRUE(core_load_state(fresh.get(), states[i].data()));
      // Both continue alike from the loaded moment. (The first frame after a state
      // taken at reset is short and leaves the lines above it as they were.)
      EXPECT_EQ(run_pictures(ctx.get(), 2).back(), run_pictures(fresh.get(), 2).back());
    }
  }
  if (program.written) {
    EXPECT_EQ(read_bytes(sav).size(), read_bytes(twin_sav).size());
    EXPECT_EQ(bytes_beyond(sav, program.written), bytes_beyond(twin_sav, program.written));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, GenuineStates, testing::ValuesIn(sweep_programs()),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name = std::filesystem::path(info.param.path).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace quilm::core_test
