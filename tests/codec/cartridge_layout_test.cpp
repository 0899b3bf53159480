/*
 * Checks how records become a ROM through assemble_rom, parse_dna_fasta, read_dna_records and
 * decode_cartridge, matching the exact error text of each failure. The header record is tested
 * first, for its length, signature and version. Then a version 1 text must be exactly one record
 * holding a stored or zstd payload, while a version 2 text carries a layout and chromosome records
 * whose stretches the layout joins. Many cases break two rules at once, which fixes the order in
 * which the checks fire. The V2 helper works out the ROM its layout spells, so that the header's
 * size and digest agree with it.
 */
#include <gtest/gtest.h>

#include "quilm/codec/codec.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

using test::Chromosome;
using test::HeaderFields;
using test::LayoutItem;
using test::METHOD_STORED;
using test::METHOD_ZSTD;
using test::V2Cartridge;

// The exact messages the decoder returns, compared as whole strings.
constexpr const char* NO_CARTRIDGE = "this FASTA does not contain a QUILM cartridge";
constexpr const char* CHECKSUM = "sequence checksum mismatch: the DNA has mutated";

// Every structural failure carries this prefix ahead of its reason.
std::string corrupted(const char* reason) { return std::string("sequence is corrupted: ") + reason; }

// Folds success into the string "ok", so that good and bad outcomes can be compared with one
// EXPECT_EQ.
std::string outcome(const CodecResult<Bytes>& result) { return result ? "ok" : result.error().message(); }

std::string assembled(const std::vector<DnaRecord>& records) { return outcome(assemble_rom(records)); }

// A version 1 cartridge as the single record that holds both header and payload.
std::vector<DnaRecord> v1(const HeaderFields& header, ByteView payload) {
  return {test::v1_header_record(header, payload)};
}

// ---- Header record --------------------------------------------------------------------

TEST(CartridgeLayoutTest, HeaderRecordIsTestedFirst) {
  // A header record one byte short, like an empty one, is not taken as a cartridge at all.
  Bytes short_header = test::header_bytes(test::v2_header({}, 0));
  short_header.pop_back();
  EXPECT_EQ(assembled({short_header}), NO_CARTRIDGE);
  EXPECT_EQ(assembled({Bytes{}}), NO_CARTRIDGE);

  HeaderFields wrong_signature = test::v2_header({}, 0);
  wrong_signature.signature = {'Q', 'I', 'L', 'N'};
  EXPECT_EQ(assembled({test::header_bytes(wrong_signature)}), NO_CARTRIDGE);

  // Versions 1 and 2 decode, and these three values around and beyond them do not.
  for (int version : {0, 3, 255}) {
    HeaderFields header = test::v2_header({}, 0);
    header.version = static_cast<std::uint8_t>(version);
    // The version is read before anything of either layout, the record count included.
    EXPECT_EQ(assembled({test::header_bytes(header), Bytes{}}), "unsupported QUILM version " + std::to_string(version));
  }
}

// ---- Version 1 --------------------------------------------------------------------------

TEST(CartridgeLayoutTest, Version1DecodesItsPayload) {
  // For each compression method, the decoded bytes must equal the ROM that was encoded.
  const Bytes rom = test::rom_like_bytes(1000, 1);
  for (bool zstd : {false, true}) EXPECT_EQ(assemble_rom(test::records_v1(rom, zstd)).value(), rom);
  // An empty ROM, stored.
  EXPECT_EQ(assemble_rom(v1(test::v1_header({}, METHOD_STORED, 0), {})).value(), Bytes{});
}

