#pragma once
// SDL keyboard events to the console's KeyCodes (logical keys: the key that types "z" is Z).
#include <SDL2/SDL_keyboard.h>

#include <optional>

#include "key_bindings.h"

namespace quilm {

std::optional<KeyCode> key_from_sdl(SDL_Keycode sym, SDL_Scancode scancode);
// The keys SDL reports held right now (SDL_GetKeyboardState), as KeyCodes.
HeldKeys held_keys_from_sdl();

}  // namespace quilm
