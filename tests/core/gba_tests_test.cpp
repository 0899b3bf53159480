// The public gba-tests programs reach the pictures Debian's mGBA 0.10.1 shows for them.
// Each hash was recorded once after looking at the picture (the verdicts are mGBA's:
// "Failed test NNN" is what the emulator itself gets, and what the console must show).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "console/emulator/core_handle.h"
#include "core_test_support.h"

namespace quilm::core_test {
namespace {

struct Program {
  const char* file;
  const char* picture;        // what the screen shows after 300 frames without keys
  std::uint64_t hash;         // picture_hash of that screen
  std::uintmax_t save_bytes;  // battery-save file size afterwards
  friend void PrintTo(const Program& p, std::ostream* os) { *os << p.file; }
};

constexpr Program PROGRAMS[] = {
    {"arm.gba", "Failed test 235", 0xbf5f8f740bcba112, 0},
    {"thumb.gba", "Failed test 230", 0x5858c3e6b6be7ac1, 0},
    {"memory.gba", "All tests passed", 0xb92abad0264e98c5, 0},
    {"bios.gba", "Failed test 001", 0x536527b97bc7530f, 0},
    {"sram.gba", "Failed test 006", 0xa9dcfa341e61ea20, 32768},
    {"flash64.gba", "Failed test 006", 0xa9dcfa341e61ea20, 32768},
    {"flash128.gba", "Failed test 006", 0xa9dcfa341e61ea20, 32768},
    // It probes save memory, which makes mGBA 0.10.1 take it for SRAM: the file grows to
    // 32 KiB of 0xFF, though no data is ever written.
    {"none.gba", "All tests passed", 0xb92abad0264e98c5, 32768},
    {"hello.gba", "Hello world! in white on black", 0x8f4a8578ad5489b4, 0},
    {"shades.gba", "a black-to-blue gradient", 0xb888e85ad2ed9925, 0},
};

class GbaTests : public ::testing::TestWithParam<Program> {};

TEST_P(GbaTests, ReachesTheirPicture) {
  const Program& p = GetParam();
  if (!have_gba_tests()) GTEST_SKIP() << "gba-tests programs missing at " << test_roms::GBA_TESTS_DIR;
  TempDir dir;
  const auto save = dir / "game.sav";
  {
    auto core = create_core(read_bytes(gba_test(p.file)), save);
    ASSERT_TRUE(core.ok());
    std::array<std::int16_t, 4096> scratch;
    for (int i = 0; i < 300; ++i) {
      core.value().run_frame(0);
      core.value().read_audio(scratch, 48000);
    }
    const auto pixels = core.value().frame_pixels();
    const std::uint64_t hash = picture_hash(pixels);
    if (hash != p.hash) {
      // Keep the picture where a person can look at it.
      const std::string name = std::string("quilm-") + p.file + ".ppm";
      const auto shot = std::filesystem::temp_directory_path() / name;
      write_ppm(shot, pixels);
      ADD_FAILURE() << p.file << " should show " << p.picture << "; got picture 0x" << std::hex << hash
                    << ", written to " << shot;
    }
  }
  ASSERT_TRUE(std::filesystem::exists(save));
  EXPECT_EQ(std::filesystem::file_size(save), p.save_bytes);
  if (std::string(p.file) == "none.gba") {
    std::vector<std::uint8_t> bytes = read_bytes(save);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, GbaTests, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace quilm::core_test
