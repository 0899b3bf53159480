// The Windows platform files under the console: the system's error texts, paths as UTF-16,
// the atomic replace.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>

#include "console/platform/atomic_replace.h"
#include "console/platform/io_error.h"
#include "console/platform/path_text.h"
#include "tests/platform/windows/system_message.h"
#include "tests/support/temp_dir.h"

namespace quilm {
namespace {

using test::system_message;
using test::TempDir;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WindowsIoError, SystemMessageTrimmedThenTheCode) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED}) {
    const std::string message = system_message(code);
    ASSERT_FALSE(message.empty()) << code;
    EXPECT_EQ((IoError{static_cast<int>(code), {}}).text(), message + " (os error " + std::to_string(code) + ")");
  }
  EXPECT_EQ((IoError{0, "out of memory"}).text(), "out of memory");
}

TEST(WindowsIoError, NotFoundCodes) {
  const std::pair<int, bool> cases[] = {{2, true},  {3, true},  {15, true}, {53, true},
                                        {67, true}, {5, false}, {32, false}, {0, false}};
  for (auto [code, not_found] : cases) EXPECT_EQ((IoError{code, {}}).not_found(), not_found) << code;
}

TEST(WindowsPathText, UnpairedSurrogatesShowAsReplacementAndSurviveTheRoundTrip) {
  const std::string r = "\xEF\xBF\xBD";
  const std::filesystem::path lone(std::wstring(L"C:\\g\xD800m\\cl\u00E9\xDC00.fa"));
  std::string text;
  append_path_text(text, lone);
  EXPECT_EQ(text, "C:\\g" + r + "m\\cl\xC3\xA9" + r + ".fa");
  EXPECT_EQ(path_from_bytes(path_bytes(lone)).native(), lone.native());
  EXPECT_EQ(core_file_path(lone), std::nullopt);

  const std::filesystem::path pair(std::wstring(L"\xD83D\xDE00.sav"));  // U+1F600
  EXPECT_EQ(path_bytes(pair), "\xF0\x9F\x98\x80.sav");
  EXPECT_EQ(core_file_path(pair), "\xF0\x9F\x98\x80.sav");
  EXPECT_EQ(path_from_bytes("a\xFF" "b").native(), L"a\xFFFD" L"b");
  // mGBA takes at most MAX_PATH units with the terminator.
  EXPECT_TRUE(core_file_path(std::wstring(MAX_PATH - 1, L'a')).has_value());
  EXPECT_EQ(core_file_path(std::wstring(MAX_PATH, L'a')), std::nullopt);
}

TEST(WindowsAtomicReplace, WritesTheWholeFileAndLeavesNothingBeside) {
  TempDir dir;
  const auto file = dir.path() / L"cl\u00E9.state";
  ASSERT_EQ(write_file_atomically(file, bytes_of("first\n")), std::nullopt);
  ASSERT_EQ(write_file_atomically(file, bytes_of("second\n")), std::nullopt);
  EXPECT_EQ(read_text(file), "second\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WindowsAtomicReplace, ANameNearTheLongestAllowedSaves) {
  // The system allows 255 units a name; the temporary file beside it takes a short one.
  TempDir dir;
  const auto file = dir.path() / (std::wstring(244, L'n') + L".state");
  ASSERT_EQ(file.filename().native().size(), 250u);
  ASSERT_EQ(write_file_atomically(file, bytes_of("first")), std::nullopt);
  ASSERT_EQ(write_file_atomically(file, bytes_of("second")), std::nullopt);
  EXPECT_EQ(read_text(file), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WindowsAtomicReplace, FailureKeepsTheOldFile) {
  TempDir dir;
  const auto file = dir.path() / "a.state";
  ASSERT_EQ(write_file_atomically(file, bytes_of("old")), std::nullopt);

  // Held open by other programs: one that shares nothing refuses the write at once; one
  // that lets others write but not rename or delete lets the new file be written, which
  // then cannot take the name and is removed.
  for (DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::optional<IoError> failure = write_file_atomically(file, bytes_of("new"));
    CloseHandle(held);
    ASSERT_TRUE(failure.has_value()) << sharing;
    EXPECT_FALSE(failure->not_found());
    EXPECT_EQ(read_text(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

}  // namespace
}  // namespace quilm
