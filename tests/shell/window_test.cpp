// The real window under Xvfb: frames, repaints, saving and the file dialog.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "console/shell/shell_app.h"
#include "console/shell/shell_internal.h"
#include "tests/shell/temp_folder.h"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScopedEnv;
using test::TempFolder;

// The title, the size in points and a flag set to true; frames and the saved window entry are
// checked against 720 by 516.
const WindowOptions OPTIONS{"QUILM Console", 720, 516, true};

// Posts the event a closed window sends; SDL_PushEvent may be called from any thread, so the
// helper threads use it to end a run.
void push_quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// Raw bytes of the file; a file that cannot be opened gives an empty string, so a search in it
// finds nothing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An app whose behaviour each test fills in. Records the shell's calls in order.
struct ScriptedApp : ShellApp {
  // Called after the toolbar is drawn with the count of earlier updates, so the first update sees
  // frame 0.
  std::function<void(GuiContext&, int frame)> on_update;
  std::function<void(ShellStorage&)> on_save;
  std::function<void()> on_exit_call;
  std::chrono::nanoseconds autosave = 30s;
  // Both point into the ShellRun, which outlives the app; run sets them before the script fills in
  // the hooks.
  std::vector<std::string>* calls = nullptr;
  // Atomic because helper threads read the count while the UI thread raises it.
  std::atomic<int>* updates = nullptr;
  int frame = 0;

  void pre_update(GuiContext&) override { calls->push_back("pre_update"); }
  void update(GuiContext& gui) override {
    calls->push_back("update");
    ++*updates;
    // A toolbar and a central panel, as the console draws them.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // Full width and 40 points high; the central windows the tests draw start at y 40, just below
    // it.
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x, 40));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Button("Open cartridge");
    ImGui::End();
    if (on_update) on_update(gui, frame);
    ++frame;
  }
  void save_settings(ShellStorage& storage) override {
    calls->push_back("save_settings");
    if (on_save) on_save(storage);
  }
  void on_exit() override {
    calls->push_back("on_exit");
    if (on_exit_call) on_exit_call();
  }
  std::chrono::nanoseconds autosave_period() const override { return autosave; }
  // Always true here; the first test expects the toolbar's window among the stored UI memory.
  bool keep_ui_memory() const override { return true; }
};

// What one run leaves for the test to check after run_shell has returned.
struct ShellRun {
  std::vector<std::string> calls;
  std::atomic<int> updates = 0;
  // Shared so a helper thread can hold the context and ask it for a repaint from outside the
  // frame.
  std::shared_ptr<GuiContext> gui;
  // Copied from the creation context; null when the shell runs without a store.
  ShellStorage* storage = nullptr;
  // Stays false when the window fails to start and the creation callback never runs.
  bool created = false;
};

// Returns run_shell's error text, empty on success; the callback records the context, wires the
// app to the record and lets script set the hooks before the shell first calls the app.
std::string run(ShellRun& record, const std::function<void(ScriptedApp&)>& script) {
  return run_shell("QUILM Console", OPTIONS, [&](CreationContext& context) {
    record.created = true;
    record.gui = context.gui;
    record.storage = context.storage;
    auto app = std::make_unique<ScriptedApp>();
    app->calls = &record.calls;
    app->updates = &record.updates;
    script(*app);
    return app;
  });
}

// Drops the per-frame calls, leaving the saves and on_exit in their order.
std::vector<std::string> without_frames(const std::vector<std::string>& calls) {
  std::vector<std::string> rest;
  for (const auto& call : calls) {
    if (call != "pre_update" && call != "update") rest.push_back(call);
  }
  return rest;
}