// Each case breaks one rule, or two where the test pins which check wins.
TEST(CartridgeLayoutTest, Version1Failures) {
  const Bytes rom = test::rom_like_bytes(100, 2);
  const HeaderFields good = test::v1_header(rom, METHOD_STORED, rom.size());
  struct Case {
    std::string name;
    std::vector<DnaRecord> records;
    std::string message;
  };
  std::vector<Case> cases;
  {
    // A well-formed version 1 record followed by one more record is no cartridge, whatever the
    // payload.
    auto records = v1(good, rom);
    records.push_back({});  // a text that ends with a record line
    cases.push_back({"two records", records, NO_CARTRIDGE});
  }
  {
    HeaderFields h = good;
    // One byte over the limit: with an extra record the count check fires first; alone, the size
    // check reports.
    h.rom_size = MAX_ROM_BYTES + 1;
    auto records = v1(h, rom);
    records.push_back({});
    cases.push_back({"record count before size", records, NO_CARTRIDGE});
    cases.push_back({"too large", v1(h, rom), corrupted("declared ROM size is larger than 32 MiB")});
  }
  {
    HeaderFields h = good;
    h.rom_size = MAX_ROM_BYTES;  // passes the size test, then fails the length test
    // The count is the payload's byte length, so 99 against a 100-byte stored payload fails.
    h.count = 99;
    cases.push_back({"largest size allowed", v1(h, rom), corrupted("sequence length does not match its header")});
  }
  // Counts of one too few, one too many and zero all fail the length check.
  for (std::uint32_t count : {99u, 101u, 0u}) {
    HeaderFields h = good;
    h.count = count;
    cases.push_back({"count " + std::to_string(count), v1(h, rom), corrupted("sequence length does not match its header")});
  }
  {
    HeaderFields h = good;
    h.compression = 2;
    cases.push_back({"method 2", v1(h, rom), corrupted("unknown compression method")});
  }
  {
    HeaderFields h = good;
    // The stored payload holds 100 bytes but the header declares 99, so the decoded size is
    // refused.
    h.rom_size = 99;
    cases.push_back({"stored size", v1(h, rom), corrupted("decoded size does not match its header")});
  }
  {
    Bytes changed = rom;
    // Flipping one bit of the payload, or of the digest, is caught only by the checksum.
    changed[57] ^= 0x01;
    cases.push_back({"one byte changed", v1(good, changed), CHECKSUM});
    HeaderFields h = good;
    h.rom_md5[15] ^= 0x80;
    cases.push_back({"digest changed", v1(h, rom), CHECKSUM});
  }
  {
    // A zstd frame damaged in its middle reports the checksum message and not a separate
    // decompression error.
    const Bytes frame = test::zstd_compress(rom);
    HeaderFields h = test::v1_header(rom, METHOD_ZSTD, frame.size());
    Bytes damaged = frame;
    damaged[damaged.size() / 2] ^= 0xFF;
    cases.push_back({"damaged zstd", v1(h, damaged), CHECKSUM});
  }
  for (const auto& c : cases) EXPECT_EQ(assembled(c.records), c.message) << c.name;
}

// ---- Version 2 --------------------------------------------------------------------------

// A version 2 cartridge with the given chromosomes (all stored) and layout, whose header
// declares the ROM the layout spells.
struct V2 {
  // Each entry names a chromosome id and a length to take from it.
  std::vector<LayoutItem> layout;
  std::vector<Chromosome> chromosomes;

  // Mirrors the stitching with one read cursor per chromosome id, 0 through 5. Each entry takes
  // the next length bytes of its chromosome, clamped to the data's end. Entries that name an
  // absent chromosome are skipped.
  Bytes rom() const {
    std::array<std::size_t, 6> cursor{};
    Bytes out;
    for (const auto& e : layout) {
      const Chromosome* c = nullptr;
      for (const auto& ch : chromosomes) {
        if (ch.id == e.chromosome) c = &ch;
      }
      if (c == nullptr) continue;
      const std::size_t from = std::min(cursor[e.chromosome], c->data.size());
      const std::size_t to = std::min(from + e.length, c->data.size());
      out.insert(out.end(), c->data.begin() + static_cast<std::ptrdiff_t>(from),
                 c->data.begin() + static_cast<std::ptrdiff_t>(to));
      // The cursor moves by the full length even when clamped, so later entries for that
      // chromosome read nothing.
      cursor[e.chromosome] = from + e.length;
    }
    return out;
  }
  V2Cartridge cartridge() const {
    V2Cartridge c;
    c.layout = layout;
    c.chromosomes = chromosomes;
    // The header's count is the number of layout entries, and its size and digest come from the
    // spelled ROM.
    c.header = test::v2_header(rom(), layout.size());
    return c;
  }
  std::vector<DnaRecord> records() const { return cartridge().records(); }
};

// Bytes wrap modulo 256 from first.
Bytes iota_bytes(std::size_t n, std::uint8_t first) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

