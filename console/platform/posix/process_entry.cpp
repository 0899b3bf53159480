/*
 * Gives argv[1] as the cartridge path, or nothing, and writes each error line to standard error
 * with one fputs.
 */
#include "console/platform/process_entry.h"

#include <cstdio>
#include <string>

namespace quilm {

std::optional<std::filesystem::path> cartridge_argument(int argc, char** argv) {
  if (argc > 1) return std::filesystem::path(argv[1]);
  return std::nullopt;
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace quilm
