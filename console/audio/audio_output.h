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

// The default output device's own default configuration, or nothing when there is no
// device; the open is silent. Gives an output only for a stream that runs.
std::optional<AudioOutput> open_audio_output();

// A device configuration; `format` holds an SDL_AudioFormat value.
struct AudioDeviceConfig {
  std::uint32_t sample_rate;
  std::uint16_t format;
  std::uint16_t channels;
};

// Builds and starts a stream on the default device in exactly this configuration (no
// conversion by SDL); nothing when the format has no fill or the device refuses it.
std::optional<AudioOutput> start_audio_output(const AudioDeviceConfig& config);

void push_samples(AudioOutput& audio, std::span<const std::int16_t> samples);

}  // namespace quilm
