// The atomic replacement's own cases beyond those the save states and the settings store
// show: where links lead, and what the new file keeps of the old.
#include "console/platform/atomic_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomically, LinksLeadToTheFileThatIsReplaced) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    set_atomic_write_test_hooks({.without_unnamed_files = !unnamed});
    TempDir dir;
    // Absolute and relative targets, a link to a file that does not exist yet.
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real" / "b", dir / "a");
    fs::create_symlink("c", dir / "real" / "b");
    EXPECT_EQ(write_file_atomically(dir / "a", bytes_of("new")), std::nullopt);
    EXPECT_EQ(read_text(dir / "real" / "c"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "b"));
    EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"b", "c"}));

    // A loop of links is refused with the system's word for it; nothing is written.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    std::optional<IoError> loop = write_file_atomically(dir / "loop1", bytes_of("x"));
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->text(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "loop1", "loop2", "real"}));
  }
  set_atomic_write_test_hooks({});
}

TEST(WriteFileAtomically, TheNewFileKeepsTheOldOnesMode) {
  TempDir dir;
  std::ofstream(dir / "f") << "old";
  fs::permissions(dir / "f", fs::perms(0640));
  EXPECT_EQ(write_file_atomically(dir / "f", bytes_of("new")), std::nullopt);
  EXPECT_EQ(read_text(dir / "f"), "new");
  EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0640));
}

}  // namespace
}  // namespace quilm
