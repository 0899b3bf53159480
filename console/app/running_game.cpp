// Starting, ending and closing the running game, and the files kept beside a cartridge.
#include "console/app/console_app.h"
#include "console/platform/path_text.h"
#include "console/trace/startup_trace.h"

namespace quilm {
namespace {

constexpr const char* WINDOW_TITLE = "QUILM Console";

// The position of the dot that starts the name's extension, if it has one. A name whose
// only dot is its first character has none; "a." has an empty one.
std::optional<std::size_t> extension_dot(std::string_view name) {
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

}  // namespace

RunningGame::RunningGame(CoreHandle e, std::filesystem::path path, std::string t,
                         std::unique_ptr<Texture> s, TimePoint next)
    : emulator(std::move(e)),
      cartridge_path(std::move(path)),
      title(std::move(t)),
      screen(std::move(s)),
      next_frame(next) {}

RunningGame::~RunningGame() {
  { CoreHandle ending = std::move(emulator); }
  std::filesystem::path().swap(cartridge_path);
  std::string().swap(title);
  screen.reset();
}

std::filesystem::path side_file_path(const std::filesystem::path& cartridge_path, std::string_view ext) {
  const std::string full = path_bytes(cartridge_path);
  std::size_t name_start = full.size();
  while (name_start > 0 && !is_path_separator(full[name_start - 1])) --name_start;
  std::string folder = full.substr(0, name_start);
  std::string name = full.substr(name_start);

  if (auto dot = extension_dot(name)) {
    std::string_view e = std::string_view(name).substr(*dot + 1);
    if (e.size() == 2 && (e[0] | 0x20) == 'g' && (e[1] | 0x20) == 'z') name.resize(*dot);
  }
  if (auto dot = extension_dot(name)) name.resize(*dot);
  name += '.';
  name += ext;
  return path_from_bytes(folder + name);
}

void ConsoleApp::end_game() { game.reset(); }

void ConsoleApp::start_game(GuiContext& gui, Bytes rom, std::filesystem::path cartridge_path) {
  // The old emulator goes before the new one opens its files, also for the same cartridge.
  end_game();
  std::filesystem::path save_path = side_file_path(cartridge_path, "sav");
  mark_startup("load_received");
  Result<CoreHandle, LoadError> core = create_core(rom, save_path);
  mark_startup("core");
  if (!core) {
    error = core.error().message();
    gui.set_window_title(WINDOW_TITLE);
    return;
  }
  if (core.value().save_not_a_file()) {
    // The game runs all the same; only its saves cannot outlive it.
    std::string line = "Could not use the battery save: ";
    append_path_text(line, save_path);
    line += " is not a regular file, so this game's saves last only while it runs";
    error = std::move(line);
  }
  CodecResult<RomInfo> header = inspect_rom_header(rom);
  std::string title = header ? std::move(header.value().title) : std::string();
  gui.set_window_title(std::string(WINDOW_TITLE) + " - " + title);

  std::vector<std::uint8_t> black(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4, 0);
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  // The frame buffer's fourth byte carries no colour: the texture ignores it.
  std::unique_ptr<Texture> screen =
      gui.create_texture("screen", SCREEN_WIDTH, SCREEN_HEIGHT, black, TextureAlpha::Opaque);

  game.emplace(std::move(core).value(), std::move(cartridge_path), std::move(title), std::move(screen),
               monotonic_now());
}

void ConsoleApp::close_game(GuiContext& gui) {
  end_game();
  info.reset();
  gui.set_window_title(WINDOW_TITLE);
}

}  // namespace quilm
