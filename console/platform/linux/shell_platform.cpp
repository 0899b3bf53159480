// The shell on Linux: X11 or Wayland, clock_nanosleep, the system's DejaVu Sans.
#include <SDL2/SDL.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "console/platform/shell_platform.h"

namespace quilm {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

// Left to itself SDL falls back to its offscreen driver when no display answers, and the
// console would run in a window that nobody sees; a driver the user names in
// SDL_VIDEODRIVER is taken as asked.
std::string init_video() {
  if (!environment("SDL_VIDEODRIVER").empty()) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
    return {};
  }
  std::string x11 = environment("DISPLAY");
  std::string wayland = environment("WAYLAND_DISPLAY");
  std::string drivers;
  std::string displays;
  if (!x11.empty()) {
    drivers = "x11";
    displays = "X display " + x11;
  }
  if (!wayland.empty()) {
    drivers += drivers.empty() ? "wayland" : ",wayland";
    displays += (displays.empty() ? "Wayland display " : " or Wayland display ") + wayland;
  }
  if (drivers.empty()) return "cannot open a window: no display is set (DISPLAY or WAYLAND_DISPLAY)";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return "cannot open a window: cannot connect to " + displays;
  return {};
}

void sleep_until(std::chrono::steady_clock::time_point when) {
  // steady_clock is CLOCK_MONOTONIC: an absolute sleep does not drift.
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  timespec until{};
  until.tv_sec = static_cast<time_t>(since_epoch.count() / 1'000'000'000);
  until.tv_nsec = static_cast<long>(since_epoch.count() % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace quilm
