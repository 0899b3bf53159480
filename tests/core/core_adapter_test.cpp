// The C adapter on the real mGBA core, driven by the key-colour test program.
#include "core_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core_test_support.h"
#include "key_colours.h"

namespace quilm::core_test {
namespace {


std::span<const std::uint32_t> pixels(CoreContext* ctx) {
  return {core_frame_buffer(ctx), SCREEN_WIDTH * SCREEN_HEIGHT};
}

// Runs frames the way the console does: each frame's sound is read right after it.
void run(CoreContext* ctx, int frames, std::uint32_t keys = 0) {
  std::array<std::int16_t, 2 * 4096> audio;
  for (int i = 0; i < frames; ++i) {
    core_run_frame(ctx, keys);
    core_read_audio(ctx, audio.data(), 4096, 48000);
  }
}

// The pictures of the next frames, one per entry of keys.
std::vector<std::uint64_t> record(CoreContext* ctx, const std::vector<std::uint32_t>& keys) {
  std::vector<std::uint64_t> out;
  std::array<std::int16_t, 2 * 4096> audio;
  for (std::uint32_t k : keys) {
    core_run_frame(ctx, k);
    core_read_audio(ctx, audio.data(), 4096, 48000);
    out.push_back(picture_hash(pixels(ctx)));
  }
  return out;
}

std::vector<std::uint8_t> frame_counter_rom() { return read_bytes(test_roms::FRAME_COUNTER_ROM); }

// Every pixel of the picture carries the same 24-bit colour.
::testing::AssertionResult filled_with(CoreContext* ctx, std::uint32_t rgb) {
  auto px = pixels(ctx);
  auto wrong = std::find_if(px.begin(), px.end(), [rgb](std::uint32_t p) { return (p & 0xFFFFFF) != rgb; });
  if (wrong == px.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << (wrong - px.begin()) << " is 0x" << std::hex
                                       << (*wrong & 0xFFFFFF) << ", expected 0x" << rgb;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

TEST(TestPrograms, HeadersAndColourTableHold) {
  for (const char* path : {test_roms::KEY_COLOURS_ROM, test_roms::FRAME_COUNTER_ROM, test_roms::CRASH_ROM}) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> rom = read_bytes(path);
    ASSERT_GE(rom.size(), 0xC4u);
    EXPECT_EQ(rom[3], 0xEA) << "ARM branch at 0";
    EXPECT_EQ(rom[0xB2], 0x96);
    int sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i) sum += rom[i];
    EXPECT_EQ(rom[0xBD], static_cast<std::uint8_t>(-sum - 0x19)) << "complement checksum";
    EXPECT_NE(rom[0xC3] & 0x0E, 0x0A) << "no branch at 0xC0, or mGBA loads it as multiboot";
  }
  // Every key combination has its own colour, and the single-key table agrees.
  std::vector<bool> seen(1 << 15);
  for (std::uint32_t keys = 0; keys < 1024; ++keys) {
    EXPECT_FALSE(seen[test_roms::key_colour_555(keys)]) << keys;
    seen[test_roms::key_colour_555(keys)] = true;
  }
  for (int bit = 0; bit < 10; ++bit) {
    EXPECT_EQ(test_roms::SINGLE_KEY_COLOURS[bit], test_roms::key_colour_555(1u << bit));
  }
}

TEST(CoreNew, StatusSaysWhatTheBytesAre) {
  std::vector<std::uint8_t> random = random_bytes(4096, 1);
  random[3] = 0x00;  // no ARM branch where a GBA program starts
  std::vector<std::uint8_t> game_boy(32768, 0);
  const std::uint8_t logo_start[] = {0xCE, 0xED, 0x66, 0x66};  // what mGBA looks for at 0x104
  std::copy(std::begin(logo_start), std::end(logo_start), game_boy.begin() + 0x104);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> rom;
    int status;
  } cases[] = {
      {"test program", key_colours_rom(), CORE_OK},
      {"empty", {}, CORE_NOT_GBA},
      {"random bytes", random, CORE_NOT_GBA},
      {"Game Boy ROM", game_boy, CORE_NOT_GBA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto save = dir / "game.sav";
    int status = -1;
    CoreContext* ctx = core_new(c.rom.data(), c.rom.size(), utf8_path(save).c_str(), &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ctx != nullptr, c.status == CORE_OK);
    // The save file is opened only after the ROM loaded.
    EXPECT_EQ(std::filesystem::exists(save), c.status == CORE_OK);
    if (ctx) core_free(ctx);
  }
}

// A hostile header made mGBA read outside the ROM buffer while guessing whether the
// ROM is a multiboot image; the same happens with some random ROMs that carry the two
// header bytes mGBA checks. Each must give a status (and a context that runs), never a
// crash.
TEST(CoreNew, HostileRomsGiveAStatusNotACrash) {
  std::vector<std::vector<std::uint8_t>> roms = {read_bytes(test_roms::CRASH_ROM)};
  for (unsigned seed = 0; seed < 16; ++seed) {
    std::vector<std::uint8_t> rom = random_bytes(65536, seed);
    rom[3] = 0xEA;
    rom[0xB2] = 0x96;
    roms.push_back(std::move(rom));
  }
  ASSERT_FALSE(roms[0].empty());
  for (std::size_t i = 0; i < roms.size(); ++i) {
    SCOPED_TRACE(i);
    int status = -1;
    CoreContext* ctx = core_new(roms[i].data(), roms[i].size(), nullptr, &status);
    EXPECT_TRUE(status == CORE_OK || status == CORE_NOT_GBA || status == CORE_FAILED);
    if (ctx) {
      run(ctx, 3);
      core_free(ctx);
    }
  }
}

TEST(CoreFrameBuffer, KeyColoursReachThePictureInTheSystemsPixelFormat) {
  std::vector<std::uint8_t> rom = key_colours_rom();
  Context ctx = start_core(rom);
  // The core keeps its own copy of the ROM.
  std::fill(rom.begin(), rom.end(), 0);
  const std::uint32_t* buffer = core_frame_buffer(ctx.get());

  run(ctx.get(), 2);
  EXPECT_TRUE(filled_with(ctx.get(), test_roms::key_colour_rgb(0)));
  // Navy (0, 0, 12) widened: red in the low byte, 12 -> (12 << 3) | (12 >> 2) = 99.
  EXPECT_EQ(buffer[0] & 0xFFFFFF, 0x630000u);

  for (int bit = 0; bit < 10; ++bit) {
    SCOPED_TRACE(bit);
    core_run_frame(ctx.get(), 1u << bit);
    EXPECT_TRUE(filled_with(ctx.get(), test_roms::key_colour_rgb(1u << bit)));
  }
  // Red (31, 0, 2): 31 widens to 255, 2 to 16, in red, green, blue byte order.
  core_run_frame(ctx.get(), 1u << 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 16);

  struct Keys {
    std::uint32_t held;
    std::uint32_t shown;
  } combinations[] = {
      {0x3FF, 0x3FF},                        // every key
      {(1u << 4) | (1u << 6), 0x50},         // Right + Up
      {(1u << 0) | (1u << 10) | (1u << 20), 1},  // bits above L are no keys
  };
  for (const Keys& k : combinations) {
    SCOPED_TRACE(k.held);
    core_run_frame(ctx.get(), k.held);
    EXPECT_TRUE(filled_with(ctx.get(), test_roms::key_colour_rgb(k.shown)));
  }
  EXPECT_EQ(core_frame_buffer(ctx.get()), buffer);
}

TEST(CoreFrameBuffer, FirstFramesAsMgbaDrawsThem) {
  // mGBA 0.10.1 fills the buffer with white before the first frame (not with zeros),
  // and the first frame after reset is short: it draws only the last lines.
  Context ctx = start_core(key_colours_rom());
  for (std::uint32_t p : pixels(ctx.get())) ASSERT_EQ(p, 0x00FFFFFFu);
  run(ctx.get(), 1);
  auto px = pixels(ctx.get());
  EXPECT_EQ(px.front() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px.back() & 0xFFFFFF, 0u);
  run(ctx.get(), 1);
  EXPECT_TRUE(filled_with(ctx.get(), test_roms::key_colour_rgb(0)));
}

TEST(CoreReadAudio, SteadyToneAtTheRequestedRate) {
  Context ctx = start_core(key_colours_rom());
  std::vector<std::int16_t> out(2 * 4096, 0x5A5A);
  // Nothing waits before the first frame, and nothing is written.
  EXPECT_EQ(core_read_audio(ctx.get(), out.data(), 4096, 48000), 0u);
  EXPECT_EQ(out[0], 0x5A5A);
  core_run_frame(ctx.get(), 0);
  EXPECT_EQ(core_read_audio(ctx.get(), out.data(), 0, 48000), 0u);
  core_read_audio(ctx.get(), out.data(), 4096, 48000);

  // 48,000 Hz * 280,896 / 16,777,216 = 803.6 stereo frames per video frame.
  std::size_t total = 0;
  bool sides_equal = true;
  std::int16_t low = 0, high = 0;
  for (int frame = 0; frame < 500; ++frame) {
    core_run_frame(ctx.get(), 0);
    std::size_t n = core_read_audio(ctx.get(), out.data(), 4096, 48000);
    EXPECT_NEAR(static_cast<double>(n), 803.6, 8.0) << "frame " << frame;
    total += n;
    for (std::size_t i = 0; i < n; ++i) {
      sides_equal = sides_equal && out[2 * i] == out[2 * i + 1];
      low = std::min(low, out[2 * i]);
      high = std::max(high, out[2 * i]);
    }
  }
  // The core hands over sound in batches, so single frames jitter but the sum does not.
  EXPECT_NEAR(static_cast<double>(total), 500 * 48000.0 * 280896 / 16777216, 10.0);
  EXPECT_TRUE(sides_equal);
  EXPECT_GT(high - low, 1000) << "the square wave is audible";

  // The caller's rate governs the samples made after the call.
  core_read_audio(ctx.get(), out.data(), 4096, 32000);
  core_run_frame(ctx.get(), 0);
  std::size_t n = core_read_audio(ctx.get(), out.data(), 4096, 32000);
  EXPECT_NEAR(static_cast<double>(n), 535.7, 8.0);
}

TEST(CoreReadAudio, MaxFramesLimitsAndTheRestWaits) {
  Context ctx = start_core(key_colours_rom());
  run(ctx.get(), 3);
  core_run_frame(ctx.get(), 0);
  std::vector<std::int16_t> out(2 * 4096, 0x5A5A);
  EXPECT_EQ(core_read_audio(ctx.get(), out.data(), 100, 48000), 100u);
  EXPECT_EQ(out[200], 0x5A5A) << "nothing beyond 2 * max_frames values is written";
  std::size_t rest = core_read_audio(ctx.get(), out.data(), 4096, 48000);
  EXPECT_NEAR(static_cast<double>(rest + 100), 803.6, 8.0);
  EXPECT_EQ(core_read_audio(ctx.get(), out.data(), 4096, 48000), 0u);
}

TEST(CoreReadAudio, UnreadSoundStopsNearTheBufferSize) {
  // mGBA stops adding sound once the buffer size waits, but the last batch it adds may
  // go a little past it: 0.10.1 leaves 2,050 or 2,051 frames.
  Context ctx = start_core(key_colours_rom());
  run(ctx.get(), 2);
  for (int i = 0; i < 12; ++i) core_run_frame(ctx.get(), 0);
  std::vector<std::int16_t> out(2 * 8192);
  std::size_t n = core_read_audio(ctx.get(), out.data(), 8192, 48000);
  EXPECT_GE(n, static_cast<std::size_t>(CORE_AUDIO_BUFFER_SAMPLES));
  EXPECT_LE(n, static_cast<std::size_t>(CORE_AUDIO_BUFFER_SAMPLES) + 4);
}

TEST(CoreReadAudio, FirstFrameYieldsAtTheInitialRate) {
  // Before the first read the core resamples to 96,000 Hz, and the first frame after
  // reset is short: its read brings about 234 frames instead of twice 803.6.
  Context ctx = start_core(key_colours_rom());
  core_run_frame(ctx.get(), 0);
  std::vector<std::int16_t> out(2 * 4096);
  std::size_t n = core_read_audio(ctx.get(), out.data(), 4096, 48000);
  EXPECT_GE(n, 200u);
  EXPECT_LE(n, 260u);
}

TEST(CoreState, SizeAndRoundTripContinuesIdentically) {
  // frame_counter.gba paints its own frame count, so its pictures tell the machine's
  // moment: only a real restore repeats them.
  Context ctx = start_core(frame_counter_rom());
  ASSERT_EQ(core_state_size(ctx.get()), 397312u);
  run(ctx.get(), 10);

  std::vector<std::uint8_t> state(core_state_size(ctx.get()));
  ASSERT_TRUE(core_save_state(ctx.get(), state.data()));
  const std::vector<std::uint32_t> keys(6, 0);
  std::vector<std::uint64_t> first = record(ctx.get(), keys);
  run(ctx.get(), 20);
  ASSERT_NE(record(ctx.get(), keys), first);

  ASSERT_TRUE(core_load_state(ctx.get(), state.data()));
  EXPECT_EQ(record(ctx.get(), keys), first);
}

TEST(CoreState, FrameCounterShowsItsCount) {
  // Guards the round trip above: the program really paints its count.
  Context ctx = start_core(frame_counter_rom());
  run(ctx.get(), 1);  // the short first frame ends before the first fill
  for (std::uint32_t count = 1; count <= 3; ++count) {
    run(ctx.get(), 1);
    auto widen = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
    EXPECT_TRUE(filled_with(ctx.get(), widen(count & 31) | widen((count >> 5) & 31) << 8));
  }
}

TEST(CoreState, RefusedStateLeavesTheMachineUnchanged) {
  // Two machines in lockstep; one of them is offered states it must refuse.
  Context twin = start_core(frame_counter_rom());
  Context ctx = start_core(frame_counter_rom());
  run(twin.get(), 5);
  run(ctx.get(), 5);

  std::vector<std::uint8_t> keys_game(core_state_size(ctx.get()));
  {
    Context keys = start_core(key_colours_rom());
    run(keys.get(), 5);
    ASSERT_TRUE(core_save_state(keys.get(), keys_game.data()));
  }
  std::vector<std::uint8_t> garbage(core_state_size(ctx.get()), 0xA5);
  std::vector<std::uint8_t> zeros(core_state_size(ctx.get()), 0);
  EXPECT_FALSE(core_load_state(ctx.get(), keys_game.data()));
  EXPECT_FALSE(core_load_state(ctx.get(), garbage.data()));
  EXPECT_FALSE(core_load_state(ctx.get(), zeros.data()));

  const std::vector<std::uint32_t> keys = {0, 0, 0, 0};
  EXPECT_EQ(record(ctx.get(), keys), record(twin.get(), keys));
}

TEST(CoreContexts, TwoContextsAreIndependent) {
  Context a = start_core(key_colours_rom());
  Context b = start_core(key_colours_rom());
  ASSERT_NE(a.get(), b.get());
  ASSERT_NE(core_frame_buffer(a.get()), core_frame_buffer(b.get()));
  run(a.get(), 3, 1u << 0);
  run(b.get(), 3, 1u << 1);
  EXPECT_TRUE(filled_with(a.get(), test_roms::key_colour_rgb(1u << 0)));
  EXPECT_TRUE(filled_with(b.get(), test_roms::key_colour_rgb(1u << 1)));
  // Loading a state into one does not reach the other.
  std::vector<std::uint8_t> state(core_state_size(b.get()));
  ASSERT_TRUE(core_save_state(b.get(), state.data()));
  run(b.get(), 2, 1u << 3);
  ASSERT_TRUE(core_load_state(a.get(), state.data()));
  run(a.get(), 1, 1u << 2);
  EXPECT_TRUE(filled_with(a.get(), test_roms::key_colour_rgb(1u << 2)));
  EXPECT_TRUE(filled_with(b.get(), test_roms::key_colour_rgb(1u << 3)));
}

// --- Battery save ------------------------------------------------------------------

TEST(CoreBatterySave, CreatedEmptyGrownByTheGameAndWrittenBackOnFree) {
  TempDir dir;
  const auto save = dir / "game.sav";
  Context ctx = start_core(key_colours_rom(), utf8_path(save).c_str());
  ASSERT_TRUE(std::filesystem::exists(save));
  EXPECT_EQ(std::filesystem::file_size(save), 0u);

  run(ctx.get(), 2);  // the program writes SRAM as it starts
  EXPECT_EQ(std::filesystem::file_size(save), 32768u);
  ctx.reset();

  std::vector<std::uint8_t> bytes = read_bytes(save);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), test_roms::SRAM_TAG);
  EXPECT_EQ(bytes[test_roms::SRAM_BOOT_COUNTER_OFFSET], 0) << "first start with a fresh save";
  EXPECT_EQ(bytes[17], 0xFF) << "untouched SRAM";

