#pragma once
// Where the settings store keeps its file.
#include <filesystem>
#include <optional>
#include <string_view>

namespace quilm {

// "$XDG_CONFIG_HOME/<app name>", else "$HOME/.config/<app name>"; absent when neither
// names an absolute folder and the user has no home directory. On Windows
// "%APPDATA%\<app name>" (the roaming application data folder).
std::optional<std::filesystem::path> settings_folder(std::string_view app_name);

}  // namespace quilm
