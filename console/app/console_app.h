#pragma once
// The console application: the state that lives from the first frame to the window's close,
// and everything it does once per displayed frame.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/app/load_channel.h"
#include "console/app/panels.h"
#include "console/audio/audio_output.h"
#include "console/controls/gamepads.h"
#include "console/controls/key_bindings.h"
#include "console/controls/touch_pad.h"
#include "console/emulator/core_handle.h"
#include "console/shell/shell_app.h"
#include "quilm/codec/codec.h"

namespace quilm {

inline constexpr std::size_t AUDIO_SCRATCH_SAMPLES = 4096;
inline constexpr std::chrono::nanoseconds FRAME_PERIOD_NS{16'742'706};
inline constexpr int MAX_FRAMES_PER_UPDATE = 3;
inline constexpr std::uint32_t FALLBACK_SAMPLE_RATE = 48'000;
inline constexpr std::chrono::milliseconds HAND_OFF_POLL_MS{250};
inline constexpr int SCREEN_WIDTH = 240;
inline constexpr int SCREEN_HEIGHT = 160;

struct Extent {
  float x, y;
};
// The window's inner size in logical points, and the buttons' inner margin in the touch
// variant of the toolbar (the theme's own margin is 4 x 1).
inline constexpr Extent WINDOW_INNER_SIZE{720.0f, 516.0f};
inline constexpr Extent TOUCH_BUTTON_MARGIN{14.0f, 8.0f};

// The console's clock for frame pacing. Tests swap in a clock they drive by hand.
using MonotonicClock = std::chrono::steady_clock;
using TimePoint = MonotonicClock::time_point;
TimePoint monotonic_now();
// Null restores the system's steady clock.
void set_monotonic_clock(TimePoint (*now)());

// One started cartridge with its emulator.
struct RunningGame {
  RunningGame(CoreHandle emulator, std::filesystem::path cartridge_path, std::string title,
              std::unique_ptr<Texture> screen, TimePoint next_frame);
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;
  // The emulator goes first so its context (and the battery save it writes back) is gone
  // before anything else of the game.
  ~RunningGame();

  CoreHandle emulator;
  std::filesystem::path cartridge_path;  // exactly as the load was requested
  std::string title;
  std::unique_ptr<Texture> screen;  // "screen", 240 x 160 RGBA
  TimePoint next_frame;
};

// The load in progress.
struct PendingLoad {
  PendingLoad(std::filesystem::path path, LoadReceiver receiver);
  PendingLoad(PendingLoad&&) = default;
  PendingLoad& operator=(PendingLoad&&) = default;
  ~PendingLoad();

  std::filesystem::path path;
  LoadReceiver receiver;
};

// Passes the loader's repaint request on to the window once there is one. A load that
// starts before the window exists (the command line's cartridge) gets its request through
// this; one made before the window is attached is passed on at the attach.
class RepaintRelay {
 public:
  void attach(std::shared_ptr<GuiContext> gui);
  void request();

 private:
  std::mutex lock_;
  std::shared_ptr<GuiContext> gui_;
  bool requested_ = false;
};

// A load started at process start, before the shell opens the window: its thread reads and
// decodes while SDL, the window, the GL context, the fonts and the audio device start up.
// create_app takes it over as the pending load.
struct EarlyLoad {
  std::filesystem::path path;
  LoadReceiver receiver;
  std::shared_ptr<RepaintRelay> relay;
};
EarlyLoad start_early_load(std::filesystem::path path);

// Key capture of the Controls page: idle, or waiting with the GBA key bit of the button
// that takes the next pressed key.
struct KeyCapture {
  bool waiting = false;
  std::uint32_t bit = 0;

  static KeyCapture idle() { return {}; }
  static KeyCapture waiting_for(std::uint32_t bit) { return {true, bit}; }
  bool is_waiting_for(std::uint32_t b) const { return waiting && bit == b; }
  friend bool operator==(const KeyCapture&, const KeyCapture&) = default;
};

// A platform's own file picker, for a mode in which the console shows no dialog of its own:
// the chosen cartridge comes back as a path written into a request file.
class PickerOpener {
 public:
  virtual ~PickerOpener() = default;
  virtual void open_picker() = 0;
};

struct HandOff {
  std::unique_ptr<PickerOpener> opener;
  std::filesystem::path request_file;  // its whole text names a cartridge
};

// What the toolbar's buttons and F5/F9 ask for in this frame; carried out after the toolbar.
struct ToolbarActions {
  bool open = false;
  bool controls = false;
  bool close = false;
  bool save = false;
  bool load = false;
};

// The outcome of a save-state operation as the message lines show it.
struct Outcome {
  bool success;
  std::string text;
  static Outcome succeeded(std::string text) { return {true, std::move(text)}; }
  static Outcome failed(std::string text) { return {false, std::move(text)}; }
};

class ConsoleApp : public ShellApp {
 public:
  explicit ConsoleApp(std::optional<AudioOutput> audio);
  ConsoleApp(const ConsoleApp&) = delete;
  ConsoleApp& operator=(const ConsoleApp&) = delete;
  ~ConsoleApp() override;

