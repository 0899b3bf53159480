#include "console/controls/sdl_keys.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/controls/key_bindings.h"

namespace quilm {
namespace {

constexpr int KEY_F25 = 96;
constexpr int KEY_F35 = 106;

// SDL's keyboard (and its default keymap) comes with the video subsystem; the dummy driver
// needs no display.
class SdlKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Every keycode SDL can report: the default keymap's, and any character, which other layouts
  // may produce.
  static std::set<SDL_Keycode> sdl_keycodes() {
    std::set<SDL_Keycode> syms;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) syms.insert(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)));
    for (SDL_Keycode c = 1; c < 0x80; ++c) syms.insert(c);
    syms.erase(SDLK_UNKNOWN);
    return syms;
  }

  // The console key that SDL's own name of a keycode names, keypad keys read as what they type.
  static std::optional<KeyCode> key_named_by_sdl(SDL_Keycode sym) {
    std::string name = SDL_GetKeyName(sym);
    if (name.rfind("Keypad ", 0) == 0) name.erase(0, 7);
    return key_from_name(name);
  }
};

TEST_F(SdlKeys, EveryKeyThatSdlHasIsReachable) {
  std::set<int> reached;
  for (SDL_Keycode sym : sdl_keycodes()) {
    if (auto key = key_from_sdl(sym, SDL_SCANCODE_UNKNOWN)) reached.insert(*key);
  }
  if (auto key = key_from_sdl(SDLK_UNKNOWN, SDL_SCANCODE_NONUSBACKSLASH)) reached.insert(*key);
  for (int k = 0; k < KEY_COUNT; ++k) {
    const bool sdl_has_it = k < KEY_F25 || k > KEY_F35;
    EXPECT_EQ(reached.count(k) == 1, sdl_has_it) << KEY_NAMES[k];
  }
}

TEST_F(SdlKeys, TableAgreesWithSdlsKeyNames) {
  // Where SDL's name for a keycode is one of the console's key names, the table must map the
  // keycode to that key, and only to it.
  int named = 0;
  for (SDL_Keycode sym : sdl_keycodes()) {
    auto mapped = key_from_sdl(sym, SDL_SCANCODE_UNKNOWN);
    auto by_name = key_named_by_sdl(sym);
    if (by_name) {
      ++named;
      EXPECT_EQ(mapped, by_name) << "SDL key " << SDL_GetKeyName(sym) << " (0x" << std::hex << sym << ")";
    }
  }
  EXPECT_GT(named, 90);

  // The keys SDL names in its own words.
  const std::pair<SDL_Keycode, const char*> by_hand[] = {
      {SDLK_LSHIFT, "ShiftLeft"},  {SDLK_RSHIFT, "ShiftRight"}, {SDLK_LCTRL, "ControlLeft"},
      {SDLK_RCTRL, "ControlRight"}, {SDLK_LALT, "AltLeft"},     {SDLK_RALT, "AltRight"},
      {SDLK_LGUI, "SuperLeft"},    {SDLK_RGUI, "SuperRight"},   {SDLK_AC_BACK, "BrowserBack"},
      {SDLK_KP_PERIOD, "Period"},  {SDLK_KP_DIVIDE, "Slash"},   {SDLK_KP_EQUALSAS400, "Equals"},
  };
  for (auto [sym, name] : by_hand) {
    auto mapped = key_from_sdl(sym, SDL_SCANCODE_UNKNOWN);
    ASSERT_TRUE(mapped.has_value()) << name;
    EXPECT_STREQ(key_name(*mapped), name);
  }
  EXPECT_FALSE(key_from_sdl(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK).has_value());
  EXPECT_FALSE(key_from_sdl(SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY).has_value());
}

TEST_F(SdlKeys, PositionsOfTheDefaultKeymap) {
  // What held_keys_from_sdl sees for each held position.
  const std::pair<SDL_Scancode, const char*> cases[] = {
      {SDL_SCANCODE_Z, "Z"},          {SDL_SCANCODE_A, "A"},          {SDL_SCANCODE_1, "1"},
      {SDL_SCANCODE_KP_5, "5"},       {SDL_SCANCODE_KP_0, "0"},       {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_KP_ENTER, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_F5, "F5"},
      {SDL_SCANCODE_F9, "F9"},        {SDL_SCANCODE_F24, "F24"},      {SDL_SCANCODE_UP, "Up"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_GRAVE, "Backtick"},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_RGUI, "SuperRight"},
  };
  for (auto [scancode, name] : cases) {
    auto key = key_from_sdl(SDL_GetKeyFromScancode(scancode), scancode);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_STREQ(key_name(*key), name);
  }
  EXPECT_TRUE(held_keys_from_sdl().none());
}

}  // namespace
}  // namespace quilm
