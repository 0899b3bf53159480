// The decoder must give exactly what the oracle gives: the same ROM, or the same error
// with the same line and base, for plain and gzip cartridges of both versions, damaged
// anywhere, whatever the size of the window that the text goes through.
#include <gtest/gtest.h>

#include <random>

#include "fasta_stream.h"
#include "streaming_decoder.h"
#include "tests/support/cartridge_writer.h"
#include "tests/support/oracle_decoder.h"

namespace quilm {
namespace {

std::string describe(const CodecResult<Bytes>& r) {
  return r ? "a ROM of " + std::to_string(r.value().size()) + " bytes" : r.error().message();
}

// Without a ring and with rings of two and three windows (a gzip file's text is then
// inflated on one thread and read on another).
void expect_same_result(ByteView file, std::size_t window, const std::string& what) {
  const auto want = oracle::decode_cartridge(file);
  const bool gzip = file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
  for (std::size_t ring : {std::size_t{0}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
    if (ring != 0 && ring != SIZE_MAX && !gzip) continue;  // a plain text has no ring
    // SIZE_MAX: the decoder as the console calls it.
    const auto got = ring == SIZE_MAX ? quilm::decode_cartridge(file) : streaming::decode_cartridge(file, window, ring);
    const std::string where = what + ", window " + std::to_string(window) + ", ring " + std::to_string(ring);
    ASSERT_EQ(want.ok(), got.ok()) << where << ": " << describe(want) << " vs " << describe(got);
    if (want.ok()) {
      ASSERT_TRUE(want.value() == got.value()) << where << ": ROMs differ";
    } else {
      ASSERT_EQ(want.error().message(), got.error().message()) << where;
    }
  }
}

// Window sizes around the AVX2 block and a line, and larger ones.
std::size_t random_window(std::mt19937_64& rng) {
  static constexpr std::size_t SIZES[] = {1, 2, 3, 5, 31, 32, 33, 61, 62, 64, 127, 1000, 4096, 65537};
  return SIZES[rng() % std::size(SIZES)];
}

Bytes random_cartridge(std::mt19937_64& rng) {
  const std::size_t size = rng() % 4 == 0 ? rng() % 40 : rng() % 3000;
  const Bytes rom = rng() % 2 ? test::random_bytes(size, rng()) : test::rom_like_bytes(size, rng());
  test::FastaStyle style;
  static constexpr std::size_t WIDTHS[] = {0, 1, 3, 4, 16, 31, 32, 33, 60, 61, 64, 127, 128, 129};
  style.line_width = WIDTHS[rng() % std::size(WIDTHS)];
  style.lower_case = rng() % 4 == 0;
  style.crlf = rng() % 3 == 0;
  style.final_newline = rng() % 2;
  if (rng() % 2) return test::cartridge_v1(rom, rng() % 2, style);
  test::V2Options o;
  o.seed = rng();
  o.compression = static_cast<test::Compression>(rng() % 3);
  o.max_extra_bytes = rng() % 2 ? rng() % 20 : 0;
  o.unused_chromosomes = rng() % 3 == 0;
  return test::cartridge_v2(rom, o, style);
}

// Bytes that matter to the text pass, more often than chance would pick them.
std::uint8_t damaging_byte(std::mt19937_64& rng) {
  static constexpr std::uint8_t KINDS[] = {'\n', '\r', '>', 'N', 'n', 'A', 'c', 'G', 't', ' ', 0x00, 0xFF, 0x80};
  const std::size_t i = rng() % (2 * std::size(KINDS));
  return i < std::size(KINDS) ? KINDS[i] : static_cast<std::uint8_t>(rng());
}

// One to three changes: a letter for another (a different byte in some record, header
// fields included), a damaging byte put in or over, bytes taken out.
void damage_text(Bytes& text, std::mt19937_64& rng) {
  const int changes = 1 + static_cast<int>(rng() % 3);
  for (int c = 0; c < changes && !text.empty(); ++c) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 5) {
      case 0:
      case 1:
        text[at] = static_cast<std::uint8_t>("ACGT"[rng() % 4]);
        break;
      case 2:
        text[at] = damaging_byte(rng);
        break;
      case 3:
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), damaging_byte(rng));
        break;
      default:
        text.erase(text.begin() + static_cast<std::ptrdiff_t>(at),
                   text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), at + 1 + rng() % 3)));
        break;
    }
  }
}

