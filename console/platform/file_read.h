#pragma once
// Small whole-file reads for the shell (fonts, the settings file), with plain system reads:
// a failure is an absent result, never an exception.
#include <filesystem>
#include <optional>
#include <vector>

namespace quilm {

// The bytes of a regular file, read to its end; absent when it cannot be opened or read,
// or is no regular file (a folder, a pipe or a device, which could also hold the caller).
// One implementation per platform.
std::optional<std::vector<char>> read_regular_file(const std::filesystem::path& file);

}  // namespace quilm
