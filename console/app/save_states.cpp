// Save states: the whole emulator frozen into the "state" file beside the cartridge.
#include "console/app/console_app.h"
#include "console/platform/atomic_replace.h"
#include "console/platform/file_io.h"

namespace quilm {
namespace {

constexpr std::string_view SAVE_CONTEXT = "Could not save the state";
constexpr std::string_view LOAD_CONTEXT = "Could not load the state";
constexpr const char* DAMAGED = "it is damaged or belongs to another game";

// Reads the state file, refusing one whose size is not the state's before reading it.
Outcome load_state_from(const std::filesystem::path& path, CoreHandle& emulator) {
  // The expected size lets the read refuse a file of another size; that empty optional is reported
  // as damaged, together with a state the emulator rejects.
  Result<std::optional<Bytes>, IoError> read = read_state_file(path, emulator.state_size());
  if (!read) {
    // A missing file is the usual case before the first save, so it gets its own message instead
    // of the system's text.
    if (read.error().not_found()) return Outcome::failed("there is no saved state for this game yet");
    return Outcome::failed(read.error().text());
  }
  std::optional<Bytes>& state = read.value();
  if (!state || !emulator.load_state(*state)) return Outcome::failed(DAMAGED);
  return Outcome::succeeded("State loaded");
}

}  // namespace

// Needs a running game; update calls it only when game is set.
void ConsoleApp::save_state_file() {
  std::filesystem::path path = side_file_path(game->cartridge_path, "state");
  std::optional<std::vector<std::uint8_t>> state = capture_state(game->emulator);
  // Starts as a success and is overwritten by whichever step fails first; report_result then
  // prefixes a failure with SAVE_CONTEXT and sets either info or error.
  Outcome outcome = Outcome::succeeded("State saved");
  if (!state) {
    outcome = Outcome::failed("the console could not capture a state");
  } else if (std::optional<IoError> failure = write_file_atomically(path, *state)) {
    outcome = Outcome::failed(failure->text());
  }
  report_result(std::move(outcome), SAVE_CONTEXT);
}

void ConsoleApp::load_state_file() {
  std::filesystem::path path = side_file_path(game->cartridge_path, "state");
  report_result(load_state_from(path, game->emulator), LOAD_CONTEXT);
}

}  // namespace quilm
