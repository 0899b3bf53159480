// The desktop's scale from X11's resource text.
#include "console/platform/linux/x_resources.h"

#include <gtest/gtest.h>

namespace quilm {
namespace {

TEST(DesktopScale, ReadsXftDpiFromTheResourceText) {
  struct Case {
    const char* resources;
    // No scale means the text has no Xft.dpi value that can be used.
    std::optional<float> scale;
  };
  // Each scale is the Xft.dpi value over 96, so 144 gives 1.5. Spaces and a carriage return around
  // the key and value are allowed, but a longer key, a word, zero or a negative number give no
  // scale.
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 2.0f},
      {"Xft.antialias:\t1\nXft.dpi: 144\nXft.hinting:\t1\n", 1.5f},
      {"Xft.dpi:\t96", 1.0f},
      {"  Xft.dpi  :  120  \r\n", 1.25f},
      {"", std::nullopt},
      {"Xft.hinting:\t1\n", std::nullopt},
      {"Xft.dpix:\t192\n", std::nullopt},
      {"Xft.dpi:\tbig\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scale_from_x_resources(c.resources), c.scale) << c.resources;
  }
}

}  // namespace
}  // namespace quilm
