// Windows: a new file beside the old one, flushed, then moved over it. A path that is a
// symbolic link is replaced itself by the new file (the link's target stays as it was):
// the simple rule, where POSIX follows the link.
#include "console/platform/atomic_replace.h"
#include "console/platform/windows/owned_handle.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <iterator>
#include <string>

namespace quilm {
namespace {

AtomicWriteTestHooks test_hooks;

IoError last_error() { return IoError{static_cast<int>(GetLastError()), {}}; }


// Short and of one length, so that it fits beside a file whose name takes up the whole
// allowed length; hidden by its dot, as on the other systems, should a crash leave it.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  wchar_t name[32];
  std::swprintf(name, std::size(name), L".quilm-%08lx-%08x.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                counter++);
  return path.parent_path() / name;
}

bool write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace

void set_atomic_write_test_hooks(const AtomicWriteTestHooks& hooks) { test_hooks = hooks; }

std::optional<IoError> write_file_atomically(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
  // An existing file we may not write to (read-only, a folder) is refused as such, before
  // any new file appears beside it.
  {
    OwnedHandle existing(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.valid() && GetLastError() != ERROR_FILE_NOT_FOUND) return last_error();
  }

  std::filesystem::path temp;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temporary_name(path);
    raw = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return last_error();
  }
  if (raw == INVALID_HANDLE_VALUE) return last_error();
  OwnedHandle file(raw);

  auto fail = [&temp]() -> std::optional<IoError> {
    IoError error = last_error();
    DeleteFileW(temp.c_str());
    return error;
  };
  if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    IoError error = last_error();
    file.close();
    DeleteFileW(temp.c_str());
    return error;
  }
  if (!file.close()) return fail();
  if (test_hooks.before_naming) test_hooks.before_naming();
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return fail();
  return std::nullopt;
}

}  // namespace quilm
