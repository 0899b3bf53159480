// The atomic replacement's own cases beyond those the save states and the settings store
// show: where links lead, and what the new file keeps of the old.
#include "console/platform/atomic_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// A POSIX ACL as the kernel keeps it in its extended attribute: a version, then entries of
// tag, permissions and id (little-endian), sorted by tag and id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perms;
  std::uint32_t id = 0xFFFFFFFF;  // for the named user and group entries only
};
constexpr std::uint16_t USER_OBJ = 0x01, USER = 0x02, GROUP_OBJ = 0x04, GROUP = 0x08, MASK = 0x10, OTHER = 0x20;
std::vector<char> acl_bytes(std::initializer_list<AclEntry> entries) {
  std::vector<char> bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perms, 2);
    put(e.id, 4);
  }
  return bytes;
}

std::optional<std::vector<char>> read_xattr(const fs::path& file, const char* name) {
  std::vector<char> value(4096);
  const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";
constexpr uid_t NOBODY = 65534;

TEST(WriteFileAtomically, TheNewFileKeepsTheOldOnesOwnerGroupAndAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // The group's own rights (r) are narrower than the mask (rw) that named entries get:
  // the file's mode shows the mask, so copying the mode alone would widen the group.
  const std::vector<char> acl = acl_bytes({{USER_OBJ, 6}, {USER, 6, 1234}, {GROUP_OBJ, 4}, {GROUP, 6, 4321},
                                           {MASK, 6}, {OTHER, 0}});
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    set_atomic_write_test_hooks({.without_unnamed_files = !unnamed});
    TempDir dir;
    const fs::path file = dir / "game.state";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chown(file.c_str(), NOBODY, NOBODY), 0);
    if (::setxattr(file.c_str(), ACCESS_ACL, acl.data(), acl.size(), 0) != 0) {
      ASSERT_EQ(errno, EOPNOTSUPP);
      set_atomic_write_test_hooks({});
      GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 0777, 0660u);

    EXPECT_EQ(write_file_atomically(file, bytes_of("new")), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, not the old one rewritten
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(after.st_uid, NOBODY);
    EXPECT_EQ(after.st_gid, NOBODY);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(read_xattr(file, ACCESS_ACL), acl);

    // A file without an ACL stays without one, whatever the folder's default would give.
    const fs::path plain = dir / "plain.state";
    std::ofstream(plain) << "old";
    fs::permissions(plain, fs::perms(0604));
    const std::vector<char> inherited = acl_bytes({{USER_OBJ, 7}, {USER, 7, 1234}, {GROUP_OBJ, 7}, {MASK, 7},
                                                   {OTHER, 7}});
    ASSERT_EQ(::setxattr(dir.path().c_str(), DEFAULT_ACL, inherited.data(), inherited.size(), 0), 0);
    EXPECT_EQ(write_file_atomically(plain, bytes_of("new")), std::nullopt);
    EXPECT_EQ(read_xattr(plain, ACCESS_ACL), std::nullopt);
    EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0604));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"game.state", "plain.state"}));
  }
  set_atomic_write_test_hooks({});
}

}  // namespace
}  // namespace quilm
