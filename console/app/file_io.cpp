/*
 * Reads and replaces whole files through POSIX calls, reporting errno as IoError. read_whole_file
 * sizes its buffer from fstat and reads to end of file. replace_file checks the existing file,
 * writes a uniquely named sibling, flushes it, renames it over the target and then flushes the
 * folder.
 */
#include "console/app/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

namespace quilm {
namespace {

IoError last_error() { return IoError::from_errno(errno); }

IoError out_of_memory() { return IoError{0, "out of memory"}; }

// Owns a descriptor and closes it on destruction; a negative value, as a failed open returns, owns
// nothing.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own failure (a delayed write error shows up here).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops because write may take only part of the buffer; an interrupted call is retried, and on
// other errors errno is left for the caller.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path temporary_name(const std::filesystem::path& path) {
  // The pid keeps names apart between processes and the counter between threads, e.g.
  // game.sav.tmp-4242-0, then game.sav.tmp-4242-1.
  static std::atomic<unsigned> counter{0};
  std::string name = path.native();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return name;
}

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
  // Only whole huge pages inside the buffer can be advised.
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end rounds down to 2 MiB: a 5 MiB buffer at 0x1000 gives begin 0x200000
  // and end 0x400000, one huge page.
  const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t end = (start + size) & ~(HUGE_PAGE - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Result<FileBytes, IoError> read_whole_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
      // A 10-byte file gets 11 bytes, reads ten and then 0, so doubling happens only when the data
      // outgrow the fstat size.
      if (used == bytes.size()) bytes.resize(bytes.size() * 2);
      ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
      if (n < 0) {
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

Result<std::monostate, IoError> replace_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
  // An existing file we may not write to (read-only, a folder) is refused as such, before
  // any new file appears beside it.
  mode_t mode = 0666;
  bool keep_mode = false;
  {
    // O_NONBLOCK keeps this test from waiting on a FIFO with no reader; ENOENT only means the file
    // is new.
    Fd existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (existing.get() < 0) {
      if (errno != ENOENT) return Failure{last_error()};
    } else {
      struct stat st {};
      if (::fstat(existing.get(), &st) == 0) {
        mode = st.st_mode & 07777;
        keep_mode = true;
      }
    }
  }

  std::filesystem::path temp;
  int raw = -1;
  // O_EXCL refuses an existing name, so another writer's temporary file is never reused; only
  // EEXIST leads to another try.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = temporary_name(path);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return Failure{last_error()};
  }
  if (raw < 0) return Failure{last_error()};
  Fd fd(raw);

  // The code is passed in so errno is captured before unlink can overwrite it.
  auto fail = [&](int code) -> Result<std::monostate, IoError> {
    ::unlink(temp.c_str());
    return Failure{IoError::from_errno(code)};
  };
  if (keep_mode && ::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (!write_all(fd.get(), bytes)) return fail(errno);
  // The data reach disk before the rename, so a crash cannot leave the target name on a partial
  // file.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; the new content is already safe either way.
  std::filesystem::path folder = path.parent_path();
  // An empty parent means a bare name in the current folder; a folder that fails to open or sync
  // is not reported.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return std::monostate{};
}

}  // namespace quilm
