/*
 * Checks the text that each CartridgeError factory yields through message(), both as a returned
 * string and appended to a caller's string, including how invalid_base quotes its character and
 * prints its line number.
 */
#include <gtest/gtest.h>

#include "quilm/codec/cartridge_error.h"

namespace quilm {
namespace {

// Pairs an error with the full message expected of it, so that one table covers every variant.
struct MessageCase {
  CartridgeError error;
  std::string message;
};

TEST(CartridgeErrorTest, MessagesOfEveryVariant) {
  const MessageCase cases[] = {
      {CartridgeError::not_gba_rom("file is larger than 32 MiB"), "not a GBA ROM: file is larger than 32 MiB"},
      {CartridgeError::not_fasta_text(), "not a FASTA file"},
      {CartridgeError::no_cartridge(), "this FASTA does not contain a QUILM cartridge"},
      {CartridgeError::unsupported_version(0), "unsupported QUILM version 0"},
      {CartridgeError::unsupported_version(3), "unsupported QUILM version 3"},
      {CartridgeError::unsupported_version(255), "unsupported QUILM version 255"},
      {CartridgeError::invalid_base(U'N', 2), "invalid base 'N' on line 2: only A, C, G and T can be decoded"},
      {CartridgeError::corrupted("chromosome is too short"), "sequence is corrupted: chromosome is too short"},
      {CartridgeError::checksum_mismatch(), "sequence checksum mismatch: the DNA has mutated"},
      {CartridgeError::gzip_damaged(), "the gzip compression of this file is damaged"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(CartridgeErrorTest, MessageAppendsToTheSink) {
  std::string sink = "Load: ";
  // The sink overload appends after what the string already holds rather than replacing it.
  CartridgeError::no_cartridge().message(sink);
  EXPECT_EQ(sink, "Load: this FASTA does not contain a QUILM cartridge");
}

// How each byte is written between the apostrophes of an invalid base.
TEST(CartridgeErrorTest, InvalidBaseEscapesTheBase) {
  struct Case {
    char32_t base;
    std::string quoted;
  };
  const Case cases[] = {
      {0x00, "\\0"},      {0x09, "\\t"},      {0x0A, "\\n"},      {0x0D, "\\r"},
      {0x27, "\\'"},      {0x5C, "\\\\"},     {0x22, "\""},       {0x01, "\\u{1}"},
      {0x1B, "\\u{1b}"},  {0x1F, "\\u{1f}"},  {0x7F, "\\u{7f}"},  {0x80, "\\u{80}"},
      {0x9F, "\\u{9f}"},  {0xA0, "\\u{a0}"},  {0xAD, "\\u{ad}"},  {0x20, " "},
      {0x7E, "~"},        {0x3E, ">"},        {0xA1, "\xC2\xA1"}, {0xAC, "\xC2\xAC"},
      {0xAE, "\xC2\xAE"}, {0xE9, "\xC3\xA9"}, {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CartridgeError::invalid_base(c.base, 7).message(),
              "invalid base '" + c.quoted + "' on line 7: only A, C, G and T can be decoded")
        << "base " << static_cast<unsigned>(c.base);
  }
}

TEST(CartridgeErrorTest, LineNumberKeepsAllSixtyFourBits) {
  // 4294967296 is one past the 32-bit range, so a line number cut to 32 bits would print 0 here.
  EXPECT_EQ(CartridgeError::invalid_base(U'X', 4'294'967'296ull).message(),
            "invalid base 'X' on line 4294967296: only A, C, G and T can be decoded");
  // The largest 64-bit value must also print in full, with no wrap and no sign.
  EXPECT_EQ(CartridgeError::invalid_base(U'X', UINT64_MAX).message(),
            "invalid base 'X' on line 18446744073709551615: only A, C, G and T can be decoded");
}

}  // namespace
}  // namespace quilm
