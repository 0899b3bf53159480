// Save states: the whole emulator frozen into the "state" file beside the cartridge.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/app/console_app.h"
#include "console/emulator/atomic_replace.h"

namespace quilm {
namespace {

constexpr std::string_view SAVE_CONTEXT = "Could not save the state";
constexpr std::string_view LOAD_CONTEXT = "Could not load the state";
constexpr const char* DAMAGED = "it is damaged or belongs to another game";

class ReadFd {
 public:
  explicit ReadFd(int fd) : fd_(fd) {}
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Outcome io_failure(int code) { return Outcome::failed(IoError::from_errno(code).text()); }

// Reads the state file, refusing one whose size is not the state's before reading it.
Outcome load_state_from(const std::filesystem::path& path, CoreHandle& emulator) {
  ReadFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Outcome::failed("there is no saved state for this game yet");
    return io_failure(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_failure(errno);
  if (S_ISDIR(st.st_mode)) return io_failure(EISDIR);
  const std::size_t size = emulator.state_size();
  if (static_cast<std::uint64_t>(st.st_size) != size) return Outcome::failed(DAMAGED);

  // One byte more than the state shows a file that grew since it was measured.
  std::vector<std::uint8_t> state(size + 1);
  std::size_t used = 0;
  while (used < state.size()) {
    ssize_t n = ::read(fd.get(), state.data() + used, state.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used != size) return Outcome::failed(DAMAGED);
  state.resize(size);
  if (!emulator.load_state(state)) return Outcome::failed(DAMAGED);
  return Outcome::succeeded("State loaded");
}

}  // namespace

void ConsoleApp::save_state_file() {
  std::filesystem::path path = side_file_path(game->cartridge_path, "state");
  std::optional<std::vector<std::uint8_t>> state = capture_state(game->emulator);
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
