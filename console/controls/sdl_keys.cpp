#include "console/controls/sdl_keys.h"

#include <SDL2/SDL_keyboard.h>

namespace quilm {

namespace {

struct SdlKey {
  SDL_Keycode sym;
  KeyCode key;
};

// SDL's logical keys (the symbol the key types in the current layout) and the console's keys.
// Letters, digits and F1..F24 follow as ranges in key_from_sdl. SDL has no F25..F35, so those
// keys never occur. Keypad keys count as the keys they type.
constexpr SdlKey SDL_KEYS[] = {
    {SDLK_DOWN, 0},
    {SDLK_LEFT, 1},
    {SDLK_RIGHT, 2},
    {SDLK_UP, 3},
    {SDLK_ESCAPE, 4},
    {SDLK_TAB, 5},
    {SDLK_KP_TAB, 5},
    {SDLK_BACKSPACE, 6},
    {SDLK_KP_BACKSPACE, 6},
    {SDLK_RETURN, 7},
    {SDLK_RETURN2, 7},
    {SDLK_KP_ENTER, 7},
    {SDLK_SPACE, 8},
    {SDLK_KP_SPACE, 8},
    {SDLK_INSERT, 9},
    {SDLK_HELP, 9},  // where Insert sits on keyboards that have a Help key
    {SDLK_DELETE, 10},
    {SDLK_HOME, 11},
    {SDLK_END, 12},
    {SDLK_PAGEUP, 13},
    {SDLK_PAGEDOWN, 14},
    {SDLK_COPY, 15},
    {SDLK_CUT, 16},
    {SDLK_PASTE, 17},
    {SDLK_COLON, 18},
    {SDLK_KP_COLON, 18},
    {SDLK_COMMA, 19},
    {SDLK_KP_COMMA, 19},
    {SDLK_BACKSLASH, 20},
    {SDLK_SLASH, 21},
    {SDLK_KP_DIVIDE, 21},
    {'|', 22},
    {SDLK_KP_VERTICALBAR, 22},
    {SDLK_QUESTION, 23},
    {SDLK_EXCLAIM, 24},
    {SDLK_KP_EXCLAM, 24},
    {SDLK_LEFTBRACKET, 25},
    {SDLK_RIGHTBRACKET, 26},
    {'{', 27},
    {SDLK_KP_LEFTBRACE, 27},
    {'}', 28},
    {SDLK_KP_RIGHTBRACE, 28},
    {SDLK_BACKQUOTE, 29},
    {SDLK_MINUS, 30},
    {SDLK_KP_MINUS, 30},
    {SDLK_PERIOD, 31},
    {SDLK_KP_PERIOD, 31},
    {SDLK_PLUS, 32},
    {SDLK_KP_PLUS, 32},
    {SDLK_EQUALS, 33},
    {SDLK_KP_EQUALS, 33},
    {SDLK_KP_EQUALSAS400, 33},
    {SDLK_SEMICOLON, 34},
    {SDLK_QUOTE, 35},
    {SDLK_KP_0, 36},
    {SDLK_KP_1, 37},
    {SDLK_KP_2, 38},
    {SDLK_KP_3, 39},
    {SDLK_KP_4, 40},
    {SDLK_KP_5, 41},
    {SDLK_KP_6, 42},
    {SDLK_KP_7, 43},
    {SDLK_KP_8, 44},
    {SDLK_KP_9, 45},
    {SDLK_KP_A, 46},
    {SDLK_KP_B, 47},
    {SDLK_KP_C, 48},
    {SDLK_KP_D, 49},
    {SDLK_KP_E, 50},
    {SDLK_KP_F, 51},
    {SDLK_AC_BACK, 107},
    {SDLK_LSHIFT, 108},
    {SDLK_RSHIFT, 109},
    {SDLK_LCTRL, 110},
    {SDLK_RCTRL, 111},
    {SDLK_LALT, 112},
    {SDLK_RALT, 113},
    {SDLK_LGUI, 114},
    {SDLK_RGUI, 115},
};

constexpr KeyCode KEY_DIGIT_0 = 36;
constexpr KeyCode KEY_LETTER_A = 46;
constexpr KeyCode KEY_F1 = 72;
constexpr KeyCode KEY_F13 = 84;
constexpr KeyCode KEY_INTL_BACKSLASH = 116;

}  // namespace

std::optional<KeyCode> key_from_sdl(SDL_Keycode sym, SDL_Scancode scancode) {
  // The key between left Shift and Z on ISO keyboards types different symbols per layout;
  // only its position identifies it.
  if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return KEY_INTL_BACKSLASH;
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<KeyCode>(KEY_LETTER_A + (sym - SDLK_a));
  if (sym >= 'A' && sym <= 'Z') return static_cast<KeyCode>(KEY_LETTER_A + (sym - 'A'));
  if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<KeyCode>(KEY_DIGIT_0 + (sym - SDLK_0));
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<KeyCode>(KEY_F1 + (sym - SDLK_F1));
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return static_cast<KeyCode>(KEY_F13 + (sym - SDLK_F13));
  for (const SdlKey& entry : SDL_KEYS) {
    if (entry.sym == sym) return entry.key;
  }
  return std::nullopt;
}

HeldKeys held_keys_from_sdl() {
  HeldKeys held;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc) {
    if (!state[sc]) continue;
    auto scancode = static_cast<SDL_Scancode>(sc);
    // The layout's symbol for the position, so held keys agree with the keys of key events.
    if (auto key = key_from_sdl(SDL_GetKeyFromScancode(scancode), scancode)) held.set(*key);
  }
  return held;
}

}  // namespace quilm
