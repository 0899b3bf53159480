// The Controls page: rebinding keys through the grid, the footer, and the gamepad line.
#include <SDL2/SDL.h>

#include <algorithm>

#include "app_harness.h"

namespace quilm::app_test {
namespace {

// Turns a key's name into its code, so presses and bindings read as the grid labels them; the
// result is dereferenced without a check.
KeyCode key(const char* name) { return *key_from_name(name); }

// Every test starts on the Controls page with one frame already drawn, so the grid's items exist
// before the first click or key press.
class ControlsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    app->controls_open = true;
    // The page is laid out only when a frame is drawn, so without this frame h.items() would hold
    // no grid for key_buttons() or h.click() to find.
    h.frame(*app);
  }
  // The grid's key buttons, in row order.
  std::vector<std::string> key_buttons() const {
    std::vector<std::string> keys;
    for (const UiItem& item : h.items()) {
      // Buttons are kept only below the toolbar, which drops toolbar buttons such as "Controls",
      // and the two footer buttons are dropped by their text; what is left is one key button per
      // row.
      if (item.kind == UiItem::Kind::Button && item.text != "Reset to defaults" && item.text != "Done" &&
          item.min.y >= h.toolbar_bottom())
        keys.push_back(item.text);
    }
    return keys;
  }
  void press_keys(std::vector<KeyPress> presses) {
    // Every press in the list lands in one snapshot, so the capture sees them all in a single
    // frame, in the list's order.
    h.gui->snapshot.key_presses = std::move(presses);
    h.frame(*app);
  }

