#pragma once
// Drives ConsoleApp::update headless: a fake shell (input, textures, titles, repaints,
// dialog answers) and real Dear ImGui frames without a renderer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/app/console_app.h"
#include "console/app/widgets.h"
#include "tests/support/temp_dir.h"

namespace quilm::app_test {

class FakeTexture : public Texture {
 public:
  FakeTexture(std::string name, int w, int h, std::span<const std::uint8_t> rgba, TextureAlpha a, int* live)
      : pixels(rgba.begin(), rgba.end()), alpha(a), name_(std::move(name)), w_(w), h_(h), live_(live) {
    ++*live_;
  }
  ~FakeTexture() override { --*live_; }
  void replace(std::span<const std::uint8_t> rgba) override {
    pixels.assign(rgba.begin(), rgba.end());
    ++replacements;
  }
  ImTextureID id() const override { return const_cast<FakeTexture*>(this); }
  int width() const override { return w_; }
  int height() const override { return h_; }
  const std::string& name() const { return name_; }

  // The pixel at (x, y) as 0xAABBGGRR (red in the low byte), as the sampler sees it: an
  // opaque texture's alpha is 255 whatever its fourth byte holds.
  std::uint32_t pixel(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 4;
    std::uint32_t a = alpha == TextureAlpha::Opaque ? 255u : pixels[i + 3];
    return pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16 | a << 24;
  }

  std::vector<std::uint8_t> pixels;
  TextureAlpha alpha;
  int replacements = 0;

 private:
  std::string name_;
  int w_, h_;
  int* live_;
};

class FakeGui : public GuiContext {
 public:
  const InputSnapshot& input() const override { return snapshot; }
  void request_repaint() override {
    std::lock_guard guard(lock_);
    ++repaints_;
    repainted_.notify_all();
  }
  void request_repaint_after(std::chrono::nanoseconds delay) override { delayed_repaints.push_back(delay); }
  void set_window_title(const std::string& title) override { titles.push_back(title); }
  void clear_keyboard_focus() override { ++focus_clears; }
  std::unique_ptr<Texture> create_texture(const std::string& name, int w, int h, std::span<const std::uint8_t> rgba,
                                          TextureAlpha alpha) override {
    auto texture = std::make_unique<FakeTexture>(name, w, h, rgba, alpha, &live_textures);
    last_texture = texture.get();
    ++textures_created;
    return texture;
  }
  std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name,
                                                        std::span<const std::string_view> extensions) override {
    dialog_filter = filter_name;
    dialog_extensions.assign(extensions.begin(), extensions.end());
    ++dialogs_shown;
    std::optional<std::filesystem::path> answer;
    if (!dialog_answers.empty()) {
      answer = dialog_answers.front();
      dialog_answers.pop_front();
    }
    return answer;
  }
  ImFont* heading_font() override { return ImGui::GetIO().Fonts->Fonts[0]; }
  void use_text(std::string_view text) override {
    if (text_user) text_user(text);
  }

  int repaints() {
    std::lock_guard guard(lock_);
    return repaints_;
  }
  // Waits until more than `seen` repaints were asked for; false after the timeout.
  bool wait_for_repaint(int seen, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock guard(lock_);
    return repainted_.wait_for(guard, timeout, [&] { return repaints_ > seen; });
  }
  std::string title() const { return titles.empty() ? std::string("QUILM Console") : titles.back(); }

  InputSnapshot snapshot;
  std::vector<std::chrono::nanoseconds> delayed_repaints;
  std::vector<std::string> titles;
  int focus_clears = 0;
  int live_textures = 0;
  int textures_created = 0;
  FakeTexture* last_texture = nullptr;
  std::deque<std::optional<std::filesystem::path>> dialog_answers;
  std::string dialog_filter;
  std::vector<std::string> dialog_extensions;
  int dialogs_shown = 0;
  std::function<void(std::string_view)> text_user;  // sees every text the app announces

 private:
  std::mutex lock_;
  std::condition_variable repainted_;
  int repaints_ = 0;
};

class FakeStore : public ShellStorage {
 public:
  std::optional<std::string> read_entry(std::string_view key) override {
    auto it = entries.find(std::string(key));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void write_entry(std::string_view key, std::string value) override { entries[std::string(key)] = std::move(value); }
  void flush() override { ++flushes; }
  std::map<std::string, std::string> entries;
  int flushes = 0;
};

// A clock the test moves by hand.
struct FakeClock {
  static inline TimePoint now{std::chrono::seconds(1000)};
  FakeClock() { set_monotonic_clock([] { return now; }); }
  ~FakeClock() { set_monotonic_clock(nullptr); }
  void advance(std::chrono::nanoseconds d) { now += d; }
};

// A real Dear ImGui context with a built font atlas and no renderer, plus the fake shell.
class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // A ConsoleApp without audio and gamepads, holding the fake shell's context handle.
  std::unique_ptr<ConsoleApp> make_app();

  // One displayed frame: the given input, update, render. The input is cleared afterwards.
  void frame(ConsoleApp& app);
  // Clicks the item drawn with this text (buttons: their visible label) in the last frame:
  // a frame with the pointer over it, one with the button down, one with it released.
  void click(ConsoleApp& app, const std::string& text);
  // Frames until the pending load is taken (the loader thread asks for a repaint first).
  void finish_load(ConsoleApp& app);

  // What the last frame drew.
  const std::vector<UiItem>& items() const { return items_; }
  const UiItem* find(const std::string& text) const;
  const UiItem* find_button(const std::string& text) const;
  std::vector<std::string> texts() const;
  // The toolbar's row: its items as "kind:text" in drawing order.
  std::vector<std::string> toolbar_row() const;
  float toolbar_bottom() const { return toolbar_bottom_; }

  std::shared_ptr<FakeGui> gui = std::make_shared<FakeGui>();
  ImVec2 display{720, 516};
  ImVec2 mouse{-1, -1};

 private:
  ImGuiContext* ctx_;
  std::vector<UiItem> items_;
  float toolbar_bottom_ = 0;
};

// A keypress of this frame.
inline KeyPress press(KeyCode key, bool repeat = false) { return KeyPress{key, repeat}; }

using test::TempDir;

// A cartridge path whose read waits until release(): a named pipe, so a load can be held
// pending for as long as a test needs. release() writes the content and ends the file.
class HeldCartridge {
 public:
  explicit HeldCartridge(std::filesystem::path path);
  ~HeldCartridge();
  HeldCartridge(const HeldCartridge&) = delete;
  HeldCartridge& operator=(const HeldCartridge&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void release(const Bytes& content = {});

 private:
  std::filesystem::path path_;
  bool released_ = false;
};

// The key-colour test program's ROM, and a cartridge file made from it.
Bytes key_colours_rom();
void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);
void write_cartridge(const std::filesystem::path& path, const Bytes& rom, bool gzip = false);

}  // namespace quilm::app_test
