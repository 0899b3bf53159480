// The sample queue: the bound, whole-chunk pushes, and the per-format device-buffer fills.
#include "console/audio/sample_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace quilm {
namespace {

// Takes samples until the ring reports empty, so take_or_zero's zero fallback never adds to the
// result, and returns the leftovers in queue order.
std::vector<std::int16_t> drain(SampleRing& ring) {
  std::vector<std::int16_t> left;
  while (!ring.empty()) {
    left.push_back(ring.take_or_zero());
  }
  return left;
}

// Each format: the fill under test and what a queue sample must become on the device.
struct I16 {
  using T = std::int16_t;
  // Each format struct pairs one fill with the conversion its output must match.
  static void write(SampleRing& q, std::span<T> out, std::size_t ch) { write_output_frames_i16(q, out, ch); }
  static T expect(std::int16_t s) { return s; }
};
struct I32 {
  using T = std::int32_t;
  static void write(SampleRing& q, std::span<T> out, std::size_t ch) { write_output_frames_i32(q, out, ch); }
  // The sample goes into the top 16 bits: 1 becomes 65536, 32767 becomes 2147418112 and -32768
  // becomes INT32_MIN.
  static T expect(std::int16_t s) { return static_cast<T>(s) * 65536; }
};
struct U16 {
  using T = std::uint16_t;
  static void write(SampleRing& q, std::span<T> out, std::size_t ch) { write_output_frames_u16(q, out, ch); }
  // Offset binary: the sum is formed in int before the cast, so -32768 maps to 0, 0 to 32768 and
  // 32767 to 65535.
  static T expect(std::int16_t s) { return static_cast<T>(s + 32768); }
};
struct F32 {
  using T = float;
  static void write(SampleRing& q, std::span<T> out, std::size_t ch) { write_output_frames_f32(q, out, ch); }
  // -32768 maps to exactly -1.0 and 32767 to just below 1.0.
  static T expect(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }
};

// One fill described in queue terms: `expected` holds, per device sample, the queue-domain
// value it must carry (0 is silence in every format).
struct FillCase {
  // The name is passed to SCOPED_TRACE, so a failure names its case.
  std::string name;
  std::vector<std::int16_t> queued;
  // A count of device samples, not frames; a value that is not a multiple of channels leaves a
  // short final frame.
  std::size_t out_len;
  std::size_t channels;
  std::vector<std::int16_t> expected;
  std::vector<std::int16_t> left_in_queue;
};

// Built once as a function-local static and shared by all four format instantiations.
const std::vector<FillCase>& fill_cases() {
  // Mono averages each pair with truncation toward zero: (-3+0)/2 = -1, (32767-32768)/2 = 0, and a
  // lone -7 with a silent partner gives -3. A short final frame of one slot takes a whole pair and
  // writes its mix: 30 and 40 give 35, and 3 and 4 give 3.
  static const std::vector<FillCase> cases = {
      {"empty queue plays silence", {}, 8, 2, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"stereo in order", {1, 2, 3, 4}, 4, 2, {1, 2, 3, 4}, {}},
      {"underrun mid-buffer", {1, 2, 3, 4}, 8, 2, {1, 2, 3, 4, 0, 0, 0, 0}, {}},
      {"extremes pass through", {-32768, 0, 32767, 16384, 1, -1}, 6, 2, {-32768, 0, 32767, 16384, 1, -1}, {}},
      {"buffer smaller than queue", {1, 2, 3, 4, 5, 6}, 4, 2, {1, 2, 3, 4}, {5, 6}},
      {"one sample left, stereo", {7}, 4, 2, {7, 0, 0, 0}, {}},
      {"mono mixes each pair toward zero", {-3, 0, 32767, -32768, -32768, -32768, 5, 6}, 3, 1, {-1, 0, -32768}, {5, 6}},
      {"mono mix of odd sums", {3, 0, -32767, 0}, 2, 1, {1, -16383}, {}},
      {"one sample left, mono", {-7}, 2, 1, {-3, 0}, {}},
      {"six channels: pair then silence", {10, 20, 30, 40}, 18, 6,
       {10, 20, 0, 0, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"stereo buffer of odd length ends with the mix", {1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 3}, {5, 6}},
      {"six channels, last frame of one sample mixes", {10, 20, 30, 40, 50, 60}, 7, 6,
       {10, 20, 0, 0, 0, 0, 35}, {50, 60}},
      {"six channels, short last frame of two", {10, 20, 30, 40}, 8, 6, {10, 20, 0, 0, 0, 0, 30, 40}, {}},
      {"empty buffer takes nothing", {1, 2}, 0, 2, {}, {1, 2}},
      {"empty buffer on a mono device takes nothing", {1, 2}, 0, 1, {}, {1, 2}},
  };
  return cases;
}

// Runs the same queue-domain cases through every device format.
template <typename Format>
class FillTest : public ::testing::Test {};
using Formats = ::testing::Types<I16, I32, U16, F32>;
TYPED_TEST_SUITE(FillTest, Formats);

TYPED_TEST(FillTest, WritesFramesAsTheQueueAllows) {
  using T = typename TypeParam::T;
  for (const FillCase& c : fill_cases()) {
    SCOPED_TRACE(c.name);
    SampleRing ring;
    ring.append(c.queued);
    // A marker that no fill writes, to catch samples left untouched.
    std::vector<T> out(c.out_len, static_cast<T>(123));
    // The marker 123 proves that every slot is written, silence included.
    TypeParam::write(ring, out, c.channels);
    // Guards the index loop below against a length mismatch.
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Silence maps through expect to 0, 0, 32768 and 0.0f in the four formats.
      EXPECT_EQ(out[i], TypeParam::expect(c.expected[i])) << "device sample " << i;
    }
    EXPECT_EQ(drain(ring), c.left_in_queue);
  }
}

// Three pairs feed four frames, so the fourth frame underruns. The ring must end empty for 1, 2
// and 6 channels alike, which shows one pair is taken per frame.
TYPED_TEST(FillTest, EveryChannelCountTakesOnePairPerFrame) {
  using T = typename TypeParam::T;
  for (std::size_t channels : {1u, 2u, 6u}) {
    SCOPED_TRACE(channels);
    SampleRing ring;
    const std::vector<std::int16_t> queued = {100, -200, 300, -400, 500, -600};
    ring.append(queued);
    const std::size_t frames = 4;  // one more than the queue holds
    std::vector<T> out(frames * channels, static_cast<T>(123));
    TypeParam::write(ring, out, channels);
    for (std::size_t f = 0; f < frames; ++f) {
      const std::int16_t l = f < 3 ? queued[2 * f] : 0;
      const std::int16_t r = f < 3 ? queued[2 * f + 1] : 0;
      const T* frame = out.data() + f * channels;
      if (channels == 1) {
        // Mono carries the truncated mean, for example (100-200)/2 = -50.
        EXPECT_EQ(frame[0], TypeParam::expect(static_cast<std::int16_t>((l + r) / 2)));
        continue;
      }
      EXPECT_EQ(frame[0], TypeParam::expect(l));
      EXPECT_EQ(frame[1], TypeParam::expect(r));
      // Channels past the first two carry silence.
      for (std::size_t c = 2; c < channels; ++c) {
        EXPECT_EQ(frame[c], TypeParam::expect(0)) << "frame " << f << " channel " << c;
      }
    }
    EXPECT_TRUE(ring.empty());
  }
}

// The device values themselves, written out rather than computed.
TEST(FillConversion, DeviceValuesAtTheExtremes) {
  const std::vector<std::int16_t> in = {-32768, 0, 32767, 16384, 1, -1};
  // The output is two samples longer than the input, so its final frame underruns. decltype(zero)
  // picks the element type.
  auto fill = [&](auto write, auto zero) {
    SampleRing ring;
    ring.append(in);
    std::vector<decltype(zero)> out(in.size() + 2, static_cast<decltype(zero)>(99));
    write(ring, std::span(out), 2);
    return out;
  };
  EXPECT_EQ(fill(write_output_frames_i16, std::int16_t{}),
            (std::vector<std::int16_t>{-32768, 0, 32767, 16384, 1, -1, 0, 0}));
  EXPECT_EQ(fill(write_output_frames_i32, std::int32_t{}),
            (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), 0, 2147418112, 1073741824, 65536,
                                       -65536, 0, 0}));
  // -1 and 1 land on either side of the midpoint, at 32767 and 32769, and underrun silence is the
  // midpoint 32768.
  EXPECT_EQ(fill(write_output_frames_u16, std::uint16_t{}),
            (std::vector<std::uint16_t>{0, 32768, 65535, 49152, 32769, 32767, 32768, 32768}));
  const auto f = fill(write_output_frames_f32, float{});
  // 32767/32768 is exactly 0.999969482421875 in float, so an exact comparison holds.
  EXPECT_EQ(f, (std::vector<float>{-1.0f, 0.0f, 0.999969482421875f, 0.5f, 1.0f / 32768, -1.0f / 32768, 0.0f, 0.0f}));
  // Silence is positive zero, like the sample 0.
  EXPECT_FALSE(std::signbit(f[1]));
  EXPECT_FALSE(std::signbit(f[7]));
}

