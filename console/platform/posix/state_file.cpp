// The state file's reader for POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/platform/file_io.h"
#include "console/platform/posix/owned_fd.h"

namespace quilm {

Result<std::optional<Bytes>, IoError> read_state_file(const std::filesystem::path& path, std::size_t size) {
  // Non-blocking: opening a FIFO of that name must not wait for a writer.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Failure{IoError::from_errno(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{IoError::from_errno(errno)};
  if (S_ISDIR(st.st_mode)) return Failure{IoError::from_errno(EISDIR)};
  if (static_cast<std::uint64_t>(st.st_size) != size) return std::optional<Bytes>();

  // One byte more than the state shows a file that grew since it was measured.
  Bytes state(size + 1);
  std::size_t used = 0;
  while (used < state.size()) {
    ssize_t n = ::read(fd.get(), state.data() + used, state.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{IoError::from_errno(errno)};
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used != size) return std::optional<Bytes>();
  state.resize(size);
  return std::optional<Bytes>(std::move(state));
}

}  // namespace quilm
