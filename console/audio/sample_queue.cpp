/*
 * Carries interleaved stereo 16-bit samples from push_samples to the device callback through one
 * SampleQueue, whose mutex both sides take. The producer appends whole chunks until queue_bound is
 * reached. fill_output_buffer holds the lock for one device buffer and hands the ring to a
 * write_frames instance for the device's sample type, which converts each stereo pair and spreads
 * it over the device's channel count. The ring's storage is a power of two, so every index wraps
 * with a mask.
 */
#include "console/audio/sample_queue.h"

#include <algorithm>
#include <bit>

namespace quilm {

// Copies the live samples, oldest first, to the start of the new storage and resets head_. For
// example, needed 5000 gives 8192 slots and needed 100 gives 4096. On first use count_ is 0, so
// the loop never evaluates the mask of empty storage.
void SampleRing::grow(std::size_t needed) {
  // Powers of two keep the index wrap a mask; the first growth covers a few frames at once.
  std::vector<std::int16_t> grown(std::bit_ceil(std::max<std::size_t>(needed, 4096)));
  // At most two passes: front_run stops at the wrap point, and after that head_ is 0.
  std::size_t copied = 0;
  while (copied < count_) {
    const auto run = front_run(count_ - copied);
    std::copy(run.begin(), run.end(), grown.begin() + static_cast<std::ptrdiff_t>(copied));
    copied += run.size();
    head_ = (head_ + run.size()) & (storage_.size() - 1);
  }
  storage_ = std::move(grown);
  head_ = 0;
}

void SampleRing::append(std::span<const std::int16_t> samples) {
  if (samples.empty()) {
    return;
  }
  // Grows before tail and cap are read, so both use the new storage's mask.
  if (count_ + samples.size() > storage_.size()) {
    grow(count_ + samples.size());
  }
  const std::size_t cap = storage_.size();
  // Example: cap 8, head_ 6, count_ 1 gives tail 7. Three new samples put one at index 7 and two
  // at indices 0 and 1.
  const std::size_t tail = (head_ + count_) & (cap - 1);
  const std::size_t first = std::min(samples.size(), cap - tail);
  std::copy_n(samples.begin(), first, storage_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), storage_.begin());
  count_ += samples.size();
}

// Never wraps, so a caller wanting more drops this run and asks again. Returns an empty span when
// n or the ring is empty.
std::span<const std::int16_t> SampleRing::front_run(std::size_t n) const noexcept {
  n = std::min(n, count_);
  if (n == 0) {
    return {};
  }
  return {storage_.data() + head_, std::min(n, storage_.size() - head_)};
}

// Example: 48000 Hz gives 9600 frames, so 19200 samples, which is 0.2 s of stereo.
std::size_t queue_bound(std::uint32_t sample_rate) {
  const float seconds_of_frames = static_cast<float>(sample_rate) * AUDIO_QUEUE_SECONDS;
  return 2 * static_cast<std::size_t>(static_cast<std::uint64_t>(seconds_of_frames));
}

void push_samples(SampleQueue& queue, std::uint32_t sample_rate, std::span<const std::int16_t> samples) {
  // Same lock as fill_output_buffer, so a chunk is never half visible to the device thread. The
  // queue can pass the bound by at most one chunk.
  const std::lock_guard guard(queue.lock);
  // One test before appending: a chunk that starts below the bound goes in whole.
  if (queue.samples.size() < queue_bound(sample_rate)) {
    queue.samples.append(samples);
  }
}

