// OS errors in the system's own words, with their code.
#include "console/platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quilm {
namespace {

TEST(IoErrorText, SystemMessageWithCodeOrDescription) {
  EXPECT_EQ(IoError::from_errno(ENOENT).text(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_errno(EACCES).text(), "Permission denied (os error 13)");
  EXPECT_EQ((IoError{0, "out of memory"}).text(), "out of memory");
  EXPECT_TRUE(IoError::from_errno(ENOENT).not_found());
  EXPECT_FALSE(IoError::from_errno(EACCES).not_found());
}

}  // namespace
}  // namespace quilm
