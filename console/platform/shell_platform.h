#pragma once
// What the shell does differently on each platform: starting SDL's video and sleeping
// until the next frame. (The fonts' files: font_fallback.h.)
#include <chrono>
#include <string>

namespace quilm {

// Starts SDL's video subsystem on a display the user can see; the failure's description
// for "Error: ..." when it cannot, else the empty string.
std::string init_video();

// Sleeps until the monotonic clock (steady_clock) reaches `when`.
void sleep_until(std::chrono::steady_clock::time_point when);

}  // namespace quilm