TEST(CartridgeLayoutTest, LayoutJoinsStretchesInItsOrder) {
  // Chromosome 2 supplies bytes 0..9 and then 10..29, with chromosome 0's 100..103 in between, as
  // expected is built below.
  const V2 v2{{{2, 10}, {0, 4}, {2, 20}}, {{0, iota_bytes(4, 100)}, {2, iota_bytes(30, 0)}}};
  const auto rom = assemble_rom(v2.records());
  ASSERT_TRUE(rom) << rom.error().message();
  Bytes expected = iota_bytes(10, 0);
  for (std::uint8_t b : iota_bytes(4, 100)) expected.push_back(b);
  for (std::uint8_t b : iota_bytes(20, 10)) expected.push_back(b);
  EXPECT_EQ(rom.value(), expected);

  // Record order does not matter.
  V2 reversed = v2;
  std::swap(reversed.chromosomes[0], reversed.chromosomes[1]);
  EXPECT_EQ(assemble_rom(reversed.records()).value(), expected);

  // Layout order does: the same entries in another order give another ROM, which the digest
  // of the first one refuses.
  V2Cartridge swapped = v2.cartridge();
  // Swapped entries give 100..103 then 0..9: the size is the same, so only the digest check tells
  // them apart.
  std::swap(swapped.layout[0], swapped.layout[1]);
  EXPECT_EQ(assembled(swapped.records()), CHECKSUM);
}

TEST(CartridgeLayoutTest, UnusedChromosomesAndLeftoverBytesAreIgnored) {
  // Chromosome 1 gives 0..4 and keeps 5 and 6 unused, chromosome 5 gives 5,6,7, and chromosomes 0
  // and 2 are never named.
  const V2 v2{{{1, 5}, {5, 3}}, {{5, iota_bytes(3, 5)}, {1, iota_bytes(7, 0)}, {0, {}}, {2, iota_bytes(4, 9)}}};
  EXPECT_EQ(assemble_rom(v2.records()).value(), iota_bytes(8, 0));
}

TEST(CartridgeLayoutTest, EmptyRoms) {
  EXPECT_EQ(assemble_rom(V2{{}, {}}.records()).value(), Bytes{});
  EXPECT_EQ(assemble_rom(V2{{}, {{3, {}}, {4, {}}}}.records()).value(), Bytes{});
  // An empty chromosome is present: an entry of length 0 may name it.
  EXPECT_EQ(assemble_rom(V2{{{3, 0}}, {{3, {}}}}.records()).value(), Bytes{});
  V2Cartridge one_byte = V2{{}, {}}.cartridge();
  // A header that declares one byte over an empty layout fails the decoded size check.
  one_byte.header = test::v2_header(Bytes{0x42}, 0);
  EXPECT_EQ(assembled(one_byte.records()), corrupted("decoded size does not match its header"));
}

TEST(CartridgeLayoutTest, CompressionByteOfTheHeaderIsIgnored) {
  // The header's method byte is varied over four values and the decoded ROM stays the same.
  V2Cartridge c = V2{{{0, 5}}, {{0, iota_bytes(5, 7), true}}}.cartridge();
  for (std::uint8_t method : {0, 1, 2, 255}) {
    c.header.compression = method;
    EXPECT_EQ(assemble_rom(c.records()).value(), iota_bytes(5, 7)) << int(method);
  }
}

