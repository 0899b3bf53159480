#pragma once
// The path of sound between the emulation step (UI thread) and the audio device's thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace quilm {

inline constexpr float AUDIO_QUEUE_SECONDS = 0.2f;

struct SampleQueue {
  std::mutex lock;
  std::deque<std::int16_t> samples;  // interleaved stereo, oldest at the front
};

// 2 x trunc(sample_rate x 0.2f), computed in single precision.
std::size_t queue_bound(std::uint32_t sample_rate);

// Appends the whole chunk when fewer than queue_bound samples wait; otherwise drops it whole.
void push_samples(SampleQueue& queue, std::uint32_t sample_rate, std::span<const std::int16_t> samples);

// Fill one device buffer from the queue (the caller holds the lock).
void write_output_frames_i16(std::deque<std::int16_t>& queue, std::span<std::int16_t> out, std::size_t channels);
void write_output_frames_i32(std::deque<std::int16_t>& queue, std::span<std::int32_t> out, std::size_t channels);
void write_output_frames_u16(std::deque<std::int16_t>& queue, std::span<std::uint16_t> out, std::size_t channels);
void write_output_frames_f32(std::deque<std::int16_t>& queue, std::span<float> out, std::size_t channels);

}  // namespace quilm
