// Whole-file reads on Windows. Files are opened with every sharing mode, as other programs
// expect, and without backup semantics: a folder is refused by the system with its own
// error (access denied).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "console/platform/file_io.h"
#include "console/platform/read_to_end.h"
#include "console/platform/windows/owned_handle.h"

namespace quilm {
namespace {

IoError last_error() { return IoError{static_cast<int>(GetLastError()), {}}; }

HANDLE open_for_reading(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One read of at most `room` bytes: how many came, 0 at the end of the file or of a pipe
// whose writer has gone.
Result<std::size_t, IoError> read_some(HANDLE file, std::uint8_t* data, std::size_t room) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(room, DWORD{1} << 30));
  DWORD got = 0;
  if (!ReadFile(file, data, chunk, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return Failure{last_error()};
  }
  return std::size_t{got};
}

}  // namespace

Result<BoundedRead, IoError> read_file_bounded(const std::filesystem::path& path, const ReadBound& bound) {
  OwnedHandle file(open_for_reading(path));
  if (!file.valid()) return Failure{last_error()};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) size.QuadPart = 0;  // not a disk file: no hint
  return read_to_end(static_cast<std::uint64_t>(size.QuadPart),
                     [&file](std::uint8_t* data, std::size_t room) { return read_some(file.get(), data, room); }, bound);
}

Result<std::optional<Bytes>, IoError> read_state_file(const std::filesystem::path& path, std::size_t size) {
  OwnedHandle file(open_for_reading(path));
  if (!file.valid()) return Failure{last_error()};
  // Only a file on disk has a size to check; a pipe or device is no state.
  LARGE_INTEGER length{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &length) ||
      static_cast<std::uint64_t>(length.QuadPart) != size) {
    return std::optional<Bytes>();
  }
  // One byte more than the state shows a file that grew since it was measured.
  Bytes state(size + 1);
  std::size_t used = 0;
  while (used < state.size()) {
    Result<std::size_t, IoError> got = read_some(file.get(), state.data() + used, state.size() - used);
    if (!got) return Failure{std::move(got).error()};
    if (got.value() == 0) break;
    used += got.value();
  }
  if (used != size) return std::optional<Bytes>();
  state.resize(size);
  return std::optional<Bytes>(std::move(state));
}

}  // namespace quilm
