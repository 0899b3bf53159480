#pragma once
// Paths as the console's texts see them. POSIX paths are bytes and pass through as they
// are; Windows paths are UTF-16 and are converted, explicitly, to and from UTF-8.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quilm {

// The path as bytes: on POSIX its own; on Windows its UTF-16 as UTF-8, where an unpaired
// surrogate keeps its generalised three-byte form (which is_valid_utf8 refuses), so that
// path_from_bytes gives the same path back.
std::string path_bytes(const std::filesystem::path& path);

// The path named by bytes in path_bytes' form, such as UTF-8 text from a dropped file.
// On Windows a byte that is not part of such a form stands for U+FFFD.
std::filesystem::path path_from_bytes(std::string_view bytes);

// Appends the whole path as UTF-8 text for messages: every piece of it that is not valid
// text (bytes that are not UTF-8; an unpaired UTF-16 surrogate) shows as one U+FFFD each.
void append_path_text(std::string& out, const std::filesystem::path& path);

// The path as the NUL-terminated UTF-8 that mGBA's file functions take, or nothing when it
// cannot be passed that way: not valid text, a NUL inside, or longer than mGBA's own
// buffer for it on Windows (MAX_PATH UTF-16 units with the terminator).
std::optional<std::string> core_file_path(const std::filesystem::path& path);

// Separators inside path_bytes: '/' everywhere, and the system's own ('\\' on Windows).
inline bool is_path_separator(char c) {
  return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

}  // namespace quilm
