// OS errors as Windows words them (run under Wine in the tests, on Windows by users).
#include <gtest/gtest.h>

#include <string>

#include "console/emulator/io_error.h"

namespace quilm {
namespace {

TEST(IoErrorWindows, NotFoundCodes) {
  for (int code : {2, 3, 15, 53, 67}) EXPECT_TRUE(IoError::from_errno(code).not_found()) << code;
  for (int code : {0, 1, 5, 32, 123}) EXPECT_FALSE(IoError::from_errno(code).not_found()) << code;
}

TEST(IoErrorWindows, SystemMessageTrimmedThenCode) {
  // Wine and Windows word ERROR_FILE_NOT_FOUND differently; either is the system's own.
  const std::string text = IoError::from_errno(2).text();
  EXPECT_TRUE(text == "File not found. (os error 2)" || text == "The system cannot find the file specified. (os error 2)")
      << text;
  for (int code : {3, 5, 32}) {
    const std::string other = IoError::from_errno(code).text();
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(other.size(), tail.size() + 1) << other;
    EXPECT_EQ(other.substr(other.size() - tail.size()), tail);
    EXPECT_EQ(other.find_first_of("\r\n"), std::string::npos) << other;
    EXPECT_NE(other[other.size() - tail.size() - 1], ' ') << other;
  }
  EXPECT_EQ((IoError{0, "out of memory"}.text()), "out of memory");
}

}  // namespace
}  // namespace quilm
