#include <gtest/gtest.h>

#include "quilm/codec/codec.h"
#include "quilm/codec/testing.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

using test::GzipMemberOptions;

constexpr const char* GZIP_DAMAGED = "the gzip compression of this file is damaged";
constexpr const char* NO_CARTRIDGE = "this FASTA does not contain a QUILM cartridge";
constexpr const char* NOT_FASTA = "not a FASTA file";

std::string outcome(ByteView file) {
  const auto result = decode_cartridge(file);
  return result ? "ok" : result.error().message();
}

Bytes joined(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class DecodeCartridgeTest : public ::testing::Test {
 protected:
  const Bytes rom = test::rom_like_bytes(3000, 21);
  const Bytes text = test::cartridge_v1(rom, false, {.line_width = 70});
};

TEST_F(DecodeCartridgeTest, PlainTextIsTheFastaItself) {
  EXPECT_EQ(decode_cartridge(text).value(), rom);
  EXPECT_EQ(outcome(test::to_bytes("\x1F")), NOT_FASTA);  // too short to be gzip
  EXPECT_EQ(outcome({}), NOT_FASTA);
  EXPECT_EQ(outcome(test::to_bytes("\x8B\x1F")), NOT_FASTA);
}

TEST_F(DecodeCartridgeTest, GzipOfOneMember) {
  EXPECT_EQ(decode_cartridge(test::gzip(text)).value(), rom);
  // The same cartridge with every optional header field.
  const Bytes member = test::gzip_member(
      text, {.header_crc = true, .name = "game.fasta", .comment = "a comment", .extra = {1, 2, 3, 4, 5}, .level = 3});
  EXPECT_EQ(decode_cartridge(member).value(), rom);
  EXPECT_EQ(outcome(test::gzip({})), NOT_FASTA);  // an empty text
  EXPECT_EQ(outcome(test::gzip(test::to_bytes("ACGT\n"))), NOT_FASTA);
}

TEST_F(DecodeCartridgeTest, MembersJoinWhereverTheCutLies) {
  // Inside the first line, inside a base group, at line ends, at both ends (empty members).
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{79},
                          std::size_t{500}, std::size_t{501}, text.size() / 2, text.size() - 1, text.size()}) {
    EXPECT_EQ(outcome(test::gzip(text, {cut})), "ok") << cut;
  }
  EXPECT_EQ(decode_cartridge(test::gzip(text, {10, 10, 2000, 5000, 5001})).value(), rom);
}

TEST_F(DecodeCartridgeTest, BytesAfterAMemberMustFormAnotherMember) {
  const Bytes gz = test::gzip(text);
  EXPECT_EQ(outcome(joined({gz, Bytes{0}})), GZIP_DAMAGED);
  EXPECT_EQ(outcome(joined({gz, Bytes(512, 0)})), GZIP_DAMAGED);
  EXPECT_EQ(outcome(joined({gz, test::to_bytes("\n")})), GZIP_DAMAGED);
  EXPECT_EQ(outcome(joined({gz, Bytes{0x1F}})), GZIP_DAMAGED);
  EXPECT_EQ(outcome(joined({gz, Bytes{0x1F, 0x8B}})), GZIP_DAMAGED);
  EXPECT_EQ(outcome(joined({gz, test::gzip({})})), "ok");
}

TEST_F(DecodeCartridgeTest, DamagedMembers) {
  const Bytes good_first = test::gzip_member(ByteView(text).first(1000));
  const ByteView rest = ByteView(text).subspan(1000);
  struct Case {
    std::string name;
    GzipMemberOptions options;
  };
  const Case cases[] = {
      {"wrong CRC-32", {.wrong_crc = true}},
      {"wrong length", {.wrong_size = true}},
      {"method 7", {.method = 7}},
      {"method 0", {.method = 0}},
      {"reserved flag 0x20", {.reserved_flags = 0x20}},
      {"reserved flag 0x40", {.reserved_flags = 0x40}},
      {"reserved flag 0x80", {.reserved_flags = 0x80}},
      {"wrong header CRC", {.header_crc = true, .wrong_header_crc = true}},
      {"wrong header CRC with every field",
       {.header_crc = true, .wrong_header_crc = true, .name = "n", .comment = "c", .extra = {9, 9}}},
  };
  for (const auto& c : cases) {
    // As the only member and as the second one.
    EXPECT_EQ(outcome(test::gzip_member(text, c.options)), GZIP_DAMAGED) << c.name;
    EXPECT_EQ(outcome(joined({good_first, test::gzip_member(rest, c.options)})), GZIP_DAMAGED) << c.name;
  }
  EXPECT_EQ(outcome(joined({good_first, test::gzip_member(rest)})), "ok");
  EXPECT_EQ(outcome(joined({good_first, test::gzip_member(rest, {.header_crc = true})})), "ok");
}

TEST_F(DecodeCartridgeTest, DamagedDeflateData) {
  const Bytes gz = test::gzip(text);
  for (std::size_t at = 10; at + 8 < gz.size(); at += 97) {
    Bytes damaged = gz;
    damaged[at] ^= 0x55;
    EXPECT_EQ(outcome(damaged), GZIP_DAMAGED) << at;
  }
}

