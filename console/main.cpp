// The process entry: the optional cartridge path from the command line, then the window.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "console/app/console_app.h"
#include "console/shell/shell_app.h"
#include "console/trace/startup_trace.h"

namespace {

// Returns the shell's description of a start-up failure, or an empty string.
std::string run_console(int argc, char** argv) {
  // The path is taken exactly as given: no checks, no conversion. Its load starts at once,
  // on its own thread, while the window opens.
  std::optional<quilm::EarlyLoad> early_load;
  if (argc > 1) early_load = quilm::start_early_load(std::filesystem::path(argv[1]));

  quilm::WindowOptions options;
  options.title = "QUILM Console";
  options.inner_width = quilm::WINDOW_INNER_SIZE.x;
  options.inner_height = quilm::WINDOW_INNER_SIZE.y;
  options.drag_and_drop = true;
  return quilm::run_shell("QUILM Console", options, [&early_load](quilm::CreationContext& context) {
    return quilm::create_app(context, std::move(early_load));
  });
}

}  // namespace

int main(int argc, char** argv) {
  quilm::mark_startup("main");
  std::string failure = run_console(argc, argv);
  if (failure.empty()) return 0;
  std::string line = "Error: " + failure + "\n";
  std::fputs(line.c_str(), stderr);
  return 1;
}
