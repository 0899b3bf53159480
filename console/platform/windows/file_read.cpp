#include <windows.h>

#include <algorithm>

#include "console/platform/windows/owned_handle.h"
#include "console/platform/file_read.h"

namespace quilm {

std::optional<std::vector<char>> read_regular_file(const std::filesystem::path& file) {
  // Every sharing mode, as other programs expect; a folder is refused by the system.
  OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  LARGE_INTEGER size{};
  if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileSizeEx(handle.get(), &size)) return std::nullopt;
  std::vector<char> bytes(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);  // it grew since it was measured
    const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, DWORD{1} << 30));
    DWORD got = 0;
    if (!ReadFile(handle.get(), bytes.data() + used, room, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    used += got;
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace quilm
