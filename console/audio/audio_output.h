#pragma once
// The console's one sound output: a stream on the default device in the device's own
// format, rate and channel count, fed from a SampleQueue.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "sample_queue.h"

namespace quilm {

class AudioStream;  // the running device stream (SDL audio device); releasing it stops the sound

struct AudioOutput {
  AudioOutput(std::shared_ptr<SampleQueue> q, std::uint32_t rate, std::unique_ptr<AudioStream> s);
  AudioOutput(AudioOutput&&) noexcept;
  AudioOutput& operator=(AudioOutput&&) noexcept;
  ~AudioOutput();

  std::shared_ptr<SampleQueue> queue;
  std::uint32_t sample_rate;
  std::unique_ptr<AudioStream> stream;
};

std::optional<AudioOutput> open_audio_output();
void push_samples(AudioOutput& audio, std::span<const std::int16_t> samples);

}  // namespace quilm
