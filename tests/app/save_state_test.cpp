// Save states with the real core and real files beside the cartridge.
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdio>

#include "app_harness.h"
#include "console/platform/atomic_replace.h"

namespace quilm::app_test {
namespace {

using std::chrono::milliseconds;

// The same id is used for the user and for the group when privileges are dropped.
constexpr uid_t NOBODY = 65534;

// Permission tests mean nothing to root: such a test drops to nobody in a child process.
bool can_drop_privileges() {
  // A process that is not root already meets the permission checks, so there is nothing to drop.
  if (geteuid() != 0) return true;
  pid_t child = fork();
  // The group is changed before the user, because once the user id is no longer 0 the process may
  // not change its group. Exit code 0 means both calls worked.
  if (child == 0) _exit(setresgid(NOBODY, NOBODY, NOBODY) == 0 && setresuid(NOBODY, NOBODY, NOBODY) == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void drop_privileges() {
  if (geteuid() != 0) return;
  // Clears the supplementary groups so that none of them can grant access to the files.
  setgroups(0, nullptr);
  // Exit code 3 differs from the 0 the death tests expect, so a failed drop fails the test and
  // does not pass silently.
  if (setresgid(NOBODY, NOBODY, NOBODY) != 0 || setresuid(NOBODY, NOBODY, NOBODY) != 0) _exit(3);
}

class SaveStates : public ::testing::Test {
 protected:
  void SetUp() override {
    // Threadsafe death tests run the test again from its start in a new process, so the child
    // rebuilds the game and the files up to the EXPECT_EXIT before it runs its own statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start("game.fa");
  }
  void start(const std::string& name) {
    // An existing cartridge is left as it is, so a renamed one keeps its file. The game itself is
    // started from the ROM bytes, not from the file.
    if (!std::filesystem::exists(dir / name)) write_cartridge(dir / name, key_colours_rom());
    app->start_game(*h.gui, key_colours_rom(), dir / name);
    step();
  }
  void step(std::uint32_t keys = 0) {
    // Keys as the program's colour bits: A is Z, B is X with the default bindings.
    if (keys & 0x001) h.gui->snapshot.held.set(*key_from_name("Z"));
    if (keys & 0x002) h.gui->snapshot.held.set(*key_from_name("X"));
    clock.advance(milliseconds(17));
    h.frame(*app);
  }
  void press_keys(std::vector<KeyPress> presses) {
    h.gui->snapshot.key_presses = std::move(presses);
    h.frame(*app);
  }
  std::vector<std::uint32_t> picture() const {
    auto pixels = app->game->emulator.frame_pixels();
    // Copies the pixels, so a picture can still be compared after the emulator has moved on.
    return {pixels.begin(), pixels.end()};
  }
  // No temporary file is left beside the state.
  void expect_only(std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    // Both lists are sorted, so order doesn't matter and any leftover temporary file shows up as
    // an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }

  FakeClock clock;
  Harness h;
  TempDir dir;
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

TEST_F(SaveStates, LoadingBeforeAnySaveSaysSo) {
  app->info = "earlier";
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->error, "Could not load the state: there is no saved state for this game yet");
  EXPECT_FALSE(app->info.has_value());
}

TEST_F(SaveStates, TheGameContinuesFromTheSavedMoment) {
  for (int i = 0; i < 5; ++i) step(0x001);
  press_keys({press(KEY_F5)});
  EXPECT_EQ(app->info, "State saved");
  EXPECT_FALSE(app->error.has_value());
  // The saved file holds exactly the emulator's state and nothing more.
  EXPECT_EQ(std::filesystem::file_size(dir / "game.state"), app->game->emulator.state_size());
  step();
  const std::vector<std::uint32_t> after_save = picture();

  for (int i = 0; i < 5; ++i) step(0x002);
  ASSERT_NE(picture(), after_save);
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->info, "State loaded");
  step();
  EXPECT_EQ(picture(), after_save);

  // Saved, then loaded, in one frame.
  press_keys({press(KEY_F9), press(KEY_F5)});
  EXPECT_EQ(app->info, "State loaded");
  // Neither the save nor the load in that frame left a temporary file behind.
  expect_only({"game.fa", "game.sav", "game.state"});
}

TEST_F(SaveStates, AStateOfTheWrongSizeIsNeverRead) {
  for (std::uint64_t size : {100ull, 397'311ull, 397'313ull, 64ull << 30}) {
    SCOPED_TRACE(size);
    write_file(dir / "game.state", {});
    // Sparse: a state file far too large to hold is refused by its size alone.
    std::filesystem::resize_file(dir / "game.state", size);
    // info is set again on each round, to check that every failed load clears it.
    app->info = "earlier";
    press_keys({press(KEY_F9)});
    EXPECT_EQ(app->error, "Could not load the state: it is damaged or belongs to another game");
    EXPECT_FALSE(app->info.has_value());
  }
  // The right size, but not a state: the core refuses it and the game goes on.
  write_file(dir / "game.state", Bytes(app->game->emulator.state_size(), 0x5A));
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->error, "Could not load the state: it is damaged or belongs to another game");
  step();
  EXPECT_TRUE(app->game.has_value());
}

TEST_F(SaveStates, CartridgesBesideEachOtherShareOneState) {
  press_keys({press(KEY_F5)});
  app->close_game(*h.gui);
  // The state is named from the cartridge with one .gz dropped and its extension replaced:
  // game.fasta.gz becomes game.fasta and then game.state, the same name game.fa gives.
  std::filesystem::rename(dir / "game.fa", dir / "game.fasta.gz");
  start("game.fasta.gz");
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->info, "State loaded");
}

TEST_F(SaveStates, AFolderInThePlaceOfTheStateIsReported) {
  std::filesystem::create_directory(dir / "game.state");
  press_keys({press(KEY_F5)});
  EXPECT_EQ(app->error, "Could not save the state: Is a directory (os error 21)");
  press_keys({press(KEY_F9)});
  // Both directions report the folder with the system's own error text.
  EXPECT_EQ(app->error, "Could not load the state: Is a directory (os error 21)");
}

TEST_F(SaveStates, ASaveThatFailsMidwayKeepsThePreviousState) {
  press_keys({press(KEY_F5)});
  const Bytes previous = read_file(dir / "game.state");
  for (int i = 0; i < 3; ++i) step(0x001);
  // The file-size limit lets the new file grow only partway, then the write fails.
  auto child = [&] {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG (error 27) and does not kill
    // the process, so the child can check the message. The message is printed to stderr so a
    // failure shows what was actually reported.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    press_keys({press(KEY_F5)});
    std::fprintf(stderr, "%s\n", app->error.value_or("<no error>").c_str());
    _exit(app->error == "Could not save the state: File too large (os error 27)" ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  // The parent still holds the previous state and finds no partial file beside it.
  EXPECT_EQ(read_file(dir / "game.state"), previous);
  expect_only({"game.fa", "game.sav", "game.state"});
}

TEST_F(SaveStates, AReadOnlyStateIsRefusedAndNotReplaced) {
  if (!can_drop_privileges()) GTEST_SKIP() << "running as root without a way to drop privileges";
  press_keys({press(KEY_F5)});
  const Bytes previous = read_file(dir / "game.state");
  // The folder is writable for every user, so only the state's read-only mode can refuse the save;
  // a rename over the file would otherwise be allowed.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
  std::filesystem::permissions(dir / "game.state", std::filesystem::perms(0444));
  for (int i = 0; i < 3; ++i) step(0x001);
  auto child = [&] {
    drop_privileges();
    press_keys({press(KEY_F5)});
    std::fprintf(stderr, "%s\n", app->error.value_or("<no error>").c_str());
    _exit(app->error == "Could not save the state: Permission denied (os error 13)" ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(dir / "game.state"), previous);
  expect_only({"game.fa", "game.sav", "game.state"});
}

TEST_F(SaveStates, AFolderThatTakesNoNewFileKeepsThePreviousState) {
  if (!can_drop_privileges()) GTEST_SKIP() << "running as root without a way to drop privileges";
  press_keys({press(KEY_F5)});
  const Bytes previous = read_file(dir / "game.state");
  // The state itself may be written, but nothing new may appear beside it.
  std::filesystem::permissions(dir / "game.state", std::filesystem::perms(0666));
  // Any user may write the state file, but the folder takes no new entries: 0555 for the owner,
  // and 0755 when the owner is root, which nobody reaches only through the others' bits.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(geteuid() == 0 ? 0755 : 0555));
  for (int i = 0; i < 3; ++i) step(0x001);
  auto child = [&] {
    drop_privileges();
    press_keys({press(KEY_F5)});
    std::fprintf(stderr, "%s\n", app->error.value_or("<no error>").c_str());
    _exit(app->error == "Could not save the state: Permission denied (os error 13)" ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  // Gives the owner write access to the folder again, so entries can be removed from it after the
  // checks.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0700));
  EXPECT_EQ(read_file(dir / "game.state"), previous);
  expect_only({"game.fa", "game.sav", "game.state"});
}

TEST_F(SaveStates, AStateNameOfTheLongestLengthSavesAndLoads) {
  // 81 three-byte letters: the state's name is 250 bytes, near the folder's 255-byte limit.
  std::string stem = "x";
  // The stem is 1 + 81 × 3 = 244 bytes, so ".state" makes it 250, ".sav" 248 and ".fa" 247.
  for (int i = 0; i < 81; ++i) stem += "\u6E38";
  ASSERT_EQ((stem + ".state").size(), 250u);
  // The first game is closed before the long-named one starts, and its files stay in the folder.
  app->close_game(*h.gui);
  start(stem + ".fa");
  press_keys({press(KEY_F5)});
  EXPECT_EQ(app->info, "State saved") << app->error.value_or("");
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->info, "State loaded") << app->error.value_or("");
  expect_only({"game.fa", "game.sav", stem + ".fa", stem + ".sav", stem + ".state"});
}

TEST_F(SaveStates, AStateThatIsALinkIsSavedThroughIt) {
  // A chain: the state names a link in another folder, whose relative target is taken from
  // that folder.
  std::filesystem::create_directories(dir / "saves/slots");
  std::filesystem::create_symlink("saves/slot", dir / "game.state");
  // This relative target is resolved from saves/, so the chain ends at saves/slots/game.state.
  std::filesystem::create_symlink("slots/game.state", dir / "saves/slot");
  write_file(dir / "saves/slots/game.state", {1, 2, 3});
  press_keys({press(KEY_F5)});
  EXPECT_EQ(app->info, "State saved") << app->error.value_or("");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "game.state"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "saves/slot"));
  EXPECT_EQ(std::filesystem::file_size(dir / "saves/slots/game.state"), app->game->emulator.state_size());
  press_keys({press(KEY_F9)});
  EXPECT_EQ(app->info, "State loaded");
  expect_only({"game.fa", "game.sav", "game.state", "saves"});
  // The links are kept and the final target is replaced in place, with no temporary file left in
  // its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "saves/slots"), {}), 1);
}

TEST_F(SaveStates, ASaveKilledBeforeItsFileIsNamedLeavesTheFolderAsItWas) {
  press_keys({press(KEY_F5)});
  const Bytes previous = read_file(dir / "game.state");
  for (int i = 0; i < 3; ++i) step(0x001);
  auto child = [&] {
    // The hook ends the child with code 0 just before the new file would be named; reaching the
    // _exit(1) means the save finished without passing the hook.
    set_atomic_write_test_hooks({.before_naming = [] { _exit(0); }});
    press_keys({press(KEY_F5)});
    _exit(1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(dir / "game.state"), previous);
  expect_only({"game.fa", "game.sav", "game.state"});
}

TEST_F(SaveStates, WithoutUnnamedFilesANamedTemporaryFileDoesTheSame) {
  // game.state links to a file that does not exist yet, so the save creates real.state through the
  // link and keeps the link itself.
  set_atomic_write_test_hooks({.without_unnamed_files = true});
  std::filesystem::create_symlink("real.state", dir / "game.state");
  press_keys({press(KEY_F5)});
  press_keys({press(KEY_F9)});
  // The hooks are reset before the checks, so no later code in the process writes with them still
  // set.
  set_atomic_write_test_hooks({});
  EXPECT_EQ(app->info, "State loaded") << app->error.value_or("");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "game.state"));
  expect_only({"game.fa", "game.sav", "game.state", "real.state"});
}

}  // namespace
}  // namespace quilm::app_test
