#pragma once
// The path of sound between the emulation step (UI thread) and the audio device's thread.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace quilm {

inline constexpr float AUDIO_QUEUE_SECONDS = 0.2f;

// A growable ring of samples, oldest first. Storage grows on append and is never given
// back, so taking from the front touches no allocator (it runs on the audio thread).
class SampleRing {
 public:
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::size_t capacity() const noexcept { return storage_.size(); }

  // Appends all samples at the back, growing the storage first when they do not fit.
  void append(std::span<const std::int16_t> samples);

  // The front sample, removed; 0 when the ring is empty.
  std::int16_t take_or_zero() noexcept {
    if (count_ == 0) {
      return 0;
    }
    const std::int16_t s = storage_[head_];
    head_ = (head_ + 1) & (storage_.size() - 1);
    --count_;
    return s;
  }

  // The longest contiguous run of at most n samples at the front (not removed).
  std::span<const std::int16_t> front_run(std::size_t n) const noexcept;

  // Removes n samples from the front (n <= size()).
  void drop_front(std::size_t n) noexcept {
    head_ = (head_ + n) & (storage_.size() - 1);
    count_ -= n;
  }

 private:
  void grow(std::size_t needed);

  std::vector<std::int16_t> storage_;  // size is 0 or a power of two
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

struct SampleQueue {
  std::mutex lock;
  SampleRing samples;  // interleaved stereo, left then right, oldest at the front
};

// 2 x trunc(sample_rate x 0.2f), computed in single precision.
std::size_t queue_bound(std::uint32_t sample_rate);

// Appends the whole chunk when fewer than queue_bound samples wait; otherwise drops it whole.
void push_samples(SampleQueue& queue, std::uint32_t sample_rate, std::span<const std::int16_t> samples);

// Fill one device buffer from the queue (the caller holds the lock). Each device frame of
// `channels` samples takes one stereo pair; a one-sample frame gets the mono mix, third and
// later channels and everything after an underrun get the format's silence.
void write_output_frames_i16(SampleRing& queue, std::span<std::int16_t> out, std::size_t channels);
void write_output_frames_i32(SampleRing& queue, std::span<std::int32_t> out, std::size_t channels);
void write_output_frames_u16(SampleRing& queue, std::span<std::uint16_t> out, std::size_t channels);
void write_output_frames_f32(SampleRing& queue, std::span<float> out, std::size_t channels);

// The device callback's work: one whole buffer under the queue's lock.
void fill_output_buffer(SampleQueue& queue, std::span<std::int16_t> out, std::size_t channels);
void fill_output_buffer(SampleQueue& queue, std::span<std::int32_t> out, std::size_t channels);
void fill_output_buffer(SampleQueue& queue, std::span<std::uint16_t> out, std::size_t channels);
void fill_output_buffer(SampleQueue& queue, std::span<float> out, std::size_t channels);

}  // namespace quilm
