// The toolbar's row in each situation.
#include "app_harness.h"
#include "tests/support/cartridge_writer.h"

namespace quilm::app_test {
namespace {

using Row = std::vector<std::string>;

// Each test gets its own harness, temporary folder, fake clock and an app made by the harness.
class Toolbar : public ::testing::Test {
 protected:
  // Every item of the row sits on one line, centred on the same height, inside the panel.
  void expect_one_centred_row() {
    float centre = -1;
    for (const UiItem& item : h.items()) {
      // Items whose top is at or below the toolbar's bottom belong to the page, not the row.
      if (item.min.y >= h.toolbar_bottom()) continue;
      float c = (item.min.y + item.max.y) * 0.5f;
      // -1 marks that no item has been seen yet; the first item in the row sets the height the
      // others must match within one pixel.
      if (centre < 0) centre = c;
      EXPECT_NEAR(c, centre, 1.0f) << item.text;
    }
  }

  Harness h;
  TempDir dir;
  FakeClock clock;
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

TEST_F(Toolbar, RowsFollowTheGameTheLoadAndTheMessages) {
  h.frame(*app);
  EXPECT_EQ(h.toolbar_row(), (Row{"Open cartridge", "Controls"}));

  // The held cartridge keeps the load from finishing until release, so the loading row can be
  // drawn and checked.
  HeldCartridge first(dir / "first.fa");
  app->start_loading(first.path(), h.gui);
  int repaints = h.gui->repaints();
  h.frame(*app);
  EXPECT_EQ(h.toolbar_row(), (Row{"Open cartridge (disabled)", "Controls", "spinner", "Reading the sequence"}));
  // repaints is read after start_loading, so the only change counted is the one made by the frame.
  EXPECT_GT(h.gui->repaints(), repaints) << "a turning spinner asks for the next frame";
  expect_one_centred_row();
  first.release(test::cartridge_v1(key_colours_rom(), false));
  h.finish_load(*app);

  h.frame(*app);
  const Row game_row{"Open cartridge", "Controls", "Close", "Save state", "Load state", "strong:KEY COLOURS"};
  EXPECT_EQ(h.toolbar_row(), game_row);
  expect_one_centred_row();

  // A new load pending while a state is saved.
  HeldCartridge second(dir / "second.fa");
  app->start_loading(second.path(), h.gui);
  // F5 is pressed while the second load is still pending. In the second frame the row shows the
  // game, the spinner and "State saved" together.
  h.gui->snapshot.key_presses = {press(KEY_F5)};
  h.frame(*app);
  h.frame(*app);
  EXPECT_EQ(h.toolbar_row(), (Row{"Open cartridge (disabled)", "Controls", "Close", "Save state", "Load state",
                                  "strong:KEY COLOURS", "spinner", "Reading the sequence", "State saved"}));

  // That load fails: both lines, the info first.
  second.release(test::to_bytes("not a cartridge"));
  h.finish_load(*app);
  h.frame(*app);
  // The expected message comes from decoding the same bytes, so this test follows whatever text
  // the decoder gives.
  const std::string failure = decode_cartridge(test::to_bytes("not a cartridge")).error().message();
  // The failed load keeps the old game, so the row is the game row with the info line first and
  // then the error.
  Row failed = game_row;
  failed.push_back("State saved");
  failed.push_back("error:" + failure);
  EXPECT_EQ(h.toolbar_row(), failed);
  expect_one_centred_row();
}

// In touch mode the Controls button is gone and every button is padded 14 by 8.
TEST_F(Toolbar, TheTouchVariantHasNoControlsButtonAndWiderButtons) {
  app->touch.emplace();
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
  h.frame(*app);
  EXPECT_EQ(h.toolbar_row(), (Row{"Open cartridge", "Close", "Save state", "Load state", "strong:KEY COLOURS"}));
  for (const UiItem& item : h.items()) {
    if (item.kind != UiItem::Kind::Button) continue;
    EXPECT_EQ(item.frame_padding.x, 14.0f) << item.text;
    EXPECT_EQ(item.frame_padding.y, 8.0f) << item.text;
  }
  expect_one_centred_row();
}

// Loading before any save fails with the no-state message; saving writes game.state beside
// game.fa.
TEST_F(Toolbar, SaveAndLoadButtonsActLikeTheirKeys) {
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
  h.frame(*app);
  h.click(*app, "Load state");
  EXPECT_EQ(app->error, "Could not load the state: there is no saved state for this game yet");
  h.click(*app, "Save state");
  EXPECT_EQ(app->info, "State saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "game.state"));
}

}  // namespace
}  // namespace quilm::app_test
