// The desktop's scale on Linux: Xft.dpi on X11, as GTK and Qt read it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "console/platform/display_scale.h"
#include "console/platform/linux/x_resources.h"

namespace quilm {

float desktop_content_scale(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    const char* resources = XResourceManagerString(info.info.x11.display);
    if (resources != nullptr) return scale_from_x_resources(resources).value_or(1.0f);
  }
#else
  (void)window;
#endif
  return 1.0f;
}

}  // namespace quilm
