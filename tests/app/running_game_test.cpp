// The running game: start, restart, the side files beside the cartridge.
#include "app_harness.h"
#include "console/platform/path_text.h"
#include "test_roms.h"
#include "key_colours.h"

namespace quilm::app_test {
namespace {

TEST(SideFilePath, DropsOneGzThenReplacesTheExtension) {
  struct Case {
    const char* cartridge;
    const char* ext;
    const char* side;
  } cases[] = {
      {"games/a.fa.gz", "sav", "games/a.sav"},
      {"a.FASTA.GZ", "sav", "a.sav"},
      {"a.fasta", "state", "a.state"},
      {"a.gz.gz", "sav", "a.sav"},
      {"x.fna", "sav", "x.sav"},
      {"my.game.fa.gz", "state", "my.game.state"},
      {".fasta", "sav", ".fasta.sav"},
      {".fasta.gz", "sav", ".fasta.sav"},
      {"a.Gz", "sav", "a.sav"},
      {"a.tgz", "sav", "a.sav"},
      {"dir.d/noext", "state", "dir.d/noext.state"},
      {"a.", "sav", "a.sav"},
      {"/abs/b.fa", "state", "/abs/b.state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cartridge);
    EXPECT_EQ(side_file_path(c.cartridge, c.ext).native(), c.side);
  }
}

class RunningGameTest : public ::testing::Test {
 protected:
  Harness h;
  TempDir dir;
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

TEST_F(RunningGameTest, AStartedGameHasItsTitleABlackScreenAndABatterySave) {
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa.gz");
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(app->game->title, "KEY COLOURS");
  EXPECT_EQ(app->game->cartridge_path, dir / "game.fa.gz");
  EXPECT_EQ(h.gui->title(), "QUILM Console - KEY COLOURS");
  EXPECT_TRUE(std::filesystem::exists(dir / "game.sav"));

  FakeTexture* screen = h.gui->last_texture;
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->name(), "screen");
  EXPECT_EQ(screen->width(), 240);
  EXPECT_EQ(screen->height(), 160);
  std::vector<std::uint8_t> black(240 * 160 * 4, 0);
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  EXPECT_EQ(screen->pixels, black);
}

TEST_F(RunningGameTest, AHeaderThatFailsItsCheckGivesAnEmptyTitle) {
  Bytes rom = key_colours_rom();
  rom[0xB2] = 0;  // the header's fixed value
  app->start_game(*h.gui, rom, dir / "odd.fa");
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(app->game->title, "");
  EXPECT_EQ(h.gui->title(), "QUILM Console - ");
  h.frame(*app);
  EXPECT_EQ(h.toolbar_row(), (std::vector<std::string>{"Open cartridge", "Controls", "Close", "Save state", "Load state", "strong:"}));
}

TEST_F(RunningGameTest, RestartingTheSameCartridgeClosesTheOldEmulatorFirst) {
  FakeClock clock;
  // The test program counts its boots in the battery save: each start must see the save
  // that the previous emulator wrote back when it ended.
  for (int boot = 0; boot < 2; ++boot) {
    app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
    for (int i = 0; i < 3; ++i) {
      clock.advance(std::chrono::milliseconds(50));
      h.frame(*app);
    }
    EXPECT_EQ(h.gui->live_textures, 1);
  }
  app->close_game(*h.gui);
  Bytes save = read_file(dir / "game.sav");
  ASSERT_GT(save.size(), static_cast<std::size_t>(test_roms::SRAM_BOOT_COUNTER_OFFSET));
  EXPECT_EQ(save[test_roms::SRAM_BOOT_COUNTER_OFFSET], 1);
}

// A program that asks the BIOS for hours of work (BgAffineSet of 0xFFFFFFFF records):
// every update runs its frames and returns, and closing the window ends the game at once.
TEST_F(RunningGameTest, AProgramAskingTheBiosForHoursLetsUpdatesEndAndTheWindowClose) {
  FakeClock clock;
  app->start_game(*h.gui, read_file(test_roms::BIOS_FLOOD_ROM), dir / "flood.fa");
  ASSERT_TRUE(app->game.has_value());
  FakeTexture* screen = h.gui->last_texture;
  for (int i = 0; i < 10; ++i) {
    clock.advance(std::chrono::milliseconds(50));  // three frames are due each time
    h.frame(*app);
  }
  EXPECT_EQ(screen->replacements, 10);
  app.reset();  // what closing the window does once the settings are saved
  EXPECT_EQ(h.gui->live_textures, 0);
}

// A folder (or FIFO, or device) where the battery save belongs: the game runs, its saves
// stay in memory, the error line says so, and nothing is written there.
TEST_F(RunningGameTest, ABatterySaveThatIsNotAFileRunsTheGameAndSaysSo) {
  std::filesystem::create_directory(dir / "game.sav");
  FakeClock clock;
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(h.gui->title(), "QUILM Console - KEY COLOURS");
  std::string expected = "Could not use the battery save: ";
  append_path_text(expected, dir / "game.sav");
  expected += " is not a regular file, so this game's saves last only while it runs";
  EXPECT_EQ(app->error, expected);
  for (int i = 0; i < 3; ++i) {
    clock.advance(std::chrono::milliseconds(50));
    h.frame(*app);
  }
  app->close_game(*h.gui);
  EXPECT_EQ(app->error, expected);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "game.sav"));

  // A regular file beside the next cartridge: no such line.
  app->error.reset();
  app->start_game(*h.gui, key_colours_rom(), dir / "other.fa");
  EXPECT_FALSE(app->error.has_value());
}

}  // namespace
}  // namespace quilm::app_test