  // The shell's side.
  void update(GuiContext& gui) override;
  void save_settings(ShellStorage& storage) override;
  std::chrono::nanoseconds autosave_period() const override;
  bool keep_ui_memory() const override;

  // Start-up.
  void apply_stored_bindings(std::string_view text);
  void set_gamepads(GamepadReaderHandle reader);
  void report_result(Outcome outcome, std::string_view context);

  // Loading. The GUI handle is the shell's shared one; the loader thread keeps a copy.
  void start_loading(std::filesystem::path path, std::shared_ptr<GuiContext> gui);
  // The same for a load whose thread already runs (start_early_load).
  void adopt_load(EarlyLoad load, std::shared_ptr<GuiContext> gui);

  // The running game.
  void start_game(GuiContext& gui, Bytes rom, std::filesystem::path cartridge_path);
  void end_game();
  void close_game(GuiContext& gui);

  // Save states of the running game.
  void save_state_file();
  void load_state_file();

  // Pages.
  // The game page, in the area below the toolbar.
  void emulation_step(GuiContext& gui, const PanelArea& area);
  void show_game_view();
  void show_toolbar(GuiContext& gui, ToolbarActions& actions) const;
  void show_controls_page(GuiContext& gui);
  void show_welcome_panel(GuiContext& gui) const;

  // Fields, in the order they are released.
  std::optional<RunningGame> game;
  std::optional<PendingLoad> pending;
  std::optional<std::string> error;
  std::optional<std::string> info;
  std::optional<AudioOutput> audio;
  std::vector<std::int16_t> audio_scratch;
  GamepadReaderHandle gamepads;
  KeyBindings bindings;
  KeyCapture capture;
  bool controls_open = false;
  std::optional<TouchPad> touch;
  std::optional<HandOff> hand_off;

  // The shell's shared context handle (the same context that update is given), kept for the
  // loader threads, which may outlive a frame. It holds no resource of the console's own.
  std::shared_ptr<GuiContext> gui_handle;

 private:
  void poll_pending_load(GuiContext& gui);
  void poll_hand_off(GuiContext& gui);
  void run_key_capture(GuiContext& gui);
  void open_cartridge(GuiContext& gui);
};

// The creator the shell calls once: with the command line's cartridge as a path (its load
// starts here), or as a load that started before the window (what the process entry does).
std::unique_ptr<ShellApp> create_app(CreationContext& context,
                                     std::optional<std::filesystem::path> cartridge_path);
std::unique_ptr<ShellApp> create_app(CreationContext& context, std::optional<EarlyLoad> early_load);
std::string stored_bindings_text(ShellStorage* storage);

// Puts the emulator's newest picture into the (opaque) screen texture.
void present_picture(const CoreHandle& emulator, Texture& screen);

// The first dropped file of this frame that has a path.
std::optional<std::filesystem::path> dropped_cartridge_path(const InputSnapshot& input);

// Turns a cartridge path into ROM bytes; runs on the loader thread.
LoadResult load_cartridge(const std::filesystem::path& path);
void load_cartridge_worker(LoadSender sender, std::filesystem::path path,
                           std::shared_ptr<RepaintRelay> relay);
// The file name that the suffix rule looks at, or nothing for a path without one.
std::optional<std::string> cartridge_file_name(const std::filesystem::path& path);
bool has_cartridge_suffix(std::string_view file_name);
inline constexpr std::string_view CARTRIDGE_SUFFIXES[] = {".fasta",    ".fa",    ".fna",
                                                          ".fasta.gz", ".fa.gz", ".fna.gz"};

std::filesystem::path side_file_path(const std::filesystem::path& cartridge_path, std::string_view ext);

// The largest rectangle of aspect 3:2 centred in r. A NaN side gives way to the other, and
// the height always follows from the width.
struct ScreenRect {
  float min_x, min_y, max_x, max_y;
};
struct ScreenSize {
  float width, height;
};
inline constexpr float SCREEN_ASPECT = 1.5f;
ScreenSize fit_screen_size(float width, float height);
ScreenRect fit_screen_rect(ScreenRect r);

}  // namespace quilm
