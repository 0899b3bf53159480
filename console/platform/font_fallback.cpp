/*
 * Reads a font file whole, and treats an empty file like an unreadable one, so callers get nothing
 * back.
 */
#include "console/platform/font_fallback.h"

#include "console/platform/file_read.h"

namespace quilm {

std::optional<std::vector<char>> read_font_file(const std::filesystem::path& file) {
  std::optional<std::vector<char>> bytes = read_regular_file(file);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

}  // namespace quilm
