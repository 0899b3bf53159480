// The FASTA text pass: text to the list of DNA records, two bits per letter.
#include <array>
#include <cstring>
#include <limits>

#include "fasta_text_pass.h"
#include "quilm/codec/huge_pages.h"

namespace quilm::fasta {

namespace {

constexpr const char* NOT_WHOLE_BYTES = "sequence length is not a whole number of bytes";

// The next LF at or after `from`, or null.
const std::uint8_t* find_line_feed(const std::uint8_t* from, const std::uint8_t* end) {
  if (from >= end) return nullptr;
  return static_cast<const std::uint8_t*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

// Takes the letters of the current sequence line from `p` on, at most `max_letters` of
// them. Returns where it stopped: the line's LF or the end of the text when the line is
// done (a CR right before either is the line's own and is skipped), otherwise the byte
// after the last letter taken. Returns null, with the error set, on a failure.
const std::uint8_t* take_line(TextPass& s, const std::uint8_t* p, bool header_zone, std::uint64_t max_letters) {
  const std::uint8_t* const end = s.end;
  const bool header_record = s.records.empty();
  // The counters live in locals while the loop runs: the record's bytes are written through
  // a byte pointer, which could otherwise alias them.
  std::uint64_t total_bases = s.total_bases;
  std::uint64_t record_bases = s.record_bases;
  std::uint8_t accumulator = s.accumulator;
  const std::uint8_t* failed = nullptr;
  for (; p < end; ++p) {
    const std::uint8_t c = *p;
    const std::uint8_t code = LETTER_CODES[c];
    if (code == NOT_A_LETTER) {
      if (c == '\n') break;
      if (c == '\r' && (p + 1 == end || p[1] == '\n')) {
        ++p;
        break;
      }
    }
    if (max_letters == 0) break;
    if (code == NOT_A_LETTER) {
      s.error = header_zone ? CartridgeError::no_cartridge() : CartridgeError::invalid_base(upper_case(c), s.line);
      failed = p;
      break;
    }
    // A letter is judged before it is counted.
    if (total_bases + 1 > MAX_BASES) {
      s.error = CartridgeError::no_cartridge();
      failed = p;
      break;
    }
    ++total_bases;
    --max_letters;
    accumulator = static_cast<std::uint8_t>(accumulator * 4 + code);
    ++record_bases;
    if (record_bases % 4 == 0) {
      if (s.current.size() < s.current.capacity()) {
        s.current.push_back(accumulator);
      } else {
        s.append(&accumulator, 1, p + 1);
      }
      // The 16th letter of the header record completes its first four bytes: an ordinary
      // genome is turned away here, after a few lines.
      if (header_record && record_bases == 16 && std::memcmp(s.current.data(), "QILM", 4) != 0) {
        s.error = CartridgeError::no_cartridge();
        failed = p;
        break;
      }
    }
  }
  s.total_bases = total_bases;
  s.record_bases = record_bases;
  s.accumulator = accumulator;
  return failed != nullptr ? nullptr : p;
}

}  // namespace

bool close_record(TextPass& s) {
  if (s.record_bases % 4 != 0) {
    s.error = CartridgeError::corrupted(NOT_WHOLE_BYTES);
    return false;
  }
  s.record_bases = 0;
  if (s.split_header && s.records.empty()) {
    // The header record's parts stay where they are; an empty entry holds its place.
    if (s.head_done) {
      s.body = std::move(s.current);
    } else {
      s.head = std::move(s.current);
    }
    s.records.emplace_back();
    s.current = DnaRecord();
    return true;
  }
  if (s.records.size() >= s.kept_records) {
    s.current.clear();  // read and tested, but of no use to the caller
    return true;
  }
  // Give back a reservation that turned out much larger than the record. A reservation
  // made without knowing the text's length is mostly untouched, so it is left alone
  // rather than copied.
  const std::size_t spare = s.current.capacity() - s.current.size();
  if (!s.open_ended && spare > 65536 && spare > s.current.size() / 8) s.current.shrink_to_fit();
  s.records.push_back(std::move(s.current));
  s.current = DnaRecord();
  return true;
}

namespace {

// Reads the sequence line that starts at `p`. Returns the line's LF or the end of the text,
// or null on a failure. With `simd`, long runs of letters go through the AVX2 stretch,
// which may cross line ends; `next_line` then tells where the line after the last one it
// crossed begins, when it stopped right there.
const std::uint8_t* read_sequence_line(TextPass& s, const std::uint8_t* p, bool simd,
                                       const std::uint8_t*& next_line) {
  // The header-zone flag is set once at the start of the line and holds for all of it.
  const bool header_zone = s.records.empty() && s.record_bases < HEADER_ZONE_BASES;
  if (!simd) return take_line(s, p, header_zone, UNLIMITED);

  // The signature is checked at the 16th letter of the header record, so those letters are
  // taken one by one.
  if (s.records.empty() && s.record_bases < SIGNATURE_BASES) {
    p = take_line(s, p, header_zone, SIGNATURE_BASES - s.record_bases);
    if (p == nullptr) return p;
  }
  if (p == s.end || *p == '\n') return p;  // the line is done
  bool at_line_start = false;
  const std::uint8_t* stop = avx2_stretch(s, p, at_line_start);
  if (at_line_start) {
    next_line = stop;
    return nullptr;
  }
  // Inside a line: this one, or a later one outside the header zone (the stretch crosses
  // no line end while the header zone lasts).
  return take_line(s, stop, header_zone, UNLIMITED);
}

CodecResult<std::vector<DnaRecord>> run_pass(ByteView text, bool simd, std::size_t kept_records = SIZE_MAX) {
  if (text.empty() || text[0] != '>') return Failure{CartridgeError::not_fasta_text()};
  TextPass s;
  s.end = text.data() + text.size();
  s.kept_records = kept_records;

  // Line 1 opens the header record and does nothing else.
  const std::uint8_t* line_end = find_line_feed(text.data(), s.end);
  while (line_end != nullptr && line_end < s.end) {
    const std::uint8_t* p = line_end + 1;
    ++s.line;
    // p is the first byte of line s.line (the end of the text for an empty last line).
    if (p < s.end && *p == '>') {
      // A record line: it closes the current record; nothing after the '>' is read.
      if (!close_record(s)) return Failure{*s.error};
      line_end = find_line_feed(p, s.end);
      continue;
    }
    const std::uint8_t* next_line = nullptr;
    line_end = read_sequence_line(s, p, simd, next_line);
    if (line_end == nullptr) {
      if (next_line == nullptr) return Failure{*s.error};
      // The stretch ended at the first byte of a line it could not enter; that line is
      // read from the top, as the one after the line end just before it.
      line_end = next_line - 1;
      --s.line;
    }
  }
  if (!close_record(s)) return Failure{*s.error};
  return std::move(s.records);
}

}  // namespace

namespace {

inline std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void TextPass::split_off_head() {
  head = std::move(current);
  head_done = true;
  current = DnaRecord();
  const std::uint8_t version = head[4];
  const std::uint8_t compression = head[5];
  const std::uint32_t rom_size = load_le32(head.data() + 8);
  const std::uint32_t count = load_le32(head.data() + 12);
  // Only a header that can still succeed gets its body's buffer sized by it.
  if (version == 1 && compression == 0 && rom_size <= MAX_ROM_BYTES && count == rom_size) {
    current = memory::reserved_bytes(rom_size);
    body_is_rom = true;
  } else if (version == 1 || version == 2) {
    // The payload or the layout; a body that turns out longer grows as any record does.
    const std::uint64_t expected = version == 1 ? std::uint64_t{count} : std::uint64_t{count} * 5;
    current.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, MAX_BASES / 4)));
  }
}

