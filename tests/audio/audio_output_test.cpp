// The output stream against SDL's real drivers. SDL reads its environment when audio starts,
// so every case runs in a child process with its own environment; whatever the child
// prints on stdout or stderr is collected, since opening audio must print nothing.
#include "console/audio/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quilm {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct ChildResult {
  int status = -1;
  std::string printed;  // the child's stdout and stderr
  std::string fault;    // what the child's checks found, empty when all held
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template = (std::filesystem::temp_directory_path() / "quilm-audio-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs `body` in a child process with SDL's audio variables set to `env` only.
  ChildResult run_child(const Env& env, const std::function<std::string()>& body) {
    const std::filesystem::path printed_path = dir_ / "printed";
    int report[2];
    if (pipe(report) != 0) {
      return {};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      std::FILE* printed = std::fopen(printed_path.c_str(), "w");
      dup2(fileno(printed), STDOUT_FILENO);
      dup2(fileno(printed), STDERR_FILENO);
      for (const char* name : {"SDL_AUDIODRIVER", "SDL_AUDIO_DEVICE_NAME", "AUDIODEV", "SDL_AUDIO_FORMAT",
                               "SDL_AUDIO_CHANNELS", "SDL_AUDIO_FREQUENCY", "SDL_DISKAUDIOFILE",
                               "SDL_DISKAUDIODELAY"}) {
        unsetenv(name);
      }
      for (const auto& [name, value] : env) {
        setenv(name.c_str(), value.c_str(), 1);
      }
      const std::string fault = body();
      std::fflush(stdout);
      std::fflush(stderr);
      if (!fault.empty() && write(report[1], fault.data(), fault.size()) < 0) {
        _exit(2);
      }
      _exit(fault.empty() ? 0 : 1);
    }
    close(report[1]);
    ChildResult result;
    char buf[256];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) {
      result.fault.append(buf, static_cast<std::size_t>(n));
    }
    close(report[0]);
    waitpid(pid, &result.status, 0);
    result.printed = read_file(printed_path);
    return result;
  }

  void expect_clean(const ChildResult& r) {
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status << ": " << r.fault;
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.printed, "") << "the child printed something";
  }

  std::filesystem::path dir_;
};

// Waits until the device thread has drained the queue to at most `left` samples.
bool wait_for_drain(AudioOutput& out, std::size_t left) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard guard(out.queue->lock);
      if (out.queue->samples.size() <= left) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A short tone whose frames are all different and none silent.
std::vector<std::int16_t> tone() {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 400; ++i) {
    samples.push_back(static_cast<std::int16_t>(1000 + 3 * i));
    samples.push_back(static_cast<std::int16_t>(-2000 - 5 * i));
  }
  return samples;
}

template <typename T>
void append_value(std::string& bytes, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.append(raw, sizeof(T));
}

void append_device_sample(std::string& bytes, SDL_AudioFormat format, std::int16_t s) {
  switch (format) {
    case AUDIO_S16SYS: append_value(bytes, s); break;
    case AUDIO_S32SYS: append_value(bytes, static_cast<std::int32_t>(s) * 65536); break;
    case AUDIO_U16SYS: append_value(bytes, static_cast<std::uint16_t>(s + 32768)); break;
    case AUDIO_F32SYS: append_value(bytes, static_cast<float>(s) / 32768.0f); break;
    default: break;
  }
}

// The bytes the device must receive for the tone.
std::string tone_on_device(SDL_AudioFormat format, std::size_t channels) {
  const auto samples = tone();
  std::string bytes;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    if (channels == 1) {
      append_device_sample(bytes, format, static_cast<std::int16_t>((samples[i] + samples[i + 1]) / 2));
      continue;
    }
    append_device_sample(bytes, format, samples[i]);
    append_device_sample(bytes, format, samples[i + 1]);
    for (std::size_t c = 2; c < channels; ++c) {
      append_device_sample(bytes, format, 0);
    }
  }
  return bytes;
}

// Plays the tone and closes the output; the disk driver has then written it to `file`.
std::string play_tone_into(std::optional<AudioOutput> out, const std::filesystem::path& file,
                           SDL_AudioFormat format, std::size_t channels) {
  if (!out) {
    return "no output";
  }
  if (out->sample_rate != 48'000) {
    return "sample rate " + std::to_string(out->sample_rate);
  }
  push_samples(*out, tone());
  if (!wait_for_drain(*out, 0)) {
    return "the device never took the tone";
  }
  const std::weak_ptr<SampleQueue> queue = out->queue;
  out.reset();
  if (!queue.expired()) {
    return "the stream kept its share of the queue after release";
  }
  const std::string written = read_file(file);
  const std::string expected = tone_on_device(format, channels);
  if (std::search(written.begin(), written.end(), expected.begin(), expected.end()) == written.end()) {
    return "the tone is not in the device stream (" + std::to_string(written.size()) + " bytes)";
  }
  return "";
}