namespace {

// Sums in 32 bits so two full-scale samples cannot overflow. The division truncates toward zero:
// 32767 and 32767 give 32767, and -3 and 0 give -1.
std::int16_t mono_mix(std::int16_t left, std::int16_t right) {
  return static_cast<std::int16_t>((std::int32_t{left} + std::int32_t{right}) / 2);
}

// Blocks of a fixed size let the compiler turn the conversion into vector code.
template <typename T, T (*Convert)(std::int16_t)>
void convert_run(std::span<const std::int16_t> run, T* dst) {
  // Example: a 37-sample run takes two blocks of 16, and the last 5 go through the tail loop.
  constexpr std::size_t BLOCK = 16;
  std::size_t i = 0;
  for (; i + BLOCK <= run.size(); i += BLOCK) {
    std::int16_t block[BLOCK];
    std::copy_n(run.data() + i, BLOCK, block);
    for (std::size_t j = 0; j < BLOCK; ++j) {
      dst[i + j] = Convert(block[j]);
    }
  }
  for (; i < run.size(); ++i) {
    dst[i] = Convert(run[i]);
  }
}

template <typename T, T (*Convert)(std::int16_t)>
void write_frames(SampleRing& queue, std::span<T> out, std::size_t channels) {
  std::size_t pos = 0;
  if (channels == 2) {
    // Stereo frames map sample for sample: convert straight from the ring's runs.
    std::size_t n = std::min(out.size(), queue.size()) & ~std::size_t{1};
    while (n > 0) {
      // The ring wraps at most once, so this loop runs at most twice.
      const auto run = queue.front_run(n);
      convert_run<T, Convert>(run, out.data() + pos);
      queue.drop_front(run.size());
      pos += run.size();
      n -= run.size();
    }
  }
  // This is 0 for the signed and float types and 0x8000 for unsigned 16-bit.
  const T silence = Convert(0);
  while (pos < out.size()) {
    if (queue.empty()) {
      // Every frame from here on is silence, the mixed one-sample frame included.
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos), out.end(), silence);
      break;
    }
    // A partial frame at the buffer's end gets fewer than `channels` slots; one slot means the
    // mono mix.
    const std::size_t len = std::min(channels, out.size() - pos);
    // Always takes a whole pair; if only one sample is left, the right channel reads 0.
    const std::int16_t left = queue.take_or_zero();
    const std::int16_t right = queue.take_or_zero();
    if (len == 1) {
      out[pos] = Convert(mono_mix(left, right));
    } else {
      out[pos] = Convert(left);
      out[pos + 1] = Convert(right);
      // Channels after the second get silence.
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                out.begin() + static_cast<std::ptrdiff_t>(pos + len), silence);
    }
    pos += len;
  }
}

std::int16_t to_i16(std::int16_t s) { return s; }
// Puts the sample in the top 16 bits: -32768 becomes INT32_MIN and 32767 becomes 2147418112.
std::int32_t to_i32(std::int16_t s) { return std::int32_t{s} * 65536; }
// Flipping the sign bit shifts the range: -32768 becomes 0, 0 becomes 0x8000 and 32767 becomes
// 0xFFFF.
std::uint16_t to_u16(std::int16_t s) { return static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) ^ 0x8000u); }
// -32768 maps to exactly -1.0, and 32767 maps just below 1.0.
float to_f32(std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

}  // namespace

void write_output_frames_i16(SampleRing& queue, std::span<std::int16_t> out, std::size_t channels) {
  write_frames<std::int16_t, to_i16>(queue, out, channels);
}
void write_output_frames_i32(SampleRing& queue, std::span<std::int32_t> out, std::size_t channels) {
  write_frames<std::int32_t, to_i32>(queue, out, channels);
}
void write_output_frames_u16(SampleRing& queue, std::span<std::uint16_t> out, std::size_t channels) {
  write_frames<std::uint16_t, to_u16>(queue, out, channels);
}
void write_output_frames_f32(SampleRing& queue, std::span<float> out, std::size_t channels) {
  write_frames<float, to_f32>(queue, out, channels);
}

// The lock is held for the whole buffer, so a push waits until this fill is done.
void fill_output_buffer(SampleQueue& queue, std::span<std::int16_t> out, std::size_t channels) {
  const std::lock_guard guard(queue.lock);
  write_output_frames_i16(queue.samples, out, channels);
}
void fill_output_buffer(SampleQueue& queue, std::span<std::int32_t> out, std::size_t channels) {
  const std::lock_guard guard(queue.lock);
  write_output_frames_i32(queue.samples, out, channels);
}
void fill_output_buffer(SampleQueue& queue, std::span<std::uint16_t> out, std::size_t channels) {
  const std::lock_guard guard(queue.lock);
  write_output_frames_u16(queue.samples, out, channels);
}
void fill_output_buffer(SampleQueue& queue, std::span<float> out, std::size_t channels) {
  const std::lock_guard guard(queue.lock);
  write_output_frames_f32(queue.samples, out, channels);
}

}  // namespace quilm