// Integer division comes first: 48000 gives 2*9600 = 19200, 7 gives 2, and any rate below 5 gives
// 0.
TEST(QueueBound, IsTwiceAFifthOfTheRateForEveryRateUpTo400k) {
  for (std::uint32_t rate = 1; rate <= 400'000; ++rate) {
    ASSERT_EQ(queue_bound(rate), 2 * std::size_t{rate / 5}) << rate;
  }
  EXPECT_EQ(queue_bound(48'000), 19'200u);
  EXPECT_EQ(queue_bound(0), 0u);
}

// A push is taken whole whenever the queue is below the bound, even if it then overshoots (19199 +
// 1600 = 20799), and is dropped whole at or above it.
TEST(PushSamples, WholeChunkOrNothingAtTheBound) {
  const std::vector<std::int16_t> chunk(1600, 5);
  struct Case {
    std::size_t queued;
    std::size_t after;
  };
  for (const Case c : {Case{0, 1600}, Case{19'199, 20'799}, Case{19'200, 19'200}, Case{20'000, 20'000}}) {
    SCOPED_TRACE(c.queued);
    SampleQueue queue;
    queue.samples.append(std::vector<std::int16_t>(c.queued, 1));
    push_samples(queue, 48'000, chunk);
    EXPECT_EQ(queue.samples.size(), c.after);
  }
}

TEST(PushSamples, AcceptsAgainOnceTheFillTakesTheQueueBelowTheBound) {
  SampleQueue queue;
  std::vector<std::int16_t> chunk(1606);
  std::iota(chunk.begin(), chunk.end(), std::int16_t{1});
  std::size_t pushes = 0;
  // 1606 does not divide 19200, so the twelfth push stops the loop at 19272, above the bound.
  while (queue.samples.size() < queue_bound(48'000)) {
    push_samples(queue, 48'000, chunk);
    ++pushes;
  }
  const std::size_t full = queue.samples.size();
  EXPECT_EQ(full, pushes * chunk.size());
  // At 19272 the queue is at or above the bound, so the chunk is dropped.
  push_samples(queue, 48'000, chunk);
  EXPECT_EQ(queue.samples.size(), full);

  // Taking 19272 - 19200 + 2 = 74 samples leaves 19198, just below the bound, so the next push
  // goes in whole.
  std::vector<std::int16_t> out(full - queue_bound(48'000) + 2);
  fill_output_buffer(queue, std::span(out), 2);
  push_samples(queue, 48'000, chunk);
  EXPECT_EQ(queue.samples.size(), full - out.size() + chunk.size());
}

// An empty push neither allocates (the capacity stays 0) nor disturbs samples already queued.
TEST(PushSamples, ZeroSamplesChangeNothing) {
  SampleQueue queue;
  push_samples(queue, 48'000, {});
  EXPECT_EQ(queue.samples.size(), 0u);
  EXPECT_EQ(queue.samples.capacity(), 0u);
  queue.samples.append(std::vector<std::int16_t>{1, 2, 3});
  push_samples(queue, 48'000, {});
  EXPECT_EQ(drain(queue.samples), (std::vector<std::int16_t>{1, 2, 3}));
}

// Many pushes and fills across the ring's wrap point: every sample comes out once, in
// order, and the storage stops growing once it covers the bound plus a chunk.
TEST(SampleRing, KeepsOrderAcrossWrapsAndReusesItsStorage) {
  SampleQueue queue;
  std::int16_t next_in = 1;
  std::int16_t next_out = 1;
  // Values cycle through 1..30000, so they fit int16 and never read as 0.
  auto advance = [](std::int16_t v) { return static_cast<std::int16_t>(v == 30'000 ? 1 : v + 1); };
  // The odd sizes 7 and 1 leave the ring holding odd counts across wraps.
  const std::size_t chunk_sizes[] = {1606, 1600, 7, 1, 1606, 2};
  const std::size_t buffer_sizes[] = {2048, 1000, 4096, 2, 6, 12 * 6};
  std::size_t settled_capacity = 0;
  for (int round = 0; round < 3000; ++round) {
    // Pushing only below the bound caps the queue at 19199 + 1606 = 20805 samples.
    if (queue.samples.size() < queue_bound(48'000)) {
      std::vector<std::int16_t> chunk(chunk_sizes[round % 6]);
      for (auto& s : chunk) {
        s = next_in;
        next_in = advance(next_in);
      }
      const std::size_t before = queue.samples.size();
      push_samples(queue, 48'000, chunk);
      ASSERT_EQ(queue.samples.size(), before + chunk.size());
    }
    // Every fifth round uses six channels, and only the first two of each frame carry queue
    // samples.
    const std::size_t channels = round % 5 == 0 ? 6 : 2;
    const std::size_t frames = buffer_sizes[round % 6] / 2;
    // Each frame takes one pair, so a fill needs frames*2 queued samples to avoid an underrun.
    if (queue.samples.size() < frames * 2) {
      continue;  // only full buffers here: underruns have their own cases
    }
    std::vector<std::int16_t> out(frames * channels);
    fill_output_buffer(queue, std::span(out), channels);
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(out[f * channels + c], next_out) << "round " << round << " frame " << f;
        next_out = advance(next_out);
      }
    }
    // The capacity is sampled at round 1000 and must be the same after the last round.
    if (round == 1000) {
      settled_capacity = queue.samples.capacity();
    }
  }
  EXPECT_LE(settled_capacity, 32'768u);  // 19,200 + 1,606 rounded up to a power of two
  EXPECT_EQ(queue.samples.capacity(), settled_capacity);
}

}  // namespace
}  // namespace quilm