TEST(ShellWindow, RunsFramesAndSavesInOrderWhenTheWindowCloses) {
  TempFolder config;
  // The store then lives at config/QUILM Console/settings.json, inside the temporary folder.
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  fs::path file = config.path() / "QUILM Console" / "settings.json";
  ShellRun record;
  std::string title_seen;
  ImVec2 display_size;
  bool heading_is_its_own = false;
  bool file_flushed_before_exit = false;
  // Owned outside the app so on_exit can release it while the GL context still exists.
  std::unique_ptr<Texture> texture;

  std::string error = run(record, [&](ScriptedApp& app) {
    app.on_update = [&](GuiContext& gui, int frame) {
      if (frame == 0) {
        display_size = ImGui::GetIO().DisplaySize;
        heading_is_its_own = gui.heading_font() != ImGui::GetFont();
        gui.set_window_title("QUILM Console - TITLE");
        // Four bytes for each pixel: 240 × 160 × 4 = 153600 zero bytes.
        std::vector<std::uint8_t> black(240 * 160 * 4, 0);
        texture = gui.create_texture("screen", 240, 160, black, TextureAlpha::FromImage);
      }
      if (frame == 1) {
        // Read a frame after the title was set, from the window SDL reports as current.
        title_seen = SDL_GetWindowTitle(SDL_GL_GetCurrentWindow());
        std::vector<std::uint8_t> grey(240 * 160 * 4, 128);
        texture->replace(grey);
      }
      ImGui::SetNextWindowPos(ImVec2(0, 40));
      ImGui::SetNextWindowSize(ImVec2(display_size.x, display_size.y - 40));
      ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::PushFont(gui.heading_font());
      ImGui::TextUnformatted("QUILM Console");
      ImGui::PopFont();
      ImGui::Image(texture->id(), ImVec2(240, 160));
      ImGui::End();
      // Frames 0, 1 and 2 ask for another and frame 3 posts quit, so at least four frames run and
      // the log holds at least eight calls.
      if (frame < 3) {
        gui.request_repaint();
      } else {
        push_quit();
      }
    };
    app.on_save = [&](ShellStorage& storage) {
      // The shell's own entries are written before the app's.
      EXPECT_TRUE(storage.read_entry(WINDOW_ENTRY).has_value());
      EXPECT_TRUE(storage.read_entry(UI_MEMORY_ENTRY).has_value());
      storage.write_entry("key_bindings", "Up=W");
    };
    app.on_exit_call = [&] {
      // The store was flushed before on_exit.
      file_flushed_before_exit = read_text(file).find("Up=W") != std::string::npos;
      texture.reset();  // textures go while the GL context is alive
    };
  });

  ASSERT_EQ(error, "");
  ASSERT_NE(record.storage, nullptr);
  EXPECT_EQ(display_size.x, 720);
  EXPECT_EQ(display_size.y, 516);
  EXPECT_TRUE(heading_is_its_own);
  EXPECT_EQ(title_seen, "QUILM Console - TITLE");
  EXPECT_TRUE(file_flushed_before_exit);
  // pre_update then update on every frame; one save at the end, then on_exit.
  ASSERT_GE(record.calls.size(), 8u);
  // The bound skips the last two calls: with four frames the log has 10 entries and i takes 0, 2,
  // 4 and 6, checking the frame pairs only.
  for (std::size_t i = 0; i + 2 < record.calls.size(); i += 2) {
    EXPECT_EQ(record.calls[i], "pre_update");
    EXPECT_EQ(record.calls[i + 1], "update");
  }
  EXPECT_EQ(without_frames(record.calls), (std::vector<std::string>{"save_settings", "on_exit"}));

  auto doc = nlohmann::json::parse(read_text(file));
  EXPECT_EQ(doc["key_bindings"], "Up=W");
  // The window entry is JSON text inside a string, so it is parsed a second time.
  auto window = nlohmann::json::parse(doc[WINDOW_ENTRY].get<std::string>());
  EXPECT_EQ(window["width"], 720);
  EXPECT_EQ(window["height"], 516);
  // The toolkit's own memory text names the toolbar window in a section header.
  EXPECT_NE(doc[UI_MEMORY_ENTRY].get<std::string>().find("[Window][toolbar]"), std::string::npos);
}

TEST(ShellWindow, SavesWhenTheAutosavePeriodHasPassed) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  ShellRun record;
  ASSERT_EQ(run(record,
                [](ScriptedApp& app) {
                  app.autosave = 0ns;  // any time at all is more than that
                  app.on_update = [](GuiContext& gui, int frame) {
                    if (frame < 2) {
                      gui.request_repaint();
                    } else {
                      push_quit();
                    }
                  };
                }),
            "");
  // A save after each of the three frames, then the one at the end.
  EXPECT_EQ(without_frames(record.calls),
            (std::vector<std::string>{"save_settings", "save_settings", "save_settings", "save_settings",
                                      "on_exit"}));
}

