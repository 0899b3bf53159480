#pragma once
// The desktop's open-file dialog (GTK 3; the desktop portal's where one runs).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quilm {

// "gz" -> "*.[gG][zZ]": GTK's patterns are case-sensitive and the portal only takes
// patterns, so case is spelled out letter by letter.
std::string case_insensitive_pattern(std::string_view extension);

// Blocks until the user picks one file or cancels; one filter with the given name and
// extensions. Nothing when cancelled, closed, or when GTK cannot start.
std::optional<std::filesystem::path> open_native_file_dialog(
    const std::string& filter_name, std::span<const std::string_view> extensions);

}  // namespace quilm
