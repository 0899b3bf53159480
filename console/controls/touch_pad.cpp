#include "console/controls/touch_pad.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>

namespace quilm {

namespace {

constexpr std::uint32_t BIT_A = 0x001, BIT_B = 0x002, BIT_SELECT = 0x004, BIT_START = 0x008,
                        BIT_RIGHT = 0x010, BIT_LEFT = 0x020, BIT_UP = 0x040, BIT_DOWN = 0x080,
                        BIT_R = 0x100, BIT_L = 0x200;

// White at partial opacity. ImGui blends straight alpha, so these are the premultiplied
// (a, a, a, a) colours of the pad written as white with alpha a.
constexpr ImU32 PAD_IDLE_COLOUR = IM_COL32(255, 255, 255, 38);
constexpr ImU32 PAD_ACTIVE_COLOUR = IM_COL32(255, 255, 255, 120);
constexpr ImU32 PAD_LABEL_COLOUR = IM_COL32(255, 255, 255, 210);
constexpr float OUTLINE_WIDTH = 1.5f;

// Touches land a little outside the shapes too: fingers are wider than the drawing.
constexpr float REACH = 1.2f;

float distance(TouchPoint a, TouchPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

TouchBox box_at(float x, float y, float width, float height, std::uint32_t bit, const char* label) {
  return {{x, y, x + width, y + height}, bit, label};
}

void centred_label(ImDrawList* painter, ImVec2 centre, float size, const char* label) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label);
  painter->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), PAD_LABEL_COLOUR,
                   label);
}

// Corner radius of a box: half its height, whole points, within 0..255 (not a number gives 0).
float corner_radius(float height) {
  const float half = std::round(height / 2.0f);
  if (!(half > 0.0f)) return 0.0f;
  return half > 255.0f ? 255.0f : half;
}

// ImGui turns circle radii into int segment counts and indexes a table with them: a radius
// that is not a number or beyond int's range reads outside the table. A rectangle that far out
// (or not finite) cannot be on screen anyway, so it is not painted.
bool paintable(TouchRect rect) {
  constexpr float LIMIT = 1e9f;
  for (float v : {rect.min_x, rect.min_y, rect.max_x, rect.max_y}) {
    if (!(std::fabs(v) < LIMIT)) return false;
  }
  return true;
}

}  // namespace

TouchPadLayout layout_touch_pad(TouchRect rect) {
  const float w = rect.max_x - rect.min_x;
  const float h = rect.max_y - rect.min_y;
  const float cy = (rect.min_y + rect.max_y) / 2.0f;
  // Sides keep 0.35 of the height and widen with a wide rectangle; fmax/fmin skip a NaN side.
  const float s = std::fmax(0.35f * h, (w - 1.5f * h) / 2.0f);
  const float r = std::fmin(0.24f * h, 0.42f * s);
  const float box_w = 0.8f * s;
  const float box_h = 0.12f * h;

  TouchPadLayout layout{};
  layout.discs[0] = {{rect.max_x - 0.27f * s, cy - 0.09f * h}, 0.48f * r, BIT_A, "A"};
  layout.discs[1] = {{rect.max_x - 0.73f * s, cy + 0.09f * h}, 0.48f * r, BIT_B, "B"};
  layout.boxes[0] = box_at(rect.min_x + 0.1f * s, rect.min_y + 0.02f * h, box_w, box_h, BIT_L, "L");
  layout.boxes[1] = box_at(rect.max_x - 0.9f * s, rect.min_y + 0.02f * h, box_w, box_h, BIT_R, "R");
  layout.boxes[2] = box_at(rect.min_x + 0.1f * s, rect.max_y - 0.14f * h, box_w, box_h, BIT_SELECT, "Select");
  layout.boxes[3] = box_at(rect.max_x - 0.9f * s, rect.max_y - 0.14f * h, box_w, box_h, BIT_START, "Start");
  layout.dpad_centre = {rect.min_x + 0.5f * s, cy};
  layout.dpad_radius = r;
  return layout;
}