TEST(ShellWindow, RunsWithoutAStoreWhenItsFolderCannotBeCreated) {
  TempFolder config;
  // A plain file stands where the config folder should be.
  std::ofstream(config.path() / "file") << "x";
  // The shell's store folder would have to go under a file, so it cannot be made.
  ScopedEnv xdg("XDG_CONFIG_HOME", (config.path() / "file").c_str());
  ShellRun record;
  ASSERT_EQ(run(record, [](ScriptedApp& app) { app.on_update = [](GuiContext&, int) { push_quit(); }; }), "");
  EXPECT_TRUE(record.created);
  EXPECT_EQ(record.storage, nullptr);
  // No save is attempted without a store, yet on_exit is still called.
  EXPECT_EQ(without_frames(record.calls), (std::vector<std::string>{"on_exit"}));
}

TEST(ShellWindow, StoredWindowSizeAndToolkitMemoryComeBack) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  fs::create_directories(config.path() / "QUILM Console");
  // A stored size unlike the default, and toolkit memory for a window no frame draws.
  nlohmann::json stored = {{WINDOW_ENTRY, R"({"width":800,"height":600,"maximized":false})"},
                           {UI_MEMORY_ENTRY, "[Window][remembered]\nPos=10,20\nSize=30,40\nCollapsed=0\n"}};
  std::ofstream(config.path() / "QUILM Console" / "settings.json") << stored.dump();
  ShellRun record;
  ImVec2 size;
  bool remembered = false;
  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext&, int) {
                    size = ImGui::GetIO().DisplaySize;
                    // A stored window is looked up by the hash of its name; finding it means the
                    // stored text was loaded before the first frame.
                    remembered = ImGui::FindWindowSettings(ImHashStr("remembered")) != nullptr;
                    push_quit();
                  };
                }),
            "");
  EXPECT_EQ(size.x, 800);
  EXPECT_EQ(size.y, 600);
  EXPECT_TRUE(remembered);
}

// Counts updates while a helper thread acts at set times, then closes the window.
struct Timeline {
  // Minus one until the helper thread records the update count at that moment.
  std::atomic<int> at_idle_end = -1;
  std::atomic<int> after_request = -1;
};

TEST(ShellWindow, IdleWindowDrawsNothingUntilAskedFromAnyThread) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  ShellRun record;
  Timeline timeline;
  std::mutex mutex;
  std::vector<Clock::time_point> frame_times;
  Clock::time_point delayed_asked{};
  std::thread driver;

  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext& gui, int frame) {
                    std::lock_guard lock(mutex);
                    frame_times.push_back(Clock::now());
                    // Only frame 0 asks for the delayed repaint and starts the helper thread.
                    if (frame != 0) return;
                    delayed_asked = Clock::now();
                    gui.request_repaint_after(300ms);
                    // A copy of the shared pointer, so the thread owns a reference to the context
                    // for as long as it runs.
                    auto shared = record.gui;
                    // Waits 1.5 s with nothing asked but the delayed repaint, asks from this
                    // thread, then counts again 0.5 s later.
                    driver = std::thread([&record, &timeline, shared] {
                      std::this_thread::sleep_for(1500ms);
                      timeline.at_idle_end = record.updates.load();
                      shared->request_repaint();  // as the loader thread does
                      std::this_thread::sleep_for(500ms);
                      timeline.after_request = record.updates.load();
                      push_quit();
                    });
                  };
                }),
            "");
  driver.join();

  // The first frames, those after the window's own events and the delayed repaint: a
  // handful. A loop that spins or paces itself without need draws about 90 in that time.
  EXPECT_LE(timeline.at_idle_end, 12);
  EXPECT_GT(timeline.after_request, timeline.at_idle_end);
  bool delayed_frame = false;
  // A frame between 290 ms and 1500 ms after the ask can only come from the delayed request, since
  // the helper thread asks at 1500 ms.
  for (auto t : frame_times) delayed_frame |= t >= delayed_asked + 290ms && t < delayed_asked + 1500ms;
  EXPECT_TRUE(delayed_frame);
}

