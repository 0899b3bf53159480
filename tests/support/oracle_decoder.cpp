/*
 * Decodes a cartridge file back to its ROM along a path separate from the codec's.
 * decode_cartridge gunzips the file with zlib when it starts with the gzip magic. read_dna_records
 * then turns the FASTA text into one byte record per record line, and assemble checks the header
 * record and passes the records to version_1 or version_2. Each check returns a CartridgeError as
 * soon as it fails. A ROM is returned only when its OpenSSL MD5 matches the header's. Text length,
 * base count and ROM size are bounded before the data they limit is built.
 */
#include "tests/support/oracle_decoder.h"

#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "tests/support/cartridge_writer.h"

namespace quilm::oracle {

namespace {

// The first 128 bases spell the 32 header bytes; a bad letter among them marks the text as no
// cartridge rather than a damaged one.
constexpr std::uint64_t HEADER_ZONE_BASES = 128;
constexpr std::uint64_t MOST_BASES = 138'412'032;
constexpr std::size_t MOST_TEXT_BYTES = 2 * 138'412'032 + 4096;
constexpr std::uint32_t MOST_ROM_BYTES = 33'554'432;
constexpr std::size_t HEADER_SIZE = 32;
constexpr std::size_t LAYOUT_ENTRY_SIZE = 5;
constexpr std::size_t CHROMOSOME_HEADER_SIZE = 6;
// Chromosome ids run from 0 to 5.
constexpr std::size_t SLOTS = 6;

constexpr const char* NOT_WHOLE_BYTES = "sequence length is not a whole number of bytes";
constexpr const char* ROM_TOO_LARGE = "declared ROM size is larger than 32 MiB";
constexpr const char* V1_LENGTH = "sequence length does not match its header";
constexpr const char* LAYOUT_LENGTH = "layout length does not match its header";
constexpr const char* TOO_SHORT = "chromosome is too short";
constexpr const char* UNKNOWN = "unknown chromosome";
constexpr const char* TOO_LARGE = "chromosome is larger than its ROM";
constexpr const char* TWICE = "chromosome appears twice";
constexpr const char* OUT_OF_RANGE = "layout is out of range";
constexpr const char* MISSING = "layout refers to missing bases";
constexpr const char* TOO_LONG = "layout is longer than its ROM";
constexpr const char* SIZE = "decoded size does not match its header";
constexpr const char* METHOD = "unknown compression method";

template <class T>
CodecResult<T> fail(CartridgeError e) {
  return Failure{e};
}

int letter_code(std::uint8_t upper) {
  switch (upper) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return -1;
  }
}

// Folds the four bytes from the top one down, so bytes 04 05 06 07 give 0x07060504; the caller
// must ensure at + 4 lies within `b`.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 256 + b[at + static_cast<std::size_t>(i)];
  return v;
}

bool signature_at_start(const Bytes& b) { return b.size() >= 4 && b[0] == 'Q' && b[1] == 'I' && b[2] == 'L' && b[3] == 'M'; }

// Method 0 requires the payload length to equal the declared size exactly. Method 1 decodes zstd
// into exactly `declared` bytes, so any zstd error, including content too large for that room, is
// reported as a checksum mismatch, and shorter content fails the size check.
CodecResult<Bytes> decompress(std::uint8_t method, const Bytes& record, std::size_t from, std::uint32_t declared) {
  if (method != 0 && method != 1) return fail<Bytes>(CartridgeError::corrupted(METHOD));
  const Bytes payload(record.begin() + static_cast<std::ptrdiff_t>(from), record.end());
  if (method == 0) {
    if (payload.size() != declared) return fail<Bytes>(CartridgeError::corrupted(SIZE));
    return payload;
  }
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_DCtx_loadDictionary(context, nullptr, 0);
  Bytes out(declared);
  std::uint8_t spare = 0;
  // &spare replaces the pointer of an empty buffer, so zstd is never given the data pointer of an
  // empty vector.
  const std::size_t written = ZSTD_decompressDCtx(context, declared == 0 ? &spare : out.data(), declared,
                                                  payload.empty() ? &spare : payload.data(), payload.size());
  ZSTD_freeDCtx(context);
  if (ZSTD_isError(written)) return fail<Bytes>(CartridgeError::checksum_mismatch());
  if (written != declared) return fail<Bytes>(CartridgeError::corrupted(SIZE));
  return out;
}

// Compares the OpenSSL MD5 of the decoded ROM with header bytes 16 to 31.
CodecResult<Bytes> with_checksum(Bytes rom, const Bytes& header) {
  const Md5Digest digest = test::reference_md5(rom);
  for (std::size_t i = 0; i < 16; ++i) {
    if (digest[i] != header[16 + i]) return fail<Bytes>(CartridgeError::checksum_mismatch());
  }
  return rom;
}

