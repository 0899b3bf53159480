#pragma once
// Unsigned little-endian numbers at any byte, as the cartridge and gzip formats store them.
#include <cstdint>

namespace quilm {

inline std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace quilm
