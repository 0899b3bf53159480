// The desktop's scale on Windows: the DPI of the window's monitor over 96. The process is
// per-monitor DPI aware (windows/shell_platform.cpp), so this is the monitor's own scale.
#include <SDL2/SDL.h>

#include <cmath>

#include "console/platform/display_scale.h"

namespace quilm {

float desktop_content_scale(SDL_Window* window) {
  float dpi = 0.0f;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &dpi, nullptr) != 0) return 1.0f;
  // Nonsense values are ignored rather than trusted, as on X11.
  if (!std::isfinite(dpi) || dpi < 48.0f || dpi > 384.0f) return 1.0f;
  return dpi / 96.0f;
}

}  // namespace quilm
