// The UI thread pushing a frame's sound while the device thread drains buffers.
#include "console/audio/sample_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quilm {
namespace {

constexpr std::uint32_t RATE = 48'000;
constexpr int CHUNKS = 3000;
constexpr int FRAMES_PER_CHUNK = 803;  // one emulated frame at 48 kHz

// Every stereo frame says where it came from: left = chunk number, right = frame number
// within the chunk, both from 1, so silence (0, 0) is told apart from sound.
std::vector<std::int16_t> make_chunk(int chunk) {
  std::vector<std::int16_t> samples;
  for (int f = 1; f <= FRAMES_PER_CHUNK; ++f) {
    samples.push_back(static_cast<std::int16_t>(chunk));
    samples.push_back(static_cast<std::int16_t>(f));
  }
  return samples;
}

// Follows the device's output: whole chunks in rising order, silence only between chunks.
struct OutputChecker {
  int chunk = 0;
  int next_frame = 0;  // 0: between chunks
  std::vector<bool> heard = std::vector<bool>(CHUNKS + 1, false);
  std::string fault;

  void frame(std::int16_t left, std::int16_t right) {
    if (!fault.empty()) {
      return;
    }
    if (left == 0 && right == 0) {
      if (next_frame != 0) {
        fault = "silence inside chunk " + std::to_string(chunk);
      }
      return;
    }
    if (next_frame == 0) {
      if (right != 1 || left <= chunk) {
        fault = "chunk " + std::to_string(left) + " frame " + std::to_string(right) + " after chunk " +
                std::to_string(chunk);
        return;
      }
      chunk = left;
      heard[static_cast<std::size_t>(chunk)] = true;
      next_frame = 2;
      return;
    }
    if (left != chunk || right != next_frame) {
      fault = "expected chunk " + std::to_string(chunk) + " frame " + std::to_string(next_frame) + ", got " +
              std::to_string(left) + "/" + std::to_string(right);
      return;
    }
    next_frame = right == FRAMES_PER_CHUNK ? 0 : next_frame + 1;
  }
};

TEST(QueueConcurrency, PushesAndFillsOnTwoThreadsKeepEverySampleInOrder) {
  SampleQueue queue;
  std::atomic<bool> pushing_done{false};
  // Chunks pushed while the queue stood below the bound: these must all be heard.
  std::vector<bool> surely_accepted(CHUNKS + 1, false);
  OutputChecker checker;

  std::thread device([&] {
    std::vector<std::int16_t> buffer(1024 * 2);
    for (;;) {
      const bool last_round = pushing_done.load();
      fill_output_buffer(queue, std::span(buffer), 2);
      for (std::size_t i = 0; i < buffer.size(); i += 2) {
        checker.frame(buffer[i], buffer[i + 1]);
      }
      if (last_round) {
        const std::lock_guard guard(queue.lock);
        if (queue.samples.empty()) {
          break;
        }
      }
    }
  });

  for (int c = 1; c <= CHUNKS; ++c) {
    const auto chunk = make_chunk(c);
    {
      // Only the fill takes samples away, so a queue seen below the bound here is still
      // below it when the push tests it.
      const std::lock_guard guard(queue.lock);
      surely_accepted[static_cast<std::size_t>(c)] = queue.samples.size() < queue_bound(RATE);
    }
    push_samples(queue, RATE, chunk);
    if (c % 16 == 0) {
      std::this_thread::yield();
    }
  }
  pushing_done = true;
  device.join();

  ASSERT_EQ(checker.fault, "");
  EXPECT_EQ(checker.next_frame, 0) << "the last chunk was cut short";
  int accepted = 0;
  for (int c = 1; c <= CHUNKS; ++c) {
    if (surely_accepted[static_cast<std::size_t>(c)]) {
      ++accepted;
      EXPECT_TRUE(checker.heard[static_cast<std::size_t>(c)]) << "chunk " << c << " was lost";
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace quilm
