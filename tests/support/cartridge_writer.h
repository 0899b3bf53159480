#pragma once
// Cartridge writer for tests, fuzz seeds and benchmarks: builds cartridge files of
// either version, stored or zstd payloads, any chromosome layout, any FASTA line style,
// plain or gzip (one member or many). Every field can be set to a wrong value, so the
// same builders make the broken cartridges the tests need.
//
// Use: link the CMake target `quilm_test_support` and write
//   #include "tests/support/cartridge_writer.h"
// (the project's source root is on that target's public include path).
//
// It shares no code with the codec on purpose: MD5 comes from OpenSSL, gzip from
// ISA-L's compressor and zstd from zstd's own compressor, so a fault in the codec cannot
// hide itself by writing the fixtures the same wrong way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quilm/codec/codec.h"

namespace quilm::test {

using quilm::Bytes;
using quilm::ByteView;
using quilm::Md5Digest;

inline constexpr std::uint8_t METHOD_STORED = 0;
inline constexpr std::uint8_t METHOD_ZSTD = 1;

Bytes to_bytes(std::string_view text);
ByteView as_view(std::string_view text);
std::string to_string(ByteView bytes);

// MD5 from OpenSSL, independent of the codec's own.
Md5Digest reference_md5(ByteView data);

// Deterministic bytes for a test ROM: `random_bytes` is noise, `rom_like_bytes` has
// repeats and runs so that zstd and gzip actually compress it.
Bytes random_bytes(std::size_t size, std::uint64_t seed);
Bytes rom_like_bytes(std::size_t size, std::uint64_t seed);

// ---- Text layer ------------------------------------------------------------------

// Four letters per byte, A=0 C=1 G=2 T=3, the first letter from the top two bits.
std::string bytes_to_bases(ByteView bytes);

struct FastaStyle {
  std::size_t line_width = 60;  // letters per sequence line; 0 = the whole record on one line
  bool lower_case = false;
  bool crlf = false;
  bool final_newline = true;  // whether the last line of the text ends with a line break
};

// One record line (">header", ">chr1", ...) per record, then its sequence lines. An empty
// record is its record line alone.
std::string fasta_text(const std::vector<Bytes>& records, const FastaStyle& style = {});

// ---- Record layer ----------------------------------------------------------------

// The 32 bytes that open the header record. Every field is written as given.
struct HeaderFields {
  std::array<std::uint8_t, 4> signature{'Q', 'I', 'L', 'M'};
  std::uint8_t version = 1;
  std::uint8_t compression = METHOD_STORED;  // read by version 1 only
  std::uint16_t reserved = 0;
  std::uint32_t rom_size = 0;
  std::uint32_t count = 0;  // version 1: payload length; version 2: layout entries
  Md5Digest rom_md5{};
};
Bytes header_bytes(const HeaderFields& header);

// A correct version 1 header for `rom` whose payload is `payload_size` bytes.
HeaderFields v1_header(ByteView rom, std::uint8_t compression, std::size_t payload_size);
// The header, then the payload.
Bytes v1_header_record(const HeaderFields& header, ByteView payload);

struct LayoutItem {
  std::uint8_t chromosome = 0;
  std::uint32_t length = 0;
  friend bool operator==(const LayoutItem&, const LayoutItem&) = default;
};
// A correct version 2 header for `rom` with `layout_count` entries.
HeaderFields v2_header(ByteView rom, std::size_t layout_count);
// The header, then the five-byte layout entries.
Bytes v2_header_record(const HeaderFields& header, const std::vector<LayoutItem>& layout);
// Chromosome id, compression, decoded size, then the payload, all as given.
Bytes chromosome_record(std::uint8_t id, std::uint8_t compression, std::uint32_t decoded_size, ByteView payload);

// ---- Whole cartridges ------------------------------------------------------------

// The records of a correct version 1 cartridge (one record).
std::vector<Bytes> records_v1(ByteView rom, bool zstd);
// Its FASTA text as file bytes.
Bytes cartridge_v1(ByteView rom, bool zstd, const FastaStyle& style = {});

struct Chromosome {
  std::uint8_t id = 0;
  Bytes data{};  // the decoded bytes
  bool zstd = false;
  Bytes record() const;  // the chromosome record for `data`, compressed if `zstd`
};

// A version 2 cartridge before it becomes text: change any part, then call records().
struct V2Cartridge {
  HeaderFields header{};
  std::vector<LayoutItem> layout{};
  std::vector<Chromosome> chromosomes{};  // in text order
  std::vector<Bytes> records() const;
};

enum class Compression { Stored, Zstd, Mixed };

struct V2Options {
  std::uint64_t seed = 1;
  // A given layout (its lengths should add up to the ROM's size); empty: a random one of
  // up to `max_entries` entries over `chromosome_count` chromosomes (0: one to six).
  std::vector<LayoutItem> layout{};
  std::size_t max_entries = 12;
  int chromosome_count = 0;
  Compression compression = Compression::Stored;  // Mixed: chosen per chromosome
  std::size_t max_extra_bytes = 0;  // up to this many unread bytes after each chromosome's last piece
  bool unused_chromosomes = false;  // also add records for every id the layout never names
  bool shuffle_records = true;      // records in random order instead of by id
};

// Cuts `rom` by the layout: each chromosome holds its pieces in layout order.
V2Cartridge plan_v2(ByteView rom, const V2Options& options = {});
std::vector<Bytes> records_v2(ByteView rom, const V2Options& options = {});
Bytes cartridge_v2(ByteView rom, const V2Options& options = {}, const FastaStyle& style = {});

// ---- Compression layers ----------------------------------------------------------

// One zstd frame (with its content checksum unless `checksum` is false).
Bytes zstd_compress(ByteView data, int level = 3, bool checksum = true);

// One gzip member, with knobs for every header field and for broken members.
struct GzipMemberOptions {
  std::uint8_t method = 8;
  std::uint8_t reserved_flags = 0;  // bits 5..7 of FLG, set as given
  bool header_crc = false;          // FHCRC
  bool wrong_header_crc = false;
  std::string name{};     // FNAME when not empty
  std::string comment{};  // FCOMMENT when not empty
  Bytes extra{};          // FEXTRA when not empty
  bool wrong_crc = false;   // CRC-32 in the trailer off by one bit
  bool wrong_size = false;  // ISIZE in the trailer off by one
  int level = 1;            // ISA-L's compression level, 0 to 3
};
Bytes gzip_member(ByteView data, const GzipMemberOptions& options = {});

// A gzip file whose members hold the pieces of `data` cut at `member_cuts` (offsets into
// `data`, ascending; a cut at 0 or twice at one place makes an empty member).
Bytes gzip(ByteView data, std::vector<std::size_t> member_cuts = {});

}  // namespace quilm::test