std::uint32_t hit_test_touch_pad(TouchPoint p, const TouchPadLayout& layout) {
  std::uint32_t bits = 0;

  // D-pad: a ring between the dead centre and the reach; diagonals press two directions.
  const float r = layout.dpad_radius;
  const float d = distance(p, layout.dpad_centre);
  if (0.2f * r <= d && d <= REACH * r) {
    const float ux = (p.x - layout.dpad_centre.x) / d;
    const float uy = (p.y - layout.dpad_centre.y) / d;
    if (ux > 0.38f) {
      bits |= BIT_RIGHT;
    } else if (ux < -0.38f) {
      bits |= BIT_LEFT;
    }
    if (uy > 0.38f) {
      bits |= BIT_DOWN;
    } else if (uy < -0.38f) {
      bits |= BIT_UP;
    }
  }

  for (const TouchDisc& disc : layout.discs) {
    if (distance(p, disc.centre) <= REACH * disc.radius) bits |= disc.bit;
  }

  for (const TouchBox& box : layout.boxes) {
    const float g = (REACH - 1.0f) * (box.rect.max_y - box.rect.min_y);
    if (box.rect.min_x - g <= p.x && p.x <= box.rect.max_x + g && box.rect.min_y - g <= p.y &&
        p.y <= box.rect.max_y + g) {
      bits |= box.bit;
    }
  }
  return bits;
}

void track_touches(std::span<const TouchEvent> events, TouchPad& pad) {
  for (const TouchEvent& event : events) {
    switch (event.phase) {
      case TouchPhase::Start:
      case TouchPhase::Move:
        pad.touches[event.id] = event.pos;
        break;
      case TouchPhase::End:
      case TouchPhase::Cancel:
        pad.touches.erase(event.id);
        break;
    }
  }
}

std::uint32_t touch_pad_buttons(const TouchPad& pad) {
  if (!pad.pad_rect) return 0;
  const TouchPadLayout layout = layout_touch_pad(*pad.pad_rect);
  std::uint32_t bits = 0;
  for (const auto& [id, pos] : pad.touches) bits |= hit_test_touch_pad(pos, layout);
  return bits;
}

void paint_touch_pad(TouchPad& pad, ImDrawList* painter, TouchRect rect) {
  pad.pad_rect = rect;
  if (!paintable(rect)) return;
  const TouchPadLayout layout = layout_touch_pad(rect);
  const std::uint32_t pressed = touch_pad_buttons(pad);
  auto fill = [pressed](std::uint32_t bit) { return (pressed & bit) != 0 ? PAD_ACTIVE_COLOUR : PAD_IDLE_COLOUR; };

  const float r = layout.dpad_radius;
  const ImVec2 centre(layout.dpad_centre.x, layout.dpad_centre.y);
  painter->AddCircleFilled(centre, r, PAD_IDLE_COLOUR);
  painter->AddCircle(centre, r, PAD_ACTIVE_COLOUR, 0, OUTLINE_WIDTH);

  const struct {
    float dx, dy;
    std::uint32_t bit;
    const char* label;
  } arrows[] = {{0.0f, -1.0f, BIT_UP, "^"}, {0.0f, 1.0f, BIT_DOWN, "v"}, {-1.0f, 0.0f, BIT_LEFT, "<"}, {1.0f, 0.0f, BIT_RIGHT, ">"}};
  for (const auto& arrow : arrows) {
    const ImVec2 at(centre.x + arrow.dx * 0.62f * r, centre.y + arrow.dy * 0.62f * r);
    painter->AddCircleFilled(at, 0.28f * r, fill(arrow.bit));
    centred_label(painter, at, 0.3f * r, arrow.label);
  }

  for (const TouchDisc& disc : layout.discs) {
    const ImVec2 at(disc.centre.x, disc.centre.y);
    painter->AddCircleFilled(at, disc.radius, fill(disc.bit));
    painter->AddCircle(at, disc.radius, PAD_ACTIVE_COLOUR, 0, OUTLINE_WIDTH);
    centred_label(painter, at, 0.7f * disc.radius, disc.label);
  }

  for (const TouchBox& box : layout.boxes) {
    const ImVec2 min(box.rect.min_x, box.rect.min_y);
    const ImVec2 max(box.rect.max_x, box.rect.max_y);
    const float height = box.rect.max_y - box.rect.min_y;
    const float rounding = corner_radius(height);
    painter->AddRectFilled(min, max, fill(box.bit), rounding);
    // AddRect insets its stroke by half a pixel; the outline belongs centred on the edge.
    painter->PathRect(min, max, rounding);
    painter->PathStroke(PAD_ACTIVE_COLOUR, ImDrawFlags_Closed, OUTLINE_WIDTH);
    centred_label(painter, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), 0.45f * height, box.label);
  }
}

}  // namespace quilm
