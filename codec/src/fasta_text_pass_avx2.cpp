// The AVX2 stretch of the FASTA text pass. Each 32-byte block is tested for letters in
// one go, and its letters become a 64-bit string of two-bit codes appended to a small bit
// queue, so groups of four letters straddle blocks and lines freely. A block whose only
// other bytes are one line end (LF or CR LF) is taken whole with the line end cut out of
// the string; anything else is taken up to its first other byte, which must end the line,
// or goes back to the scalar path.
#include "fasta_text_pass.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define QUILM_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#define QUILM_AVX2_INLINE __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline

namespace quilm::fasta {

namespace {

constexpr std::size_t STAGE_BYTES = 16384;

inline bool is_letter(std::uint8_t c) {
  const std::uint8_t upper = c & 0xDF;
  return upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T';
}

struct Constants {
  __m256i expected, code_of, low_nibble, fold_case, pair_weights, quad_weights, gather_low, line_feed,
      carriage_return;
  __m256i lanes;
};

QUILM_AVX2_INLINE Constants make_constants() {
  return {
      // A byte c is a letter when (c & 0xDF) == expected[c & 0x0F]: the low nibbles of A,
      // C, G and T are 1, 3, 7 and 4, and 0xDF folds lower case onto upper case. The other
      // slots hold a value that (c & 0xDF) never has.
      _mm256_setr_epi8(-1, 'A', -1, 'C', 'T', -1, -1, 'G', -1, -1, -1, -1, -1, -1, -1, -1, -1, 'A', -1, 'C', 'T', -1,
                       -1, 'G', -1, -1, -1, -1, -1, -1, -1, -1),
      // The same nibbles give the codes 0, 1, 2 and 3.
      _mm256_setr_epi8(0, 0, 0, 1, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
      _mm256_set1_epi8(0x0F),
      _mm256_set1_epi8(static_cast<char>(0xDF)),
      _mm256_set1_epi16(0x0104),      // bytes 4, 1: c0 * 4 + c1
      _mm256_set1_epi32(0x00010010),  // words 16, 1
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1),
      _mm256_set1_epi8('\n'),
      _mm256_set1_epi8('\r'),
      _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1),
  };
}

struct Block {
  std::uint32_t letters;  // one bit per byte: set for A, C, G and T in either case
  std::uint64_t codes;    // the 32 two-bit codes, the first byte's in the top two bits
};

QUILM_AVX2_INLINE Block classify(const Constants& k, __m256i bytes) {
  const __m256i nibbles = _mm256_and_si256(bytes, k.low_nibble);
  const __m256i want = _mm256_shuffle_epi8(k.expected, nibbles);
  const auto letters =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, k.fold_case), want)));
  const __m256i codes = _mm256_shuffle_epi8(k.code_of, nibbles);
  const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(codes, k.pair_weights), k.quad_weights);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, k.gather_low), k.lanes);
  return {letters, __builtin_bswap64(static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(packed))))};
}

QUILM_AVX2_INLINE std::uint32_t byte_mask(__m256i bytes, __m256i value) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, value)));
}

inline void store_big_endian(std::uint8_t* out, std::uint64_t value) {
  const std::uint64_t swapped = __builtin_bswap64(value);
  __builtin_memcpy(out, &swapped, 8);
}

// Codes not yet forming a whole byte wait right-aligned in `bits` (0, 2, 4 or 6 of them).
struct BitQueue {
  std::uint64_t bits;
  unsigned count;

  // The 64 bits that follow the whole bytes already written: the pending codes, then the
  // leading ones of `codes`.
  std::uint64_t head(std::uint64_t codes) const { return (bits << 1 << (63 - count)) | (codes >> count); }

  // After 32 letters: 8 bytes went out and as many bits as before are pending.
  void after_full(std::uint64_t codes) { bits = codes & ((std::uint64_t{1} << count) - 1); }

  // After the n (1 to 31) letters leading `codes` were added: returns how many whole
  // bytes of the head went out, and keeps the codes left over.
  unsigned after(std::uint64_t codes, unsigned n) {
    const unsigned width = 2 * n;
    const unsigned total = count + width;
    const unsigned rest = total % 8;
    bits = ((bits << width) | (codes >> (64 - width))) & ((std::uint64_t{1} << rest) - 1);
    count = rest;
    return total / 8;
  }
};

