/*
 * Tests the touch pad: how it lays out a rectangle into a D-pad, A and B discs and L, R, Select
 * and Start boxes, how it hit-tests a point to button bits, how it tracks fingers across frames,
 * and how it paints through Dear ImGui. track_touches keeps the fingers in pad.touches.
 * touch_pad_buttons reports nothing until painting has stored pad_rect, and it then lays out with
 * that stored rectangle. The painting fixture runs a headless ImGui context and counts vertices by
 * colour to tell idle, pressed and label shapes apart.
 */
#include "console/controls/touch_pad.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// The expected numbers below follow from this rectangle. Its side width is 168 and its height is
// 480.
constexpr TouchRect WINDOW{0, 0, 800, 480};

void expect_point(TouchPoint p, float x, float y) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
}

void expect_rect(TouchRect r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.min_x, x0);
  EXPECT_FLOAT_EQ(r.min_y, y0);
  EXPECT_FLOAT_EQ(r.max_x, x1);
  EXPECT_FLOAT_EQ(r.max_y, y1);
}

TEST(TouchPad, LayoutOfAWindowShapedRectangle) {
  const TouchPadLayout layout = layout_touch_pad(WINDOW);
  // The D-pad sits at half the side width and mid-height. A's centre is at x = 800 − 0.27 × 168 =
  // 754.64, the same form the wide test writes out. B's is at x = 800 − 0.73 × 168 = 677.36, and
  // the two discs sit 43.2 above and below mid-height.
  expect_point(layout.dpad_centre, 84, 240);
  EXPECT_FLOAT_EQ(layout.dpad_radius, 70.56f);

  const auto& [a, b] = layout.discs;
  expect_point(a.centre, 754.64f, 196.8f);
  expect_point(b.centre, 677.36f, 283.2f);
  EXPECT_FLOAT_EQ(a.radius, 33.8688f);
  EXPECT_FLOAT_EQ(b.radius, 33.8688f);
  EXPECT_EQ(a.bit, 0x001u);
  EXPECT_STREQ(a.label, "A");
  EXPECT_EQ(b.bit, 0x002u);
  EXPECT_STREQ(b.label, "B");

  const auto& [l, r, select, start] = layout.boxes;
  // The boxes span 0.1 to 0.9 of the side width (16.8 to 151.2) and are 57.6 high. The bottom pair
  // mirrors the top pair: 480 − 67.2 = 412.8.
  expect_rect(l.rect, 16.8f, 9.6f, 151.2f, 67.2f);
  expect_rect(r.rect, 648.8f, 9.6f, 783.2f, 67.2f);
  expect_rect(select.rect, 16.8f, 412.8f, 151.2f, 470.4f);
  expect_rect(start.rect, 648.8f, 412.8f, 783.2f, 470.4f);
  EXPECT_EQ((std::vector<std::uint32_t>{l.bit, r.bit, select.bit, start.bit}),
            (std::vector<std::uint32_t>{0x200, 0x100, 0x004, 0x008}));
  EXPECT_STREQ(select.label, "Select");
  EXPECT_STREQ(start.label, "Start");
}

TEST(TouchPad, WideRectangleWidensTheSides) {
  // The extra width goes to the sides, 440 each here. The disc and box positions use the same
  // fractions of that side width.
  const TouchPadLayout layout = layout_touch_pad({0, 0, 1600, 480});
  expect_point(layout.dpad_centre, 220, 240);  // side width 440
  EXPECT_FLOAT_EQ(layout.dpad_radius, 115.2f);
  expect_point(layout.discs[0].centre, 1600 - 0.27f * 440, 196.8f);
  expect_rect(layout.boxes[3].rect, 1600 - 0.9f * 440, 412.8f, 1600 - 0.1f * 440, 470.4f);
}

