// Atomic replacement on Linux: the new content goes to an unnamed file in the target's
// folder, which gets a name only once it is complete, so a save that is killed midway
// leaves nothing behind. File systems that cannot make unnamed files get a short named
// temporary file instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "console/platform/atomic_replace.h"
#include "console/platform/posix/owned_fd.h"

namespace quilm {
namespace {

namespace fs = std::filesystem;

// Linux's own limit on links followed in one path.
constexpr int MAX_LINKS = 40;
// Names tried before giving up when temporary names are taken by other files.
constexpr int NAME_ATTEMPTS = 100;

AtomicWriteTestHooks test_hooks;


std::optional<IoError> error(int code) { return IoError::from_errno(code); }

// The file that path finally names. Links are followed one by one, a relative target
// taken from the link's own folder; a chain that ends in a missing file ends there.
struct Target {
  fs::path path;
  int error = 0;
};
Target final_target(fs::path path) {
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Target{path} : Target{{}, errno};
    if (!S_ISLNK(st.st_mode)) return Target{path};
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return Target{{}, errno};
      // A full buffer may be a cut target (the link changed since lstat): read it again.
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    fs::path next(link);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return Target{{}, ELOOP};
}

// Short, so that it fits beside a file whose name takes up the whole allowed length, and
// hidden, as the rare one left by a crash on a file system without unnamed files is litter.
fs::path temporary_path(const fs::path& folder) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".quilm-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  return folder / name;
}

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

// What the new file takes over from the one it replaces.
struct Identity {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::optional<std::vector<char>> acl;  // the access ACL as the kernel stores it, if any
};

constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// Absent when the file has none or its file system keeps none.
std::optional<std::vector<char>> access_acl(int fd) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, ACCESS_ACL, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, ACCESS_ACL, acl.data(), acl.size());
    if (got >= 0) {
      acl.resize(static_cast<std::size_t>(got));
      return acl;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew in between
  }
}

// Owner and group first, best effort (only root may give a file away; some file systems
// keep no owners), as a change of owner clears the set-ID bits the mode then restores. The
// ACL comes last: it sets the group bits of the mode to its mask, which the mode alone
// would widen.
int take_identity(int fd, const Identity& identity) {
  // Not allowed to give the file away: still the group, where the user is in it.
  const bool taken = ::fchown(fd, identity.owner, identity.group) == 0 ||
                     ::fchown(fd, static_cast<uid_t>(-1), identity.group) == 0;
  (void)taken;  // else the new file stays the caller's
  // A file without an ACL stays without one, whatever the folder's default gave it.
  if (!identity.acl) ::fremovexattr(fd, ACCESS_ACL);
  if (::fchmod(fd, identity.mode) != 0) return errno;
  if (identity.acl && ::fsetxattr(fd, ACCESS_ACL, identity.acl->data(), identity.acl->size(), 0) != 0) return errno;
  return 0;
}

// The new file's content and identity, flushed to disk; 0 or the errno of the failure.
int fill(int fd, std::span<const std::uint8_t> bytes, const std::optional<Identity>& identity) {
  if (identity) {
    if (int code = take_identity(fd, *identity); code != 0) return code;
  }
  if (!write_all(fd, bytes)) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Puts the complete file named temp in the place of target.
std::optional<IoError> rename_over(const fs::path& temp, const fs::path& target, const fs::path& folder) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return error(code);
  }
  // Make the rename itself durable; the new content is already safe either way.
  OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return std::nullopt;
}

std::optional<IoError> write_named(const fs::path& target, const fs::path& folder,
                                   std::span<const std::uint8_t> bytes, const std::optional<Identity>& identity) {
  fs::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && raw < 0; ++attempt) {
    temp = temporary_path(folder);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return error(errno);
  }
  if (raw < 0) return error(EEXIST);
  OwnedFd fd(raw);
  int code = fill(fd.get(), bytes, identity);
  if (code == 0 && !fd.close()) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return error(code);
  }
  if (test_hooks.before_naming != nullptr) test_hooks.before_naming();
  return rename_over(temp, target, folder);
}

}  // namespace

void set_atomic_write_test_hooks(const AtomicWriteTestHooks& hooks) { test_hooks = hooks; }

std::optional<IoError> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  Target target = final_target(path);
  if (target.error != 0) return error(target.error);

  // An existing file we may not write to (read-only, a folder) is refused as such, before
  // any new file appears beside it. Its owner, group, mode and ACL go over to the new file.
  std::optional<Identity> identity;
  {
    OwnedFd existing(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (existing.get() < 0) {
      if (errno != ENOENT) return error(errno);
    } else {
      struct stat st {};
      if (::fstat(existing.get(), &st) == 0) {
        identity = Identity{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), access_acl(existing.get())};
      }
    }
  }
  fs::path folder = target.path.parent_path();
  if (folder.empty()) folder = ".";

  OwnedFd fd(test_hooks.without_unnamed_files ? -1 : ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    // Kernels and file systems without unnamed files answer with one of these.
    if (test_hooks.without_unnamed_files || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return write_named(target.path, folder, bytes, identity);
    }
    return error(errno);
  }
  if (int code = fill(fd.get(), bytes, identity); code != 0) return error(code);  // the file vanishes on close

  if (test_hooks.before_naming != nullptr) test_hooks.before_naming();
  // The file gets its name through /proc: a link beside the target, then renamed over it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  fs::path temp;
  bool linked = false;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && !linked; ++attempt) {
    temp = temporary_path(folder);
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != EEXIST) {
      const int code = errno;
      // Without /proc the unnamed file cannot be named: start again with a named one.
      if (code == ENOENT && ::access(self.c_str(), F_OK) != 0) {
        return write_named(target.path, folder, bytes, identity);
      }
      return error(code);
    }
  }
  if (!linked) return error(EEXIST);
  if (!fd.close()) {
    int code = errno;
    ::unlink(temp.c_str());
    return error(code);
  }
  return rename_over(temp, target.path, folder);
}

}  // namespace quilm
