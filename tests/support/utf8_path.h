#pragma once
// A path as the UTF-8 text the C interfaces (the core adapter, mGBA) take, on every system:
// path::c_str() is UTF-16 on Windows.
#include <filesystem>
#include <string>

namespace quilm::test {

inline std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quilm::test
