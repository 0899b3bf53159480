#pragma once
// The colour table of key_colours.gba (see key_colours.s): the screen shows
// BASE ^ (XOR of KEY_XOR[i] over every held key i), in 5-bit GBA colour.
#include <array>
#include <cstdint>

namespace quilm::test_roms {

inline constexpr std::uint16_t KEY_COLOURS_BASE = 0x3000;  // no key: navy (0, 0, 12)

// Indexed by GBA key bit: A, B, Select, Start, Right, Left, Up, Down, R, L.
inline constexpr std::array<std::uint16_t, 10> KEY_XOR = {
    0x381F, 0x37E1, 0x4FDF, 0x33FE, 0x4FE1, 0x4C1D, 0x325F, 0x488F, 0x7254, 0x3200};

// The colour with only that key held: red, green, white, yellow, cyan, magenta,
// orange, violet, grey, dark green.
inline constexpr std::array<std::uint16_t, 10> SINGLE_KEY_COLOURS = {
    0x081F, 0x07E1, 0x7FDF, 0x03FE, 0x7FE1, 0x7C1D, 0x025F, 0x788F, 0x4254, 0x0200};

// 5-bit GBA colour (red in bits 0-4) for the held keys (bits 0-9; others ignored).
constexpr std::uint16_t key_colour_555(std::uint32_t keys) {
  std::uint16_t colour = KEY_COLOURS_BASE;
  for (int i = 0; i < 10; ++i) {
    if (keys & (1u << i)) colour ^= KEY_XOR[i];
  }
  return colour;
}

// The same colour as the emulator's frame buffer holds it: red in bits 0-7, green in
// 8-15, blue in 16-23, each 5-bit channel c widened to (c << 3) | (c >> 2). Bits 24-31
// are not part of the colour.
constexpr std::uint32_t key_colour_rgb(std::uint32_t keys) {
  std::uint16_t c = key_colour_555(keys);
  auto widen = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
  return widen(c & 31) | (widen((c >> 5) & 31) << 8) | (widen((c >> 10) & 31) << 16);
}

// SRAM contents the program writes at start: this tag at offsets 0-15, then a boot
// counter at offset 16 (0 after the first start with a fresh save).
inline constexpr char SRAM_TAG[] = "QUILM KEY COLOUR";
inline constexpr int SRAM_BOOT_COUNTER_OFFSET = 16;

}  // namespace quilm::test_roms