TEST(CartridgeLayoutTest, Version2Failures) {
  // A 12-byte ROM: six bytes from chromosome 0, then six from chromosome 3.
  const V2 good{{{0, 6}, {3, 6}}, {{0, iota_bytes(6, 0)}, {3, iota_bytes(6, 6)}}};
  ASSERT_TRUE(assemble_rom(good.records()));
  struct Case {
    std::string name;
    std::vector<DnaRecord> records;
    std::string message;
  };
  std::vector<Case> cases;
  // with edits the cartridge before its records are written; with_records edits the written
  // records, where record 0 carries the layout and byte 1 of a chromosome record is its method.
  auto with = [&](const std::string& name, auto change, const std::string& message) {
    V2Cartridge c = good.cartridge();
    change(c);
    cases.push_back({name, c.records(), message});
  };
  auto with_records = [&](const std::string& name, auto change, const std::string& message) {
    auto records = good.records();
    change(records);
    cases.push_back({name, records, message});
  };

  // The size is tested before the layout count.
  with("size first", [](V2Cartridge& c) { c.header.rom_size = MAX_ROM_BYTES + 1; c.header.count = 7; },
       corrupted("declared ROM size is larger than 32 MiB"));
  // The largest allowed size passes the size test, so the wrong count is what gets reported.
  with("largest size allowed", [](V2Cartridge& c) { c.header.rom_size = MAX_ROM_BYTES; c.header.count = 7; },
       corrupted("layout length does not match its header"));
  with("count", [](V2Cartridge& c) { c.header.count = 3; }, corrupted("layout length does not match its header"));
  with_records("layout plus one byte", [](auto& r) { r[0].push_back(0); },
               corrupted("layout length does not match its header"));
  with_records("layout minus one byte", [](auto& r) { r[0].pop_back(); },
               corrupted("layout length does not match its header"));
  // Records of zero and five bytes are both too short to be chromosomes.
  with_records("empty chromosome record", [](auto& r) { r.push_back({}); }, corrupted("chromosome is too short"));
  with_records("five-byte chromosome record", [](auto& r) { r.push_back({1, 0, 0, 0, 0}); },
               corrupted("chromosome is too short"));
  // Id 5 is accepted below; id 6 is not.
  with_records("chromosome 6", [](auto& r) { r.push_back(test::chromosome_record(6, METHOD_STORED, 0, {})); },
               corrupted("unknown chromosome"));
  with("layout entry 255", [](V2Cartridge& c) { c.layout[1].chromosome = 255; }, corrupted("unknown chromosome"));
  // A chromosome that decodes to 13 bytes exceeds the 12-byte ROM.
  with_records("decoded size above the ROM",
               [](auto& r) { r.push_back(test::chromosome_record(5, METHOD_STORED, 13, iota_bytes(13, 0))); },
               corrupted("chromosome is larger than its ROM"));
  with_records("decoded size equal to the ROM",  // allowed; then the leftover record is simply unused
               [](auto& r) { r.push_back(test::chromosome_record(5, METHOD_STORED, 12, iota_bytes(12, 0))); }, "ok");
  with_records("unknown method", [](auto& r) { r[1][1] = 7; }, corrupted("unknown compression method"));
  with_records("stored size", [](auto& r) { r[1].push_back(0); }, corrupted("decoded size does not match its header"));
  // A repeated id is refused, even when both copies are empty.
  with_records("chromosome twice", [](auto& r) { r.push_back(r[2]); }, corrupted("chromosome appears twice"));
  with_records("empty chromosome twice",
               [](auto& r) {
                 r.push_back(test::chromosome_record(4, METHOD_STORED, 0, {}));
                 r.push_back(test::chromosome_record(4, METHOD_STORED, 0, {}));
               },
               corrupted("chromosome appears twice"));
  // A second chromosome 3 whose zstd payload will not decode reports the checksum message, not the
  // duplicate.
  with_records("repeat with a broken payload",
               [](auto& r) {
                 r.push_back(test::chromosome_record(3, METHOD_ZSTD, 6, test::to_bytes("broken")));
               },
               CHECKSUM);
  // Unlike an empty chromosome that is present, an entry of length 0 naming an absent chromosome
  // is refused.
  with("absent chromosome", [](V2Cartridge& c) { c.layout.push_back({1, 0}); c.header.count = 3; },
       corrupted("layout refers to missing bases"));
  // Seven bytes are asked of a six-byte chromosome.
  with("past the end", [](V2Cartridge& c) { c.layout[0].length = 7; c.header.rom_size = 13; },
       corrupted("layout refers to missing bases"));
  // A declared size of 11 under a 12-byte layout fails one check, while 13 over it fails another.
  with("longer than the ROM", [](V2Cartridge& c) { c.header.rom_size = 11; },
       corrupted("layout is longer than its ROM"));
  with("shorter than the ROM", [](V2Cartridge& c) { c.header.rom_size = 13; },
       corrupted("decoded size does not match its header"));
  with("digest", [](V2Cartridge& c) { c.header.rom_md5[0] ^= 1; }, CHECKSUM);
  // The data is changed after the header was computed, so only the digest disagrees.
  with("one byte changed", [](V2Cartridge& c) { c.chromosomes[1].data[5] ^= 1; }, CHECKSUM);

  for (const auto& c : cases) EXPECT_EQ(assembled(c.records), c.message) << c.name;
}

// Two entries naming one chromosome take consecutive stretches; the second entry here
// would need one byte more than chromosome 0 holds.
TEST(CartridgeLayoutTest, CursorsAdvancePerChromosome) {
  // Chromosome 0 gives 0,1,2 and later 3,4,5, with chromosome 1's 50,51 placed between them.
  const V2 fits{{{0, 3}, {1, 2}, {0, 3}}, {{0, iota_bytes(6, 0)}, {1, iota_bytes(2, 50)}}};
  EXPECT_EQ(assemble_rom(fits.records()).value(), (Bytes{0, 1, 2, 50, 51, 3, 4, 5}));
  V2Cartridge over = fits.cartridge();
  // Length 4 would need a seventh byte from a six-byte chromosome.
  over.layout[2].length = 4;
  over.header.rom_size = 9;
  EXPECT_EQ(assembled(over.records()), corrupted("layout refers to missing bases"));
}

