#pragma once
// The shell's settings store: one JSON object of string entries in a per-user folder
// (console/platform/settings_folder.h finds the folder).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/shell/shell_app.h"

namespace quilm {

class SettingsStore final : public ShellStorage {
 public:
  static constexpr const char* FILE_NAME = "settings.json";

  // Creates the folder when missing; null when it cannot be created. A file that
  // cannot be read or parsed gives an empty store.
  static std::unique_ptr<SettingsStore> open(const std::filesystem::path& folder);

  std::optional<std::string> read_entry(std::string_view key) override;
  void write_entry(std::string_view key, std::string value) override;
  // Writes the entries when they changed, atomically (through a symbolic link to the file
  // it names), so a failure at any point leaves the previous file as it was.
  void flush() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  SettingsStore(std::filesystem::path folder, std::map<std::string, std::string, std::less<>> entries);

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool dirty_ = false;
};

}  // namespace quilm
