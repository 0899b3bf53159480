#pragma once
// What the application shell offers the console, and what the console offers the shell.
// The console never calls SDL, OpenGL or GTK itself: it draws with Dear ImGui and reaches
// everything else through these interfaces. Tests implement them with a fake.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "console/controls/key_bindings.h"
#include "console/controls/touch_pad.h"

namespace quilm {

struct KeyPress {
  KeyCode key;
  bool repeat;  // an auto-repeat of a key that is held down
};

struct DroppedFile {
  std::optional<std::filesystem::path> path;  // absent for content-only drops
};

// This frame's input, gathered by the shell before update.
struct InputSnapshot {
  std::vector<KeyPress> key_presses;  // in event order
  HeldKeys held;
  std::vector<DroppedFile> dropped;  // in the order the window received them
  std::vector<TouchEvent> touches;
};

// What a texture's fourth byte is. Opaque: no colour at all; the texture draws fully
// opaque whatever the byte holds, so a picture can go in as the emulator's frame buffer
// words are, without a pass that sets the byte first.
enum class TextureAlpha { FromImage, Opaque };

// A named RGBA texture, nearest filtering both ways, clamped, no mipmaps.
// Freed when the owner releases it.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual void replace(std::span<const std::uint8_t> rgba) = 0;  // whole content, in place
  virtual ImTextureID id() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// The shell's per-window services. Shared: the loader thread keeps a copy to ask for a
// repaint when its result is ready.
class GuiContext {
 public:
  virtual ~GuiContext() = default;
  // This frame's input snapshot (valid during update).
  virtual const InputSnapshot& input() const = 0;
  // Callable from any thread.
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;
  // UI thread only; the title applies from the next frame.
  virtual void set_window_title(const std::string& title) = 0;
  virtual void clear_keyboard_focus() = 0;
  virtual std::unique_ptr<Texture> create_texture(const std::string& name, int width, int height,
                                                  std::span<const std::uint8_t> rgba,
                                                  TextureAlpha alpha) = 0;
  // Blocks until the user picks one file or cancels.
  virtual std::optional<std::filesystem::path> open_file_dialog(
      const std::string& filter_name, std::span<const std::string_view> extensions) = 0;
  // The larger font for headings (the default font when none was loaded).
  virtual ImFont* heading_font() = 0;
  // Says that this frame draws the text. The font holds only the letters that the texts
  // so far have needed: new ones are added before the next frame, which the shell then
  // draws at once. UI thread only.
  virtual void use_text(std::string_view text) { (void)text; }
};

class ShellStorage {
 public:
  virtual ~ShellStorage() = default;
  virtual std::optional<std::string> read_entry(std::string_view key) = 0;
  virtual void write_entry(std::string_view key, std::string value) = 0;
  virtual void flush() = 0;
};

// The application side; the shell calls these on the UI thread.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual void pre_update(GuiContext&) {}
  virtual void update(GuiContext& gui) = 0;
  virtual void save_settings(ShellStorage&) {}
  virtual void on_exit() {}
  virtual std::chrono::nanoseconds autosave_period() const { return std::chrono::seconds(30); }
  // Absent: the shell's own background colour.
  virtual std::optional<std::array<float, 4>> clear_colour() const { return std::nullopt; }
  virtual bool keep_ui_memory() const { return false; }
  virtual void inspect_input(InputSnapshot&) {}
};

struct CreationContext {
  std::shared_ptr<GuiContext> gui;
  ShellStorage* storage = nullptr;  // absent when the shell has no store
};

struct WindowOptions {
  std::string title;
  float inner_width = 0;
  float inner_height = 0;
  bool drag_and_drop = false;
};

using AppCreator = std::function<std::unique_ptr<ShellApp>(CreationContext&)>;

// Opens the window, calls the creator once, runs frames until the window closes.
// Returns an empty string on success, else the description of the start-up failure.
std::string run_shell(const std::string& app_name, const WindowOptions& options, AppCreator creator);

}  // namespace quilm
