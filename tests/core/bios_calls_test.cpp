// Without a BIOS file the core runs the BIOS calls itself. A call whose work grows with
// its arguments must still let every frame end: the program waits, the console does not.
// (A call that never ended would hold run_frame for minutes; ctest's timeout reports it.)
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core_adapter.h"
#include "core_test_support.h"

namespace quilm::core_test {
namespace {


constexpr std::uint32_t KEY_A = 1u << 0, KEY_B = 1u << 1;

Context start_flood() {
  const std::vector<std::uint8_t> rom = read_bytes(test_roms::BIOS_FLOOD_ROM);
  EXPECT_EQ(rom.size(), 512u);
  int status = -1;
  return Context(core_new(rom.data(), rom.size(), nullptr, &status), core_free);
}

// Pixels the call has written so far (the screen starts black).
int written_pixels(CoreContext* ctx) {
  int n = 0;
  for (std::uint32_t p : std::span(core_frame_buffer(ctx), SCREEN_WIDTH * SCREEN_HEIGHT)) {
    n += (p & 0xFFFFFF) != 0;
  }
  return n;
}

// The affine sets write the screen record by record, so the picture shows how far the
// call got: part of the screen after the first whole frame, more after the next.
TEST(BiosCalls, AffineSetsOfFourBillionRecordsGoOnFrameByFrame) {
  for (std::uint32_t keys : {0u, KEY_A}) {
    SCOPED_TRACE(keys == 0 ? "BgAffineSet" : "ObjAffineSet");
    Context ctx = start_flood();
    ASSERT_TRUE(ctx);
    core_run_frame(ctx.get(), keys);  // the first frame after reset is short and draws nothing
    core_run_frame(ctx.get(), keys);
    const int first = written_pixels(ctx.get());
    core_run_frame(ctx.get(), keys);
    const int second = written_pixels(ctx.get());
    EXPECT_GT(first, 0);
    EXPECT_LT(first, SCREEN_WIDTH * SCREEN_HEIGHT * 3 / 4);
    EXPECT_GT(second, first);
  }
}

// A state taken inside a call that never ends has the machine at the SWI with the call's
// own registers: it loads into another start of the program, the call begins again from
// those registers, and the frames there end as well. (The walk over the Huffman tree:
// states inside a huge affine set are refused by the state checks.)
TEST(BiosCalls, StateTakenInsideAnEndlessCallLoadsAndFramesStillEnd) {
  Context ctx = start_flood();
  ASSERT_TRUE(ctx);
  for (int frame = 0; frame < 3; ++frame) core_run_frame(ctx.get(), KEY_B);
  std::vector<std::uint8_t> state(core_state_size(ctx.get()));
  ASSERT_TRUE(core_save_state(ctx.get(), state.data()));

  Context other = start_flood();
  ASSERT_TRUE(other);
  core_run_frame(other.get(), KEY_B);
  ASSERT_TRUE(core_load_state(other.get(), state.data()));
  for (int frame = 0; frame < 60; ++frame) core_run_frame(other.get(), KEY_B);
  EXPECT_EQ(written_pixels(other.get()), 0);
}

// A Huffman tree in zeroed memory never reaches a leaf: the walk goes on in emulated
// time, frame after frame.
TEST(BiosCalls, HuffmanWalkThatNeverEndsLetsFramesEnd) {
  Context ctx = start_flood();
  ASSERT_TRUE(ctx);
  for (int frame = 0; frame < 120; ++frame) core_run_frame(ctx.get(), KEY_B);
  EXPECT_EQ(written_pixels(ctx.get()), 0);
}

}  // namespace
}  // namespace quilm::core_test
