// MD5 (RFC 1321): the block function, and the digest of a whole buffer (its padding is
// md5::Stream's). The rounds are written out in full with their constants inline; each
// step adds the message word and constant before the round function so that only the
// function itself sits on the dependency chain.
#include <bit>
#include <cstring>

#include "md5_stream.h"
#include "quilm/codec/codec.h"

namespace quilm {

namespace {

// memcpy reads the four bytes at any alignment; on a big-endian host the word is byte-swapped so
// that p[0] is always the low byte.
inline std::uint32_t load_le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// F(b,c,d) = (b & c) | (~b & d), written with one operation less.
#define STEP_F(a, b, c, d, x, k, s)            \
  a += (x) + (k);                              \
  a += (d) ^ ((b) & ((c) ^ (d)));              \
  a = std::rotl(a, s) + (b);

// G(b,c,d) = (b & d) | (c & ~d); the two halves never share a bit, so they can be
// added, and the half that does not need b is added first.
#define STEP_G(a, b, c, d, x, k, s)            \
  a += (x) + (k);                              \
  a += (c) & ~(d);                             \
  a += (b) & (d);                              \
  a = std::rotl(a, s) + (b);

// H is the parity of the three words, with no shorter form.
#define STEP_H(a, b, c, d, x, k, s)            \
  a += (x) + (k);                              \
  a += (b) ^ (c) ^ (d);                        \
  a = std::rotl(a, s) + (b);

// I(b,c,d) = c ^ (b | ~d).
#define STEP_I(a, b, c, d, x, k, s)            \
  a += (x) + (k);                              \
  a += (c) ^ ((b) | ~(d));                     \
  a = std::rotl(a, s) + (b);

}  // namespace

// Runs `count` 64-byte blocks through the block function, carrying the chaining value in `state`
// from one call to the next. A count of 0 leaves `state` unchanged. `blocks` must hold count * 64
// bytes. The value stays in locals for the whole loop and is stored back once at the end.
void md5_process_blocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks, std::size_t count) {
  std::uint32_t a = state[0];
  std::uint32_t b = state[1];
  std::uint32_t c = state[2];
  std::uint32_t d = state[3];
  for (; count != 0; --count, blocks += 64) {
    std::uint32_t x[16];
    // Each block is read as sixteen little-endian 32-bit words.
    for (int i = 0; i < 16; ++i) x[i] = load_le32(blocks + 4 * i);
    // These are kept for the addition once the block's 64 steps are done.
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // Round 1 takes the words in order 0 to 15 with shifts 7, 12, 17, 22. Each step moves the
    // roles of a, b, c, d along by one.
    STEP_F(a, b, c, d, x[0], 0xd76aa478u, 7);
    STEP_F(d, a, b, c, x[1], 0xe8c7b756u, 12);
    STEP_F(c, d, a, b, x[2], 0x242070dbu, 17);
    STEP_F(b, c, d, a, x[3], 0xc1bdceeeu, 22);
    STEP_F(a, b, c, d, x[4], 0xf57c0fafu, 7);
    STEP_F(d, a, b, c, x[5], 0x4787c62au, 12);
    STEP_F(c, d, a, b, x[6], 0xa8304613u, 17);
    STEP_F(b, c, d, a, x[7], 0xfd469501u, 22);
    STEP_F(a, b, c, d, x[8], 0x698098d8u, 7);
    STEP_F(d, a, b, c, x[9], 0x8b44f7afu, 12);
    STEP_F(c, d, a, b, x[10], 0xffff5bb1u, 17);
    STEP_F(b, c, d, a, x[11], 0x895cd7beu, 22);
    STEP_F(a, b, c, d, x[12], 0x6b901122u, 7);
    STEP_F(d, a, b, c, x[13], 0xfd987193u, 12);
    STEP_F(c, d, a, b, x[14], 0xa679438eu, 17);
    STEP_F(b, c, d, a, x[15], 0x49b40821u, 22);

    // Round 2 takes word (1 + 5i) mod 16 at step i: 1, 6, 11, 0, and so on.
    STEP_G(a, b, c, d, x[1], 0xf61e2562u, 5);
    STEP_G(d, a, b, c, x[6], 0xc040b340u, 9);
    STEP_G(c, d, a, b, x[11], 0x265e5a51u, 14);
    STEP_G(b, c, d, a, x[0], 0xe9b6c7aau, 20);
    STEP_G(a, b, c, d, x[5], 0xd62f105du, 5);
    STEP_G(d, a, b, c, x[10], 0x02441453u, 9);
    STEP_G(c, d, a, b, x[15], 0xd8a1e681u, 14);
    STEP_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20);
    STEP_G(a, b, c, d, x[9], 0x21e1cde6u, 5);
    STEP_G(d, a, b, c, x[14], 0xc33707d6u, 9);
    STEP_G(c, d, a, b, x[3], 0xf4d50d87u, 14);
    STEP_G(b, c, d, a, x[8], 0x455a14edu, 20);
    STEP_G(a, b, c, d, x[13], 0xa9e3e905u, 5);
    STEP_G(d, a, b, c, x[2], 0xfcefa3f8u, 9);
    STEP_G(c, d, a, b, x[7], 0x676f02d9u, 14);
    STEP_G(b, c, d, a, x[12], 0x8d2a4c8au, 20);

    // Round 3 takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1, and so on.
    STEP_H(a, b, c, d, x[5], 0xfffa3942u, 4);
    STEP_H(d, a, b, c, x[8], 0x8771f681u, 11);
    STEP_H(c, d, a, b, x[11], 0x6d9d6122u, 16);
    STEP_H(b, c, d, a, x[14], 0xfde5380cu, 23);
    STEP_H(a, b, c, d, x[1], 0xa4beea44u, 4);
    STEP_H(d, a, b, c, x[4], 0x4bdecfa9u, 11);
    STEP_H(c, d, a, b, x[7], 0xf6bb4b60u, 16);
    STEP_H(b, c, d, a, x[10], 0xbebfbc70u, 23);
    STEP_H(a, b, c, d, x[13], 0x289b7ec6u, 4);
    STEP_H(d, a, b, c, x[0], 0xeaa127fau, 11);
    STEP_H(c, d, a, b, x[3], 0xd4ef3085u, 16);
    STEP_H(b, c, d, a, x[6], 0x04881d05u, 23);
    STEP_H(a, b, c, d, x[9], 0xd9d4d039u, 4);
    STEP_H(d, a, b, c, x[12], 0xe6db99e5u, 11);
    STEP_H(c, d, a, b, x[15], 0x1fa27cf8u, 16);
    STEP_H(b, c, d, a, x[2], 0xc4ac5665u, 23);

    // Round 4 takes word 7i mod 16: 0, 7, 14, 5, and so on.
    STEP_I(a, b, c, d, x[0], 0xf4292244u, 6);
    STEP_I(d, a, b, c, x[7], 0x432aff97u, 10);
    STEP_I(c, d, a, b, x[14], 0xab9423a7u, 15);
    STEP_I(b, c, d, a, x[5], 0xfc93a039u, 21);
    STEP_I(a, b, c, d, x[12], 0x655b59c3u, 6);
    STEP_I(d, a, b, c, x[3], 0x8f0ccc92u, 10);
    STEP_I(c, d, a, b, x[10], 0xffeff47du, 15);
    STEP_I(b, c, d, a, x[1], 0x85845dd1u, 21);
    STEP_I(a, b, c, d, x[8], 0x6fa87e4fu, 6);
    STEP_I(d, a, b, c, x[15], 0xfe2ce6e0u, 10);
    STEP_I(c, d, a, b, x[6], 0xa3014314u, 15);
    STEP_I(b, c, d, a, x[13], 0x4e0811a1u, 21);
    STEP_I(a, b, c, d, x[4], 0xf7537e82u, 6);
    STEP_I(d, a, b, c, x[11], 0xbd3af235u, 10);
    STEP_I(c, d, a, b, x[2], 0x2ad7d2bbu, 15);
    STEP_I(b, c, d, a, x[9], 0xeb86d391u, 21);

    // The value from before the block is added back, modulo 2^32.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

#undef STEP_F
#undef STEP_G
#undef STEP_H
#undef STEP_I

// finish digests the whole blocks and then the padding. For 100 bytes, that is one whole block and
// 36 bytes left over. Since 36 is at most 55, the 0x80 byte and the bit length fit in one final
// block.
Md5Digest md5_digest(ByteView data) { return md5::Stream().finish(data.data(), data.size()); }

}  // namespace quilm
