// Whole-file reads and the atomic replace on Windows. Files are opened with every sharing
// mode, as other programs expect, and without backup semantics: a folder is refused by the
// system with its own error (access denied).
#include <windows.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "console/app/file_io.h"
#include "console/emulator/owned_handle_windows.h"

namespace quilm {
namespace {

IoError last_error() { return IoError{static_cast<int>(GetLastError()), {}}; }

IoError out_of_memory() { return IoError{0, "out of memory"}; }


HANDLE open_for_reading(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads into bytes[used...] until the buffer is full or the file ends; false on an error.
template <class Buffer>
bool read_into(HANDLE file, Buffer& bytes, std::size_t& used) {
  while (used < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, DWORD{1} << 30));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + used, chunk, &got, nullptr)) {
      return GetLastError() == ERROR_BROKEN_PIPE;  // a pipe's writer has gone: its end
    }
    if (got == 0) break;
    used += got;
  }
  return true;
}

}  // namespace

// Windows gives large pages only to processes holding the lock-pages privilege: nothing to ask.
void advise_huge_pages(void*, std::size_t) {}

Result<FileBytes, IoError> read_whole_file(const std::filesystem::path& path) {
  OwnedHandle file(open_for_reading(path));
  if (!file.valid()) return Failure{last_error()};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) size.QuadPart = 0;  // not a disk file: no hint
  try {
    FileBytes bytes;
    if (static_cast<std::uint64_t>(size.QuadPart) > bytes.max_size() - 1) return Failure{out_of_memory()};
    // One byte beyond the size lets the end of the file show without growing the buffer.
    bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t used = 0;
    for (;;) {
      if (!read_into(file.get(), bytes, used)) return Failure{last_error()};
      if (used < bytes.size()) break;
      bytes.resize(bytes.size() * 2);
    }
    bytes.resize(used);
    return bytes;
  } catch (const std::bad_alloc&) {
    return Failure{out_of_memory()};
  } catch (const std::length_error&) {
    return Failure{out_of_memory()};
  }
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
  if (!read_into(file.get(), state, used)) return Failure{last_error()};
  if (used != size) return std::optional<Bytes>();
  state.resize(size);
  return std::optional<Bytes>(std::move(state));
}

}  // namespace quilm
