#pragma once
// Panels: full-size, undecorated ImGui windows placed by hand. The toolbar is a top panel
// one row high; the page below it fills the rest of the window.
#include <imgui.h>

namespace quilm {

// The part of the window below the top panel.
struct PanelArea {
  ImVec2 pos;
  ImVec2 size;
};

inline const ImVec2 TOP_PANEL_PADDING{8.0f, 4.0f};

// Begins the top panel for one row of widgets whose buttons use the given frame padding;
// end_top_panel gives the area left below it.
void begin_top_panel(const char* id, ImVec2 button_padding);
PanelArea end_top_panel();

enum class PanelFrame {
  Default,  // the theme's window background with the default inner margin of 8
  Black,    // opaque black, no margin, no rounding, no border
};
void begin_central_panel(const char* id, const PanelArea& area, PanelFrame frame);
void end_central_panel();

}  // namespace quilm
