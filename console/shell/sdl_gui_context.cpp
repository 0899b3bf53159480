#include "console/shell/sdl_gui_context.h"

#include <imgui_internal.h>

#include <utility>

#include "console/platform/file_dialog.h"

namespace quilm {

SdlGuiContext::SdlGuiContext(std::shared_ptr<RepaintSignal> repaint,
                             std::shared_ptr<const GlLifetime> gl, std::function<void()> after_dialog)
    : repaint_(std::move(repaint)), gl_(std::move(gl)), after_dialog_(std::move(after_dialog)) {}

void SdlGuiContext::request_repaint() { repaint_->request_now(); }

void SdlGuiContext::request_repaint_after(std::chrono::nanoseconds delay) {
  repaint_->request_after(delay);
}

void SdlGuiContext::set_window_title(const std::string& title) { title_ = title; }

std::optional<std::string> SdlGuiContext::take_title() {
  std::optional<std::string> title = std::move(title_);
  title_.reset();
  return title;
}

void SdlGuiContext::clear_keyboard_focus() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return;
  // A widget that stays active with no mouse button down holds the keyboard (a text
  // field); one held by the mouse is in the middle of a click and keeps it, or the click
  // would be lost.
  if (context->ActiveId != 0 && !ImGui::IsAnyMouseDown()) ImGui::ClearActiveID();
  // The widget last clicked is the navigation target that keyboard navigation would
  // activate: forget it too.
  context->NavId = 0;
  context->NavDisableHighlight = true;
}

std::unique_ptr<Texture> SdlGuiContext::create_texture(const std::string& /*name*/, int width,
                                                       int height, std::span<const std::uint8_t> rgba,
                                                       TextureAlpha alpha) {
  return std::make_unique<GlTexture>(gl_, width, height, rgba, alpha);
}

std::optional<std::filesystem::path> SdlGuiContext::open_file_dialog(
    const std::string& filter_name, std::span<const std::string_view> extensions) {
  auto picked = open_native_file_dialog(dialog_owner_, filter_name, extensions);
  if (after_dialog_) after_dialog_();
  return picked;
}

ImFont* SdlGuiContext::heading_font() {
  return heading_ != nullptr ? heading_ : ImGui::GetDefaultFont();
}

void SdlGuiContext::use_text(std::string_view text) {
  if (fonts_ != nullptr) fonts_->note_text(text);
}

}  // namespace quilm
