/*
 * Reads a whole file with POSIX calls into a buffer sized from fstat, and asks the kernel for
 * transparent huge pages over the 2 MiB-aligned middle of a buffer.
 */
#include "console/app/file_io.h"
#include "console/emulator/owned_fd_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace quilm {
namespace {

IoError last_error() { return IoError::from_errno(errno); }

IoError out_of_memory() { return IoError{0, "out of memory"}; }


}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
  // Only whole huge pages inside the buffer can be advised.
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // A 2.5 MiB buffer at 1 MiB gives begin and end both 2 MiB, so nothing is advised.
  const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t end = (start + size) & ~(HUGE_PAGE - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Result<FileBytes, IoError> read_whole_file(const std::filesystem::path& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failure{last_error()};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{last_error()};
  try {
    FileBytes bytes;
    std::size_t hint = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (static_cast<std::uint64_t>(st.st_size) > bytes.max_size()) return Failure{out_of_memory()};
    // One byte beyond the size lets the end of the file show without growing the buffer.
    bytes.resize(hint + 1);
    std::size_t used = 0;
    for (;;) {
      // Reached only when the data outgrow the hint, as with a pipe whose size reads 0: its buffer
      // goes 1, 2, 4, 8 bytes.
      if (used == bytes.size()) bytes.resize(bytes.size() * 2);
      ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
      if (n < 0) {
        // An interrupted read has read nothing, so it is simply tried again.
        if (errno == EINTR) continue;
        return Failure{last_error()};
      }
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
  } catch (const std::bad_alloc&) {
    return Failure{out_of_memory()};
  } catch (const std::length_error&) {
    return Failure{out_of_memory()};
  }
}

}  // namespace quilm
