#pragma once
// The cartridge argument from the process's UTF-16 command line.
#include <filesystem>
#include <optional>

namespace quilm {

// cartridge_argument from a command line in the system's own form (what GetCommandLineW
// gives).
std::optional<std::filesystem::path> cartridge_argument_of(const wchar_t* command_line);

}  // namespace quilm