  // The next start reads the file back: the program counts a second boot.
  ctx = start_core(key_colours_rom(), utf8_path(save).c_str());
  run(ctx.get(), 2);
  ctx.reset();
  EXPECT_EQ(read_bytes(save)[test_roms::SRAM_BOOT_COUNTER_OFFSET], 1);
}

TEST(CoreBatterySave, UnopenableOrAbsentSavePathStillStarts) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.sav");
  const std::string missing_folder = utf8_path(dir / "missing" / "game.sav");
  const std::string folder = utf8_path(dir / "folder.sav");
  const char* paths[] = {missing_folder.c_str(), folder.c_str(), nullptr};
  for (const char* path : paths) {
    SCOPED_TRACE(path ? path : "null");
    Context ctx = start_core(key_colours_rom(), path);
    ASSERT_TRUE(ctx);
    // Only the folder is something other than a file; the rest simply are not there.
    EXPECT_EQ(core_save_not_a_file(ctx.get()), path == folder.c_str());
    run(ctx.get(), 3, 1u << 5);
    EXPECT_TRUE(filled_with(ctx.get(), test_roms::key_colour_rgb(1u << 5)));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.sav"));
}

TEST(CoreBatterySave, NeverCreatedForARefusedRom) {
  TempDir dir;
  const auto save = dir / "game.sav";
  std::vector<std::uint8_t> random = random_bytes(1024, 7);
  random[3] = 0x00;
  const std::vector<std::uint8_t> refused[] = {{}, random};
  for (const auto& rom : refused) {
    int status = -1;
    EXPECT_EQ(core_new(rom.data(), rom.size(), utf8_path(save).c_str(), &status), nullptr);
    EXPECT_EQ(status, CORE_NOT_GBA);
  }
  EXPECT_FALSE(std::filesystem::exists(save));
}

}  // namespace
}  // namespace quilm::core_test