TEST(CartridgeLayoutTest, LargestRomDecodes) {
  // The largest ROM must decode both as a stored version 1 cartridge and as a version 2 cartridge
  // with up to five entries.
  const Bytes rom = test::random_bytes(MAX_ROM_BYTES, 3);
  EXPECT_TRUE(assemble_rom(test::records_v1(rom, false)));
  const auto v2 = test::records_v2(rom, {.seed = 4, .max_entries = 5});
  const auto decoded = assemble_rom(v2);
  ASSERT_TRUE(decoded) << decoded.error().message();
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 32 MiB vectors.
  EXPECT_TRUE(decoded.value() == rom);
}

// ---- The whole text -----------------------------------------------------------------

TEST(CartridgeLayoutTest, TextFailuresComeBeforeRecordFailures) {
  // The header says version 9, but the bad letter in a later record is found first.
  HeaderFields header = test::v2_header({}, 0);
  header.version = 9;
  // The header declares version 9, and a bad letter is inserted into the last record's line below.
  std::string text = test::fasta_text({test::header_bytes(header), Bytes{1, 2, 3, 4}});
  EXPECT_EQ(outcome(parse_dna_fasta(test::as_view(text))), "unsupported QUILM version 9");
  text.insert(text.size() - 3, "N");
  EXPECT_EQ(outcome(parse_dna_fasta(test::as_view(text))),
            "invalid base 'N' on line 6: only A, C, G and T can be decoded");
}

// Past its eighth record a text can no longer be a cartridge; the whole text is still read
// and tested, and the outcome is the one the full record list gives.
TEST(CartridgeLayoutTest, ManyRecordsGiveTheOutcomeOfTheFullList) {
  // Three failing texts are built: version 1 padded to 40 records, version 2 with every chromosome
  // twice, and version 2 followed by 30 empty chromosome-6 records.
  const Bytes rom = test::rom_like_bytes(600, 6);
  const auto v2 = test::records_v2(rom, {.seed = 3, .chromosome_count = 6});
  std::vector<std::vector<Bytes>> texts;
  texts.push_back(test::records_v1(rom, false));
  texts.back().resize(40);  // 39 empty records after the header record
  texts.push_back(v2);
  texts.back().insert(texts.back().end(), v2.begin() + 1, v2.end());  // every chromosome twice
  texts.push_back(v2);
  for (int i = 0; i < 30; ++i) texts.back().push_back(test::chromosome_record(6, METHOD_STORED, 0, {}));
  for (const auto& records : texts) {
    const std::string text = test::fasta_text(records);
    const auto all = read_dna_records(test::as_view(text));
    ASSERT_TRUE(all);
    // Every record is returned, not only the first eight.
    EXPECT_EQ(all.value().size(), records.size());
    const std::string expected = assembled(all.value());
    EXPECT_NE(expected, "ok");
    // Parsing the text, and decoding its gzip form, must both give the same message as the full
    // record list.
    EXPECT_EQ(outcome(parse_dna_fasta(test::as_view(text))), expected);
    EXPECT_EQ(outcome(decode_cartridge(test::gzip(test::as_view(text)))), expected);
    // A bad letter far behind the eighth record is still found.
    EXPECT_EQ(outcome(parse_dna_fasta(test::as_view(text + "ACGN\n"))),
              "invalid base 'N' on line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) +
                  ": only A, C, G and T can be decoded");
  }
}

// Whole texts round-trip to the ROM for version 1 with each method and for version 2 with mixed
// compression.
TEST(CartridgeLayoutTest, ParsesWholeCartridges) {
  const Bytes rom = test::rom_like_bytes(5000, 5);
  for (bool zstd : {false, true}) {
    const std::string text = test::fasta_text(test::records_v1(rom, zstd));
    EXPECT_EQ(parse_dna_fasta(test::as_view(text)).value(), rom);
  }
  const std::string text = test::fasta_text(test::records_v2(rom, {.seed = 9, .compression = test::Compression::Mixed}));
  EXPECT_EQ(parse_dna_fasta(test::as_view(text)).value(), rom);
}

}  // namespace
}  // namespace quilm
