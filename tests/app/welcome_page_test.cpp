// The welcome page: heading, hint, the current keys and the save-state keys.
#include "app_harness.h"

namespace quilm::app_test {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a harness and an app made by it.
class Welcome : public ::testing::Test {
 protected:
  // The page's items in drawing order, with headings and strong labels marked.
  Lines page() const {
    Lines lines;
    for (const UiItem& item : h.items()) {
      if (item.min.y < h.toolbar_bottom()) continue;
      std::string prefix = item.kind == UiItem::Kind::Heading ? "heading:" : item.colour == STRONG_COLOUR ? "strong:" : "";
      lines.push_back(prefix + item.text);
    }
    return lines;
  }
  Harness h;
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

// The default bindings, with R on S, are listed in order. Each item's horizontal centre must lie
// within one pixel of 360.
TEST_F(Welcome, ShowsTheCurrentKeysEachLineCentred) {
  h.frame(*app);
  const Lines expected{"heading:QUILM Console",
                       "Drop a .fasta.gz cartridge here, or open one above.",
                       "strong:Keys",
                       "Up: Up",
                       "Down: Down",
                       "Left: Left",
                       "Right: Right",
                       "A: Z",
                       "B: X",
                       "L: A",
                       "R: S",
                       "Start: Enter",
                       "Select: Backspace",
                       "Save state: F5    Load state: F9"};
  EXPECT_EQ(page(), expected);
  for (const UiItem& item : h.items()) {
    if (item.min.y < h.toolbar_bottom()) continue;
    EXPECT_NEAR((item.min.x + item.max.x) * 0.5f, 360.0f, 1.0f) << item.text;
  }
  // Top to bottom, with the larger gaps where the page leaves space.
  const UiItem* heading = h.find("QUILM Console");
  const UiItem* keys = h.find("Keys");
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(keys, nullptr);
  // At least 48 pixels separate the toolbar from the heading, and at least 24 separate the hint
  // from "Keys".
  EXPECT_GE(heading->min.y - h.toolbar_bottom(), 48.0f);
  EXPECT_GE(keys->min.y - h.find("Drop a .fasta.gz cartridge here, or open one above.")->max.y, 24.0f);
}

// A changed binding appears in the next frame, and restoring the defaults brings back "A: Z".
TEST_F(Welcome, FollowsChangedBindingsAndTheirReset) {
  bind_key(app->bindings, 0x001, *key_from_name("Q"));
  h.frame(*app);
  EXPECT_NE(h.find("A: Q"), nullptr);
  app->bindings = KeyBindings::defaults();
  h.frame(*app);
  EXPECT_NE(h.find("A: Z"), nullptr);
}

// In touch mode the page shows only the heading and the tap hint, with no key list.
TEST_F(Welcome, TheTouchVariantOnlyNamesTheButton) {
  app->touch.emplace();
  h.frame(*app);
  EXPECT_EQ(page(), (Lines{"heading:QUILM Console", "Tap Open cartridge and choose a .fasta.gz file."}));
}

}  // namespace
}  // namespace quilm::app_test
