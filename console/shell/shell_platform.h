#pragma once
// What the shell does differently on each platform: starting SDL's video, sleeping until
// the next frame, and where the console's own font file is.
#include <chrono>
#include <filesystem>
#include <string>

namespace quilm {

// Starts SDL's video subsystem on a display the user can see; the failure's description
// for "Error: ..." when it cannot, else the empty string.
std::string init_video();

// Sleeps until the monotonic clock (steady_clock) reaches `when`.
void sleep_until(std::chrono::steady_clock::time_point when);

// DejaVu Sans: the system's copy on Linux, the one shipped beside the program on Windows.
std::filesystem::path ui_font_file();

}  // namespace quilm
