#pragma once
// The desktop's open-file dialog (GTK 3; the desktop portal's where one runs. On Windows
// the system's IFileOpenDialog, owned by the console's window).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct SDL_Window;

namespace quilm {

// Blocks until the user picks one file or cancels; one filter with the given name and
// extensions, above the owner window where the platform ties dialogs to one. Nothing when
// cancelled, closed, or when the dialog cannot start.
std::optional<std::filesystem::path> open_native_file_dialog(
    SDL_Window* owner, const std::string& filter_name, std::span<const std::string_view> extensions);

}  // namespace quilm
