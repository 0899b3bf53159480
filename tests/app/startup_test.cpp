// Start-up: the creator, the stored key bindings and the two message lines.
#include <cstdlib>

#include "app_harness.h"

namespace quilm::app_test {
namespace {

class CreateApp : public ::testing::Test {
 protected:
  // The third argument of setenv is 1, so this value replaces any SDL_AUDIODRIVER the test run
  // inherited; it is set before any app is created in the test.
  void SetUp() override {
    // No sound card here: the dummy driver keeps the audio host quiet.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // An empty path means no cartridge was named on the command line. A null store means there are
  // no stored settings to read.
  std::unique_ptr<ConsoleApp> create(ShellStorage* store, std::optional<std::filesystem::path> path = {}) {
    CreationContext context{h.gui, store};
    std::unique_ptr<ShellApp> shell_app = create_app(context, std::move(path));
    // create_app hands back a ShellApp. The cast assumes it is a ConsoleApp, which is how the
    // tests reach its fields. release() moves ownership into the new pointer, so the object is
    // deleted once.
    return std::unique_ptr<ConsoleApp>(static_cast<ConsoleApp*>(shell_app.release()));
  }
  Harness h;
};

// With no store and no path, nothing is loaded or pending, both message lines are empty, the
// bindings are the defaults and the audio scratch is 4096 zero samples.
TEST_F(CreateApp, StartsWithTheInitialStateAndNoLoad) {
  auto app = create(nullptr);
  EXPECT_FALSE(app->game.has_value());
  EXPECT_FALSE(app->pending.has_value());
  EXPECT_FALSE(app->error.has_value());
  EXPECT_FALSE(app->info.has_value());
  EXPECT_EQ(app->audio_scratch, std::vector<std::int16_t>(4096, 0));
  EXPECT_EQ(app->bindings, KeyBindings::defaults());
  EXPECT_EQ(app->capture, KeyCapture::idle());
  EXPECT_FALSE(app->controls_open);
  EXPECT_FALSE(app->touch.has_value());
  EXPECT_FALSE(app->hand_off.has_value());
  EXPECT_EQ(app->autosave_period(), std::chrono::seconds(30));
  EXPECT_TRUE(app->keep_ui_memory());

  // One frame is needed before anything is drawn; only then can the hint be found among the drawn
  // items.
  h.frame(*app);
  EXPECT_NE(h.find("Drop a .fasta.gz cartridge here, or open one above."), nullptr);
}

// A path given at creation starts the load at once, so pending already holds it before any frame.
// finish_load completes it, and the window title gains the game's name.
TEST_F(CreateApp, ACommandLinePathStartsTheFirstLoad) {
  TempDir dir;
  write_cartridge(dir / "game.fa", key_colours_rom());
  auto app = create(nullptr, dir / "game.fa");
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "game.fa");
  h.finish_load(*app);
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(h.gui->title(), "QUILM Console - KEY COLOURS");
}

// The load starts before the app exists. create_app takes the EarlyLoad instead of a path, which
// is why create() is not used here, and adopts the load as its pending one.
TEST_F(CreateApp, ALoadStartedBeforeTheWindowBecomesThePendingLoad) {
  TempDir dir;
  write_cartridge(dir / "game.fa", key_colours_rom());
  EarlyLoad early = start_early_load(dir / "game.fa");
  CreationContext context{h.gui, nullptr};
  auto app = std::unique_ptr<ConsoleApp>(static_cast<ConsoleApp*>(create_app(context, std::move(early)).release()));
  ASSERT_TRUE(app->pending.has_value());
  EXPECT_EQ(app->pending->path, dir / "game.fa");
  h.finish_load(*app);
  ASSERT_TRUE(app->game.has_value());
  EXPECT_EQ(h.gui->title(), "QUILM Console - KEY COLOURS");
}

// A request made before attach is kept and delivered as a single repaint when a window is
// attached; after that, each request goes straight through.
TEST(RepaintRelay, PassesARequestOnAtOnceOrWhenTheWindowArrives) {
  auto gui = std::make_shared<FakeGui>();
  RepaintRelay relay;
  relay.request();  // the load finished before the window opened
  EXPECT_EQ(gui->repaints(), 0);
  relay.attach(gui);
  EXPECT_EQ(gui->repaints(), 1);
  relay.request();
  EXPECT_EQ(gui->repaints(), 2);

  // A relay attached with no earlier request asks for nothing.
  RepaintRelay quiet;
  quiet.attach(gui);
  EXPECT_EQ(gui->repaints(), 2) << "nothing asked for yet";
}

TEST_F(CreateApp, BindingsComeFromTheStoreAndGoBackAtEverySave) {
  struct Case {
    std::optional<std::string> stored;
    KeyBindings expected;
  };
  KeyBindings swapped = KeyBindings::defaults();
  bind_key(swapped, 0x001, *key_from_name("Q"));
  bind_key(swapped, 0x040, *key_from_name("W"));
  // The third case shows that this text falls back to the defaults as a whole. The last case keeps
  // its known entries and ignores the unknown ones, and still gives the swapped bindings, so A
  // stands for 0x001 and Up for 0x040.
  const Case cases[] = {
      {std::nullopt, KeyBindings::defaults()},
      {"", KeyBindings::defaults()},
      {"garbage;;A=Escape;Up=F5", KeyBindings::defaults()},
      {serialize_bindings(swapped), swapped},
      {"junk;A=Q;nonsense=1;Up=W", swapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<no entry>"));
    FakeStore store;
    // The first case leaves the entry out entirely, which differs from the second case's empty
    // string.
    if (c.stored) store.entries["key_bindings"] = *c.stored;
    auto app = create(&store);
    EXPECT_EQ(app->bindings, c.expected);

    // Written on every save, defaults included, and under no other key.
    store.entries.clear();
    // The entries were cleared just before this, so the check sees only what save_settings writes.
    app->save_settings(store);
    EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"key_bindings", serialize_bindings(c.expected)}}));
  }
}

// 0x100 is bound to Space and saved, then a fresh app reads the same store. The stored text lists
// R eighth, at keys[7], with Space in place of the default S.
TEST_F(CreateApp, ChangedBindingsSurviveARestart) {
  FakeStore store;
  {
    auto app = create(&store);
    bind_key(app->bindings, 0x100, *key_from_name("Space"));
    app->save_settings(store);
  }
  auto again = create(&store);
  EXPECT_EQ(key_name(again->bindings.keys[7]), std::string("Space"));
  EXPECT_EQ(store.entries.at("key_bindings"), "Up=Up;Down=Down;Left=Left;Right=Right;A=Z;B=X;L=A;R=Space;Start=Enter;Select=Backspace");
}

// A success sets info and clears error. A failure clears info and sets error to the given prefix,
// then ": ", then the reason, for example "Could not load the state: it is damaged or belongs to
// another game".
TEST(ReportResult, OneLineClearsTheOther) {
  ConsoleApp app(std::nullopt);
  app.error = "earlier error";
  app.report_result(Outcome::succeeded("State saved"), "Could not save the state");
  EXPECT_EQ(app.info, "State saved");
  EXPECT_FALSE(app.error.has_value());

  app.report_result(Outcome::failed("it is damaged or belongs to another game"), "Could not load the state");
  EXPECT_FALSE(app.info.has_value());
  EXPECT_EQ(app.error, "Could not load the state: it is damaged or belongs to another game");
}

}  // namespace
}  // namespace quilm::app_test
