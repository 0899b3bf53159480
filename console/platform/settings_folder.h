#pragma once
// Where the settings store keeps its file, and the plain read of that file (writes go
// through write_file_atomically).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quilm {

// "$XDG_CONFIG_HOME/<app name>", else "$HOME/.config/<app name>"; absent when neither
// names an absolute folder and the user has no home directory. On Windows
// "%APPDATA%\<app name>" (the roaming application data folder).
std::optional<std::filesystem::path> settings_folder(std::string_view app_name);

// The store's file as its whole text; nothing when it cannot be read.
std::optional<std::string> read_settings_file(const std::filesystem::path& file);

}  // namespace quilm
