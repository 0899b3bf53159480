#pragma once
// The few widget kinds the console's pages are made of, in one place so every page uses the
// same text colours and spacing.
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "console/shell/shell_app.h"

namespace quilm {

// Plain labels are a light grey and strong labels white, so emphasis reads on the dark theme.
inline constexpr ImU32 TEXT_COLOUR = IM_COL32(210, 210, 210, 255);
inline constexpr ImU32 STRONG_COLOUR = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 ERROR_COLOUR = IM_COL32(255, 128, 128, 255);

// One drawn widget, as the optional item log sees it.
struct UiItem {
  enum class Kind { Button, Label, Heading, Spinner, Image };
  Kind kind = Kind::Label;
  std::string text = {};  // what the widget shows
  ImGuiID id = 0;         // buttons
  ImVec2 min = {};
  ImVec2 max = {};
  bool enabled = true;
  ImU32 colour = 0;        // labels
  ImVec2 frame_padding{};  // buttons
};

// Every text a widget below draws is first announced to the shell (GuiContext::use_text),
// which makes sure the font has its letters. Set for the length of one update.
class UiTextScope {
 public:
  explicit UiTextScope(GuiContext& gui);
  ~UiTextScope();
  UiTextScope(const UiTextScope&) = delete;
  UiTextScope& operator=(const UiTextScope&) = delete;
};

// When set, every widget below appends itself to the log (headless tests read it back to
// find what a frame drew and where).
void set_ui_item_log(std::vector<UiItem>* log);

// For the end-to-end suite, which finds buttons by their labels rather than by where they sit.
// Off unless QUILM_LAYOUT_FILE names a file; then the widgets of one update are logged and,
// when they differ from those last written, the file is rewritten: a line "display W H" (the
// page in points), one line "kind x0 y0 x1 y1 text" per widget (tab-separated), then "end".
class UiLayoutFile {
 public:
  UiLayoutFile();
  ~UiLayoutFile();
  UiLayoutFile(const UiLayoutFile&) = delete;
  UiLayoutFile& operator=(const UiLayoutFile&) = delete;

 private:
  bool logging_ = false;
};

// A button; its label may carry an "##id" suffix. Returns true in the frame it is clicked.
bool ui_button(const std::string& label, bool enabled = true);
void ui_label(std::string_view text);
void ui_strong_label(std::string_view text);
void ui_coloured_label(std::string_view text, ImU32 colour);
void ui_heading(std::string_view text, ImFont* font);
// Empty vertical space of h points between the items around it.
void ui_space(float h);
// The loading indicator: a turning arc, one frame height square.
void ui_spinner();
// Records the game picture's rectangle.
void ui_log_image(ImVec2 min, ImVec2 max);

// Horizontally centred variants, each line on its own width.
void ui_centred_label(std::string_view text, ImU32 colour);
void ui_centred_heading(std::string_view text, ImFont* font);

}  // namespace quilm
