// The application object, its creation by the shell and the persistence of the key bindings.
#include <functional>
#include <utility>

#include "console/app/console_app.h"
#include "console/trace/startup_trace.h"

namespace quilm {
namespace {
constexpr std::string_view BINDINGS_KEY = "key_bindings";
}

ConsoleApp::ConsoleApp(std::optional<AudioOutput> audio_output)
    : audio(std::move(audio_output)),
      audio_scratch(AUDIO_SCRATCH_SAMPLES, 0),
      bindings(KeyBindings::defaults()),
      capture(KeyCapture::idle()) {}

ConsoleApp::~ConsoleApp() {
  // The emulator goes first; a loader still running then finds its result refused.
  game.reset();
  pending.reset();
  error.reset();
  info.reset();
  audio.reset();
  std::vector<std::int16_t>().swap(audio_scratch);
  gamepads.reset();
  touch.reset();
  hand_off.reset();
}

std::chrono::nanoseconds ConsoleApp::autosave_period() const { return std::chrono::seconds(30); }

bool ConsoleApp::keep_ui_memory() const { return true; }

void ConsoleApp::save_settings(ShellStorage& storage) {
  storage.write_entry(BINDINGS_KEY, serialize_bindings(bindings));
}

void ConsoleApp::apply_stored_bindings(std::string_view text) { bindings = parse_bindings(text); }

void ConsoleApp::set_gamepads(GamepadReaderHandle reader) { gamepads = std::move(reader); }

void ConsoleApp::report_result(Outcome outcome, std::string_view context) {
  if (outcome.success) {
    info = std::move(outcome.text);
    error.reset();
  } else {
    info.reset();
    std::string line;
    line.reserve(context.size() + 2 + outcome.text.size());
    line.append(context).append(": ").append(outcome.text);
    error = std::move(line);
  }
}

std::string stored_bindings_text(ShellStorage* storage) {
  if (storage == nullptr) return {};
  return storage->read_entry(BINDINGS_KEY).value_or(std::string());
}

namespace {

// The cartridge's load is the longest step of start-up and needs nothing else: it starts
// before the audio device opens and runs beside it.
//
// The gamepads open before the audio device: SDL's hint list has no lock, the controller
// subsystem adds entries to it as it starts, and the audio thread reads it as it starts.
std::unique_ptr<ShellApp> create_app(CreationContext& context,
                                     const std::function<void(ConsoleApp&)>& start_load) {
  auto app = std::make_unique<ConsoleApp>(std::nullopt);
  app->gui_handle = context.gui;
  start_load(*app);
  GamepadReaderHandle gamepads = open_gamepads();
  mark_startup("gamepads");
  app->audio = open_audio_output();
  mark_startup("audio");
  {
    std::string text = stored_bindings_text(context.storage);
    app->apply_stored_bindings(text);
    app->set_gamepads(std::move(gamepads));
  }
  return app;
}

}  // namespace

std::unique_ptr<ShellApp> create_app(CreationContext& context,
                                     std::optional<std::filesystem::path> cartridge_path) {
  return create_app(context, [&](ConsoleApp& app) {
    if (cartridge_path) app.start_loading(std::move(*cartridge_path), context.gui);
  });
}

std::unique_ptr<ShellApp> create_app(CreationContext& context, std::optional<EarlyLoad> early_load) {
  return create_app(context, [&](ConsoleApp& app) {
    if (early_load) app.adopt_load(std::move(*early_load), context.gui);
  });
}

}  // namespace quilm