// A version 1 cartridge must be its header record alone; count must equal the bytes after the
// header, and the payload must decode to exactly rom_size bytes.
CodecResult<Bytes> version_1(const std::vector<Bytes>& records) {
  const Bytes& header = records[0];
  if (records.size() > 1) return fail<Bytes>(CartridgeError::no_cartridge());
  const std::uint32_t rom_size = le32(header, 8);
  if (rom_size > MOST_ROM_BYTES) return fail<Bytes>(CartridgeError::corrupted(ROM_TOO_LARGE));
  // assemble has already required at least 32 bytes, so this subtraction cannot wrap.
  if (header.size() - HEADER_SIZE != le32(header, 12)) return fail<Bytes>(CartridgeError::corrupted(V1_LENGTH));
  auto rom = decompress(header[5], header, HEADER_SIZE, rom_size);
  if (!rom) return rom;
  return with_checksum(std::move(rom).value(), header);
}

// Decodes every chromosome record into its slot first, then replays the layout over the slots.
CodecResult<Bytes> version_2(const std::vector<Bytes>& records) {
  const Bytes& header = records[0];
  const std::uint32_t rom_size = le32(header, 8);
  const std::uint32_t count = le32(header, 12);
  if (rom_size > MOST_ROM_BYTES) return fail<Bytes>(CartridgeError::corrupted(ROM_TOO_LARGE));
  const std::size_t n = header.size() - HEADER_SIZE;
  // The layout must fill the header record exactly: 12 bytes after the header fail because 12 % 5
  // is 2, and 10 bytes with count 3 fail because they hold 2 entries.
  if (n % LAYOUT_ENTRY_SIZE != 0 || n / LAYOUT_ENTRY_SIZE != count)
    return fail<Bytes>(CartridgeError::corrupted(LAYOUT_LENGTH));

  std::array<std::optional<Bytes>, SLOTS> slots;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const Bytes& record = records[r];
    if (record.size() < CHROMOSOME_HEADER_SIZE) return fail<Bytes>(CartridgeError::corrupted(TOO_SHORT));
    const std::uint8_t id = record[0];
    if (id >= SLOTS) return fail<Bytes>(CartridgeError::corrupted(UNKNOWN));
    const std::uint32_t decoded_size = le32(record, 2);
    // Checked before decompressing, so no chromosome buffer is ever larger than the declared ROM.
    if (decoded_size > rom_size) return fail<Bytes>(CartridgeError::corrupted(TOO_LARGE));
    auto data = decompress(record[1], record, CHROMOSOME_HEADER_SIZE, decoded_size);
    if (!data) return data;
    // The duplicate check runs after decoding, so a damaged second record reports its own error
    // first.
    if (slots[id].has_value()) return fail<Bytes>(CartridgeError::corrupted(TWICE));
    slots[id] = std::move(data).value();
  }

  Bytes rom;
  // One 64-bit read position per id, so adding a 32-bit length to it cannot overflow.
  std::array<std::uint64_t, SLOTS> cursors{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = HEADER_SIZE + LAYOUT_ENTRY_SIZE * i;
    const std::uint8_t id = header[at];
    const std::uint32_t length = le32(header, at + 1);
    if (id >= SLOTS) return fail<Bytes>(CartridgeError::corrupted(UNKNOWN));
    const std::uint64_t end = cursors[id] + length;
    if (end < cursors[id]) return fail<Bytes>(CartridgeError::corrupted(OUT_OF_RANGE));
    // An id with no record, or a piece reaching past the end of its data, means missing bases.
    if (!slots[id].has_value() || end > slots[id]->size()) return fail<Bytes>(CartridgeError::corrupted(MISSING));
    // Checked before appending, so the ROM never grows past rom_size.
    if (rom.size() + length > rom_size) return fail<Bytes>(CartridgeError::corrupted(TOO_LONG));
    for (std::uint64_t b = cursors[id]; b < end; ++b) rom.push_back((*slots[id])[b]);
    cursors[id] = end;
  }
  // A layout whose lengths sum to less than rom_size fails here.
  if (rom.size() != rom_size) return fail<Bytes>(CartridgeError::corrupted(SIZE));
  return with_checksum(std::move(rom), header);
}

// records is never empty, since read_dna_records always closes the first record; it must be at
// least 32 bytes and open with QILM, and byte 4 picks the version.
CodecResult<Bytes> assemble(const std::vector<Bytes>& records) {
  const Bytes& header = records[0];
  if (header.size() < HEADER_SIZE) return fail<Bytes>(CartridgeError::no_cartridge());
  if (!signature_at_start(header)) return fail<Bytes>(CartridgeError::no_cartridge());
  switch (header[4]) {
    case 1: return version_1(records);
    case 2: return version_2(records);
    default: return fail<Bytes>(CartridgeError::unsupported_version(header[4]));
  }
}

enum class Gunzip { Whole, Damaged, TooLong };

