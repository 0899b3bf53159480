// The writer makes every codec fixture, so its own layout must be right: a fault here
// would be blamed on the codec.
#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <map>
#include <memory>
#include <optional>

#include "tests/support/cartridge_writer.h"

namespace quilm::test {
namespace {

// Inflates a multi-member gzip stream with ISA-L; nothing when any member is refused.
std::optional<Bytes> gunzip(ByteView file) {
  Bytes out;
  std::size_t at = 0;
  while (at < file.size()) {
    // A fresh state for each member, started at the first byte the previous member left unread.
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // ISAL_GZIP makes ISA-L parse the gzip header and check the trailer, which the CRC and ISIZE
    // tests below rely on.
    state->crc_flag = ISAL_GZIP;
    state->next_in = const_cast<std::uint8_t*>(file.data() + at);
    state->avail_in = static_cast<std::uint32_t>(file.size() - at);
    Bytes chunk(1 << 16);
    // Drains the member through a 64 KiB chunk until its final block is finished.
    while (state->block_state != ISAL_BLOCK_FINISH) {
      state->next_out = chunk.data();
      state->avail_out = static_cast<std::uint32_t>(chunk.size());
      if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return std::nullopt;
      std::size_t n = chunk.size() - state->avail_out;
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      // No output, no input left and the member still unfinished means the file ends inside a
      // member, so this refuses it instead of looping forever.
      if (n == 0 && state->avail_in == 0 && state->block_state != ISAL_BLOCK_FINISH) return std::nullopt;
    }
    // avail_in is what the finished member left unread, so this moves `at` to the next member's
    // first byte.
    at = file.size() - state->avail_in;
  }
  return out;
}

// Lower-case hex, high nibble first, so the expected strings read in file byte order.
std::string hex(ByteView bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

TEST(CartridgeWriter, BasesSpellBytesTopBitsFirst) {
  // 0x1B is the bit pairs 00 01 10 11 and so ACGT; 0x40 is 01 00 00 00 and so CAAA; 0xAA gives
  // GGGG.
  EXPECT_EQ(bytes_to_bases(Bytes{0x00, 0x1B, 0x40, 0xAA, 0xFF}), "AAAAACGTCAAAGGGGTTTT");
}

TEST(CartridgeWriter, FastaStyles) {
  // A three-byte record, an empty record and a one-byte record cover wrapped lines, a record with
  // no sequence line and a short last line.
  const std::vector<Bytes> records{{0x1B, 0x1B, 0xFF}, {}, {0x00}};
  struct Case {
    FastaStyle style;
    std::string text;
  } cases[] = {
      {{}, ">header\nACGTACGTTTTT\n>chr1\n>chr2\nAAAA\n"},
      {{.line_width = 5}, ">header\nACGTA\nCGTTT\nTT\n>chr1\n>chr2\nAAAA\n"},
      {{.line_width = 0, .lower_case = true, .crlf = true, .final_newline = false},
       ">header\r\nacgtacgttttt\r\n>chr1\r\n>chr2\r\naaaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(fasta_text(records, c.style), c.text);
  // A single empty record without a final newline is its record line alone.
  EXPECT_EQ(fasta_text({{}}, {.final_newline = false}), ">header");
}

// Every field gets distinct byte values, so a wrong offset or byte order shows in the hex.
TEST(CartridgeWriter, HeaderFieldsAreLittleEndianAtTheirOffsets) {
  HeaderFields h;
  h.version = 2;
  h.compression = 1;
  h.reserved = 0x0302;
  h.rom_size = 0x07060504;
  h.count = 0x0B0A0908;
  for (std::uint8_t i = 0; i < 16; ++i) h.rom_md5[i] = static_cast<std::uint8_t>(0x10 + i);
  EXPECT_EQ(hex(header_bytes(h)),
            "51494c4d" "0201" "0203" "04050607" "08090a0b" "101112131415161718191a1b1c1d1e1f");
  // Hex digit 64 is byte 32, where the first layout entry follows the header.
  EXPECT_EQ(hex(v2_header_record(h, {{5, 0x04030201}})).substr(64), "0501020304");
  // Id, compression, then decoded size 0x102 written as 02 01 00 00, then the payload.
  EXPECT_EQ(hex(chromosome_record(3, 1, 0x00000102, Bytes{0xEE})), "030102010000" "ee");
}

TEST(CartridgeWriter, ReferenceMd5) {
  // The well-known MD5 values of the empty message and of "abc" check the OpenSSL wrapper.
  EXPECT_EQ(hex(reference_md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex(reference_md5(as_view("abc"))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CartridgeWriter, V1RecordCarriesThePayloadAfterItsHeader) {
  Bytes rom = rom_like_bytes(5000, 7);
  for (bool zstd : {false, true}) {
    auto records = records_v1(rom, zstd);
    ASSERT_EQ(records.size(), 1u);
    const Bytes& r = records[0];
    // The payload starts right after the 32 header bytes.
    ByteView payload = ByteView(r).subspan(32);
    EXPECT_EQ(r[4], 1);
    EXPECT_EQ(r[5], zstd ? 1 : 0);
    // Only the low two bytes of count are compared, which hold any payload length made from a
    // 5000-byte ROM.
    EXPECT_EQ(r[12] | r[13] << 8, static_cast<int>(payload.size()));
    Bytes back(rom.size());
    if (zstd) {
      // rom_like_bytes has runs and repeats, so the zstd payload must come out smaller.
      EXPECT_LT(payload.size(), rom.size());
      EXPECT_EQ(ZSTD_decompress(back.data(), back.size(), payload.data(), payload.size()), rom.size());
    } else {
      back.assign(payload.begin(), payload.end());
    }
    EXPECT_EQ(back, rom);
  }
}

// Following the layout through the chromosomes must give the ROM back, with every
// record within the format's rules.
TEST(CartridgeWriter, RandomV2LayoutsCoverTheRom) {
  // Seeds vary the ROM size (empty every seventh seed), the extra tail bytes (every third) and
  // unused chromosomes (every even seed).
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    Bytes rom = random_bytes(seed % 7 == 0 ? 0 : seed * 37, seed);
    V2Options o{.seed = seed, .max_extra_bytes = seed % 3 == 0 ? 50u : 0u, .unused_chromosomes = seed % 2 == 0};
    V2Cartridge c = plan_v2(rom, o);
    EXPECT_EQ(c.header.count, c.layout.size());
    std::map<std::uint8_t, const Bytes*> by_id;
    for (const auto& chr : c.chromosomes) {
      EXPECT_LT(chr.id, 6);
      EXPECT_LE(chr.data.size(), rom.size());
      // emplace fails on an id already seen, so this catches a chromosome recorded twice.
      EXPECT_TRUE(by_id.emplace(chr.id, &chr.data).second) << "chromosome twice";
    }
    // Replays the layout as a decoder would, with a separate read position for each id.
    std::map<std::uint8_t, std::size_t> cursor;
    Bytes back;
    for (const auto& e : c.layout) {
      ASSERT_TRUE(by_id.count(e.chromosome));
      const Bytes& data = *by_id[e.chromosome];
      // Each piece must lie within its chromosome's data.
      ASSERT_LE(cursor[e.chromosome] + e.length, data.size());
      back.insert(back.end(), data.begin() + static_cast<std::ptrdiff_t>(cursor[e.chromosome]),
                  data.begin() + static_cast<std::ptrdiff_t>(cursor[e.chromosome] + e.length));
      cursor[e.chromosome] += e.length;
    }
    EXPECT_EQ(back, rom);
  }
}

TEST(CartridgeWriter, GivenLayoutIsKept) {
  Bytes rom = random_bytes(34, 3);
  // Lengths 10, 4 and 20 cover all 34 bytes: chromosome 2 gets bytes 0 to 10 and 14 to 34 in that
  // order, and chromosome 0 gets bytes 10 to 14.
  V2Cartridge c = plan_v2(rom, {.layout = {{2, 10}, {0, 4}, {2, 20}}, .shuffle_records = false});
  // Records stay in id order without shuffling, so index 0 holds id 0.
  ASSERT_EQ(c.chromosomes.size(), 2u);
  EXPECT_EQ(c.chromosomes[0].id, 0);
  EXPECT_EQ(c.chromosomes[0].data, Bytes(rom.begin() + 10, rom.begin() + 14));
  EXPECT_EQ(c.chromosomes[1].id, 2);
  Bytes chr2(rom.begin(), rom.begin() + 10);
  chr2.insert(chr2.end(), rom.begin() + 14, rom.end());
  EXPECT_EQ(c.chromosomes[1].data, chr2);
}

TEST(CartridgeWriter, GzipMembersInflateToTheirJoinedData) {
  Bytes data = rom_like_bytes(300000, 5);
  // No cuts gives one member; a cut at 0 adds an empty first member; two cuts at 1 add an empty
  // member between them; a cut at the end adds an empty last member.
  for (const auto& cuts : std::vector<std::vector<std::size_t>>{{}, {0}, {1, 1, 299999}, {150000, 300000}}) {
    auto back = gunzip(gzip(data, cuts));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
  }
  // All optional header fields together must still inflate.
  EXPECT_TRUE(gunzip(gzip_member(data, {.header_crc = true, .name = "x.fa", .comment = "c", .extra = {1, 2}})));
  // A CRC off by one bit and an ISIZE off by one must each be refused.
  EXPECT_FALSE(gunzip(gzip_member(data, {.wrong_crc = true})));
  EXPECT_FALSE(gunzip(gzip_member(data, {.wrong_size = true})));
}

}  // namespace
}  // namespace quilm::test
