// The order of one update: load results, hand-off, drops, F5/F9, toolbar actions, key
// capture and the page.
#include <fstream>

#include "app_harness.h"
#include "tests/support/cartridge_writer.h"

namespace quilm::app_test {
namespace {

// SetUp writes a valid cartridge at game.fa, so tests can load or drop it.
class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    app = h.make_app();
    write_cartridge(dir / "game.fa", key_colours_rom());
  }
  void start_game() { app->start_game(*h.gui, key_colours_rom(), dir / "game.fa"); }
  // Each entry becomes one dropped file; nullopt stands for a drop that carries no path.
  void drop(std::vector<std::optional<std::filesystem::path>> paths) {
    for (auto& p : paths) h.gui->snapshot.dropped.push_back(DroppedFile{std::move(p)});
  }
  // Waits for the loader's result without taking it.
  void wait_for_loader(int seen) { ASSERT_TRUE(h.gui->wait_for_repaint(seen)); }

  Harness h;
  TempDir dir;
  std::unique_ptr<ConsoleApp> app;
  FakeClock clock;
};

// seen is read before the load starts, so the wait ends only on the loader's own repaint. Within
// the single frame that follows, the failure is taken first, and then the drop starts a new load
// that clears the error.
TEST_F(Update, ALoadResultIsTakenBeforeADropOfTheSameFrame) {
  int seen = h.gui->repaints();
  app->start_loading(dir / "missing.fa", h.gui);
  wait_for_loader(seen);
  drop({dir / "game.fa"});
  h.frame(*app);
  // The failure was shown, then cleared by the load that the drop started.
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "game.fa");
  EXPECT_FALSE(app->error.has_value());
  h.finish_load(*app);
  EXPECT_TRUE(app->game.has_value());
}

// A drop that arrives while a load is pending is discarded, not queued: the game that results is
// the held one. The same drop made afterwards does start a load.
TEST_F(Update, ADropWhileLoadingIsDroppedAndWorksOnceTheLoadIsDone) {
  HeldCartridge held(dir / "held.fa");
  app->start_loading(held.path(), h.gui);
  drop({dir / "game.fa"});
  h.frame(*app);
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, held.path());
  held.release(test::cartridge_v1(key_colours_rom(), false));
  h.finish_load(*app);
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(app->game->cartridge_path, held.path());

  drop({dir / "game.fa"});
  h.frame(*app);
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "game.fa");
}

// The drop with no path is skipped, and the second path wins over the third.
// dropped_cartridge_path gives nullopt both for no drops and for drops without paths.
TEST_F(Update, TheFirstDroppedFileWithAPathWins) {
  drop({std::nullopt, dir / "second.fa", dir / "third.fa"});
  h.frame(*app);
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "second.fa");

  EXPECT_EQ(dropped_cartridge_path(InputSnapshot{}), std::nullopt);
  InputSnapshot content_only;
  content_only.dropped.push_back(DroppedFile{std::nullopt});
  EXPECT_EQ(dropped_cartridge_path(content_only), std::nullopt);
}

// With no game, F5 and F9 leave both message lines untouched and write no state file.
TEST_F(Update, SaveAndLoadKeysDoNothingWithoutAGame) {
  app->info = "kept info";
  app->error = "kept error";
  h.gui->snapshot.key_presses = {press(KEY_F5), press(KEY_F9)};
  h.frame(*app);
  EXPECT_EQ(app->info, "kept info");
  EXPECT_EQ(app->error, "kept error");
  EXPECT_FALSE(std::filesystem::exists(dir / "game.state"));
}

// Close drops the game and the info line but keeps the error line. It resets the title and frees
// every texture, and the next frame shows the welcome page again.
TEST_F(Update, CloseKeepsTheErrorLineAndRestoresTheTitle) {
  start_game();
  EXPECT_EQ(h.gui->title(), "QUILM Console - KEY COLOURS");
  app->info = "State saved";
  app->error = "Could not load the state: it is damaged or belongs to another game";
  h.frame(*app);
  h.click(*app, "Close");
  EXPECT_FALSE(app->game.has_value());
  EXPECT_FALSE(app->info.has_value());
  EXPECT_EQ(app->error, "Could not load the state: it is damaged or belongs to another game");
  EXPECT_EQ(h.gui->title(), "QUILM Console");
  EXPECT_EQ(h.gui->live_textures, 0);
  h.frame(*app);
  EXPECT_NE(h.find("Keys"), nullptr);
}

// A file of the wrong kind fails, but the running game, its path and the title are kept; the
// number of titles set does not change.
TEST_F(Update, AFailedLoadLeavesTheRunningGameAlone) {
  start_game();
  const int titles = static_cast<int>(h.gui->titles.size());
  drop({dir / "notes.txt"});
  h.frame(*app);
  h.finish_load(*app);
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(app->game->cartridge_path, dir / "game.fa");
  EXPECT_EQ(app->error, "this console only reads FASTA genomic files (.fasta, .fa, .fna, optionally .gz)");
  EXPECT_EQ(static_cast<int>(h.gui->titles.size()), titles);
}

