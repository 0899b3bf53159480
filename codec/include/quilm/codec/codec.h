#pragma once
// Cartridge codec: cartridge file bytes (plain or gzip FASTA) to verified GBA ROM bytes.
// Pure functions: no I/O, no GUI, no shared state. Decoding a large cartridge uses one more
// thread of its own (reading a gzip file's text while it is inflated, or the ROM's MD5),
// which ends before the call returns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quilm/codec/cartridge_error.h"
#include "quilm/codec/result.h"

namespace quilm {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
template <class T>
using CodecResult = Result<T, CartridgeError>;

inline constexpr std::uint32_t MAX_ROM_BYTES = 33'554'432;
// Most letters a FASTA text may hold over all its records: 33 MiB of decoded bytes.
inline constexpr std::uint64_t MAX_BASES = 138'412'032;
// Longest gunzipped text accepted: a line break after every letter, plus 4 KiB.
inline constexpr std::size_t MAX_TEXT_BYTES = 2 * MAX_BASES + 4096;

// A cartridge file whose length is not known before it is read (a pipe, a device, a file
// that grows) is read no further than this: the longest text the decoder takes from gzip,
// plus room for the gzip framing of such a text. Such a file that goes on beyond it holds
// no cartridge.
inline constexpr std::uint64_t MAX_UNSIZED_FILE_BYTES = MAX_TEXT_BYTES + (std::uint64_t{1} << 20);
// How many bytes of a file that opens with `start` (the bytes read so far) can change
// what decode_cartridge makes of it: once the first byte rules out FASTA text and gzip
// alike, the bytes at hand decide; until then every byte may matter.
std::uint64_t cartridge_bytes_that_matter(ByteView start);

// One FASTA record's decoded bytes; record 0 is the header record.
using DnaRecord = Bytes;

// The whole file's bytes to ROM bytes.
CodecResult<Bytes> decode_cartridge(ByteView file);
// FASTA text to ROM bytes: the text pass, then the record pass.
CodecResult<Bytes> parse_dna_fasta(ByteView text);
// The text pass alone.
CodecResult<std::vector<DnaRecord>> read_dna_records(ByteView text);
// The record pass alone (at least one record).
CodecResult<Bytes> assemble_rom(const std::vector<DnaRecord>& records);

using Md5Digest = std::array<std::uint8_t, 16>;
Md5Digest md5_digest(ByteView data);
// The MD5 compression function over `count` (at least 1) consecutive 64-byte blocks,
// updating the four state words A, B, C, D in place.
void md5_process_blocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks, std::size_t count);

CodecResult<Bytes> decompress_payload(std::uint8_t method, ByteView payload, std::uint32_t declared_size);

struct RomInfo {
  std::string title;
  std::string game_code;
  friend bool operator==(const RomInfo&, const RomInfo&) = default;
};
CodecResult<RomInfo> inspect_rom_header(ByteView rom);
// One text field of a ROM header: printable ASCII up to the first NUL, trimmed.
std::string clean_header_text(ByteView field);

}  // namespace quilm
