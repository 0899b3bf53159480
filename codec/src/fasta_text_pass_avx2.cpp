// The AVX2 stretch of the FASTA text pass. Each 32-byte block is tested for letters in
// one go; a block of letters becomes 64 bits of two-bit codes that are appended to a bit
// queue, so groups of four letters may straddle blocks and lines freely. A block whose
// first non-letter is a line end (LF or CR LF) takes the letters before it and moves on
// to the next line; anything else goes back to the scalar path.
#include "fasta_text_pass.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace quilm::fasta {

namespace {

constexpr std::size_t STAGE_BYTES = 16384;

__extension__ typedef unsigned __int128 Uint128;

inline bool is_letter(std::uint8_t c) {
  const std::uint8_t upper = c & 0xDF;
  return upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T';
}

struct BitQueue {
  std::uint64_t bits;   // the pending codes, right-aligned
  unsigned count;       // how many bits are pending (0, 2, 4 or 6)
  std::uint8_t* out;    // where the next whole byte goes (8 bytes of room needed)

  // Appends `n` letters (1 to 32) whose codes stand in the top 2n bits of `codes`.
  inline void push(std::uint64_t codes, unsigned n) {
    const unsigned width = 2 * n;
    const Uint128 joined =
        (static_cast<Uint128>(bits) << width) | (codes >> (64 - width));
    const unsigned total = count + width;  // at most 70
    // The finished bytes, first byte in the top eight bits.
    const std::uint64_t top = static_cast<std::uint64_t>((joined << (128 - total)) >> 64);
    const std::uint64_t big_endian = __builtin_bswap64(top);
    __builtin_memcpy(out, &big_endian, 8);
    out += total / 8;
    count = total % 8;
    bits = static_cast<std::uint64_t>(joined) & ((std::uint64_t{1} << count) - 1);
  }
};

}  // namespace

__attribute__((target("avx2"))) const std::uint8_t* avx2_stretch(TextPass& s, const std::uint8_t* p,
                                                                   bool& at_line_start) {
  // Letters pass (c & 0xDF) == EXPECTED[c & 0x0F]: the low nibbles of A, C, G and T are
  // 1, 3, 7 and 4, and 0xDF folds lower case onto upper case. The other slots hold a value
  // that (c & 0xDF) never has.
  const __m256i expected = _mm256_setr_epi8(-1, 'A', -1, 'C', 'T', -1, -1, 'G', -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, 'A', -1, 'C', 'T', -1, -1, 'G', -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i fold_case = _mm256_set1_epi8(static_cast<char>(0xDF));
  const __m256i two_bits = _mm256_set1_epi8(3);
  const __m256i pair_weights = _mm256_set1_epi16(0x0104);  // bytes 4, 1: c0 * 4 + c1
  const __m256i quad_weights = _mm256_set1_epi32(0x00010010);  // words 16, 1
  const __m256i gather_low = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);

  alignas(32) std::uint8_t stage[STAGE_BYTES + 8];
  const unsigned pending = static_cast<unsigned>(s.record_bases % 4) * 2;
  BitQueue queue{static_cast<std::uint64_t>(s.accumulator) & ((std::uint64_t{1} << pending) - 1), pending, stage};
  std::uint64_t taken = 0;
  const std::uint8_t* const end = s.end;
  at_line_start = false;

  while (end - p >= 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i want = _mm256_shuffle_epi8(expected, _mm256_and_si256(block, low_nibble));
    const std::uint32_t letters = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(block, fold_case), want)));
    const unsigned n = letters == 0xFFFFFFFFu ? 32u : static_cast<unsigned>(__builtin_ctz(~letters));
    if (s.total_bases + taken + n > MAX_BASES) break;  // the scalar path finds the exact letter
    if (n != 0) {
      // code = ((c >> 1) ^ (c >> 2)) & 3 gives A, C, G, T (either case) 0, 1, 2, 3.
      const __m256i codes = _mm256_and_si256(
          _mm256_xor_si256(_mm256_srli_epi16(block, 1), _mm256_srli_epi16(block, 2)), two_bits);
      const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(codes, pair_weights), quad_weights);
      const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, gather_low), lanes);
      const std::uint64_t in_order = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(packed)));
      queue.push(__builtin_bswap64(in_order), n);
      taken += n;
      if (queue.out - stage > static_cast<std::ptrdiff_t>(STAGE_BYTES - 8)) {
        s.append(stage, static_cast<std::size_t>(queue.out - stage), p + n);
        queue.out = stage;
      }
    }
    if (n == 32) {
      p += 32;
      continue;
    }
    const std::uint8_t* q = p + n;
    if (*q == '\n') {
      q += 1;
    } else if (*q == '\r' && q + 1 < end && q[1] == '\n') {
      q += 2;
    } else {
      p = q;  // a byte the scalar path must judge
      break;
    }
    ++s.line;
    p = q;
    if (p == end || !is_letter(*p)) {
      at_line_start = true;  // a record line, an empty line or a bad byte opens it
      break;
    }
  }

  s.append(stage, static_cast<std::size_t>(queue.out - stage), p);
  s.total_bases += taken;
  s.record_bases += taken;
  s.accumulator = static_cast<std::uint8_t>(queue.bits);
  return p;
}

}  // namespace quilm::fasta

#else

namespace quilm::fasta {

const std::uint8_t* avx2_stretch(TextPass&, const std::uint8_t* p, bool& at_line_start) {
  at_line_start = false;
  return p;
}

}  // namespace quilm::fasta

#endif