// One stretch. With `StayOnLine` (while the header record is still in its header zone,
// whose flag is decided per line) it never crosses a line end and leaves the next line to
// the caller, so the stretch never needs to know a line's flag.
template <bool StayOnLine>
QUILM_AVX2 const std::uint8_t* stretch(TextPass& s, const std::uint8_t* p, bool& at_line_start) {
  const Constants k = make_constants();
  alignas(32) std::uint8_t stage[STAGE_BYTES + 16];
  const unsigned pending = static_cast<unsigned>(s.record_bases % 4) * 2;
  BitQueue queue{s.accumulator & ((std::uint64_t{1} << pending) - 1), pending};
  std::uint64_t line = s.line;
  std::uint64_t bytes_out = 0;
  const std::uint8_t* const end = s.end;
  at_line_start = false;

  // A block takes at most 32 letters and there are no more letters than bytes, so every
  // block that starts at most `budget` - 32 bytes after `p` stays within the limit on
  // letters. The last bytes of the text, and the letters near the limit, go the scalar way.
  const std::uint64_t budget = MAX_BASES - s.total_bases;
  const std::uint64_t room = static_cast<std::uint64_t>(end - p);
  if (room < 32 || budget < 32) return p;
  const std::uint8_t* const last = p + (std::min(room, budget) - 32);

  bool stopped = false;
  while (!stopped && p <= last) {
    std::uint8_t* out = stage;
    // Each block writes at most 8 bytes into the stage, which then goes to the record.
    const std::uint8_t* const stage_last =
        p + std::min<std::uint64_t>(static_cast<std::uint64_t>(last - p), (STAGE_BYTES / 8 - 1) * 32);
    while (p <= stage_last) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const Block block = classify(k, bytes);
      if (block.letters == 0xFFFFFFFFu) {
        store_big_endian(out, queue.head(block.codes));
        queue.after_full(block.codes);
        out += 8;
        p += 32;
        continue;
      }
      const std::uint32_t others = ~block.letters;
      if constexpr (!StayOnLine) {
        // One line end (LF or CR LF) that is not the block's last byte: cut its codes out
        // and take the whole block, so the next block's address never waits for this
        // block's contents.
        const std::uint32_t lf = byte_mask(bytes, k.line_feed);
        if ((lf & (lf - 1)) == 0 && lf < 0x80000000u &&
            (others == lf || others == (lf | (byte_mask(bytes, k.carriage_return) & (lf >> 1))))) {
          const unsigned gap = static_cast<unsigned>(__builtin_popcount(others));
          const unsigned first = static_cast<unsigned>(__builtin_ctz(others));
          const std::uint64_t behind = ~std::uint64_t{0} >> (2 * first);
          const std::uint64_t codes = (block.codes & ~behind) | ((block.codes << (2 * gap)) & behind);
          store_big_endian(out, queue.head(codes));
          out += queue.after(codes, 32 - gap);
          ++line;
          p += 32;
          continue;
        }
      }
      // Letters up to the first other byte, which must end the line; a next line that does
      // not open with a letter, and every byte to be judged, go the scalar way.
      const unsigned n = static_cast<unsigned>(__builtin_ctz(others));
      if (n != 0) {
        store_big_endian(out, queue.head(block.codes));
        out += queue.after(block.codes, n);
      }
      const std::uint8_t* q = p + n;
      if (*q == '\n') {
        q += 1;
      } else if (*q == '\r' && q + 1 < end && q[1] == '\n') {
        q += 2;
      } else {
        q = nullptr;
      }
      if (q == nullptr || StayOnLine) {
        p += n;
        stopped = true;
        break;
      }
      ++line;
      p = q;
      if (p == end || !is_letter(*p)) {
        at_line_start = true;
        stopped = true;
        break;
      }
    }
    bytes_out += static_cast<std::uint64_t>(out - stage);
    s.append(stage, static_cast<std::size_t>(out - stage), p);
  }

  // Every letter added two bits: the whole bytes written and the change in pending bits.
  const std::uint64_t taken = (bytes_out * 8 + queue.count - pending) / 2;
  s.line = line;
  s.total_bases += taken;
  s.record_bases += taken;
  s.accumulator = static_cast<std::uint8_t>(queue.bits);
  return p;
}

}  // namespace

const std::uint8_t* avx2_stretch(TextPass& s, const std::uint8_t* p, bool& at_line_start) {
  if (s.records.empty() && s.record_bases < HEADER_ZONE_BASES) return stretch<true>(s, p, at_line_start);
  return stretch<false>(s, p, at_line_start);
}

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("bmi2");
  return available;
}

}  // namespace quilm::fasta

#else

namespace quilm::fasta {

const std::uint8_t* avx2_stretch(TextPass&, const std::uint8_t* p, bool& at_line_start) {
  at_line_start = false;
  return p;
}

bool avx2_available() { return false; }

}  // namespace quilm::fasta

#endif
