#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quilm/codec/codec.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

using test::METHOD_STORED;
using test::METHOD_ZSTD;

constexpr const char* SIZE_MISMATCH = "sequence is corrupted: decoded size does not match its header";
constexpr const char* UNKNOWN_METHOD = "sequence is corrupted: unknown compression method";
constexpr const char* CHECKSUM = "sequence checksum mismatch: the DNA has mutated";

void expect_error(const CodecResult<Bytes>& result, const char* message) {
  ASSERT_FALSE(result) << message;
  EXPECT_EQ(result.error().message(), message);
}

TEST(PayloadTest, StoredPayloadIsCopied) {
  const Bytes data = test::random_bytes(100, 1);
  EXPECT_EQ(decompress_payload(METHOD_STORED, data, 100).value(), data);
  EXPECT_EQ(decompress_payload(METHOD_STORED, {}, 0).value(), Bytes{});
  expect_error(decompress_payload(METHOD_STORED, data, 99), SIZE_MISMATCH);
  expect_error(decompress_payload(METHOD_STORED, data, 101), SIZE_MISMATCH);
  // zstd data under the stored method is only data.
  const Bytes frame = test::zstd_compress(data);
  EXPECT_EQ(decompress_payload(METHOD_STORED, frame, static_cast<std::uint32_t>(frame.size())).value(), frame);
}

TEST(PayloadTest, UnknownMethodIsRefusedFirst) {
  for (std::uint8_t method : {2, 3, 128, 255}) {
    expect_error(decompress_payload(method, {}, 0), UNKNOWN_METHOD);
    expect_error(decompress_payload(method, test::zstd_compress(test::to_bytes("abc")), 3), UNKNOWN_METHOD);
  }
}

TEST(PayloadTest, ZstdFrameMustHoldExactlyTheDeclaredSize) {
  const Bytes data = test::rom_like_bytes(5000, 2);
  const Bytes frame = test::zstd_compress(data);
  EXPECT_EQ(decompress_payload(METHOD_ZSTD, frame, 5000).value(), data);
  expect_error(decompress_payload(METHOD_ZSTD, frame, 4999), CHECKSUM);  // would overflow its room
  expect_error(decompress_payload(METHOD_ZSTD, frame, 5001), SIZE_MISMATCH);
  expect_error(decompress_payload(METHOD_ZSTD, frame, 0), CHECKSUM);
}

TEST(PayloadTest, ZstdFramesBackToBackAndStrayBytes) {
  const Bytes a = test::rom_like_bytes(3000, 3);
  const Bytes b = test::rom_like_bytes(2000, 4);
  Bytes both = test::zstd_compress(a);
  const Bytes second = test::zstd_compress(b);
  both.insert(both.end(), second.begin(), second.end());
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(decompress_payload(METHOD_ZSTD, both, 5000).value(), joined);

  Bytes stray = test::zstd_compress(a);
  stray.push_back(0x00);
  expect_error(decompress_payload(METHOD_ZSTD, stray, 3000), CHECKSUM);
}

TEST(PayloadTest, DamagedOrForeignZstdDataIsAChecksumMismatch) {
  const Bytes data = test::rom_like_bytes(4000, 5);
  const Bytes frame = test::zstd_compress(data, 3, true);
  // A flipped byte anywhere in a frame with a content checksum is found. (Single bits can
  // land on header bits that zstd ignores by design.)
  for (std::size_t at = 0; at < frame.size(); ++at) {
    Bytes damaged = frame;
    damaged[at] ^= 0xFF;
    expect_error(decompress_payload(METHOD_ZSTD, damaged, 4000), CHECKSUM);
  }
  expect_error(decompress_payload(METHOD_ZSTD, Bytes(frame.begin(), frame.end() - 1), 4000), CHECKSUM);
  expect_error(decompress_payload(METHOD_ZSTD, test::to_bytes("not zstd at all"), 15), CHECKSUM);
}

TEST(PayloadTest, EmptyZstdPayloadHoldsNoBytes) {
  // No frame at all decodes to nothing, which only a declared size of 0 accepts.
  EXPECT_EQ(decompress_payload(METHOD_ZSTD, {}, 0).value(), Bytes{});
  expect_error(decompress_payload(METHOD_ZSTD, {}, 1), SIZE_MISMATCH);
  EXPECT_EQ(decompress_payload(METHOD_ZSTD, test::zstd_compress({}), 0).value(), Bytes{});
}

// zstd's source ships frames in the legacy formats 0.4 to 0.8 (as C string literals in
// its own test program); the decoder must read every one of them.
struct LegacyFixture {
  Bytes compressed;
  std::string expected;
};

// The bytes of the C string literal pieces that follow `const char* const NAME =`.
std::string c_string_after(const std::string& source, const std::string& name) {
  const std::size_t start = source.find("const char* const " + name + " =");
  if (start == std::string::npos) return {};
  std::string bytes;
  std::size_t i = source.find('=', start) + 1;
  while (i < source.size() && source[i] != ';') {
    if (source[i] != '"') {
      ++i;
      continue;
    }
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] != '\\') {
        bytes += source[i];
        continue;
      }
      const char escaped = source[++i];
      if (escaped == 'x') {
        unsigned value = 0;
        while (i + 1 < source.size() && std::isxdigit(static_cast<unsigned char>(source[i + 1]))) {
          value = value * 16 + std::stoul(std::string(1, source[++i]), nullptr, 16);
        }
        bytes += static_cast<char>(value);
      } else if (escaped == 'n') {
        bytes += '\n';
      } else {
        bytes += escaped;  // \\, \" and \' stand for themselves
      }
    }
    ++i;
  }
  return bytes;
}

LegacyFixture load_legacy_fixture() {
  std::ifstream file(QUILM_ZSTD_LEGACY_TEST_SOURCE);
  std::stringstream source;
  source << file.rdbuf();
  const std::string compressed = c_string_after(source.str(), "COMPRESSED");
  return {Bytes(compressed.begin(), compressed.end()), c_string_after(source.str(), "EXPECTED")};
}

TEST(PayloadTest, DecodesLegacyZstdFrames) {
  const LegacyFixture fixture = load_legacy_fixture();
  ASSERT_EQ(fixture.compressed.size(), 917u) << "legacy frames not found in " << QUILM_ZSTD_LEGACY_TEST_SOURCE;
  ASSERT_FALSE(fixture.expected.empty());
  // The first frame carries the magic number of format 0.4.
  ASSERT_EQ(fixture.compressed[0], 0x24);
  ASSERT_EQ(fixture.compressed[1], 0xB5);

  const auto all = decompress_payload(METHOD_ZSTD, fixture.compressed, static_cast<std::uint32_t>(fixture.expected.size()));
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(test::to_string(all.value()), fixture.expected);

  // The 0.4 frame alone: it ends where the 0.5 frame's magic number begins.
  const std::uint8_t v05_magic[] = {0x25, 0xB5, 0x2F, 0xFD};
  const auto next = std::search(fixture.compressed.begin() + 4, fixture.compressed.end(), std::begin(v05_magic),
                                std::end(v05_magic));
  ASSERT_NE(next, fixture.compressed.end());
  const Bytes v04(fixture.compressed.begin(), next);
  const std::size_t fifth = fixture.expected.size() / 5;  // each frame holds one of five equal verses
  const auto first = decompress_payload(METHOD_ZSTD, v04, static_cast<std::uint32_t>(fifth));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(test::to_string(first.value()), fixture.expected.substr(0, fifth));
}

}  // namespace
}  // namespace quilm