TEST(TouchPad, HitTests) {
  const TouchPadLayout layout = layout_touch_pad(WINDOW);
  const TouchDisc& a = layout.discs[0];
  const TouchDisc& b = layout.discs[1];
  // From A's centre, away from B.
  const float away_x = (a.centre.x - b.centre.x) / std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y);
  const float away_y = (a.centre.y - b.centre.y) / std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y);
  // The height of each box is 67.2 − 9.6. It is used to place points just above L.
  const float box_h = 57.6f;

  // A point 14 from the D-pad centre still presses nothing. Past that, the angle picks directions:
  // diagonals give two bits, such as Right|Down = 0x090. The reach is 1.2 radii: 80 is 1.13 radii
  // and presses, while 90 is 1.28 radii and does not. Discs reach 1.1 radii but not 1.3, boxes
  // reach 0.15 box heights beyond their edge but not 0.25, and NaN coordinates hit nothing.
  const struct {
    const char* what;
    TouchPoint p;
    std::uint32_t bits;
  } cases[] = {
      {"D-pad centre", {84, 240}, 0},
      {"inside the dead centre", {84 + 14, 240}, 0},
      {"half a radius right", {119.28f, 240}, 0x010},
      {"right and down", {84 + 40, 240 + 40}, 0x090},
      {"up and left", {84 - 40, 240 - 40}, 0x060},
      {"straight up", {84, 240 - 50}, 0x040},
      {"straight left", {84 - 50, 240}, 0x020},
      {"within 1.2 radii", {84 + 80, 240}, 0x010},
      {"beyond 1.2 radii", {84 + 90, 240}, 0},
      {"A at 1.1 radii", {a.centre.x + away_x * 1.1f * a.radius, a.centre.y + away_y * 1.1f * a.radius}, 0x001},
      {"A at 1.3 radii", {a.centre.x + away_x * 1.3f * a.radius, a.centre.y + away_y * 1.3f * a.radius}, 0},
      {"B centre", b.centre, 0x002},
      {"L, 0.15 box heights above", {84, 9.6f - 0.15f * box_h}, 0x200},
      {"L, 0.25 box heights above", {84, 9.6f - 0.25f * box_h}, 0},
      {"Select", {84, 440}, 0x004},
      {"R", {700, 40}, 0x100},
      {"Start", {700, 440}, 0x008},
      {"between everything", {400, 240}, 0},
      {"x not a number", {NaN, 240}, 0},
      {"y not a number", {754.64f, NaN}, 0},
      {"both not a number", {NaN, NaN}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hit_test_touch_pad(c.p, layout), c.bits) << c.what;
}

TEST(TouchPad, FingersAreFollowedAcrossFrames) {
  TouchPad pad;
  const TouchPoint on_a{754.64f, 196.8f};
  const TouchPoint on_b{677.36f, 283.2f};
  const TouchPoint on_start{700, 440};

  const TouchEvent frame1[] = {{1, TouchPhase::Start, on_a}, {2, TouchPhase::Start, on_start}};
  track_touches(frame1, pad);
  EXPECT_EQ(touch_pad_buttons(pad), 0u) << "nothing painted yet";
  pad.pad_rect = WINDOW;
  // Once the window is stored, A (0x001) and Start (0x008) give 0x009.
  EXPECT_EQ(touch_pad_buttons(pad), 0x009u);

  // Finger 1 moves onto B. The End for id 99, which never started, has no effect, so the result is
  // B and Start, 0x00A.
  const TouchEvent frame2[] = {{1, TouchPhase::Move, on_b}, {99, TouchPhase::End, on_a}};
  track_touches(frame2, pad);
  EXPECT_EQ(touch_pad_buttons(pad), 0x00Au);

  // Cancelling a finger drops it just as ending it does.
  const TouchEvent frame3[] = {{2, TouchPhase::Cancel, on_start}};
  track_touches(frame3, pad);
  EXPECT_EQ(touch_pad_buttons(pad), 0x002u);

  const TouchEvent frame4[] = {{1, TouchPhase::End, on_b}};
  track_touches(frame4, pad);
  EXPECT_TRUE(pad.touches.empty());
  EXPECT_EQ(touch_pad_buttons(pad), 0u);
}

TEST(TouchPad, TapWithinOneFramePressesNothing) {
  TouchPad pad;
  pad.pad_rect = WINDOW;
  // A start and an end for the same id in one batch leave no finger behind, so a tap shorter than
  // a frame presses nothing.
  const TouchEvent tap[] = {{7, TouchPhase::Start, {754.64f, 196.8f}}, {7, TouchPhase::End, {754.64f, 196.8f}}};
  track_touches(tap, pad);
  EXPECT_TRUE(pad.touches.empty());
  EXPECT_EQ(touch_pad_buttons(pad), 0u);
}

TEST(TouchPad, TouchOutOfNumbersPressesNothing) {
  TouchPad pad;
  pad.pad_rect = WINDOW;
  // Positions that are not numbers hit no shape.
  const TouchEvent events[] = {{3, TouchPhase::Start, {NaN, NaN}}, {4, TouchPhase::Start, {NaN, 440}}};
  track_touches(events, pad);
  EXPECT_EQ(touch_pad_buttons(pad), 0u);
}

