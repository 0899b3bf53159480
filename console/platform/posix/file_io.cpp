/*
 * Reads a whole file through one descriptor: fstat gives the expected size, and read_to_end pulls
 * the bytes through the reader callback under the caller's bound.
 */
#include "console/platform/file_io.h"
#include "console/platform/read_to_end.h"
#include "console/platform/posix/owned_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quilm {

Result<BoundedRead, IoError> read_file_bounded(const std::filesystem::path& path, const ReadBound& bound) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failure{IoError::from_errno(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{IoError::from_errno(errno)};
  // A negative st_size is passed on as 0.
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return read_to_end(size, [&fd](std::uint8_t* data, std::size_t room) -> Result<std::size_t, IoError> {
    for (;;) {
      const ssize_t n = ::read(fd.get(), data, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      // An interrupted read is retried; any other failure ends the read with its errno.
      if (errno != EINTR) return Failure{IoError::from_errno(errno)};
    }
  }, bound);
}

}  // namespace quilm
