/*
 * Lays out the page by hand as undecorated ImGui windows. begin_top_panel sizes a full-width strip
 * at the origin and leaves the button frame padding pushed for the widgets inside it.
 * end_top_panel pops that padding, draws the lower edge and returns the area below, using the
 * height begin_top_panel stored. begin_central_panel then fills that area, and each begin must be
 * matched by its end within the same frame.
 */
#include "console/app/panels.h"

namespace quilm {
namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
// Written by begin_top_panel and read by end_top_panel, so the two must run in that order within
// one frame.
float top_panel_height = 0;

}  // namespace

void begin_top_panel(const char* id, ImVec2 button_padding) {
  const ImGuiIO& io = ImGui::GetIO();
  // One row: a button's height plus the panel's margin above and below.
  top_panel_height = ImGui::GetFontSize() + button_padding.y * 2.0f + TOP_PANEL_PADDING.y * 2.0f;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, top_panel_height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, TOP_PANEL_PADDING);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
  ImGui::Begin(id, nullptr, PANEL_FLAGS);
  // These four matter only when Begin reads them, so they come off at once and do not reach the
  // widgets inside.
  ImGui::PopStyleVar(4);
  // Stays pushed for the panel's buttons; end_top_panel pops it.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, button_padding);
}

PanelArea end_top_panel() {
  ImGui::PopStyleVar();
  // The separator line along the panel's lower edge.
  ImVec2 pos = ImGui::GetWindowPos();
  ImVec2 size = ImGui::GetWindowSize();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, pos.y + size.y - 1.0f),
                                      ImVec2(pos.x + size.x, pos.y + size.y - 1.0f),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::End();
  const ImGuiIO& io = ImGui::GetIO();
  return PanelArea{ImVec2(0, top_panel_height), ImVec2(io.DisplaySize.x, io.DisplaySize.y - top_panel_height)};
}

void begin_central_panel(const char* id, const PanelArea& area, PanelFrame frame) {
  ImGui::SetNextWindowPos(area.pos);
  ImGui::SetNextWindowSize(area.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
  if (frame == PanelFrame::Black) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  }
  ImGui::Begin(id, nullptr, PANEL_FLAGS);
  // Pops the three shared styles plus whichever window padding the branch pushed; the black
  // background colour is popped on its own below.
  ImGui::PopStyleVar(4);
  if (frame == PanelFrame::Black) ImGui::PopStyleColor();
}

void end_central_panel() { ImGui::End(); }

}  // namespace quilm
