#pragma once
// How many pixels the desktop wants per logical point, beyond what the window system
// already scales by itself.
struct SDL_Window;

namespace quilm {

// On X11 the desktop's scale comes from Xft.dpi (as GTK and Qt read it), on Windows from
// the monitor's DPI; elsewhere the window system scales the drawable itself and this is 1.
float desktop_content_scale(SDL_Window* window);

}  // namespace quilm
