// The FASTA text pass: text to the list of DNA records, two bits per letter.
#include <array>
#include <cstring>

#include "fasta_text_pass.h"

namespace quilm::fasta {

namespace {

constexpr const char* NOT_WHOLE_BYTES = "sequence length is not a whole number of bytes";
constexpr std::uint8_t NOT_A_LETTER = 0xFF;

constexpr std::array<std::uint8_t, 256> make_codes() {
  std::array<std::uint8_t, 256> codes{};
  codes.fill(NOT_A_LETTER);
  codes['A'] = codes['a'] = 0;
  codes['C'] = codes['c'] = 1;
  codes['G'] = codes['g'] = 2;
  codes['T'] = codes['t'] = 3;
  return codes;
}
constexpr std::array<std::uint8_t, 256> CODES = make_codes();

// The next LF at or after `from`, or null.
const std::uint8_t* find_line_feed(const std::uint8_t* from, const std::uint8_t* end) {
  if (from >= end) return nullptr;
  return static_cast<const std::uint8_t*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

constexpr std::uint8_t upper_case(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 0x20 : c; }

// Takes the letters of [p, e) on one line whose header-zone flag is `header_zone`.
bool take_letters(TextPass& s, const std::uint8_t* p, const std::uint8_t* e, bool header_zone) {
  for (; p < e; ++p) {
    const std::uint8_t code = CODES[*p];
    if (code == NOT_A_LETTER) {
      s.error = header_zone ? CartridgeError::no_cartridge() : CartridgeError::invalid_base(upper_case(*p), s.line);
      return false;
    }
    if (s.total_bases + 1 > MAX_BASES) {
      s.error = CartridgeError::no_cartridge();
      return false;
    }
    ++s.total_bases;
    s.accumulator = static_cast<std::uint8_t>(s.accumulator * 4 + code);
    ++s.record_bases;
    if (s.record_bases % 4 == 0) {
      s.append(&s.accumulator, 1, p + 1);
      // The 16th letter of the header record completes its first four bytes: an ordinary
      // genome is turned away here, after a few lines.
      if (s.records.empty() && s.current.size() == 4 && std::memcmp(s.current.data(), "QILM", 4) != 0) {
        s.error = CartridgeError::no_cartridge();
        return false;
      }
    }
  }
  return true;
}

bool close_record(TextPass& s) {
  if (s.record_bases % 4 != 0) {
    s.error = CartridgeError::corrupted(NOT_WHOLE_BYTES);
    return false;
  }
  // Give back a reservation that turned out much larger than the record.
  const std::size_t spare = s.current.capacity() - s.current.size();
  if (spare > 65536 && spare > s.current.size() / 8) s.current.shrink_to_fit();
  s.records.push_back(std::move(s.current));
  s.current = DnaRecord();
  s.record_bases = 0;
  return true;
}

CodecResult<std::vector<DnaRecord>> run_pass(ByteView text, bool simd) {
  if (text.empty() || text[0] != '>') return Failure{CartridgeError::not_fasta_text()};
  TextPass s;
  s.end = text.data() + text.size();

  // Line 1 opens the header record and does nothing else.
  const std::uint8_t* p = text.data();
  const std::uint8_t* lf = find_line_feed(p, s.end);
  while (lf != nullptr) {
    p = lf + 1;
    ++s.line;
    // p is the first byte of line s.line (the end of the text for an empty last line).
    const std::uint8_t* from = p;
    bool header_zone = s.records.empty() && s.record_bases < HEADER_ZONE_BASES;
    if (simd && !header_zone && p < s.end && CODES[*p] != NOT_A_LETTER) {
      bool at_line_start = false;
      const std::uint8_t* stop = avx2_stretch(s, p, at_line_start);
      if (at_line_start) {
        // The stretch counted the line ends it crossed; step back onto the last one.
        lf = stop - 1;
        --s.line;
        continue;
      }
      from = stop;  // inside a line; the scalar path finishes it
    }
    lf = find_line_feed(from, s.end);
    const std::uint8_t* content_end = lf ? lf : s.end;
    if (content_end > from && content_end[-1] == '\r') --content_end;  // one CR, only at the end
    if (from == p && content_end > p && *p == '>') {
      if (!close_record(s)) return Failure{*s.error};
    } else {
      // The header-zone flag holds for the whole line, however long it is.
      if (!take_letters(s, from, content_end, header_zone)) return Failure{*s.error};
    }
  }
  if (!close_record(s)) return Failure{*s.error};
  return std::move(s.records);
}

}  // namespace

void TextPass::append(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* at) {
  if (current.capacity() - current.size() < count) {
    // A record can hold at most one byte per four letters of the text still to come.
    const std::size_t bound = current.size() + count + static_cast<std::size_t>(end - at) / 4;
    if (records.size() < RESERVED_RECORDS && current.capacity() == 0) {
      current.reserve(bound);
    } else {
      current.reserve(std::min(bound, std::max(current.size() + count, 2 * current.capacity())));
    }
  }
  current.insert(current.end(), bytes, bytes + count);
}

bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

CodecResult<std::vector<DnaRecord>> read_dna_records_scalar(ByteView text) { return run_pass(text, false); }

CodecResult<std::vector<DnaRecord>> read_dna_records_avx2(ByteView text) { return run_pass(text, true); }

}  // namespace quilm::fasta

namespace quilm {

CodecResult<std::vector<DnaRecord>> read_dna_records(ByteView text) {
  return fasta::avx2_available() ? fasta::read_dna_records_avx2(text) : fasta::read_dna_records_scalar(text);
}

}  // namespace quilm
