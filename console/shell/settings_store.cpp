#include "console/shell/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/emulator/atomic_replace.h"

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

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

std::map<std::string, std::string, std::less<>> parse_entries(const std::string& text) {
  std::map<std::string, std::string, std::less<>> entries;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return entries;
  for (auto& [key, value] : doc.items()) {
    // Entries of another kind were not written by this store: leave them out.
    if (value.is_string()) entries.emplace(key, value.get<std::string>());
  }
  return entries;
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

SettingsStore::SettingsStore(std::filesystem::path folder,
                             std::map<std::string, std::string, std::less<>> entries)
    : folder_(std::move(folder)), file_(folder_ / FILE_NAME), entries_(std::move(entries)) {}

std::unique_ptr<SettingsStore> SettingsStore::open(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) return nullptr;
  std::map<std::string, std::string, std::less<>> entries;
  if (auto text = read_whole_file(folder / FILE_NAME)) entries = parse_entries(*text);
  return std::unique_ptr<SettingsStore>(new SettingsStore(folder, std::move(entries)));
}

std::optional<std::string> SettingsStore::read_entry(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::write_entry(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(std::string(key), std::move(value));
    dirty_ = true;
  } else if (it->second != value) {
    it->second = std::move(value);
    dirty_ = true;
  }
}

void SettingsStore::flush() {
  if (!dirty_) return;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : entries_) doc[key] = value;
  // JSON holds Unicode text only; bytes that are not UTF-8 become U+FFFD rather than
  // losing the whole store.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // On failure the previous file stays and the next flush tries again.
  if (write_file_atomically(file_, bytes)) return;
  dirty_ = false;
}

}  // namespace quilm