// A Dear ImGui context without a renderer: frames are laid out and their draw lists kept.
class TouchPadPaint : public ::testing::Test {
 protected:
  // With no ini file and a built font atlas, NewFrame can run without a renderer or platform
  // backend.
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 480);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Paints the pad in one frame; gives the vertices it added.
  std::vector<ImDrawVert> paint(TouchPad& pad, TouchRect rect) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 480));
    ImGui::Begin("game", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Only the vertices added after this point belong to the pad; anything earlier in the window's
    // list is left out.
    const int before = painter->VtxBuffer.Size;
    paint_touch_pad(pad, painter, rect);
    std::vector<ImDrawVert> added(painter->VtxBuffer.begin() + before, painter->VtxBuffer.end());
    ImGui::End();
    ImGui::Render();
    return added;
  }

  static int count_colour(const std::vector<ImDrawVert>& vertices, ImU32 colour) {
    int n = 0;
    for (const ImDrawVert& v : vertices) n += v.col == colour;
    return n;
  }
};

// These are the pad's three colours: the idle fill, the pressed fill (also used for outlines), and
// the labels.
constexpr ImU32 IDLE = IM_COL32(255, 255, 255, 38);
constexpr ImU32 ACTIVE = IM_COL32(255, 255, 255, 120);
constexpr ImU32 LABEL = IM_COL32(255, 255, 255, 210);

TEST_F(TouchPadPaint, PaintsTheShapesAndRemembersTheRectangle) {
  TouchPad pad;
  const std::vector<ImDrawVert> idle = paint(pad, WINDOW);
  ASSERT_TRUE(pad.pad_rect.has_value());
  expect_rect(*pad.pad_rect, 0, 0, 800, 480);
  EXPECT_GT(count_colour(idle, IDLE), 0);
  EXPECT_GT(count_colour(idle, ACTIVE), 0);  // outlines
  EXPECT_GT(count_colour(idle, LABEL), 0);
  // Every vertex is one of the pad's three colours (anti-aliased fringes fade to alpha 0).
  for (const ImDrawVert& v : idle) {
    // Masking off alpha must leave plain white on every vertex, since the fringes change alpha
    // only.
    const ImU32 opaque_part = v.col & ~IM_COL32_A_MASK;
    EXPECT_EQ(opaque_part, IM_COL32(255, 255, 255, 0));
  }
  // Nothing lands outside the rectangle, apart from the outlines' half width and fringe.
  for (const ImDrawVert& v : idle) {
    EXPECT_GE(v.pos.x, -2.0f);
    EXPECT_LE(v.pos.x, 802.0f);
    EXPECT_GE(v.pos.y, -2.0f);
    EXPECT_LE(v.pos.y, 482.0f);
  }

  // A finger on A and one on Start: those two shapes switch to the pressed fill.
  pad.touches = {{1, {754.64f, 196.8f}}, {2, {700, 440}}};
  const std::vector<ImDrawVert> pressed = paint(pad, WINDOW);
  // Pressing changes colours, not shapes. The vertex count stays the same while some fills move
  // from idle to active.
  EXPECT_EQ(pressed.size(), idle.size());
  EXPECT_GT(count_colour(pressed, ACTIVE), count_colour(idle, ACTIVE));
  EXPECT_LT(count_colour(pressed, IDLE), count_colour(idle, IDLE));
}

TEST_F(TouchPadPaint, UsesTheNewRectangleForHighlighting) {
  TouchPad pad;
  // The stored rectangle starts wider than the one painted last. Painting replaces it, so the
  // finger is judged in the 800-wide layout.
  pad.pad_rect = TouchRect{0, 0, 1600, 480};
  pad.touches = {{1, {754.64f, 196.8f}}};  // on A only in the 800-wide layout
  // In the 1600-wide layout the point falls between the sides, on no shape, so more shapes stay
  // idle.
  const int idle_before = count_colour(paint(pad, {0, 0, 1600, 480}), IDLE);
  const int idle_after = count_colour(paint(pad, WINDOW), IDLE);
  EXPECT_LT(idle_after, idle_before);
  EXPECT_EQ(touch_pad_buttons(pad), 0x001u);
}

TEST_F(TouchPadPaint, DegenerateRectanglesPaintWithoutTrouble) {
  // The rectangles are zero-size, inverted, tiny, very wide, NaN, infinite and near the float
  // limits. The test only requires painting to finish and the rectangle to be stored.
  const TouchRect rects[] = {
      {100, 100, 100, 100}, {500, 400, 100, 50}, {0, 0, 1, 1},       {0, 0, 5000, 20},
      {NaN, NaN, NaN, NaN},  {0, 0, NaN, 480},    {0, 0, 800, INF},   {-3e38f, 0, 3e38f, 480},
      {0, 0, 800, 9e9f},
  };
  for (const TouchRect& rect : rects) {
    TouchPad pad;
    pad.touches = {{1, {0, 0}}};
    paint(pad, rect);
    EXPECT_TRUE(pad.pad_rect.has_value());
  }
}

}  // namespace
}  // namespace quilm
