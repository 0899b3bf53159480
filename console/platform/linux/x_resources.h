#pragma once
// The desktop's scale as X11 desktops set it: the Xft.dpi resource.
#include <optional>
#include <string_view>

namespace quilm {

// The scale that an "Xft.dpi" line of an X resource database text asks for (dpi / 96).
std::optional<float> scale_from_x_resources(std::string_view resources);

}  // namespace quilm