TEST_F(DecodeCartridgeTest, FileCutShortAnywhere) {
  const std::string small = test::to_string(test::cartridge_v1(test::rom_like_bytes(40, 5), false));
  const Bytes first = test::gzip_member(test::as_view(small.substr(0, small.size() / 3)));
  const Bytes gz = joined({first, test::gzip_member(test::as_view(small.substr(small.size() / 3)))});
  ASSERT_EQ(outcome(gz), "ok");
  for (std::size_t size = 2; size < gz.size(); ++size) {
    // Cut right after the first member, the file is whole but its text is not.
    const std::string expected = size == first.size() ? "sequence is corrupted: sequence length is not a whole number of bytes" : GZIP_DAMAGED;
    EXPECT_EQ(outcome(ByteView(gz).first(size)), expected) << size;
  }
}

TEST_F(DecodeCartridgeTest, OutputGrowsPastAMisleadingSizeHint) {
  // The last member is empty, so the length field at the end of the file says 0.
  const Bytes big_rom = test::rom_like_bytes(1 << 20, 8);
  const Bytes big_text = test::cartridge_v1(big_rom, false);
  EXPECT_EQ(decode_cartridge(test::gzip(big_text, {big_text.size()})).value(), big_rom);
  // And a length field that claims far more than the text holds.
  Bytes lying = test::gzip(big_text);
  lying[lying.size() - 1] = 0xFF;
  EXPECT_EQ(outcome(lying), GZIP_DAMAGED);
}

// The gunzipped text may hold MAX_TEXT_BYTES bytes; one byte more is no cartridge, whatever
// follows. The text here is a small version 2 cartridge followed by one very long record
// line, which adds an empty record: so a text that gets through reports that record.
TEST(DecodeCartridgeLimitTest, GunzippedTextIsBounded) {
  const Bytes rom = test::rom_like_bytes(200, 3);
  Bytes text = test::cartridge_v2(rom, {.seed = 2});
  text.push_back('>');
  text.resize(MAX_TEXT_BYTES + 1, 'x');
  const ByteView longest(text.data(), MAX_TEXT_BYTES);
  const std::string too_short = "sequence is corrupted: chromosome is too short";

  EXPECT_EQ(outcome(test::gzip(longest)), too_short);
  EXPECT_EQ(outcome(test::gzip(text)), NO_CARTRIDGE);
  EXPECT_EQ(outcome(test::gzip(text, {MAX_TEXT_BYTES / 2})), NO_CARTRIDGE);
  // Damage after the limit is never looked at; before it, it is.
  EXPECT_EQ(outcome(test::gzip_member(text, {.wrong_crc = true})), NO_CARTRIDGE);
  EXPECT_EQ(outcome(joined({test::gzip(text), Bytes{0, 0, 0}})), NO_CARTRIDGE);
  EXPECT_EQ(outcome(test::gzip_member(longest, {.wrong_crc = true})), GZIP_DAMAGED);
  // A plain text is not bounded here.
  EXPECT_EQ(outcome(text), too_short);
}

// A helper thread that cannot start leaves the decoder on the calling thread, with the same
// results: large cartridges whose ROM's MD5 (plain) or whose reading (gzip) would go to a
// second thread, whole and damaged.
TEST(DecodeCartridgeThreadsTest, AThreadThatCannotStartChangesNothing) {
  const Bytes rom = test::rom_like_bytes(3 << 20, 4);
  const Bytes text = test::cartridge_v1(rom, false);
  // One letter changed: the ROM differs in one byte.
  Bytes wrong_md5 = text;
  std::size_t at = text.size() / 2;
  while (wrong_md5[at] == '\n') ++at;
  wrong_md5[at] = wrong_md5[at] == 'A' ? 'C' : 'A';
  Bytes bad_letter = text;
  bad_letter[text.size() - 100] = 'N';
  const Bytes cases[] = {
      text,
      test::gzip(text),
      test::gzip(text, {text.size() / 3}),
      wrong_md5,
      test::gzip(wrong_md5),
      bad_letter,
      test::gzip(bad_letter),
      test::cartridge_v2(rom, {.seed = 5, .compression = test::Compression::Mixed}),
      test::gzip_member(text, {.wrong_crc = true}),
  };
  // Large enough for the ring between an inflating and a reading thread.
  ASSERT_GE(cases[1].size(), std::size_t{1} << 20);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string with_threads = outcome(cases[i]);
    testing::fail_thread_starts(true);
    const CodecResult<Bytes> alone = decode_cartridge(cases[i]);
    testing::fail_thread_starts(false);
    EXPECT_EQ(alone ? "ok" : alone.error().message(), with_threads) << "case " << i;
    if (alone) {
      EXPECT_TRUE(alone.value() == rom) << "case " << i;
    }
  }
  EXPECT_EQ(outcome(cases[3]), "sequence checksum mismatch: the DNA has mutated");
}

TEST(CartridgeBytesThatMatter, TheFirstByteDecidesForWhatIsNeitherFastaNorGzip) {
  struct Case {
    Bytes start;
    std::uint64_t needed;
  } cases[] = {
      {{}, UINT64_MAX},
      {{'>'}, UINT64_MAX},
      {{'>', 0}, UINT64_MAX},
      {{0x1F}, UINT64_MAX},
      {{0x1F, 0x8B}, UINT64_MAX},
      {{0x1F, 0x8B, 0}, UINT64_MAX},
      {{0}, 1},
      {{0, 0, 0}, 3},
      {{'A'}, 1},
      {{0x1F, 0x8C}, 2},
      {{0x8B, 0x1F}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cartridge_bytes_that_matter(c.start), c.needed) << test::to_string(c.start);
    // What was read then decides as the rest would.
    if (c.needed != UINT64_MAX) {
      EXPECT_EQ(outcome(c.start), NOT_FASTA);
    }
  }
}

}  // namespace
}  // namespace quilm
