// Cartridge loading: a loader thread per request reads and decodes the file and sends the
// result back to the UI thread over a one-message channel.
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "console/app/console_app.h"
#include "console/platform/file_io.h"
#include "console/platform/path_text.h"
#include "console/platform/utf8.h"
#include "console/trace/startup_trace.h"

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
  // Only as much of the file as can change the outcome is read: a file that never ends (a
  // device, a pipe whose writer goes on) is no cartridge, as a gzip text past its limit.
  Result<BoundedRead, IoError> file =
      read_file_bounded(path, ReadBound{MAX_UNSIZED_FILE_BYTES, cartridge_bytes_that_matter});
  mark_startup("read");
  if (!file) return Failure{LoadError(LoadError::Read{path, std::move(file).error()})};
  if (file.value().cut) return Failure{LoadError(LoadError::Codec{CartridgeError::no_cartridge()})};
  CodecResult<Bytes> rom = decode_cartridge(file.value().bytes);
  mark_startup("decode");
  // The file's bytes can be large: let them go before the result travels on.
  FileBytes().swap(file.value().bytes);
  mark_startup("file_released");
  if (!rom) return Failure{LoadError(LoadError::Codec{std::move(rom).error()})};
  return std::move(rom).value();
}

void RepaintRelay::attach(std::shared_ptr<GuiContext> gui) {
  std::lock_guard guard(lock_);
  gui_ = std::move(gui);
  if (gui_ && requested_) gui_->request_repaint();
}

void RepaintRelay::request() {
  std::lock_guard guard(lock_);
  requested_ = true;
  if (gui_) gui_->request_repaint();
}

void load_cartridge_worker(LoadSender sender, std::filesystem::path path, std::shared_ptr<RepaintRelay> relay) {
  // A refused send means the application is gone; the result is simply dropped.
  (void)sender.send(load_cartridge(path));
  relay->request();
}

namespace {

LoadReceiver spawn_loader(const std::filesystem::path& path, std::shared_ptr<RepaintRelay> relay) {
  auto [sender, receiver] = make_load_channel();
  try {
    std::thread(load_cartridge_worker, std::move(sender), path, std::move(relay)).detach();
  } catch (const std::system_error& e) {
    std::string reason = IoError::from_errno(e.code().value()).text();
    std::fprintf(stderr, "failed to spawn thread: %s\n", reason.c_str());
    std::abort();
  }
  return std::move(receiver);
}

}  // namespace

EarlyLoad start_early_load(std::filesystem::path path) {
  auto relay = std::make_shared<RepaintRelay>();
  LoadReceiver receiver = spawn_loader(path, relay);
  return EarlyLoad{std::move(path), std::move(receiver), std::move(relay)};
}

void ConsoleApp::start_loading(std::filesystem::path path, std::shared_ptr<GuiContext> gui) {
  if (pending) return;
  auto relay = std::make_shared<RepaintRelay>();
  relay->attach(std::move(gui));
  LoadReceiver receiver = spawn_loader(path, std::move(relay));
  error.reset();
  info.reset();
  pending.emplace(std::move(path), std::move(receiver));
}

void ConsoleApp::adopt_load(EarlyLoad load, std::shared_ptr<GuiContext> gui) {
  if (pending) return;
  load.relay->attach(std::move(gui));
  error.reset();
  info.reset();
  pending.emplace(std::move(load.path), std::move(load.receiver));
}

}  // namespace quilm
