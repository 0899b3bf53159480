#pragma once
// Helpers for the tests that run the real mGBA core.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_adapter.h"
#include "test_roms.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_path.h"

namespace quilm::core_test {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> key_colours_rom() { return read_bytes(test_roms::KEY_COLOURS_ROM); }

inline std::filesystem::path gba_test(const std::string& name) {
  return std::filesystem::path(test_roms::GBA_TESTS_DIR) / name;
}

inline bool have_gba_tests() { return std::filesystem::exists(gba_test("arm.gba")); }

// FNV-1a over the 24 colour bits of every pixel: the top byte is the renderer's own
// business and takes no part in the picture.
inline std::uint64_t picture_hash(std::span<const std::uint32_t> pixels) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint32_t p : pixels) {
    for (int k = 0; k < 3; ++k) {
      h ^= (p >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

using Context = std::unique_ptr<CoreContext, decltype(&core_free)>;

// Starts the core on a copy of the ROM, with its battery save at save_path (or none).
inline Context start_core(const std::vector<std::uint8_t>& rom, const char* save_path = nullptr) {
  int status = -1;
  CoreContext* ctx = core_new(rom.data(), rom.size(), save_path, &status);
  EXPECT_EQ(status, CORE_OK);
  return Context(ctx, core_free);
}

// Runs frames with no key held, reading each frame's sound as the console does; gives
// the picture of every frame.
inline std::vector<std::uint64_t> run_pictures(CoreContext* ctx, int frames) {
  std::array<std::int16_t, 2 * 4096> audio;
  std::vector<std::uint64_t> pictures;
  for (int i = 0; i < frames; ++i) {
    core_run_frame(ctx, 0);
    core_read_audio(ctx, audio.data(), 4096, 48000);
    pictures.push_back(picture_hash({core_frame_buffer(ctx), SCREEN_WIDTH * SCREEN_HEIGHT}));
  }
  return pictures;
}

// Writes the picture as a PPM file, for a person to look at when a picture check fails.
inline void write_ppm(const std::filesystem::path& path, std::span<const std::uint32_t> pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 240 160 255\n";
  for (std::uint32_t p : pixels) {
    char rgb[3] = {static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                   static_cast<char>((p >> 16) & 0xFF)};
    out.write(rgb, 3);
  }
}

using test::TempDir;
using test::utf8_path;

}  // namespace quilm::core_test
