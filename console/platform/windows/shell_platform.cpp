// The shell on Windows: per-monitor DPI awareness and the frame sleep.
#include <SDL2/SDL.h>

#include <thread>

#include "console/platform/shell_platform.h"

namespace quilm {

std::string init_video() {
  // The window's sizes are pixels on every monitor; the shell scales the layout itself
  // (display_scale) instead of letting Windows stretch a blurred bitmap.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
  return {};
}

void sleep_until(std::chrono::steady_clock::time_point when) {
  // SDL sets the system timer to 1 ms, so the sleep ends close to the frame's time.
  std::this_thread::sleep_until(when);
}

}  // namespace quilm
