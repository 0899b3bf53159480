// The open dialog's filter in GTK's patterns.
#include "console/platform/linux/file_patterns.h"

#include <gtest/gtest.h>

namespace quilm {
namespace {

TEST(FileDialogPattern, MatchesEachLetterInEitherCase) {
  EXPECT_EQ(case_insensitive_pattern("gz"), "*.[gG][zZ]");
  EXPECT_EQ(case_insensitive_pattern("fasta"), "*.[fF][aA][sS][tT][aA]");
  EXPECT_EQ(case_insensitive_pattern("fa"), "*.[fF][aA]");
  EXPECT_EQ(case_insensitive_pattern("FNA"), "*.[fF][nN][aA]");
  EXPECT_EQ(case_insensitive_pattern("7z"), "*.7[zZ]");
}

}  // namespace
}  // namespace quilm
