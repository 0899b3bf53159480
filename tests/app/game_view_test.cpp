// The game view: the largest centred 3:2 picture on black.
#include <cmath>
#include <limits>

#include "app_harness.h"

namespace quilm::app_test {
namespace {

// Worked numbers: 960x600 is limited by its height, so the picture is 900 wide and centred at
// (960−900)/2 = 30. 720x600 is limited by its width, so it is 480 tall at (600−480)/2 = 60. A
// 300x100 region starting at x = 100 gives a picture 150 wide, placed at 100 + 75 = 175.
TEST(GameView, FitsTheLargestCentredRectangleOfThreeToTwo) {
  struct Case {
    ScreenRect region;
    ScreenRect picture;
  } cases[] = {
      {{0, 0, 960, 600}, {30, 0, 930, 600}},
      {{0, 0, 720, 600}, {0, 60, 720, 540}},
      {{0, 0, 720, 480}, {0, 0, 720, 480}},
      {{10, 20, 10, 20}, {10, 20, 10, 20}},  // zero size: an empty picture at the region
      {{100, 50, 400, 150}, {175, 50, 325, 150}},
  };
  for (const Case& c : cases) {
    ScreenRect p = fit_screen_rect(c.region);
    // The trace prints max_x and max_y, which are the region's size only for regions that start at
    // the origin.
    SCOPED_TRACE(::testing::Message() << c.region.max_x << "x" << c.region.max_y);
    EXPECT_FLOAT_EQ(p.min_x, c.picture.min_x);
    EXPECT_FLOAT_EQ(p.min_y, c.picture.min_y);
    EXPECT_FLOAT_EQ(p.max_x, c.picture.max_x);
    EXPECT_FLOAT_EQ(p.max_y, c.picture.max_y);
  }
}

// A side that is NaN or infinite is ignored and the other side decides the size: a width of 720
// gives a height of 480, and a height of 100 gives a width of 150.
TEST(GameView, ANaNSideGivesWayToTheOther) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float w, h, fw, fh;
  } cases[] = {{720, nan, 720, 480}, {720, inf, 720, 480}, {nan, 100, 150, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    ScreenSize s = fit_screen_size(c.w, c.h);
    EXPECT_FLOAT_EQ(s.width, c.fw);
    EXPECT_FLOAT_EQ(s.height, c.fh);
  }
}

TEST(GameView, DrawsTheScreenOverTheWholePageAndTheTouchPadOverThat) {
  Harness h;
  TempDir dir;
  FakeClock clock;
  auto app = h.make_app();
  // A touch pad is set up so the frame has a pad_rect to fill in.
  app->touch.emplace();
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
  h.display = ImVec2(960, 700);
  h.frame(*app);
  const float top = h.toolbar_bottom();
  const UiItem* picture = nullptr;
  for (const UiItem& item : h.items()) {
    // The last Image item drawn is taken as the picture.
    if (item.kind == UiItem::Kind::Image) picture = &item;
  }
  ASSERT_NE(picture, nullptr);
  // The page has no margin: the region is everything below the toolbar.
  ScreenRect expected = fit_screen_rect(ScreenRect{0, top, 960, 700});
  EXPECT_FLOAT_EQ(picture->min.x, expected.min_x);
  EXPECT_FLOAT_EQ(picture->min.y, expected.min_y);
  EXPECT_FLOAT_EQ(picture->max.x, expected.max_x);
  EXPECT_FLOAT_EQ(picture->max.y, expected.max_y);
  // The pad covers the whole region below the toolbar, not just the picture inside it.
  ASSERT_TRUE(app->touch->pad_rect.has_value());
  EXPECT_FLOAT_EQ(app->touch->pad_rect->min_x, 0);
  EXPECT_FLOAT_EQ(app->touch->pad_rect->min_y, top);
  EXPECT_FLOAT_EQ(app->touch->pad_rect->max_x, 960);
  EXPECT_FLOAT_EQ(app->touch->pad_rect->max_y, 700);
}

}  // namespace
}  // namespace quilm::app_test
