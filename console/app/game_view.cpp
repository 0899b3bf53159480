// The emulated screen, as large as the page allows at 3:2, centred on black.
#include <algorithm>
#include <cmath>

#include "console/app/console_app.h"
#include "console/app/widgets.h"

namespace quilm {

ScreenSize fit_screen_size(float w, float h) {
  float wide = h * SCREEN_ASPECT;
  float fw = std::isnan(w) ? wide : std::isnan(wide) ? w : std::min(w, wide);
  return ScreenSize{fw, fw / SCREEN_ASPECT};
}

ScreenRect fit_screen_rect(ScreenRect r) {
  ScreenSize fitted = fit_screen_size(r.max_x - r.min_x, r.max_y - r.min_y);
  float fw = fitted.width;
  float fh = fitted.height;
  float cx = (r.min_x + r.max_x) * 0.5f;
  float cy = (r.min_y + r.max_y) * 0.5f;
  return ScreenRect{cx - fw * 0.5f, cy - fh * 0.5f, cx + fw * 0.5f, cy + fh * 0.5f};
}

void ConsoleApp::show_game_view() {
  if (!game) return;
  // The whole page, sensing hover only: a plain item that takes no clicks.
  ImGui::Dummy(ImGui::GetContentRegionAvail());
  ImVec2 r_min = ImGui::GetItemRectMin();
  ImVec2 r_max = ImGui::GetItemRectMax();
  ScreenRect p = fit_screen_rect(ScreenRect{r_min.x, r_min.y, r_max.x, r_max.y});

  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddImage(game->screen->id(), ImVec2(p.min_x, p.min_y), ImVec2(p.max_x, p.max_y), ImVec2(0, 0),
                    ImVec2(1, 1), IM_COL32(255, 255, 255, 255));
  ui_log_image(ImVec2(p.min_x, p.min_y), ImVec2(p.max_x, p.max_y));
  if (touch) paint_touch_pad(*touch, painter, TouchRect{r_min.x, r_min.y, r_max.x, r_max.y});
}

}  // namespace quilm
