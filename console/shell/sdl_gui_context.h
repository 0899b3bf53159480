/*
 * Implements the app-facing GuiContext for the SDL, OpenGL and ImGui shell. The app calls the
 * overrides. The shell drives the other side: it fills the snapshot before each frame, takes the
 * title after rendering, and sets the heading font and dialog owner. Repaint requests go to the
 * shared RepaintSignal, and textures share the GL lifetime flag.
 */
#pragma once
// The GuiContext of the SDL + OpenGL + ImGui shell.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/shell/gl_texture.h"
#include "console/shell/repaint_signal.h"
#include "console/shell/shell_app.h"

struct SDL_Window;

namespace quilm {

class SdlGuiContext final : public GuiContext {
 public:
  // after_dialog runs on the UI thread once the native dialog has closed.
  SdlGuiContext(std::shared_ptr<RepaintSignal> repaint, std::shared_ptr<const GlLifetime> gl,
                std::function<void()> after_dialog);

  const InputSnapshot& input() const override { return input_; }
  void request_repaint() override;
  void request_repaint_after(std::chrono::nanoseconds delay) override;
  void set_window_title(const std::string& title) override;
  void clear_keyboard_focus() override;
  std::unique_ptr<Texture> create_texture(const std::string& name, int width, int height,
                                          std::span<const std::uint8_t> rgba) override;
  std::optional<std::filesystem::path> open_file_dialog(
      const std::string& filter_name, std::span<const std::string_view> extensions) override;
  ImFont* heading_font() override;

  // The shell's side.
  InputSnapshot& snapshot() { return input_; }
  // Returns the title set since the last call and then forgets it, so the window title changes
  // once per request.
  std::optional<std::string> take_title();
  void set_heading_font(ImFont* font) { heading_ = font; }
  void set_dialog_owner(SDL_Window* window) { dialog_owner_ = window; }

 private:
  std::shared_ptr<RepaintSignal> repaint_;
  std::shared_ptr<const GlLifetime> gl_;
  std::function<void()> after_dialog_;
  InputSnapshot input_;
  std::optional<std::string> title_;
  ImFont* heading_ = nullptr;
  SDL_Window* dialog_owner_ = nullptr;
};

}  // namespace quilm
