#pragma once
// A fresh folder under the temporary directory, removed with everything in it (also when a
// test has taken its write permission away).
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace quilm::test {

class TempDir {
 public:
  // A random name taken only if the folder did not exist (create_directory says so), as
  // mkdtemp does, on every system.
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto candidate = base / ("quilm-test-" + std::to_string(random() % 1000000000000u));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    std::abort();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace quilm::test
