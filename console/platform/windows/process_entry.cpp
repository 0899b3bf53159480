#include "console/platform/process_entry.h"
#include "console/platform/windows/command_line.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace quilm {

std::optional<std::filesystem::path> cartridge_argument_of(const wchar_t* command_line) {
  // An empty command line would make CommandLineToArgvW name the running program instead.
  if (command_line == nullptr || command_line[0] == L'\0') return std::nullopt;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> path;
  if (count > 1) path = std::filesystem::path(std::wstring(arguments[1]));
  LocalFree(arguments);
  return path;
}

std::optional<std::filesystem::path> cartridge_argument(int, char**) {
  return cartridge_argument_of(GetCommandLineW());
}

void write_error_line(std::string_view text) {
  // A windowed program has standard error only where its starter redirected it.
  if (_fileno(stderr) < 0) return;
  // Binary mode: the line ends in a line feed alone, and the UTF-8 passes unchanged.
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quilm
