// The settings store's folder and file on Windows: %APPDATA%\<app name> and a plain read.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>

#include "console/platform/atomic_replace.h"
#include "console/platform/path_text.h"
#include "console/platform/settings_folder.h"

namespace quilm {

std::optional<std::filesystem::path> settings_folder(std::string_view app_name) {
  wchar_t* roaming = nullptr;
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    folder = std::filesystem::path(roaming) / path_from_bytes(app_name);
  }
  CoTaskMemFree(roaming);
  return folder;
}

std::optional<std::string> read_settings_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}


}  // namespace quilm
