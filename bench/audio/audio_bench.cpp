// The device callback's fill of one buffer and the emulation step's push of one frame,
// beside a plain copy of the same bytes.
#include "console/audio/sample_queue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t FRAMES = 1024;
constexpr std::size_t FRAME_SAMPLES = 1606;  // one emulated frame of stereo sound at 48 kHz

std::vector<std::int16_t> sound(std::size_t n) {
  std::vector<std::int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] = static_cast<std::int16_t>(i * 37);
  }
  return samples;
}

// A 1,024-frame stereo float buffer from a queue that never runs dry.
void BM_FillStereoF32(benchmark::State& state) {
  quilm::SampleQueue queue;
  const auto refill = sound(64 * FRAMES * 2);  // refilled rarely: pausing the clock costs ~70 ns
  std::vector<float> out(FRAMES * 2);
  for (auto _ : state) {
    if (queue.samples.size() < out.size()) {
      state.PauseTiming();
      queue.samples.append(refill);
      state.ResumeTiming();
    }
    quilm::fill_output_buffer(queue, std::span(out), 2);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_FillStereoF32);

// The same buffer once the queue has run dry: silence only.
void BM_FillStereoF32Underrun(benchmark::State& state) {
  quilm::SampleQueue queue;
  std::vector<float> out(FRAMES * 2);
  for (auto _ : state) {
    quilm::fill_output_buffer(queue, std::span(out), 2);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_FillStereoF32Underrun);

// One frame's push; the fill's part is stood in for by dropping what was pushed (an index
// step), so every push is accepted.
void BM_PushFrame(benchmark::State& state) {
  quilm::SampleQueue queue;
  const auto frame = sound(FRAME_SAMPLES);
  queue.samples.append(sound(10'000));  // about half the bound at 48 kHz, as in play
  for (auto _ : state) {
    quilm::push_samples(queue, 48'000, frame);
    queue.samples.drop_front(FRAME_SAMPLES);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_SAMPLES));
}
BENCHMARK(BM_PushFrame);

// Reference: copying one frame's samples with memcpy.
void BM_MemcpyFrame(benchmark::State& state) {
  const auto frame = sound(FRAME_SAMPLES);
  std::vector<std::int16_t> out(FRAME_SAMPLES);
  for (auto _ : state) {
    std::memcpy(out.data(), frame.data(), FRAME_SAMPLES * sizeof(std::int16_t));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_SAMPLES));
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace

BENCHMARK_MAIN();
