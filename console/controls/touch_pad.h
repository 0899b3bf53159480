/*
 * Declares the on-screen touch pad. track_touches keeps the latest position of each live touch by
 * its id, and paint_touch_pad draws the pad and records its rectangle. touch_pad_buttons then
 * hit-tests every touch against the layout of that rectangle and ORs their button bits together.
 * Until the first paint, no buttons are pressed.
 */
#pragma once
// The optional on-screen GBA pad, played with touches.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

struct ImDrawList;

namespace quilm {

struct TouchRect {
  float min_x, min_y, max_x, max_y;
};
struct TouchPoint {
  float x, y;
};

enum class TouchPhase { Start, Move, End, Cancel };
struct TouchEvent {
  std::uint64_t id;
  TouchPhase phase;
  TouchPoint pos;
};

struct TouchDisc {
  TouchPoint centre;
  float radius;
  std::uint32_t bit;
  const char* label;
};
struct TouchBox {
  TouchRect rect;
  std::uint32_t bit;
  const char* label;
};
struct TouchPadLayout {
  std::array<TouchDisc, 2> discs;  // A, B
  std::array<TouchBox, 4> boxes;   // L, R, Select, Start
  TouchPoint dpad_centre;
  float dpad_radius;
};

struct TouchPad {
  std::map<std::uint64_t, TouchPoint> touches;
  // Set on every paint_touch_pad call, even when the rectangle is too far out to draw;
  // touch_pad_buttons rebuilds the layout from it.
  std::optional<TouchRect> pad_rect;
};

TouchPadLayout layout_touch_pad(TouchRect rect);
std::uint32_t hit_test_touch_pad(TouchPoint p, const TouchPadLayout& layout);
void track_touches(std::span<const TouchEvent> events, TouchPad& pad);
std::uint32_t touch_pad_buttons(const TouchPad& pad);
void paint_touch_pad(TouchPad& pad, ImDrawList* painter, TouchRect rect);

}  // namespace quilm