TEST(ShellWindow, ContinuousRepaintsFollowTheDisplayRate) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  ShellRun record;
  std::thread driver;
  std::atomic<int> in_one_second = 0;
  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext& gui, int frame) {
                    // Every frame asks for the next, so the loop never idles.
                    gui.request_repaint();
                    if (frame != 0) return;
                    // Counts the updates made during one second on another thread, then ends the
                    // run.
                    driver = std::thread([&] {
                      int start = record.updates.load();
                      std::this_thread::sleep_for(1s);
                      in_one_second = record.updates.load() - start;
                      push_quit();
                    });
                  };
                }),
            "");
  driver.join();
  // Xvfb has no vsync: without pacing of its own the loop runs hundreds of frames a second.
  SDL_DisplayMode mode{};
  // Kept at 60 when no display mode can be read.
  double hz = 60;
  // A separate SDL start after the shell has closed, only to read the display's refresh rate.
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    SDL_Quit();
  }
  EXPECT_GT(in_one_second, 5);
  // At 60 Hz the bound is 90 frames a second.
  EXPECT_LT(in_one_second, 1.5 * hz);
}


// Runs a shell command line of xdotool steps; the test's display is the window's.
void xdo(const std::string& steps) { EXPECT_EQ(std::system(steps.c_str()), 0) << steps; }

TEST(ShellWindow, ScaledDesktopKeepsTheLayoutInPoints) {
  // What a desktop at 120 dpi publishes; the window is then 1.25 pixels per point.
  xdo("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t120\n'");
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  ShellRun record;
  ImVec2 size;
  ImVec2 framebuffer_scale;
  int pixels_w = 0;
  int pixels_h = 0;
  float heading_pixels = 0;
  float heading_points = 0;
  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext& gui, int) {
                    size = ImGui::GetIO().DisplaySize;
                    framebuffer_scale = ImGui::GetIO().DisplayFramebufferScale;
                    // The window's size in pixels, next to the toolkit's display size in points.
                    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &pixels_w, &pixels_h);
                    heading_pixels = gui.heading_font()->FontSize;
                    ImGui::PushFont(gui.heading_font());
                    heading_points = ImGui::GetFontSize();
                    ImGui::PopFont();
                    push_quit();
                  };
                }),
            "");
  // Removed so later tests see a desktop without the 120 dpi setting.
  xdo("xprop -root -remove RESOURCE_MANAGER");
  // 720 × 1.25 = 900 and 516 × 1.25 = 645.
  EXPECT_EQ(pixels_w, 900);
  EXPECT_EQ(pixels_h, 645);
  EXPECT_FLOAT_EQ(size.x, 720);
  EXPECT_FLOAT_EQ(size.y, 516);
  EXPECT_FLOAT_EQ(framebuffer_scale.x, 1.25f);
  // Glyphs are made at the pixel size, laid out at the point size.
  EXPECT_FLOAT_EQ(heading_pixels, HEADING_FONT_SIZE * 1.25f);
  EXPECT_FLOAT_EQ(heading_points, HEADING_FONT_SIZE);
}

TEST(ShellWindow, ClicksStillWorkWhileKeyboardFocusIsClearedEveryFrame) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  ShellRun record;
  std::atomic<int> click_x = -1;
  std::atomic<int> click_y = -1;
  std::atomic<int> clicks = 0;
  // Starts true and is only ANDed, so a single frame with focus held fails the test.
  bool focus_left = true;
  std::thread driver;
  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext& gui, int frame) {
                    ImGui::SetNextWindowPos(ImVec2(0, 40));
                    ImGui::SetNextWindowSize(ImVec2(300, 100));
                    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
                    if (ImGui::Button("Close")) ++clicks;
                    ImVec2 min = ImGui::GetItemRectMin();
                    ImVec2 max = ImGui::GetItemRectMax();
                    ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
                    ImGui::End();
                    // As the game page does on every update.
                    gui.clear_keyboard_focus();
                    // A button held by the mouse stays active until released; nothing else does.
                    if (clicks > 0 && !ImGui::IsAnyMouseDown()) {
                      // Zero in both means no item holds keyboard navigation or stays active after
                      // the button was released.
                      focus_left = focus_left && GImGui->NavId == 0 && GImGui->ActiveId == 0;
                    }
                    if (frame != 0) return;
                    // The button's centre, handed to the helper thread through atomics.
                    click_x = static_cast<int>(centre.x);
                    click_y = static_cast<int>(centre.y);
                    driver = std::thread([&] {
                      // Finds the window by its exact title, moves onto the button, and clicks
                      // twice with pauses between, expecting two counted clicks.
                      xdo("id=$(timeout 10 xdotool search --sync --onlyvisible --name '^QUILM Console$' | head -n 1) && "
                          "xdotool mousemove --window $id --sync " + std::to_string(click_x) + " " +
                          std::to_string(click_y) + " && sleep 0.2 && xdotool click 1 && sleep 0.2 && "
                          "xdotool click 1 && sleep 0.3");
                      push_quit();
                    });
                  };
                }),
            "");
  driver.join();
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(focus_left);
}

