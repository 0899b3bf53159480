// The AVX2 text pass must give exactly what the scalar one gives: the same records, or the
// same error with the same line and base, on valid texts of every shape and on texts
// damaged at random places.
#include <gtest/gtest.h>

#include <random>

#include "fasta_text_pass.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

// Runs both passes on the same text and requires the same outcome. On success the whole record
// lists must be equal. On failure the error objects themselves are compared, not only their
// messages.
void expect_same_result(const std::string& text, const std::string& what) {
  const auto scalar = fasta::read_dna_records_scalar(test::as_view(text));
  const auto simd = fasta::read_dna_records_avx2(test::as_view(text));
  // Whichever pass failed supplies the message printed when the outcomes differ.
  ASSERT_EQ(scalar.ok(), simd.ok()) << what << ": "
                                    << (scalar.ok() ? simd.error().message() : scalar.error().message());
  if (scalar.ok()) {
    ASSERT_TRUE(scalar.value() == simd.value()) << what << ": records differ";
  } else {
    ASSERT_EQ(scalar.error(), simd.error()) << what << ": " << scalar.error().message() << " vs "
                                            << simd.error().message();
  }
}

class TextPassDifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp stops every test of this fixture before it calls the AVX2 pass.
    if (!fasta::avx2_available()) GTEST_SKIP() << "this machine has no AVX2";
  }
  // A fixed seed makes every round reproducible, so a failing round number can be replayed.
  std::mt19937_64 rng{20240611};
};

// Builds 21 widths times 4 variants, 84 styles. Bit 0 of variant turns on lower case and bit 1 CR
// LF. The final newline is present only for even widths, so both endings meet every case and
// line-break style.
std::vector<test::FastaStyle> styles() {
  std::vector<test::FastaStyle> all;
  for (std::size_t width : {0, 1, 3, 4, 15, 16, 17, 30, 31, 32, 33, 60, 61, 63, 64, 65, 70, 80, 127, 128, 200}) {
    for (int variant = 0; variant < 4; ++variant) {
      all.push_back({.line_width = width,
                     .lower_case = (variant & 1) != 0,
                     .crlf = (variant & 2) != 0,
                     .final_newline = (width % 2) == 0});
    }
  }
  return all;
}

// Cartridges of both versions in every line style, some with mixed case.
std::vector<std::pair<std::string, std::string>> valid_texts(std::mt19937_64& rng) {
  std::vector<std::pair<std::string, std::string>> texts;
  const Bytes rom = test::rom_like_bytes(3000, 11);
  for (const auto& style : styles()) {
    const std::string label = "width " + std::to_string(style.line_width) + (style.lower_case ? " lower" : "") +
                              (style.crlf ? " crlf" : "");
    // Each style gives a version 1 and a version 2 text of the same 3000-byte ROM, 168 texts in
    // all before the mixed-case ones.
    texts.emplace_back(test::to_string(test::cartridge_v1(rom, false, style)), "v1 " + label);
    texts.emplace_back(test::to_string(test::cartridge_v2(rom, {.seed = rng(), .max_extra_bytes = 3}, style)),
                       "v2 " + label);
  }
  std::uniform_int_distribution<int> coin(0, 1);
  for (int i = 0; i < 8; ++i) {
    // Steps of 17 modulo 168 pick texts 0, 17, 34 and so on up to 119, spread across widths and
    // versions.
    std::string mixed = texts[static_cast<std::size_t>(i) * 17 % texts.size()].first;
    for (char& c : mixed) {
      // Adding 0x20 lowers an ASCII capital. About half of all capitals change, header lines
      // included, so case changes within a single line.
      if (c >= 'A' && c <= 'Z' && coin(rng)) c = static_cast<char>(c + 0x20);
    }
    texts.emplace_back(std::move(mixed), "mixed case " + std::to_string(i));
  }
  return texts;
}

TEST_F(TextPassDifferentialTest, ValidTextsOfEveryShape) {
  for (const auto& [text, what] : valid_texts(rng)) {
    expect_same_result(text, what);
    const auto result = fasta::read_dna_records_avx2(test::as_view(text));
    ASSERT_TRUE(result) << what << ": " << result.error().message();
  }
}

// Bytes that matter to the pass, more often than chance would pick them.
std::uint8_t damaging_byte(std::mt19937_64& rng) {
  // Fifteen kinds. The draw below picks one of them half of the time and a random byte the other
  // half.
  static constexpr std::uint8_t kinds[] = {'\n', '\r', '>', 'N', 'n', 'A', 'c', 'G', 't', ' ', 0x00, 0xFF, 0x80, 0xC1, 0xE1};
  std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(sizeof kinds) - 1);
  const int i = pick(rng);
  if (i < static_cast<int>(sizeof kinds)) return kinds[i];
  return static_cast<std::uint8_t>(rng());
}

TEST_F(TextPassDifferentialTest, TextsDamagedAtRandomPlaces) {
  const auto texts = valid_texts(rng);
  std::uniform_int_distribution<int> count(1, 3);
  for (int round = 0; round < 4000; ++round) {
    std::string text = texts[static_cast<std::size_t>(rng() % texts.size())].first;
    const int changes = count(rng);
    for (int c = 0; c < changes; ++c) {
      // The text is never empty here, because the check at the end of each change resets an
      // emptied text, so the modulo never divides by zero.
      const std::size_t at = static_cast<std::size_t>(rng() % text.size());
      switch (rng() % 4) {
        case 0:
        case 1:
          text[at] = static_cast<char>(damaging_byte(rng));
          break;
        case 2:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(damaging_byte(rng)));
          break;
        default:
          // std::string::erase clamps the count at the end of the text, so removing up to three
          // bytes near the end is allowed.
          text.erase(at, 1 + rng() % 3);
          break;
      }
      // A lone ">" keeps the text non-empty for the next change and is itself a malformed input
      // both passes must reject alike.
      if (text.empty()) text = ">";
    }
    expect_same_result(text, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Texts built line by line from a small grammar: record lines, empty lines, lines of any
// length, CR LF here and there, so line starts fall everywhere inside the 32-byte blocks.
TEST_F(TextPassDifferentialTest, RandomlyShapedTexts) {
  const std::string signature = test::bytes_to_bases(test::as_view("QILM"));
  for (int round = 0; round < 1500; ++round) {
    // Every text starts with the cartridge header line and the signature bases, so damage and line
    // shapes fall after them.
    std::string text = ">cartridge\n" + signature;
    const int lines = static_cast<int>(rng() % 200);
    for (int i = 0; i < lines; ++i) {
      text += (rng() % 6 == 0) ? "\r\n" : "\n";
      // Kind 0 starts a chromosome record and kind 1 leaves an empty line. Kinds 2 to 5 give short
      // lines of 0 to 7 bases, and kinds 6 to 11 long ones of up to 139.
      const unsigned kind = static_cast<unsigned>(rng() % 12);
      if (kind == 0) {
        text += ">chromosome";
      } else if (kind == 1) {
        // an empty line
      } else {
        const std::size_t length = static_cast<std::size_t>(rng() % (kind < 6 ? 8 : 140));
        for (std::size_t j = 0; j < length; ++j) text += "ACGTacgt"[rng() % 8];
        // When the line got no bases, back() is the line break just added, so the damaging byte
        // replaces that break instead.
        if (rng() % 40 == 0) text.back() = static_cast<char>(damaging_byte(rng));
      }
    }
    // About half the texts end without a final newline.
    if (rng() % 2) text += '\n';
    expect_same_result(text, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace quilm
