// The settings folder on Windows: in the roaming application data.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/platform/settings_folder.h"

namespace quilm {
namespace {

TEST(WindowsSettingsFolder, IsTheAppNameInsideAppData) {
  const wchar_t* app_data = _wgetenv(L"APPDATA");
  ASSERT_NE(app_data, nullptr);
  std::optional<std::filesystem::path> folder = settings_folder("QUILM Console");
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(folder->parent_path(), app_data)) << folder->string();
  EXPECT_EQ(folder->filename().native(), L"QUILM Console");
}

}  // namespace
}  // namespace quilm