TEST(ShellWindow, FileDialogGivesThePickedPathOrNothingAndTheWindowGoesOn) {
  TempFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  // The suffix is upper case while every name in extensions is lower case.
  fs::path cartridge = config.path() / "game.FASTA.GZ";
  std::ofstream(cartridge) << ">x\n";
  // Without a portal GTK shows its own dialog, titled after the program.
  std::string dialog = std::string("timeout 10 xdotool search --sync --onlyvisible --name '^") +
                       program_invocation_short_name + "$' | head -n 1";
  std::string window = "timeout 10 xdotool search --sync --onlyvisible --name '^QUILM Console$' | head -n 1";

  ShellRun record;
  std::vector<std::optional<fs::path>> picked;
  bool z_pressed = false;
  bool z_held = false;
  std::atomic<bool> dialogs_done = false;
  std::thread driver;
  const KeyCode z = *key_from_name("Z");
  std::string_view extensions[] = {"gz", "fasta", "fa", "fna"};

  ASSERT_EQ(run(record,
                [&](ScriptedApp& app) {
                  app.on_update = [&](GuiContext& gui, int frame) {
                    // Repeats are skipped, so only a real press of Z counts.
                    for (const KeyPress& press : gui.input().key_presses) z_pressed |= press.key == z && !press.repeat;
                    z_held |= gui.input().held[z];
                    if (frame == 0) {
                      driver = std::thread([&] {
                        // Escape cancels the first dialog. On a busy machine the search can
                        // still name the first dialog's window while it goes away: look again
                        // until a live one takes the focus.
                        std::string focus_dialog = "ok=0; for try in 1 2 3 4 5; do id=$(" + dialog +
                                                   ") && sleep 1 && xdotool windowfocus --sync $id 2>/dev/null && "
                                                   "{ ok=1; break; }; sleep 0.5; done; [ $ok = 1 ]";
                        xdo(focus_dialog + " && xdotool key Escape");
                        // A typed path answers the second.
                        xdo(focus_dialog + " && xdotool key ctrl+l && "
                            "sleep 0.3 && xdotool key ctrl+a BackSpace && xdotool type --delay 20 '" +
                            cartridge.string() + "' && sleep 0.5 && xdotool key Return");
                        // Then, once the dialog has returned, the console's window still takes keys.
                        while (!dialogs_done) std::this_thread::sleep_for(10ms);
                        // Waits until both dialogs have returned, then presses Z in the console's
                        // window.
                        xdo("id=$(" + window + ") && xdotool windowfocus --sync $id keydown z && sleep 0.3 && "
                            "xdotool keyup z && sleep 0.3");
                        push_quit();
                      });
                      // Each call holds the UI thread inside frame 0 until the helper thread
                      // answers it; the cancelled first one gives nullopt.
                      picked.push_back(gui.open_file_dialog("FASTA cartridge", extensions));
                      picked.push_back(gui.open_file_dialog("FASTA cartridge", extensions));
                      dialogs_done = true;
                    }
                  };
                }),
            "");
  driver.join();
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], std::nullopt);
  EXPECT_EQ(picked[1], cartridge);
  EXPECT_TRUE(z_pressed);
  EXPECT_TRUE(z_held);
}

TEST(ShellWindow, StartFailureIsDescribedNotPrinted) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* error;
  };
  const Case cases[] = {
      {":9999", nullptr, "cannot open a window: cannot connect to X display :9999"},
      {nullptr, nullptr, "cannot open a window: no display is set (DISPLAY or WAYLAND_DISPLAY)"},
      {"", "", "cannot open a window: no display is set (DISPLAY or WAYLAND_DISPLAY)"},
  };
  for (const Case& c : cases) {
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    // Cleared so a forced video driver in the environment cannot change the error returned.
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ShellRun record;
    // Both streams are captured so the test can require that a failed start prints nothing.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string error = run(record, [](ScriptedApp&) {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, c.error);
    // A failed start never calls the creation callback.
    EXPECT_FALSE(record.created);
  }
}

}  // namespace
}  // namespace quilm
