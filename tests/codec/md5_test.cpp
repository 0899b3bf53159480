/*
 * Checks md5_digest three ways: against the published test vectors as hex text, against the
 * reference MD5 over prefixes of one random buffer, and on inputs that start partway into a
 * buffer.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "quilm/codec/codec.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

// Turns each digest byte into two lowercase hex digits. pair holds those two digits plus the NUL
// that snprintf writes, so every byte adds exactly two characters.
std::string hex(const Md5Digest& digest) {
  std::string text;
  char pair[3];
  for (std::uint8_t b : digest) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

TEST(Md5Test, TestSuiteOfTheRfc) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : vectors) EXPECT_EQ(hex(md5_digest(test::as_view(input))), digest) << input;
}

// Around the tail rules (55 bytes fit one final block, 56 to 63 need two, 64 is a whole
// block plus a final one) and across many whole blocks, against OpenSSL.
TEST(Md5Test, AgreesWithOpenSslAtEveryTailLength) {
  // One random buffer of 4296 bytes, seeded with 7. Each size below takes a prefix of it, so all
  // inputs share the same leading bytes and differ only in where they end.
  const Bytes data = test::random_bytes(4096 + 200, 7);
  for (std::size_t size : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4096, 4096 + 55, 4096 + 56,
                           4096 + 200}) {
    const ByteView input(data.data(), size);
    EXPECT_EQ(md5_digest(input), test::reference_md5(input)) << size;
  }
}

// Each input starts 1 to 7 bytes past the buffer's own start and is 900 bytes long. Even from
// offset 7 it ends at byte 907, inside the 1000 bytes.
TEST(Md5Test, ReadsUnalignedInput) {
  const Bytes data = test::random_bytes(1000, 9);
  for (std::size_t offset = 1; offset < 8; ++offset) {
    const ByteView input(data.data() + offset, 900);
    EXPECT_EQ(md5_digest(input), test::reference_md5(input)) << offset;
  }
}

}  // namespace
}  // namespace quilm
