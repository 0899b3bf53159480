#pragma once
// The process entry's platform side: the cartridge path on the command line and the line
// that reports a failed start.
#include <filesystem>
#include <optional>
#include <string_view>

namespace quilm {

// The first argument after the program's name, exactly as the system passes it (no
// Unicode check, not trimmed); nothing when there is none. On Windows the arguments come
// from the process's UTF-16 command line, not from the ANSI argv (windows/command_line.h).
std::optional<std::filesystem::path> cartridge_argument(int argc, char** argv);

// Writes the text and a line feed to standard error as they are.
void write_error_line(std::string_view text);

}  // namespace quilm
