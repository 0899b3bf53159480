// The process entry: the optional cartridge path from the command line, then the window.
#include <filesystem>
#include <optional>
#include <string>

#include "console/app/console_app.h"
#include "console/platform/process_entry.h"
#include "console/shell/shell_app.h"
#include "console/trace/startup_trace.h"

namespace {

// Returns the shell's description of a start-up failure, or an empty string.
std::string run_console(int argc, char** argv) {
  // The path is taken exactly as given: no checks, no conversion. Its load starts at once,
  // on its own thread, while the window opens.
  std::optional<quilm::EarlyLoad> early_load;
  if (std::optional<std::filesystem::path> cartridge = quilm::cartridge_argument(argc, argv)) {
    early_load = quilm::start_early_load(std::move(*cartridge));
  }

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
  quilm::write_error_line("Error: " + failure);
  return 1;
}
