// The gzip text limit at its edge. The file's last four bytes (the last member's length
// field) must not change the outcome: once more than MAX_TEXT_BYTES good bytes have come
// out, the file is no cartridge, even though a damaged block follows them, and whatever
// room the inflater had been offered when it met the damage. These texts are 276 MB
// long, so the tests stay out of the sanitizer run.
#include <gtest/gtest.h>

#include <isa-l/crc.h>

#include "quilm/codec/codec.h"
#include "streaming_decoder.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

constexpr const char* GZIP_DAMAGED = "the gzip compression of this file is damaged";
constexpr const char* NO_CARTRIDGE = "this FASTA does not contain a QUILM cartridge";
constexpr std::size_t LIMIT = MAX_TEXT_BYTES + 1;

// Writes deflate bits, least significant first; Huffman codes go most significant first.
struct BitWriter {
  Bytes out;
  unsigned used = 0;
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used);
      used = (used + 1) % 8;
    }
  }
  void code(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits((value >> i) & 1, 1);
  }
  void align() { used = 0; }
};

// A member whose deflate data holds 200 "A" (in a stored or a fixed Huffman block), then
// an empty stored block, then a block of the reserved type; its trailer ends with `hint`.
Bytes damaged_member(bool huffman, std::uint32_t hint) {
  Bytes member{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
  BitWriter w;
  if (huffman) {
    w.bits(0, 1);
    w.bits(1, 2);
    w.code(0x30 + 'A', 8);  // the literal A
    w.code(0xC0 + 3, 8);    // length code 283: 195 plus 5 extra bits
    w.bits(199 - 195, 5);
    w.code(0, 5);           // distance code 0: distance 1
    w.code(0, 7);           // end of block
  } else {
    w.bits(0, 3);
    w.align();
    w.out.insert(w.out.end(), {200, 0, 55, 255});
    w.out.insert(w.out.end(), 200, 'A');
  }
  w.bits(0, 3);  // an empty stored block
  w.align();
  w.out.insert(w.out.end(), {0, 0, 255, 255});
  w.bits(1, 1);  // the last block, of the reserved type 3
  w.bits(3, 2);
  member.insert(member.end(), w.out.begin(), w.out.end());
  for (int i = 0; i < 4; ++i) member.push_back(0);  // CRC-32: never reached
  for (int i = 0; i < 4; ++i) member.push_back(static_cast<std::uint8_t>(hint >> (8 * i)));
  return member;
}

// Gzip members whose texts, joined, are a record line and `length` - 1 letters x: one
// member of a MiB, repeated, then one for the rest.
Bytes long_text_members(std::size_t length) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  Bytes first(PIECE, 'x');
  first[0] = '>';
  Bytes file = test::gzip_member(first);
  const Bytes piece = test::gzip_member(Bytes(PIECE, 'x'));
  std::size_t made = PIECE;
  for (; made + PIECE <= length; made += PIECE) file.insert(file.end(), piece.begin(), piece.end());
  const Bytes rest = test::gzip_member(Bytes(length - made, 'x'));
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

std::string outcome(const CodecResult<Bytes>& result) { return result ? "ok" : result.error().message(); }

TEST(GzipTextLimitTest, LastFourBytesDoNotDecide) {
  struct Case {
    std::size_t first_text;  // good text ahead of the damaged member's 200 bytes
    const char* expected;
  };
  const Case cases[] = {
      {276'828'051, NO_CARTRIDGE},        // 91 good bytes beyond the limit
      {LIMIT - 200, NO_CARTRIDGE},        // the limit reached by the last good byte
      {LIMIT - 201, GZIP_DAMAGED},        // exactly MAX_TEXT_BYTES good bytes
  };
  const std::uint32_t hints[] = {LIMIT - 101, LIMIT - 65'000, 0};
  for (const Case& c : cases) {
    const Bytes first = long_text_members(c.first_text);
    for (bool huffman : {false, true}) {
      for (std::uint32_t hint : hints) {
        Bytes file = first;
        const Bytes tail = damaged_member(huffman, hint);
        file.insert(file.end(), tail.begin(), tail.end());
        const std::string what = std::to_string(c.first_text) + (huffman ? " huffman" : " stored") + ", hint " +
                                 std::to_string(hint);
        EXPECT_EQ(outcome(decode_cartridge(file)), c.expected) << what;
      }
      // Windows that leave the inflater little room where the damage is met.
      Bytes file = first;
      const Bytes tail = damaged_member(huffman, 0);
      file.insert(file.end(), tail.begin(), tail.end());
      for (std::size_t window : {std::size_t{4099}, std::size_t{65'521}}) {
        EXPECT_EQ(outcome(streaming::decode_cartridge(file, window, window % 2 == 0 ? 0 : 4)), c.expected)
            << c.first_text << " " << window;
      }
    }
  }
}

}  // namespace
}  // namespace quilm
