// The settings folder as the XDG base directory rules place it.
#include "console/platform/settings_folder.h"

#include <gtest/gtest.h>

#include "tests/shell/temp_folder.h"

namespace quilm {
namespace {

using test::ScopedEnv;

TEST(SettingsFolder, FollowsXdgConfigHomeElseHomeConfig) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/QUILM Console"},
      {nullptr, "/home/u", "/home/u/.config/QUILM Console"},
      {"", "/home/u", "/home/u/.config/QUILM Console"},
      // A relative XDG_CONFIG_HOME is invalid and ignored.
      {"relative/cfg", "/home/u", "/home/u/.config/QUILM Console"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto folder = settings_folder("QUILM Console");
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace quilm
