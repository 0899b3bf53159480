// The settings store's folder on Windows: %APPDATA%\<app name>.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "console/platform/path_text.h"
#include "console/platform/settings_folder.h"

namespace quilm {

// Nothing comes back when Windows cannot name the roaming folder. The folder is only named here,
// never created or checked.
std::optional<std::filesystem::path> settings_folder(std::string_view app_name) {
  wchar_t* roaming = nullptr;
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    folder = std::filesystem::path(roaming) / path_from_bytes(app_name);
  }
  // The buffer must be freed even on failure, and CoTaskMemFree accepts null.
  CoTaskMemFree(roaming);
  return folder;
}

}  // namespace quilm
