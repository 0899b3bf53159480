// The settings store's folder on POSIX systems: the XDG folder.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "console/platform/settings_folder.h"

namespace quilm {
namespace {

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}


}  // namespace

std::optional<std::filesystem::path> settings_folder(std::string_view app_name) {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / app_name;
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config" / app_name;
}



}  // namespace quilm
