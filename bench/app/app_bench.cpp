// What the console adds to every emulated frame (picture copy, sound push, texture
// replace, the ImGui frame of the game page) beside what the core's run_frame costs, on
// arm.gba, in the same run: the parts measured one by one, and the whole update that runs
// one frame minus the core's frame and sound. The texture here is a copy in memory, as the
// shell's upload source; the upload itself is the graphics driver's.
#include <benchmark/benchmark.h>
#include <SDL2/SDL_audio.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/app/console_app.h"
#include "test_roms.h"

namespace {

using namespace quilm;

constexpr std::chrono::nanoseconds PERIOD{16'742'706};

Bytes arm_rom() {
  std::ifstream in(std::filesystem::path(test_roms::GBA_TESTS_DIR) / "arm.gba", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys change every few frames, as under a player's hands.
std::uint32_t keys_for(std::int64_t frame) { return static_cast<std::uint32_t>(frame >> 3) & 0x3FF; }

// A texture kept in memory, as the shell's staging copy before its upload.
class MemoryTexture : public Texture {
 public:
  explicit MemoryTexture(std::span<const std::uint8_t> rgba) : pixels_(rgba.begin(), rgba.end()) {}
  void replace(std::span<const std::uint8_t> rgba) override { std::memcpy(pixels_.data(), rgba.data(), rgba.size()); }
  ImTextureID id() const override { return const_cast<std::uint8_t*>(pixels_.data()); }
  int width() const override { return 240; }
  int height() const override { return 160; }

 private:
  std::vector<std::uint8_t> pixels_;
};

class BenchGui : public GuiContext {
 public:
  const InputSnapshot& input() const override { return snapshot; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::nanoseconds) override {}
  void set_window_title(const std::string&) override {}
  void clear_keyboard_focus() override {}
  std::unique_ptr<Texture> create_texture(const std::string&, int, int, std::span<const std::uint8_t> rgba,
                                          TextureAlpha) override {
    return std::make_unique<MemoryTexture>(rgba);
  }
  std::optional<std::filesystem::path> open_file_dialog(const std::string&, std::span<const std::string_view>) override {
    return std::nullopt;
  }
  ImFont* heading_font() override { return ImGui::GetIO().Fonts->Fonts[0]; }
  InputSnapshot snapshot;
};

TimePoint fake_now{std::chrono::seconds(1)};

struct Console {
  Console() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(720, 516);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    set_monotonic_clock([] { return fake_now; });

    // Sound goes to a queue that the benchmark empties, not to the dummy device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::optional<AudioOutput> output = start_audio_output(AudioDeviceConfig{48'000, AUDIO_S16SYS, 2});
    if (output) {
      queue = std::make_shared<SampleQueue>();
      output->queue = queue;
    }
    app = std::make_unique<ConsoleApp>(std::move(output));
    gui = std::make_shared<BenchGui>();
    app->gui_handle = gui;
    app->start_game(*gui, arm_rom(), std::filesystem::temp_directory_path() / "quilm-app-bench.fa");
  }
  ~Console() {
    app.reset();
    std::filesystem::remove(std::filesystem::temp_directory_path() / "quilm-app-bench.sav");
    set_monotonic_clock(nullptr);
    ImGui::DestroyContext();
  }
  void update() {
    ImGui::NewFrame();
    app->update(*gui);
    ImGui::Render();
    if (queue) {
      std::lock_guard guard(queue->lock);
      queue->samples.drop_front(queue->samples.size());
    }
  }

  std::shared_ptr<SampleQueue> queue;
  std::shared_ptr<BenchGui> gui;
  std::unique_ptr<ConsoleApp> app;
};

void core_run_frame(benchmark::State& state) {
  Console console;
  CoreHandle& core = console.app->game->emulator;
  std::int64_t frame = 0;
  for (auto _ : state) core.run_frame(keys_for(frame++));
}

// One update that runs exactly one emulated frame: the whole per-frame path, core included.
void console_update_one_frame(benchmark::State& state) {
  Console console;
  if (!console.queue) return state.SkipWithError("no dummy audio device");
  std::int64_t frame = 0;
  for (auto _ : state) {
    console.gui->snapshot.held = HeldKeys(keys_for(frame++));
    fake_now += PERIOD;
    console.update();
  }
}

// What the core does in that update: the frame and its sound.
void core_run_frame_and_read_audio(benchmark::State& state) {
  Console console;
  CoreHandle& core = console.app->game->emulator;
  std::vector<std::int16_t>& scratch = console.app->audio_scratch;
  std::int64_t frame = 0;
  for (auto _ : state) {
    core.run_frame(keys_for(frame++));
    benchmark::DoNotOptimize(core.read_audio(scratch, 48'000));
  }
}

// The console's pieces one by one: the picture into the texture, one frame's sound into
// the queue.
void present_picture_to_texture(benchmark::State& state) {
  Console console;
  console.update();
  for (auto _ : state) present_picture(console.app->game->emulator, *console.app->game->screen);
}

void push_one_frame_of_sound(benchmark::State& state) {
  Console console;
  if (!console.queue) return state.SkipWithError("no dummy audio device");
  CoreHandle& core = console.app->game->emulator;
  core.run_frame(0);
  core.run_frame(0);
  std::vector<std::int16_t>& scratch = console.app->audio_scratch;
  const std::size_t frames = core.read_audio(scratch, 48'000);
  for (auto _ : state) {
    push_samples(*console.app->audio, std::span<const std::int16_t>(scratch.data(), 2 * frames));
    std::lock_guard guard(console.queue->lock);
    console.queue->samples.drop_front(console.queue->samples.size());
  }
}

// The same update when no frame is due: the ImGui frame of the game page alone.
void console_update_no_frame(benchmark::State& state) {
  Console console;
  console.update();
  for (auto _ : state) console.update();
}

// Dear ImGui's own frame with nothing in it, for reference.
void imgui_empty_frame(benchmark::State& state) {
  Console console;
  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::Render();
  }
}

BENCHMARK(core_run_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(core_run_frame_and_read_audio)->Unit(benchmark::kMicrosecond);
BENCHMARK(console_update_one_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(present_picture_to_texture)->Unit(benchmark::kMicrosecond);
BENCHMARK(push_one_frame_of_sound)->Unit(benchmark::kMicrosecond);
BENCHMARK(console_update_no_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(imgui_empty_frame)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the summary.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      times[name] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) times[name + "." + counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // microseconds; the median when repeated
};

}  // namespace

int main(int argc, char** argv) {
  // The share is a difference of two close figures: measure them interleaved, many times,
  // and compare medians. Flags given on the command line still win.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto& t = recorder.times;
  auto has = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (!t.count(name)) return false;
    }
    return true;
  };
  if (has({"core_run_frame", "present_picture_to_texture", "push_one_frame_of_sound", "console_update_no_frame",
           "imgui_empty_frame"})) {
    const double run_frame = t["core_run_frame"];
    const double parts = t["present_picture_to_texture"] + t["push_one_frame_of_sound"] + t["console_update_no_frame"];
    std::printf("\nrun_frame on arm.gba: %.1f us\n", run_frame);
    std::printf("console's own cost per emulated frame, its parts measured one by one: %.1f us = %.2f %%\n"
                "  picture into texture %.2f us, sound push %.2f us, ImGui frame of the game page %.2f us"
                " (an empty ImGui frame: %.2f us)\n",
                parts, 100.0 * parts / run_frame, t["present_picture_to_texture"], t["push_one_frame_of_sound"],
                t["console_update_no_frame"], t["imgui_empty_frame"]);
  }
  if (has({"core_run_frame", "console_update_one_frame", "core_run_frame_and_read_audio"})) {
    const double whole = t["console_update_one_frame"] - t["core_run_frame_and_read_audio"];
    std::printf("whole update minus the core's frame and sound (cache effects included): %.1f us = %.2f %%\n",
                whole, 100.0 * whole / t["core_run_frame"]);
  }
  benchmark::Shutdown();
  return 0;
}
