// The record pass: the header record and, in version 2, the chromosome records and the
// layout that joins their stretches into the ROM.
#include <optional>

#include "cartridge_header.h"
#include "fasta_text_pass.h"
#include "quilm/codec/codec.h"
#include "quilm/codec/huge_pages.h"
#include "record_set.h"

namespace quilm {

namespace {

// Each layout entry is a chromosome index byte followed by a little-endian 32-bit length.
constexpr std::size_t LAYOUT_ENTRY_BYTES = 5;
// A chromosome record opens with its index (byte 0), its compression method (byte 1) and its
// decoded size (bytes 2 to 5, little-endian). The payload follows.
constexpr std::size_t CHROMOSOME_HEADER_BYTES = 6;
// Chromosome indexes run from 0 to 5, one slot each.
constexpr std::size_t CHROMOSOME_SLOTS = 6;

// The reasons are string literals, so the pointers that CartridgeError keeps stay valid.
constexpr const char* ROM_TOO_LARGE = "declared ROM size is larger than 32 MiB";
constexpr const char* V1_LENGTH = "sequence length does not match its header";
constexpr const char* LAYOUT_LENGTH = "layout length does not match its header";
constexpr const char* CHROMOSOME_TOO_SHORT = "chromosome is too short";
constexpr const char* UNKNOWN_CHROMOSOME = "unknown chromosome";
constexpr const char* CHROMOSOME_TOO_LARGE = "chromosome is larger than its ROM";
constexpr const char* CHROMOSOME_TWICE = "chromosome appears twice";
constexpr const char* LAYOUT_OUT_OF_RANGE = "layout is out of range";
constexpr const char* MISSING_BASES = "layout refers to missing bases";
constexpr const char* LAYOUT_TOO_LONG = "layout is longer than its ROM";
constexpr const char* SIZE_MISMATCH = "decoded size does not match its header";

// The ROM is passed on unchanged when its MD5 equals the header's; otherwise the result is a
// checksum mismatch.
CodecResult<Bytes> checked_rom(Bytes rom, const Md5Digest& expected) {
  if (md5_digest(rom) != expected) return Failure{CartridgeError::checksum_mismatch()};
  return rom;
}

// Version 1 carries a single header record, whose bytes after the first 32 are the payload and
// whose count field is that payload's length. Any further record means no cartridge.
CodecResult<Bytes> assemble_v1(const RecordSet& set, const CartridgeHeader& header) {
  if (set.records->size() > 1) return Failure{CartridgeError::no_cartridge()};
  if (header.rom_size > MAX_ROM_BYTES) return Failure{CartridgeError::corrupted(ROM_TOO_LARGE)};
  // assemble_records has already ensured header_length >= 32, so this never wraps. A 1032-byte
  // header record passes when count is 1000.
  if (set.header_length - HEADER_BYTES != header.count) return Failure{CartridgeError::corrupted(V1_LENGTH)};
  // When the set owns the body buffer, the payload is stored (method 0) and its length is
  // rom_size, that buffer is moved out to become the ROM. Its digest comes from whichever running
  // hasher the set holds, in this order, and the bytes are hashed afresh only when it holds none.
  if (set.rom_body != nullptr && header.compression == 0 && set.body.size() == header.rom_size) {
    // A stored payload of the right size is the ROM as it stands: no copy, and its digest
    // has been running while it was written.
    Bytes rom = std::move(*set.rom_body);
    const Md5Digest digest = set.body_md5 != nullptr        ? set.body_md5->finish(rom.size())
                             : set.body_md5_here != nullptr ? set.body_md5_here->finish(rom.data(), rom.size())
                                                            : md5_digest(rom);
    if (digest != header.rom_md5) return Failure{CartridgeError::checksum_mismatch()};
    return rom;
  }
  // Otherwise the payload is decompressed to its declared size, and any failure there is returned
  // as it stands.
  auto rom = decompress_payload(header.compression, set.body, header.rom_size);
  if (!rom) return rom;
  return checked_rom(std::move(rom).value(), header.rom_md5);
}

// In version 2 the header record's body is the layout, count entries of 5 bytes each. Records 1
// onward are chromosomes whose stretches the layout stitches into the ROM.
CodecResult<Bytes> assemble_v2(const RecordSet& set, const CartridgeHeader& header) {
  if (header.rom_size > MAX_ROM_BYTES) return Failure{CartridgeError::corrupted(ROM_TOO_LARGE)};
  const std::vector<DnaRecord>& records = *set.records;
  const std::uint64_t layout_bytes = set.header_length - HEADER_BYTES;
  // 15 layout bytes with count 3 pass; 16 bytes fail on the remainder, and 15 bytes with count 4
  // fail on the count.
  if (layout_bytes % LAYOUT_ENTRY_BYTES != 0 || layout_bytes / LAYOUT_ENTRY_BYTES != header.count)
    return Failure{CartridgeError::corrupted(LAYOUT_LENGTH)};

  // Every chromosome is decompressed before the first layout entry is applied.
  std::array<std::optional<Bytes>, CHROMOSOME_SLOTS> slots;
  // The loop starts at 1 because record 0 is the header record.
  for (std::size_t i = 1; i < records.size(); ++i) {
    const DnaRecord& record = records[i];
    if (record.size() < CHROMOSOME_HEADER_BYTES) return Failure{CartridgeError::corrupted(CHROMOSOME_TOO_SHORT)};
    const std::uint8_t chromosome = record[0];
    if (chromosome >= CHROMOSOME_SLOTS) return Failure{CartridgeError::corrupted(UNKNOWN_CHROMOSOME)};
    const std::uint32_t decoded_size = load_le32(record.data() + 2);
    // Bounding the declared size by rom_size, itself at most 32 MiB, caps what any one chromosome
    // may ask decompress_payload for.
    if (decoded_size > header.rom_size) return Failure{CartridgeError::corrupted(CHROMOSOME_TOO_LARGE)};
    auto data = decompress_payload(record[1], ByteView(record).subspan(CHROMOSOME_HEADER_BYTES), decoded_size);
    if (!data) return data;
    // A repeat is only found after its payload decoded, so a broken repeat reports that.
    if (slots[chromosome]) return Failure{CartridgeError::corrupted(CHROMOSOME_TWICE)};
    slots[chromosome] = std::move(data).value();
  }

  // Capacity is rom_size, and the LAYOUT_TOO_LONG check keeps size within it, so the inserts below
  // never reallocate.
  Bytes rom = memory::reserved_bytes(header.rom_size);
  // A cursor is how far into its chromosome the layout has taken bytes. Each entry takes the next
  // stretch, in order.
  std::array<std::uint64_t, CHROMOSOME_SLOTS> cursors{};
  const std::uint8_t* entry = set.body.data();
  // The body is exactly count * 5 bytes, as checked above, so entry never runs past it.
  for (std::uint32_t i = 0; i < header.count; ++i, entry += LAYOUT_ENTRY_BYTES) {
    const std::uint8_t chromosome = entry[0];
    const std::uint32_t length = load_le32(entry + 1);
    if (chromosome >= CHROMOSOME_SLOTS) return Failure{CartridgeError::corrupted(UNKNOWN_CHROMOSOME)};
    std::uint64_t end;
    if (__builtin_add_overflow(cursors[chromosome], std::uint64_t{length}, &end))
      return Failure{CartridgeError::corrupted(LAYOUT_OUT_OF_RANGE)};
    const std::optional<Bytes>& slot = slots[chromosome];
    // Chromosome 2 holding 100 bytes serves entries (2, 60) and (2, 40) as bytes 0 to 59 and 60 to
    // 99. A third entry (2, 1) would end at 101 and fail here.
    if (!slot || end > slot->size()) return Failure{CartridgeError::corrupted(MISSING_BASES)};
    // Checked before the insert, so the ROM never grows past rom_size.
    if (std::uint64_t{rom.size()} + length > header.rom_size) return Failure{CartridgeError::corrupted(LAYOUT_TOO_LONG)};
    rom.insert(rom.end(), slot->begin() + static_cast<std::ptrdiff_t>(cursors[chromosome]),
               slot->begin() + static_cast<std::ptrdiff_t>(end));
    cursors[chromosome] = end;
  }
  // The layout may stop short of rom_size, which fails here. Chromosome bytes that the layout
  // never takes are not checked.
  if (rom.size() != header.rom_size) return Failure{CartridgeError::corrupted(SIZE_MISMATCH)};
  return checked_rom(std::move(rom), header.rom_md5);
}

}  // namespace

// A header record shorter than 32 bytes, or one without the signature, holds no cartridge. The
// version byte at offset 4 picks the assembler, and any version other than 1 or 2 is unsupported.
CodecResult<Bytes> assemble_records(const RecordSet& set) {
  if (set.header_length < HEADER_BYTES) return Failure{CartridgeError::no_cartridge()};
  if (!is_cartridge_signature(set.head.data())) return Failure{CartridgeError::no_cartridge()};
  const CartridgeHeader header = read_cartridge_header(set.head.data());
  switch (header.version) {
    case 1:
      return assemble_v1(set, header);
    case 2:
      return assemble_v2(set, header);
    default:
      return Failure{CartridgeError::unsupported_version(header.version)};
  }
}

// records.at(0) throws std::out_of_range on an empty vector. head is at most the first 32 bytes of
// record 0, and body is the rest, left unset when the record has 32 bytes or fewer.
CodecResult<Bytes> assemble_rom(const std::vector<DnaRecord>& records) {
  const ByteView header_record(records.at(0));
  RecordSet set;
  set.head = header_record.first(std::min(header_record.size(), HEADER_BYTES));
  if (header_record.size() > HEADER_BYTES) set.body = header_record.subspan(HEADER_BYTES);
  set.header_length = header_record.size();
  set.records = &records;
  return assemble_records(set);
}

}  // namespace quilm
