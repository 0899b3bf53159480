#pragma once
// The FASTA text pass, shared between its scalar path and its AVX2 path. The scalar path
// is the reference: it follows the text line by line and letter by letter. The AVX2 path
// only speeds up long stretches of sequence letters and line ends and hands everything
// else (record lines, empty lines, the header zone, bad bytes, the base limit, the last
// few bytes of the text) back to the scalar path, so both give identical results.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "quilm/codec/codec.h"

namespace quilm::fasta {

inline constexpr std::uint64_t HEADER_ZONE_BASES = 128;
// The header record's signature: its first 16 bases spell "QILM".
inline constexpr std::uint64_t SIGNATURE_BASES = 16;
inline constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

// The scalar path's letter codes: A, C, G and T in either case give 0 to 3.
inline constexpr std::uint8_t NOT_A_LETTER = 0xFF;
inline constexpr std::array<std::uint8_t, 256> LETTER_CODES = [] {
  std::array<std::uint8_t, 256> codes{};
  codes.fill(NOT_A_LETTER);
  codes['A'] = codes['a'] = 0;
  codes['C'] = codes['c'] = 1;
  codes['G'] = codes['g'] = 2;
  codes['T'] = codes['t'] = 3;
  return codes;
}();

constexpr std::uint8_t upper_case(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 0x20 : c; }
// The header record's fixed part: the letters of the header zone.
inline constexpr std::size_t HEADER_RECORD_HEAD = 32;

// A cartridge has at most seven records (a header record and six chromosomes). Whatever
// the record pass makes of a text, it has decided by the eighth record: a version 1
// cartridge fails at a second record, and among seven chromosome records one must fail or
// repeat an id. So the record pass needs no more than this many records, and these are
// the ones that get their whole possible size reserved at their first byte.
inline constexpr std::size_t DECISIVE_RECORDS = 8;

// The state of one pass over one text.
struct TextPass {
  const std::uint8_t* end = nullptr;
  std::size_t kept_records = SIZE_MAX;  // records beyond this many are read but not kept
  std::uint64_t line = 1;
  std::vector<DnaRecord> records;
  DnaRecord current;
  std::uint64_t record_bases = 0;
  std::uint64_t total_bases = 0;
  std::uint8_t accumulator = 0;
  std::optional<CartridgeError> error;

  // When the text comes in pieces, `end` is only the end of the piece at hand, and
  // `text_left` a guess of how much text follows it.
  bool open_ended = false;
  std::size_t text_left = 0;
  // With `split_header`, the header record is kept in two parts: its first 32 bytes in
  // `head`, the rest in `body` (while the record is open, in `current`). A version 1
  // stored cartridge's body is its ROM, so it gets a buffer of exactly the declared ROM
  // size: `body_is_rom`. That buffer never moves; bytes beyond it are only counted in
  // `dropped`, since such a record fails on its length anyway.
  bool split_header = false;
  bool head_done = false;
  bool body_is_rom = false;
  Bytes head;
  Bytes body;
  std::uint64_t dropped = 0;

  // Whether `current` is the open header record.
  bool in_header_record() const { return records.empty(); }

  // Appends decoded bytes to the current record; `at` is the text position reached, so
  // the rest of the text bounds how large the record can still grow.
  void append(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* at);

 private:
  void split_off_head();
};

// Closes the current record (at a record line or at the end of the text); false, with
// the error set, when its letters do not make whole bytes.
bool close_record(TextPass& pass);

// The AVX2 stretch: takes letters from `p` on a sequence line, once the header record's
// signature has been checked, across line ends (none while the header record is in its
// header zone), for as long as the 32-byte blocks hold letters and line ends. Returns where
// it stopped; `at_line_start` tells whether that is the first byte of a line it could not
// enter (a record line, an empty line, a bad byte), or a place inside a line that the
// scalar path finishes; such a line is never in the header zone unless it is the line
// the stretch began on.
const std::uint8_t* avx2_stretch(TextPass& pass, const std::uint8_t* p, bool& at_line_start);

// Both paths, for the tests that hold them to identical results.
bool avx2_available();
CodecResult<std::vector<DnaRecord>> read_dna_records_scalar(ByteView text);
CodecResult<std::vector<DnaRecord>> read_dna_records_avx2(ByteView text);  // needs avx2_available()

}  // namespace quilm::fasta