// Every member in turn, joined, until the output would pass `most` bytes.
Gunzip gunzip(ByteView file, std::size_t most, Bytes& text) {
  z_stream z{};
  // 16 + MAX_WBITS makes zlib expect a gzip wrapper; a failed zlib setup aborts instead of
  // producing a cartridge error.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(file.data());
  z.avail_in = static_cast<uInt>(file.size());
  std::vector<std::uint8_t> piece(1 << 16);
  Gunzip outcome = Gunzip::Damaged;
  for (;;) {
    // Output room is capped so `text` never passes `most`; reaching exactly `most` counts as too
    // long, which is why the caller passes its limit plus one.
    const std::size_t room = std::min(piece.size(), most - text.size());
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    text.insert(text.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(room - z.avail_out));
    if (text.size() == most) {
      outcome = Gunzip::TooLong;
      break;
    }
    if (status == Z_STREAM_END) {
      // Stream end with no input left means a whole file.
      if (z.avail_in == 0) {
        outcome = Gunzip::Whole;
        break;
      }
      inflateReset(&z);  // whatever follows must be another member
      continue;
    }
    if (status != Z_OK) break;  // damaged, or the input ended inside a member
  }
  inflateEnd(&z);
  return outcome;
}

}  // namespace

// Scans line by line: the first line opens the header record, each later '>' line closes the
// current record and opens the next, and every other line adds bases, four per byte, top pair
// first. A record whose base count is not a multiple of 4 fails when it is closed.
CodecResult<std::vector<Bytes>> read_dna_records(ByteView text) {
  // The text must start with '>' at its first byte; an empty text also fails here.
  if (text.empty() || text[0] != '>') return fail<std::vector<Bytes>>(CartridgeError::not_fasta_text());
  std::vector<Bytes> records;
  Bytes current;
  std::uint64_t record_bases = 0;
  std::uint64_t total_bases = 0;
  // Each base shifts two bits in and the cast keeps only eight, so after every fourth base it
  // holds exactly that byte.
  std::uint8_t accumulator = 0;

  auto close_record = [&]() -> bool {
    if (record_bases % 4 != 0) return false;
    records.push_back(std::move(current));
    current.clear();
    record_bases = 0;
    return true;
  };

  std::uint64_t line_number = 0;
  std::size_t start = 0;
  for (;;) {
    // The line runs up to the next LF, or to the end of the text for the last line.
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n') ++end;
    const bool last = end == text.size();
    ++line_number;
    std::size_t length = end - start;
    if (length > 0 && text[start + length - 1] == '\r') --length;  // one CR, at the end only
    const ByteView line = text.subspan(start, length);

    if (line_number == 1) {
      // Opens the header record.
    } else if (!line.empty() && line[0] == '>') {
      if (!close_record()) return fail<std::vector<Bytes>>(CartridgeError::corrupted(NOT_WHOLE_BYTES));
    } else {
      // Still in the first record and within its first 128 bases.
      const bool header_zone = records.empty() && record_bases < HEADER_ZONE_BASES;
      for (std::uint8_t byte : line) {
        // Lower-case letters fold to upper case, so acgt reads as ACGT.
        const std::uint8_t upper = (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 0x20) : byte;
        const int code = letter_code(upper);
        if (code < 0) {
          if (header_zone) return fail<std::vector<Bytes>>(CartridgeError::no_cartridge());
          return fail<std::vector<Bytes>>(CartridgeError::invalid_base(upper, line_number));
        }
        // More than MOST_BASES bases in total is refused as no cartridge.
        if (total_bases + 1 > MOST_BASES) return fail<std::vector<Bytes>>(CartridgeError::no_cartridge());
        ++total_bases;
        accumulator = static_cast<std::uint8_t>(accumulator * 4 + code);
        ++record_bases;
        if (record_bases % 4 == 0) {
          current.push_back(accumulator);
          // Once the first record has four bytes they must be the QILM signature, so text that is
          // no cartridge fails early.
          if (records.empty() && current.size() == 4 && !signature_at_start(current))
            return fail<std::vector<Bytes>>(CartridgeError::no_cartridge());
        }
      }
    }
    if (last) break;
    start = end + 1;
  }
  // The last record closes at the end of the text; an empty final line adds no bases, so a
  // trailing newline is optional.
  if (!close_record()) return fail<std::vector<Bytes>>(CartridgeError::corrupted(NOT_WHOLE_BYTES));
  return records;
}

CodecResult<Bytes> decode_cartridge(ByteView file) {
  Bytes gunzipped;
  ByteView text = file;
  if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) {
    // The cap of MOST_TEXT_BYTES plus one means text of MOST_TEXT_BYTES + 1 bytes or more becomes
    // TooLong and so no cartridge.
    switch (gunzip(file, MOST_TEXT_BYTES + 1, gunzipped)) {
      case Gunzip::Damaged: return fail<Bytes>(CartridgeError::gzip_damaged());
      case Gunzip::TooLong: return fail<Bytes>(CartridgeError::no_cartridge());
      case Gunzip::Whole: break;
    }
    text = gunzipped;
  }
  auto records = read_dna_records(text);
  // The error is rewrapped because the value type differs from the records'.
  if (!records) return Failure{records.error()};
  return assemble(records.value());
}

}  // namespace quilm::oracle