  Harness h;
  TempDir dir;
  // Members are built in declaration order, so h exists before make_app() runs; they are destroyed
  // in reverse, so app goes before dir and h.
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

TEST_F(ControlsPage, ShowsTheGridTheFooterAndTheHelp) {
  std::vector<std::string> texts = h.texts();
  // The toolbar comes first: look on the page.
  auto at = [&](const std::string& t, std::size_t from = 2) {
    // Returns texts.size() for a text that is absent, so a missing entry compares after every
    // present one. For example, with "Done" missing, the check before it passes but the check from
    // "Done" to the next text fails.
    return static_cast<std::size_t>(std::find(texts.begin() + from, texts.end(), t) - texts.begin());
  };
  const std::vector<std::string> in_order{"Controls", "Click a key to change it, then press the new one. Esc cancels.",
                                          "Up",   "Select", "Reset to defaults", "Done", "No gamepad connected",
                                          "Gamepads use their D-pad or left stick, shoulder buttons, Start and Select.",
                                          "A and B are the right and bottom face buttons, as on a GBA."};
  // Checks each adjacent pair, so one out-of-place text fails just the pairs around it, and the
  // failure names the later text.
  for (std::size_t i = 1; i < in_order.size(); ++i) EXPECT_LT(at(in_order[i - 1]), at(in_order[i])) << in_order[i];
  // The index into h.texts() is used as an index into h.items(), which holds only while the two
  // list the same items in the same order.
  EXPECT_EQ(h.items()[at("Controls")].kind, UiItem::Kind::Heading);
  EXPECT_EQ(key_buttons(), (std::vector<std::string>{"Up", "Down", "Left", "Right", "Z", "X", "A", "S", "Enter",
                                                     "Backspace"}));
  // Two columns: each button's name on the left of its key.
  const UiItem* name = nullptr;
  for (const UiItem& item : h.items()) {
    // Only a Label matches, so the "Start" row name is found and not a button with that text.
    if (item.kind == UiItem::Kind::Label && item.text == "Start") name = &item;
  }
  ASSERT_NE(name, nullptr);
  const UiItem* enter = h.find_button("Enter");
  EXPECT_LT(name->max.x, enter->min.x);
  // Both centres must lie within one pixel, so the name and its key sit on the same row.
  EXPECT_NEAR((name->min.y + name->max.y) * 0.5f, (enter->min.y + enter->max.y) * 0.5f, 1.0f);
}

TEST_F(ControlsPage, AClickWaitsForAKeyAndASecondClickMovesTheWait) {
  h.click(*app, "Z");
  EXPECT_EQ(app->capture, KeyCapture::waiting_for(0x001));
  // The labels are read only after one more frame, which draws the grid with the new capture
  // state.
  h.frame(*app);
  EXPECT_EQ(key_buttons(), (std::vector<std::string>{"Up", "Down", "Left", "Right", "Press a key", "X", "A", "S",
                                                     "Enter", "Backspace"}));
  h.click(*app, "X");
  h.frame(*app);
  // The second click moves the wait and does not add another: Z shows its key again and only X
  // reads "Press a key".
  EXPECT_EQ(app->capture, KeyCapture::waiting_for(0x002));
  EXPECT_EQ(key_buttons(), (std::vector<std::string>{"Up", "Down", "Left", "Right", "Z", "Press a key", "A", "S",
                                                     "Enter", "Backspace"}));
}

TEST_F(ControlsPage, TheFirstRealKeyPressEndsTheCapture) {
  h.click(*app, "Up");  // the Up row's key button
  // The Up row is the one bound through 0x040, the same bit that the Up key sets in the emulation
  // tests.
  ASSERT_EQ(app->capture, KeyCapture::waiting_for(0x040));

  // Repeats and F5/F9 keep it waiting, also with a real key later in the same frame.
  press_keys({press(key("Q"), true)});
  press_keys({press(KEY_F9), press(key("Q"))});
  // A repeated F5, a real F5 and a later Z in one frame still leave the capture waiting, and the
  // bindings still equal the defaults at the next check.
  press_keys({press(KEY_F5, true), press(KEY_F5), press(key("Z"))});
  EXPECT_EQ(app->capture, KeyCapture::waiting_for(0x040));
  EXPECT_EQ(app->bindings, KeyBindings::defaults());

  // Z goes to Up, and A, which held Z, takes Up's old key.
  press_keys({press(key("Z")), press(KEY_ESCAPE)});
  // Z ended the capture before Escape was handled in the same frame, so Escape found nothing to
  // cancel and the swap stands.
  EXPECT_EQ(app->capture, KeyCapture::idle());
  EXPECT_EQ(app->bindings.keys[0], key("Z"));
  EXPECT_EQ(app->bindings.keys[4], key("Up"));
  EXPECT_EQ(key_buttons()[0], "Z");  // shown in the frame of the press

  // Escape cancels without a change; keys pressed with no capture do nothing.
  const KeyBindings before = app->bindings;
  h.click(*app, "X");
  // Escape cancels first, so the Q after it arrives with no capture and is dropped.
  press_keys({press(KEY_ESCAPE), press(key("Q"))});
  EXPECT_EQ(app->capture, KeyCapture::idle());
  press_keys({press(key("W"))});
  EXPECT_EQ(app->bindings, before);
}

TEST_F(ControlsPage, ResetAndDoneEndTheCapture) {
  // The frame after bind_key draws Q in the A row, so the click on X starts a fresh capture over
  // bindings that differ from the defaults.
  bind_key(app->bindings, 0x001, key("Q"));
  h.frame(*app);
  h.click(*app, "X");
  h.click(*app, "Reset to defaults");
  EXPECT_EQ(app->bindings, KeyBindings::defaults());
  EXPECT_EQ(app->capture, KeyCapture::idle());
  EXPECT_TRUE(app->controls_open);

  bind_key(app->bindings, 0x001, key("Q"));
  h.frame(*app);
  h.click(*app, "X");
  h.click(*app, "Done");
  EXPECT_FALSE(app->controls_open);
  EXPECT_EQ(app->capture, KeyCapture::idle());
  // Done keeps the changed binding: keys[4] is the A row, the fifth entry in the grid's order.
  EXPECT_EQ(app->bindings.keys[4], key("Q"));

  // Reopened: nothing waits.
  h.frame(*app);
  // The toolbar button reopens the page; the next frame draws it, and no row should still read
  // "Press a key".
  h.click(*app, "Controls");
  h.frame(*app);
  EXPECT_EQ(h.find("Press a key"), nullptr);
}

TEST_F(ControlsPage, F5SavesTheStateOverThePausedGame) {
  app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
  h.frame(*app);
  h.click(*app, "S");  // the R row
  press_keys({press(KEY_F5)});
  EXPECT_EQ(app->info, "State saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "game.state"));
  // F5 saved the state and was not taken as the new key, so the R row (bit 0x100) still waits.
  EXPECT_EQ(app->capture, KeyCapture::waiting_for(0x100));
  // The page stays; the game does not run under it.
  EXPECT_NE(h.find("Reset to defaults"), nullptr);
  // No frame replaced the picture after start_game, so the game stayed paused under the open page.
  EXPECT_EQ(h.gui->last_texture->replacements, 0);
}

TEST(ControlsGamepadLine, NamesTheFirstConnectedPad) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  // A real pad would be named ahead of the virtual one and would break the text checks that
  // follow.
  if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is connected";
  Harness h;
  auto app = h.make_app();
  app->controls_open = true;
  h.frame(*app);
  // With no reader set yet, the page still shows the no-gamepad line.
  EXPECT_NE(h.find("No gamepad connected"), nullptr) << "no reader";

  app->set_gamepads(open_gamepads());
  ASSERT_NE(app->gamepads, nullptr);
  h.frame(*app);
  EXPECT_NE(h.find("No gamepad connected"), nullptr) << "a reader without pads";

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  // Sets one mask bit for each button, so every button the controller type defines is present; the
  // axis mask does the same for the axes.
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = "Test Pad";
  // Returns the new device's index, or a negative value on failure, which the next assertion
  // reports together with SDL_GetError().
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  h.frame(*app);
  EXPECT_NE(h.find("Gamepad: Test Pad"), nullptr);

  // The reader is dropped first, while the joystick subsystem it opened its pads through is still
  // initialised.
  app->set_gamepads(nullptr);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace quilm::app_test
