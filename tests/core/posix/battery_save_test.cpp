// A battery save beside the cartridge that is not a regular file (a FIFO, a link to a
// device) is never handed to the core: the game runs with its save memory in memory, and
// nothing reaches the file. A link to a regular file is followed as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "core_adapter.h"
#include "tests/core/core_test_support.h"
#include "key_colours.h"

namespace quilm::core_test {
namespace {


// The key-colour program writes its SRAM tag and boot counter as it starts.
void start_run_and_free(const std::filesystem::path& save, bool expect_not_a_file) {
  const std::vector<std::uint8_t> rom = key_colours_rom();
  int status = -1;
  Context ctx(core_new(rom.data(), rom.size(), save.c_str(), &status), core_free);
  ASSERT_EQ(status, CORE_OK);
  EXPECT_EQ(core_save_not_a_file(ctx.get()), expect_not_a_file);
  for (int i = 0; i < 3; ++i) core_run_frame(ctx.get(), 1u << 5);
  const std::uint32_t rgb = test_roms::key_colour_rgb(1u << 5);
  EXPECT_EQ(core_frame_buffer(ctx.get())[0] & 0xFFFFFF, rgb) << "the game runs";
}

TEST(CoreBatterySave, FifoGetsNothingAndTheGameRuns) {
  TempDir dir;
  const auto save = dir / "game.sav";
  ASSERT_EQ(mkfifo(save.c_str(), 0600), 0);
  // A reader that stays open keeps whatever the core would write in the pipe.
  const int reader = open(save.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  start_run_and_free(save, true);
  std::array<char, 16> buffer;
  EXPECT_LE(read(reader, buffer.data(), buffer.size()), 0) << "bytes reached the FIFO";
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(save.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CoreBatterySave, LinkToADeviceOrAFolderIsLeftAsItIs) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::filesystem::path target;
  } links[] = {{"null.sav", "/dev/null"}, {"folder.sav", dir / "folder"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    std::filesystem::create_symlink(link.target, dir / link.name);
    start_run_and_free(dir / link.name, true);
    EXPECT_EQ(std::filesystem::read_symlink(dir / link.name), link.target);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST(CoreBatterySave, LinkToARegularFileIsFollowed) {
  TempDir dir;
  std::filesystem::create_symlink("real.sav", dir / "game.sav");  // target not there yet
  start_run_and_free(dir / "game.sav", false);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "game.sav"));
  std::vector<std::uint8_t> bytes = read_bytes(dir / "real.sav");
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), test_roms::SRAM_TAG);
}

}  // namespace
}  // namespace quilm::core_test
