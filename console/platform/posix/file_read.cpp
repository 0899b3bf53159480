#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/platform/file_read.h"
#include "console/platform/posix/owned_fd.h"

namespace quilm {

std::optional<std::vector<char>> read_regular_file(const std::filesystem::path& file) {
  // Without blocking, so that a pipe's open does not wait for a writer before it is refused.
  OwnedFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::vector<char> bytes(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);  // it grew since fstat
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n > 0) {
      used += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace quilm
