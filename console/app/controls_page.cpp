// The Controls page: the ten GBA buttons with their keys, rebinding, and the gamepad status.
#include <algorithm>
#include <string>

#include "console/app/console_app.h"
#include "console/app/widgets.h"

namespace quilm {
namespace {

// Two columns laid out in the frame they are drawn: the names, then the key buttons lined up
// after the widest name. (A table would size its columns a frame late, and an idle window
// would show that first frame until the next input.)
void key_binding_grid(const KeyBindings& bindings, KeyCapture& capture) {
  ImGui::PushID("controls");
  float names_width = 0;
  for (const GbaButton& button : GBA_BUTTONS) names_width = std::max(names_width, ImGui::CalcTextSize(button.name).x);
  const float keys_x = ImGui::GetCursorPosX() + names_width + ImGui::GetStyle().ItemSpacing.x;
  for (std::size_t i = 0; i < GBA_BUTTONS.size(); ++i) {
    const GbaButton& button = GBA_BUTTONS[i];
    ImGui::AlignTextToFramePadding();
    ui_label(button.name);
    ImGui::SameLine(keys_x);
    std::string text = capture.is_waiting_for(button.bit) ? "Press a key" : key_name(bindings.keys[i]);
    // The label changes while the id stays with the row.
    if (ui_button(text + "##key" + std::to_string(i))) capture = KeyCapture::waiting_for(button.bit);
  }
  ImGui::PopID();
}

void show_controls_footer(KeyBindings& bindings, bool& controls_open, KeyCapture& capture) {
  if (ui_button("Reset to defaults")) {
    bindings = KeyBindings::defaults();
    capture = KeyCapture::idle();
  }
  ImGui::SameLine();
  if (ui_button("Done")) {
    controls_open = false;
    capture = KeyCapture::idle();
  }
}

}  // namespace

void ConsoleApp::show_controls_page(GuiContext& gui) {
  ui_heading("Controls", gui.heading_font());
  ui_label("Click a key to change it, then press the new one. Esc cancels.");
  ui_space(8);
  key_binding_grid(bindings, capture);
  ui_space(8);
  show_controls_footer(bindings, controls_open, capture);
  ui_space(12);
  std::optional<std::string> pad = gamepads ? first_gamepad_name(*gamepads) : std::nullopt;
  ui_label(pad ? "Gamepad: " + *pad : std::string("No gamepad connected"));
  ui_label("Gamepads use their D-pad or left stick, shoulder buttons, Start and Select.");
  ui_label("A and B are the right and bottom face buttons, as on a GBA.");
}

}  // namespace quilm