// A gzip file of one or more members, sometimes damaged: a byte flipped, the file cut
// short, or bytes after the last member.
Bytes as_gzip(const Bytes& text, std::mt19937_64& rng, bool damaged) {
  std::vector<std::size_t> cuts;
  const std::size_t members = 1 + rng() % 4;
  for (std::size_t i = 1; i < members; ++i) cuts.push_back(rng() % (text.size() + 1));
  Bytes gz = test::gzip(text, cuts);
  if (damaged) {
    switch (rng() % 3) {
      case 0:
        gz[rng() % gz.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        break;
      case 1:
        gz.resize(rng() % gz.size());
        break;
      default:
        gz.push_back(static_cast<std::uint8_t>(rng()));
        break;
    }
  }
  return gz;
}

class StreamingDifferentialTest : public ::testing::Test {
 protected:
  std::mt19937_64 rng{20261217};
};

TEST_F(StreamingDifferentialTest, ValidCartridges) {
  for (int round = 0; round < 300; ++round) {
    const Bytes text = random_cartridge(rng);
    const std::string what = "round " + std::to_string(round);
    expect_same_result(text, random_window(rng), what + " plain");
    expect_same_result(as_gzip(text, rng, false), random_window(rng), what + " gzip");
    ASSERT_TRUE(streaming::decode_cartridge(text, random_window(rng), 0).ok()) << what;
    if (HasFatalFailure()) return;
  }
}

TEST_F(StreamingDifferentialTest, DamagedTexts) {
  for (int round = 0; round < 3000; ++round) {
    Bytes text = random_cartridge(rng);
    damage_text(text, rng);
    const std::string what = "round " + std::to_string(round);
    expect_same_result(text, random_window(rng), what + " plain");
    if (round % 4 == 0) expect_same_result(as_gzip(text, rng, rng() % 2 == 0), random_window(rng), what + " gzip");
    if (HasFatalFailure()) return;
  }
}

TEST_F(StreamingDifferentialTest, DamagedGzipOfValidTexts) {
  for (int round = 0; round < 400; ++round) {
    const Bytes text = random_cartridge(rng);
    expect_same_result(as_gzip(text, rng, true), random_window(rng), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Every place of a short text as a window edge: one-byte windows, and windows that end on
// each byte of a CR LF, of the header zone and of the signature.
TEST_F(StreamingDifferentialTest, EveryWindowEdgeOfShortTexts) {
  const Bytes rom = test::rom_like_bytes(40, 3);
  std::vector<Bytes> texts = {test::cartridge_v1(rom, false, {.line_width = 13, .crlf = true}),
                              test::cartridge_v2(rom, {.seed = 4}, {.line_width = 7, .crlf = true})};
  Bytes bad_cr = texts[0];
  bad_cr[bad_cr.size() / 2] = '\r';
  texts.push_back(bad_cr);
  Bytes trailing_cr = test::cartridge_v1(rom, false, {.line_width = 10, .final_newline = false});
  trailing_cr.push_back('\r');
  texts.push_back(trailing_cr);
  for (const Bytes& text : texts) {
    for (std::size_t window = 1; window <= text.size(); ++window) {
      expect_same_result(text, window, "window edges");
      if (HasFatalFailure()) return;
    }
  }
}

// ROMs large enough for the MD5 to run on its own thread, through many windows.
TEST_F(StreamingDifferentialTest, LargeRoms) {
  const Bytes rom = test::rom_like_bytes((1 << 20) + 4321, 17);
  const Bytes text = test::cartridge_v1(rom, false, {.line_width = 70});
  for (std::size_t window : {std::size_t{4093}, std::size_t{1} << 20}) {
    expect_same_result(text, window, "large plain");
    expect_same_result(test::gzip(text, {text.size() / 3}), window, "large gzip");
    Bytes changed = text;
    changed[changed.size() - 40] = changed[changed.size() - 40] == 'A' ? 'C' : 'A';  // wrong MD5
    expect_same_result(changed, window, "large, one letter changed");
    changed[changed.size() / 2] = 'N';  // a bad letter after the ROM's MD5 has begun
    expect_same_result(test::gzip(changed), window, "large, a bad letter");
    Bytes longer = text;  // one byte too many in the ROM record
    longer.insert(longer.end() - 1, {'A', 'C', 'G', 'T'});
    expect_same_result(longer, window, "large, one byte too long");
  }
}

// The text pass in pieces against the oracle's, record by record.
TEST_F(StreamingDifferentialTest, TextPassInPieces) {
  for (int round = 0; round < 1000; ++round) {
    Bytes text = random_cartridge(rng);
    if (rng() % 2) damage_text(text, rng);
    const auto want = oracle::read_dna_records(text);
    fasta::StreamPass pass;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::min(text.size() - at, 1 + rng() % 80);
      pass.feed(ByteView(text).subspan(at, n));
      at += n;
    }
    const bool ok = pass.finish();
    ASSERT_EQ(want.ok(), ok) << "round " << round << ": " << (ok ? want.error().message() : pass.error().message());
    if (!ok) {
      ASSERT_EQ(want.error().message(), pass.error().message()) << "round " << round;
      continue;
    }
    fasta::TextPass& s = pass.pass();
    Bytes header = s.head;
    header.insert(header.end(), s.body.begin(), s.body.end());
    ASSERT_EQ(s.dropped, 0u);
    ASSERT_EQ(want.value()[0], header) << "round " << round;
    const std::size_t kept = std::min(want.value().size(), fasta::DECISIVE_RECORDS);
    ASSERT_EQ(s.records.size(), kept) << "round " << round;
    for (std::size_t i = 1; i < kept; ++i) ASSERT_EQ(want.value()[i], s.records[i]) << "round " << round;
  }
}

}  // namespace
}  // namespace quilm
