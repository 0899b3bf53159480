// The console's Windows side: the command line, Windows paths in the file-name rules, the
// state-file read, and a missing cartridge in the system's words.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "console/app/console_app.h"
#include "console/platform/file_io.h"
#include "console/platform/process_entry.h"
#include "console/platform/windows/command_line.h"
#include "tests/platform/windows/system_message.h"
#include "tests/support/temp_dir.h"

namespace quilm {
namespace {

using test::system_message;
using test::TempDir;

TEST(WindowsCommandLine, FirstArgumentAsTheSystemSplitsIt) {
  struct Case {
    const wchar_t* command_line;
    std::optional<std::wstring> cartridge;
  };
  // The program's own name, quoted or not, is skipped, and the next argument comes back whole,
  // with its spaces and non-Latin letters; later arguments are ignored. An empty quoted argument
  // gives an empty path, while no argument at all gives nothing.
  const Case cases[] = {
      {L"quilm-console.exe \"C:\\Jeux vid\u00E9o\\ma cl\u00E9 \u6E38\u620F.fa.gz\" second",
       L"C:\\Jeux vid\u00E9o\\ma cl\u00E9 \u6E38\u620F.fa.gz"},
      {L"\"C:\\Program Files\\QUILM\\quilm-console.exe\" D:\\a.fa", L"D:\\a.fa"},
      {L"quilm-console.exe \"\"", L""},
      {L"quilm-console.exe", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::filesystem::path> got = cartridge_argument_of(c.command_line);
    // Comparing presence first lets the dereference below run only when both sides hold a path.
    ASSERT_EQ(got.has_value(), c.cartridge.has_value()) << c.command_line;
    if (got) {
      EXPECT_EQ(got->native(), *c.cartridge) << c.command_line;
    }
  }
}

TEST(WindowsPaths, BackslashesSeparateNamesAndFolders) {
  // Both the compression suffix and the sequence suffix are dropped whatever their case, but the
  // dot in the folder name is kept: a.fa.GZ becomes a.sav.
  EXPECT_EQ(side_file_path(L"C:\\games.gz\\a.fa.GZ", "sav").native(), L"C:\\games.gz\\a.sav");
  // A forward slash also ends the folder part, so g.x is not read as an extension and the whole
  // name gets .state.
  EXPECT_EQ(side_file_path(L"C:\\g.x/cl\u00E9", "state").native(), L"C:\\g.x/cl\u00E9.state");
  // A trailing backslash is passed over, so the last real name is the one returned.
  EXPECT_EQ(cartridge_file_name(L"C:\\x.zip\\y.fna\\"), "y.fna");
  // The name comes back as UTF-8: é is the two bytes C3 A9.
  EXPECT_EQ(cartridge_file_name(L"C:\\j\u00E9u.fa"), "j\xC3\xA9u.fa");
  // A name that is not valid UTF-16 is no cartridge name.
  LoadResult lone = load_cartridge(std::wstring(L"C:\\a\xD800.fa"));
  ASSERT_FALSE(lone.ok());
  EXPECT_TRUE(lone.error().is<LoadError::NotFasta>());
}

TEST(WindowsLoading, AMissingCartridgeReadsAsTheSystemWordsIt) {
  TempDir dir;
  const struct {
    std::filesystem::path path;
    DWORD code;
  } cases[] = {
      {dir.path() / L"absent.fa", ERROR_FILE_NOT_FOUND},
      {dir.path() / L"nowhere" / L"absent.fa.gz", ERROR_PATH_NOT_FOUND},
  };
  // A missing file gives one system code and a missing folder another. Each message names the
  // path, then the system's own wording and its number.
  for (const auto& c : cases) {
    LoadResult result = load_cartridge(c.path);
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error().is<LoadError::Read>());
    EXPECT_EQ(result.error().message(), "could not read " + c.path.string() + ": " + system_message(c.code) +
                                            " (os error " + std::to_string(c.code) + ")");
  }
}

TEST(WindowsStateFile, ReadsOnlyAFileOfTheStateSize) {
  TempDir dir;
  const auto file = dir.path() / L"cl\u00E9.state";
  std::ofstream(file, std::ios::binary) << "0123456789";

  auto exact = read_state_file(file, 10);
  ASSERT_TRUE(exact.ok());
  ASSERT_TRUE(exact.value().has_value());
  EXPECT_EQ(std::string(exact.value()->begin(), exact.value()->end()), "0123456789");
  // A size one byte off is not a failure, only no state: the read succeeds with nothing in it.
  auto other = read_state_file(file, 11);
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other.value().has_value());

  // A missing file and a file in a missing folder both count as not found.
  for (const auto& missing : {dir.path() / "none.state", dir.path() / "none" / "a.state"}) {
    auto read = read_state_file(missing, 10);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().not_found()) << read.error().text();
  }
  // A folder of that name: the system's own refusal, not "missing".
  std::filesystem::create_directory(dir.path() / "folder.state");
  auto folder = read_state_file(dir.path() / "folder.state", 10);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().code, ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace quilm
