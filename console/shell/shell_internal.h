#pragma once
// Names and sizes the shell uses inside, shared with its tests.

namespace quilm {

// The shell's own entries in the settings store.
inline constexpr const char* WINDOW_ENTRY = "window";   // inner size in points, maximised
inline constexpr const char* UI_MEMORY_ENTRY = "imgui";  // ImGui's ini text

// Font sizes in points.
inline constexpr float BODY_FONT_SIZE = 15.0f;
inline constexpr float HEADING_FONT_SIZE = 22.0f;

}  // namespace quilm
