#include "console/audio/audio_output.h"
#include "console/audio/audio_library.h"

#include <SDL.h>

#include <utility>

namespace quilm {
namespace {

// What the device thread needs: its share of the queue and the device's channel count.
struct CallbackState {
  std::shared_ptr<SampleQueue> queue;
  std::size_t channels;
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

// Where SDL can say what the device prefers (PulseAudio, PipeWire) it is asked; otherwise
// the device is opened letting the driver choose everything, and what it chose is taken
// as its default.
std::optional<AudioDeviceConfig> default_device_config() {
  SDL_AudioSpec device_format{};
  if (SDL_GetDefaultAudioInfo(nullptr, &device_format, 0) != 0) {
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &wanted, &device_format, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (probe == 0) {
      return std::nullopt;
    }
    SDL_CloseAudioDevice(probe);
  }
  if (device_format.freq <= 0 || device_format.channels == 0) {
    return std::nullopt;
  }
  return AudioDeviceConfig{static_cast<std::uint32_t>(device_format.freq), device_format.format, device_format.channels};
}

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

std::optional<AudioOutput> start_audio_output(const AudioDeviceConfig& config) {
  const SDL_AudioCallback callback = callback_for(config.format);
  if (callback == nullptr || config.channels == 0 || config.channels > 255 || config.sample_rate == 0 ||
      config.sample_rate > static_cast<std::uint32_t>(SDL_MAX_SINT32)) {
    return std::nullopt;
  }
  const QuietAudioSetup quiet;
  AudioSubsystem subsystem;
  if (!subsystem.ok()) {
    return std::nullopt;
  }
  auto queue = std::make_shared<SampleQueue>();
  auto state = std::make_unique<CallbackState>(CallbackState{queue, config.channels});

  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(config.sample_rate);
  wanted.format = config.format;
  wanted.channels = static_cast<Uint8>(config.channels);
  wanted.samples = 0;  // the driver's own buffer size
  wanted.callback = callback;
  wanted.userdata = state.get();
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    return std::nullopt;
  }
  subsystem.release();
  auto stream = std::make_unique<AudioStream>(device, std::move(state));
  SDL_PauseAudioDevice(device, 0);
  return AudioOutput(std::move(queue), config.sample_rate, std::move(stream));
}

std::optional<AudioOutput> open_audio_output() {
  const QuietAudioSetup quiet;
  const AudioSubsystem subsystem;
  if (!subsystem.ok()) {
    return std::nullopt;
  }
  const auto config = default_device_config();
  if (!config) {
    return std::nullopt;
  }
  return start_audio_output(*config);
}

void push_samples(AudioOutput& audio, std::span<const std::int16_t> samples) {
  push_samples(*audio.queue, audio.sample_rate, samples);
}

}  // namespace quilm
