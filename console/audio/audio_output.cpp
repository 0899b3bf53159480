#include "console/audio/audio_output.h"
#include "console/platform/audio_library.h"

#include <SDL.h>

#include <utility>

namespace quilm {
namespace {

// What the device thread needs: its share of the queue, the device's channel count and,
// for a device whose format is known only once it is open, the fill for that format.
struct CallbackState {
  std::shared_ptr<SampleQueue> queue;
  std::size_t channels;
  SDL_AudioCallback fill = nullptr;
};

template <typename T>
void SDLCALL fill_device_buffer(void* userdata, Uint8* stream, int len) {
  auto& state = *static_cast<CallbackState*>(userdata);
  // SDL hands over a buffer in exactly the format the device was opened with.
  const std::span<T> out(reinterpret_cast<T*>(stream), static_cast<std::size_t>(len) / sizeof(T));
  fill_output_buffer(*state.queue, out, state.channels);
}

SDL_AudioCallback callback_for(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_S16SYS: return fill_device_buffer<std::int16_t>;
    case AUDIO_S32SYS: return fill_device_buffer<std::int32_t>;
    case AUDIO_U16SYS: return fill_device_buffer<std::uint16_t>;
    case AUDIO_F32SYS: return fill_device_buffer<float>;
    default: return nullptr;
  }
}

// For a device opened before its format was known. SDL calls it only once the device is
// unpaused, which happens after the fill has been set.
void SDLCALL fill_in_chosen_format(void* userdata, Uint8* stream, int len) {
  static_cast<CallbackState*>(userdata)->fill(userdata, stream, len);
}

// SDL's own audio messages (the disk driver announces itself as critical) stay quiet while
// devices open; the previous level comes back afterwards.
class QuietAudioSetup {
 public:
  QuietAudioSetup() : saved_(SDL_LogGetPriority(SDL_LOG_CATEGORY_AUDIO)) {
    silence_audio_library();
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
  }
  ~QuietAudioSetup() { SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, saved_); }
  QuietAudioSetup(const QuietAudioSetup&) = delete;
  QuietAudioSetup& operator=(const QuietAudioSetup&) = delete;

 private:
  SDL_LogPriority saved_;
};

// Holds one reference on SDL's audio subsystem.
class AudioSubsystem {
 public:
  AudioSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~AudioSubsystem() {
    if (ok_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  AudioSubsystem(const AudioSubsystem&) = delete;
  AudioSubsystem& operator=(const AudioSubsystem&) = delete;
  bool ok() const { return ok_; }
  // Hands the reference to a new owner.
  void release() { ok_ = false; }

 private:
  bool ok_;
};

}  // namespace

// The running device: closing it stops the callback for good, then its state goes.
class AudioStream {
 public:
  AudioStream(SDL_AudioDeviceID device, std::unique_ptr<CallbackState> state)
      : device_(device), state_(std::move(state)) {}
  ~AudioStream() {
    SDL_CloseAudioDevice(device_);  // waits for the device thread to end
    state_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

 private:
  SDL_AudioDeviceID device_;
  std::unique_ptr<CallbackState> state_;
};

AudioOutput::AudioOutput(std::shared_ptr<SampleQueue> q, std::uint32_t rate, std::unique_ptr<AudioStream> s)
    : queue(std::move(q)), sample_rate(rate), stream(std::move(s)) {}
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;
// Members go in reverse order: the stream stops before the queue is let go.
AudioOutput::~AudioOutput() = default;

namespace {

// Opens the default device for `wanted` and starts its stream. With `driver_chooses` the
// driver may change the format, rate and channel count, and the stream follows what it
// chose; otherwise the device takes exactly `wanted`.
std::optional<AudioOutput> open_device(const AudioDeviceConfig& wanted, bool driver_chooses) {
  AudioSubsystem subsystem;
  if (!subsystem.ok()) {
    return std::nullopt;
  }
  auto queue = std::make_shared<SampleQueue>();
  auto state = std::make_unique<CallbackState>(CallbackState{queue, wanted.channels, callback_for(wanted.format)});
  SDL_AudioSpec spec{};
  spec.freq = static_cast<int>(wanted.sample_rate);
  spec.format = wanted.format;
  spec.channels = static_cast<Uint8>(wanted.channels);
  spec.samples = 0;  // the driver's own buffer size
  spec.callback = driver_chooses ? fill_in_chosen_format : state->fill;
  spec.userdata = state.get();
  SDL_AudioSpec chosen = spec;
  const SDL_AudioDeviceID device = driver_chooses
                                       ? SDL_OpenAudioDevice(nullptr, 0, &spec, &chosen, SDL_AUDIO_ALLOW_ANY_CHANGE)
                                       : SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (device == 0) {
    return std::nullopt;
  }
  // The device stays paused, its callback silent, until the state is complete.
  state->fill = callback_for(chosen.format);
  if (state->fill == nullptr || chosen.freq <= 0 || chosen.channels == 0) {
    SDL_CloseAudioDevice(device);
    return std::nullopt;
  }
  state->channels = chosen.channels;
  subsystem.release();
  auto stream = std::make_unique<AudioStream>(device, std::move(state));
  SDL_PauseAudioDevice(device, 0);
  return AudioOutput(std::move(queue), static_cast<std::uint32_t>(chosen.freq), std::move(stream));
}

}  // namespace

std::optional<AudioOutput> start_audio_output(const AudioDeviceConfig& config) {
  if (callback_for(config.format) == nullptr || config.channels == 0 || config.channels > 255 ||
      config.sample_rate == 0 || config.sample_rate > static_cast<std::uint32_t>(SDL_MAX_SINT32)) {
    return std::nullopt;
  }
  const QuietAudioSetup quiet;
  return open_device(config, false);
}

std::optional<AudioOutput> open_audio_output() {
  const QuietAudioSetup quiet;
  AudioSubsystem subsystem;
  if (!subsystem.ok()) {
    return std::nullopt;
  }
  // Where SDL can say what the device prefers (PulseAudio, PipeWire) it is asked.
  std::optional<AudioOutput> output;
  SDL_AudioSpec device_format{};
  if (SDL_GetDefaultAudioInfo(nullptr, &device_format, 0) == 0) {
    if (device_format.freq > 0 && device_format.channels != 0) {
      output = start_audio_output(AudioDeviceConfig{static_cast<std::uint32_t>(device_format.freq),
                                                    device_format.format, device_format.channels});
    }
  } else {
    // Otherwise the driver chooses, and what it chose is taken as the device's default.
    // One open: closing a probe device and opening again costs as much as the rest of
    // start-up with some drivers (the disk driver's close waits for its thread).
    output = open_device(AudioDeviceConfig{48000, AUDIO_S16SYS, 2}, true);
  }
  // A driver that found no usable device stays up until SDL quits: taking it down waits for
  // its device watcher (up to 100 ms with ALSA), on the way to the first frame.
  if (!output) {
    subsystem.release();
  }
  return output;
}

void push_samples(AudioOutput& audio, std::span<const std::int16_t> samples) {
  push_samples(*audio.queue, audio.sample_rate, samples);
}

}  // namespace quilm
