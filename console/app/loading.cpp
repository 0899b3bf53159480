// Cartridge loading: a loader thread per request reads and decodes the file and sends the
// result back to the UI thread over a one-message channel.
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "console/app/console_app.h"
#include "console/app/file_io.h"
#include "console/emulator/path_text.h"
#include "console/emulator/utf8.h"

namespace quilm {

PendingLoad::PendingLoad(std::filesystem::path p, LoadReceiver r)
    : path(std::move(p)), receiver(std::move(r)) {}

PendingLoad::~PendingLoad() {
  // The path goes before the receiver.
  std::filesystem::path().swap(path);
}

std::optional<std::string> cartridge_file_name(const std::filesystem::path& path) {
  // The last component that names something: repeated and trailing separators and "."
  // components do not count; a path of nothing else (empty, a root) has no file name.
  const std::string s = path_bytes(path);
  std::string_view last;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && !is_path_separator(s[j])) ++j;
    std::string_view piece(s.data() + i, j - i);
    if (!piece.empty() && piece != ".") last = piece;
    i = j + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

bool has_cartridge_suffix(std::string_view file_name) {
  std::string lower(file_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view suffix : CARTRIDGE_SUFFIXES) {
    if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

LoadResult load_cartridge(const std::filesystem::path& path) {
  std::optional<std::string> name = cartridge_file_name(path);
  if (!name || !is_valid_utf8(*name) || !has_cartridge_suffix(*name))
    return Failure{LoadError(LoadError::NotFasta{})};
  Result<Bytes, IoError> file = read_whole_file(path);
  if (!file) return Failure{LoadError(LoadError::Read{path, std::move(file).error()})};
  CodecResult<Bytes> rom = decode_cartridge(file.value());
  // The file's bytes can be large: let them go before the result travels on.
  Bytes().swap(file.value());
  if (!rom) return Failure{LoadError(LoadError::Codec{std::move(rom).error()})};
  return std::move(rom).value();
}

void load_cartridge_worker(LoadSender sender, std::filesystem::path path, std::shared_ptr<GuiContext> gui) {
  // A refused send means the application is gone; the result is simply dropped.
  (void)sender.send(load_cartridge(path));
  if (gui) gui->request_repaint();
}

void ConsoleApp::start_loading(std::filesystem::path path, std::shared_ptr<GuiContext> gui) {
  if (pending) return;
  auto [sender, receiver] = make_load_channel();
  try {
    std::thread(load_cartridge_worker, std::move(sender), path, std::move(gui)).detach();
  } catch (const std::system_error& e) {
    std::string reason = IoError::from_errno(e.code().value()).text();
    std::fprintf(stderr, "failed to spawn thread: %s\n", reason.c_str());
    std::abort();
  }
  error.reset();
  info.reset();
  pending.emplace(std::move(path), std::move(receiver));
}

}  // namespace quilm