// The cartridge decodes, but the emulator refuses it. The old game is ended and the title and
// textures are reset, while the info line set just before the result is kept.
TEST_F(Update, AnEmulatorThatCannotStartEndsTheOldGame) {
  start_game();
  app->info = "State saved";
  Bytes not_gba = test::random_bytes(4096, 7);
  not_gba[3] = 0;  // no branch where a GBA program starts
  write_cartridge(dir / "other.fa", not_gba);
  app->start_loading(dir / "other.fa", h.gui);
  app->info = "State saved";
  h.finish_load(*app);
  EXPECT_FALSE(app->game.has_value());
  EXPECT_EQ(app->error, "the sequence decoded correctly, but it is not a GBA program");
  EXPECT_EQ(app->info, "State saved");
  EXPECT_EQ(h.gui->title(), "QUILM Console");
  EXPECT_EQ(h.gui->live_textures, 0);
  h.frame(*app);
  EXPECT_NE(h.find("Keys"), nullptr);
}

// A nullopt answer is a cancelled dialog, which leaves nothing pending. The dialog's filter name
// and extension list are checked on the first click.
TEST_F(Update, TheOpenDialogAsksForFastaCartridgesAndLoadsThePick) {
  h.frame(*app);
  h.gui->dialog_answers = {std::nullopt};
  h.click(*app, "Open cartridge");
  EXPECT_EQ(h.gui->dialogs_shown, 1);
  EXPECT_EQ(h.gui->dialog_filter, "FASTA cartridge");
  EXPECT_EQ(h.gui->dialog_extensions, (std::vector<std::string>{"gz", "fasta", "fa", "fna"}));
  EXPECT_FALSE(app->pending.has_value());

  h.gui->dialog_answers = {dir / "game.fa"};
  h.click(*app, "Open cartridge");
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "game.fa");
}

// Counts open_picker calls through a counter owned by the test.
class CountingOpener : public PickerOpener {
 public:
  explicit CountingOpener(int* calls) : calls_(calls) {}
  void open_picker() override { ++*calls_; }

 private:
  int* calls_;
};

TEST_F(Update, HandOffPollsTheRequestFileAndOpensThePlatformPicker) {
  int picker_calls = 0;
  const auto request = dir / "request.txt";
  app->hand_off = HandOff{std::make_unique<CountingOpener>(&picker_calls), request};

  // Without a request file, the frame only schedules another poll 250 ms later.
  h.frame(*app);  // no request file yet
  EXPECT_EQ(h.gui->delayed_repaints, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(250)});
  EXPECT_FALSE(app->pending.has_value());

  // Not UTF-8: left alone and read again on the next poll.
  write_file(request, Bytes{'a', 0xFF, '.', 'f', 'a'});
  h.frame(*app);
  EXPECT_FALSE(app->pending.has_value());
  EXPECT_TRUE(std::filesystem::exists(request));

  HeldCartridge held(dir / "held.fa");
  write_file(request, test::to_bytes(held.path().string()));
  h.frame(*app);
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, held.path());
  // A request that is taken is removed, so it cannot be taken twice.
  EXPECT_FALSE(std::filesystem::exists(request));

  // A request while a load is pending waits in its file, and Open cartridge is disabled.
  write_file(request, test::to_bytes((dir / "game.fa").string()));
  // While a load is pending, the request file stays in place, Open cartridge is disabled, and
  // clicking it does not reach the picker.
  h.frame(*app);
  EXPECT_EQ(app->pending->path, held.path());
  EXPECT_TRUE(std::filesystem::exists(request));
  ASSERT_NE(h.find("Open cartridge"), nullptr);
  EXPECT_FALSE(h.find("Open cartridge")->enabled);
  h.click(*app, "Open cartridge");
  EXPECT_EQ(picker_calls, 0);

  // The frame that takes the held load's result then takes the waiting request.
  held.release();
  h.finish_load(*app);
  ASSERT_TRUE(app->game.has_value());
  // By the time finish_load returns, the waiting request's load has also completed, so the game is
  // game.fa and the file is gone.
  EXPECT_EQ(app->game->cartridge_path, dir / "game.fa");
  EXPECT_FALSE(std::filesystem::exists(request));

  // Open cartridge hands off to the platform instead of showing a dialog.
  h.click(*app, "Open cartridge");
  EXPECT_EQ(picker_calls, 1);
  EXPECT_EQ(h.gui->dialogs_shown, 0);

  // The whole text is the path, a trailing line break included.
  const std::string named = (dir / "game.fa").string() + "\n";
  write_file(request, test::to_bytes(named));
  h.frame(*app);
  ASSERT_TRUE(app->pending.has_value());
  // The trailing newline is kept as part of the path rather than trimmed.
  EXPECT_EQ(app->pending->path.native(), named);
}

// Controls opens the page on one click and closes it on the next. Closing also ends a capture that
// was waiting, returning it to idle.
TEST_F(Update, ControlsTogglesThePageAndEndsACapture) {
  h.frame(*app);
  h.click(*app, "Controls");
  EXPECT_TRUE(app->controls_open);
  h.frame(*app);
  EXPECT_NE(h.find("Click a key to change it, then press the new one. Esc cancels."), nullptr);
  app->capture = KeyCapture::waiting_for(0x001);
  h.click(*app, "Controls");
  EXPECT_FALSE(app->controls_open);
  EXPECT_EQ(app->capture, KeyCapture::idle());
}

}  // namespace
}  // namespace quilm::app_test
