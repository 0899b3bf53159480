/*
 * On POSIX a path is its native bytes, passed through unchanged; only messages and the paths given
 * to mGBA check them as UTF-8.
 */
#include "console/platform/path_text.h"

#include "console/platform/utf8.h"

namespace quilm {

std::string path_bytes(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path path_from_bytes(std::string_view bytes) {
  return std::filesystem::path(std::string(bytes));
}

void append_path_text(std::string& out, const std::filesystem::path& path) {
  append_utf8_lossy(out, path.native());
}

std::optional<std::string> core_file_path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // A NUL inside would cut the C string short, so such a path is refused.
  if (!is_valid_utf8(bytes) || bytes.find('\0') != std::string::npos) return std::nullopt;
  return bytes;
}

}  // namespace quilm