void TextPass::append(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* at) {
  if (split_header && records.empty()) {
    if (!head_done && current.size() + count > HEADER_RECORD_HEAD) {
      const std::size_t first = HEADER_RECORD_HEAD - current.size();
      current.insert(current.end(), bytes, bytes + first);
      bytes += first;
      count -= first;
      split_off_head();
    }
    if (body_is_rom) {
      const std::size_t kept = std::min(count, current.capacity() - current.size());
      current.insert(current.end(), bytes, bytes + kept);
      dropped += count - kept;
      return;
    }
  }
  if (current.capacity() - current.size() < count) {
    // A record can hold at most one byte per four letters of the text still to come, and
    // never more than the limit on letters allows. In pieces, what is still to come is
    // only a guess: the first room follows it, and the record then grows geometrically.
    const std::size_t rest = static_cast<std::size_t>(end - at) + (open_ended ? text_left : 0);
    const std::size_t bound = current.size() + count + std::min<std::size_t>(rest / 4, MAX_BASES / 4);
    if (records.size() < DECISIVE_RECORDS && current.capacity() == 0) {
      current = memory::reserved_bytes(bound);
    } else if (open_ended) {
      current.reserve(std::max(current.size() + count, 2 * current.capacity()));
    } else {
      current.reserve(std::min(bound, std::max(current.size() + count, 2 * current.capacity())));
    }
  }
  current.insert(current.end(), bytes, bytes + count);
}

CodecResult<std::vector<DnaRecord>> read_decisive_records(ByteView text) {
  return run_pass(text, avx2_available(), DECISIVE_RECORDS);
}

CodecResult<std::vector<DnaRecord>> read_dna_records_scalar(ByteView text) { return run_pass(text, false); }

CodecResult<std::vector<DnaRecord>> read_dna_records_avx2(ByteView text) { return run_pass(text, true); }

}  // namespace quilm::fasta

namespace quilm {

CodecResult<std::vector<DnaRecord>> read_dna_records(ByteView text) {
  return fasta::avx2_available() ? fasta::read_dna_records_avx2(text) : fasta::read_dna_records_scalar(text);
}

}  // namespace quilm