TEST_F(AudioOutputTest, DummyDriverRunsTheCallbackAndStopsOnRelease) {
  expect_clean(run_child({{"SDL_AUDIODRIVER", "dummy"}}, [] {
    for (int round = 0; round < 2; ++round) {  // a second open after release works as well
      auto out = open_audio_output();
      if (!out) {
        return std::string("no output");
      }
      if (out->sample_rate != 48'000) {
        return "sample rate " + std::to_string(out->sample_rate);
      }
      push_samples(*out, std::vector<std::int16_t>(9'600, 100));
      if (!wait_for_drain(*out, 9'600 - 2)) {
        return std::string("the callback never ran");
      }
      const std::weak_ptr<SampleQueue> queue = out->queue;
      out.reset();
      if (!queue.expired()) {
        return std::string("the stream kept its share of the queue after release");
      }
    }
    return std::string();
  }));
}

TEST_F(AudioOutputTest, DiskDriverReceivesTheToneThroughTheDefaultDevice) {
  const auto file = dir_ / "device.raw";
  // The driver, asked for nothing in particular, keeps 48 kHz signed 16-bit stereo.
  expect_clean(run_child(
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}, {"SDL_DISKAUDIODELAY", "2"}},
      [&] { return play_tone_into(open_audio_output(), file, AUDIO_S16SYS, 2); }));
}

TEST_F(AudioOutputTest, DiskDriverReceivesTheToneInEachDeviceFormat) {
  struct Case {
    const char* name;
    SDL_AudioFormat format;
    std::uint16_t channels;
  };
  for (const Case c : {Case{"s16 stereo", AUDIO_S16SYS, 2}, Case{"s32 six channels", AUDIO_S32SYS, 6},
                       Case{"u16 mono", AUDIO_U16SYS, 1}, Case{"f32 stereo", AUDIO_F32SYS, 2},
                       Case{"f32 six channels", AUDIO_F32SYS, 6}}) {
    SCOPED_TRACE(c.name);
    const auto file = dir_ / "device.raw";
    expect_clean(run_child(
        {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}, {"SDL_DISKAUDIODELAY", "2"}}, [&] {
          return play_tone_into(start_audio_output({48'000, c.format, c.channels}), file, c.format, c.channels);
        }));
  }
}

TEST_F(AudioOutputTest, FormatsWithoutAFillAndRefusedConfigurationsGiveNoOutput) {
  expect_clean(run_child({{"SDL_AUDIODRIVER", "dummy"}}, [] {
    const SDL_AudioFormat without_fill[] = {AUDIO_U8,     AUDIO_S8,     AUDIO_S16MSB, AUDIO_U16MSB,
                                            AUDIO_S32MSB, AUDIO_F32MSB, 0};
    for (const SDL_AudioFormat format : without_fill) {
      if (start_audio_output({48'000, format, 2})) {
        return "format " + std::to_string(format) + " gave an output";
      }
    }
    if (start_audio_output({48'000, AUDIO_S16SYS, 0}) || start_audio_output({0, AUDIO_S16SYS, 2}) ||
        start_audio_output({48'000, AUDIO_F32SYS, 9})) {
      return std::string("an impossible configuration gave an output");
    }
    return std::string();
  }));
}

TEST_F(AudioOutputTest, NoUsableDriverGivesNoOutputAndPrintsNothing) {
  struct Case {
    const char* name;
    Env env;
  };
  const Case cases[] = {
      {"unknown driver", {{"SDL_AUDIODRIVER", "quilm-no-such-driver"}}},
      // alsa-lib reports a missing device on stderr unless told otherwise.
      {"ALSA without the device", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "quilm-no-such-device"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_clean(run_child(c.env, [] {
      return open_audio_output() ? std::string("an output opened") : std::string();
    }));
  }
}

TEST_F(AudioOutputTest, DefaultDriversPrintNothing) {
  // Whatever this machine has (on one without a sound card SDL ends up in ALSA), the open
  // is silent and releasing what it gives is clean.
  expect_clean(run_child({}, [] {
    auto out = open_audio_output();
    out.reset();
    return std::string();
  }));
}

}  // namespace
}  // namespace quilm
