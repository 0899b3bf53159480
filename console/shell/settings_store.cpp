/*
 * Holds string settings in memory, loaded once from a JSON file in the given folder, and writes
 * them back only when they change. open reads and parses the file; write_entry sets dirty_ only on
 * a new key or a different value; flush turns the whole map into indented JSON and replaces the
 * file atomically. dirty_ is the only link between writes and flushes: it is cleared only after a
 * successful write, so a failed flush leaves it set for the next one.
 */
#include "console/shell/settings_store.h"

#include <cstdint>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/platform/atomic_replace.h"
#include "console/platform/file_read.h"

namespace quilm {
namespace {

std::map<std::string, std::string, std::less<>> parse_entries(const std::string& text) {
  std::map<std::string, std::string, std::less<>> entries;
  // With exceptions off, malformed text yields a discarded value that is not an object, so the
  // store starts empty instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return entries;
  for (auto& [key, value] : doc.items()) {
    // Entries of another kind were not written by this store: leave them out.
    if (value.is_string()) entries.emplace(key, value.get<std::string>());
  }
  return entries;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path folder,
                             std::map<std::string, std::string, std::less<>> entries)
    : folder_(std::move(folder)), file_(folder_ / FILE_NAME), entries_(std::move(entries)) {}

std::unique_ptr<SettingsStore> SettingsStore::open(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The is_directory check means the store opens only on a folder.
  if (error || !std::filesystem::is_directory(folder, error)) return nullptr;
  std::map<std::string, std::string, std::less<>> entries;
  // A missing or unreadable file leaves the entries empty.
  if (auto bytes = read_regular_file(folder / FILE_NAME)) entries = parse_entries({bytes->begin(), bytes->end()});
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
  // Nothing changed since the last successful flush, so the file is not touched.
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
