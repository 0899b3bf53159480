#include <gtest/gtest.h>

#include <random>

#include "fasta_text_pass.h"
#include "quilm/codec/codec.h"
#include "tests/support/cartridge_writer.h"

namespace quilm {
namespace {

using Records = std::vector<DnaRecord>;
using test::bytes_to_bases;
using test::to_bytes;

constexpr const char* NOT_WHOLE = "sequence is corrupted: sequence length is not a whole number of bytes";
constexpr const char* NO_CARTRIDGE = "this FASTA does not contain a QUILM cartridge";

// Runs the scalar path and, where the machine has it, the AVX2 path, which must agree.
CodecResult<Records> read_both(std::string_view text) {
  auto scalar = fasta::read_dna_records_scalar(test::as_view(text));
  if (fasta::avx2_available()) {
    auto simd = fasta::read_dna_records_avx2(test::as_view(text));
    EXPECT_EQ(scalar.ok(), simd.ok());
    if (scalar.ok() && simd.ok()) {
      EXPECT_TRUE(scalar.value() == simd.value()) << "records differ";
    } else if (!scalar.ok() && !simd.ok()) {
      EXPECT_EQ(scalar.error().message(), simd.error().message());
    }
  }
  return scalar;
}

std::string message_of(std::string_view text) {
  const auto result = read_both(text);
  return result ? "ok" : result.error().message();
}

std::string invalid_base(std::string_view quoted, int line) {
  return "invalid base '" + std::string(quoted) + "' on line " + std::to_string(line) +
         ": only A, C, G and T can be decoded";
}

// The letters of "QILM": a header record must open with them.
const std::string SIGNATURE = bytes_to_bases(test::as_view("QILM"));

std::string letters(std::size_t count, char letter = 'A') { return std::string(count, letter); }

TEST(FastaReaderTest, TextMustBeginWithARecordLine) {
  for (std::string_view text : {"", "\n>", " >", "\xEF\xBB\xBF>", "ACGT\n>"})
    EXPECT_EQ(message_of(text), "not a FASTA file") << text;
  EXPECT_EQ(read_dna_records(test::as_view("")).error(), CartridgeError::not_fasta_text());
}

TEST(FastaReaderTest, RecordsInTextOrder) {
  struct Case {
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {">", {{}}},
      {">\n", {{}}},
      {">anything at all\n", {{}}},
      {">\nACGT", {{0x1B}}},
      {">\nacgt\n", {{0x1B}}},
      {">\nAC\nGT\n", {{0x1B}}},
      {">\nA\nC\n\nG\nT", {{0x1B}}},
      {">\nACGT\n>\nAAAACAAAGGGGTTTT\n", {{0x1B}, {0x00, 0x40, 0xAA, 0xFF}}},
      {">\r\nAC\r\nGT\r\n", {{0x1B}}},
      {">\nACGT\n>\n>\nTTTT\n", {{0x1B}, {}, {0xFF}}},
      {">\nACGT\n>x\n", {{0x1B}, {}}},
      {">\nACGT\n>", {{0x1B}, {}}},
      {">\nACGT\n>\r\n", {{0x1B}, {}}},
      // A record line needs its '>' first; an empty line is a sequence line.
      {">\nACGT\n\n\r\n>\nCA\nAA", {{0x1B}, {0x40}}},
  };
  for (const auto& c : cases) {
    const auto result = read_both(c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error().message();
    EXPECT_EQ(result.value(), c.records) << c.text;
  }
}

TEST(FastaReaderTest, RecordsMustHoldWholeBytes) {
  EXPECT_EQ(message_of(">\nACGTAC\n>\nACGT\n"), NOT_WHOLE);
  EXPECT_EQ(message_of(">\nACGT\n>\nACGTACGTAC"), NOT_WHOLE);
  EXPECT_EQ(message_of(">\nACGT\n>\nACGTACGTAC\n"), NOT_WHOLE);
  EXPECT_EQ(message_of(">\nA"), NOT_WHOLE);
}

TEST(FastaReaderTest, BadLettersAfterTheHeaderRecord) {
  const std::string header = ">\n" + SIGNATURE + "\n";  // lines 1 and 2
  struct Case {
    std::string rest;  // from line 3 on
    std::string message;
  };
  const Case cases[] = {
      {">\nACGT\n\n\nACGN\n", invalid_base("N", 7)},
      {">\nACGT\n\n\nACGn\n", invalid_base("N", 7)},
      {">\nACGU\n", invalid_base("U", 4)},
      {">\nAC GT\n", invalid_base(" ", 4)},
      {">\nAC\tGT\n", invalid_base("\\t", 4)},
      {">\nAC-GT\n", invalid_base("-", 4)},
      {">\nAC>GT\n", invalid_base(">", 4)},
      {">\nAC\rGT\n", invalid_base("\\r", 4)},      // a CR inside a line
      {">\nACGT\r\r\n", invalid_base("\\r", 4)},    // only one CR is a line end
      {">\nACGT\r\rACGT", invalid_base("\\r", 4)},
      {">\nAC\xE9GT\n", invalid_base("\xC3\xA9", 4)},
      {">\n\xEF\xBB\xBF\n", invalid_base("\xC3\xAF", 4)},
      // The first failure ends the pass: a record closed short before a bad letter, a bad
      // letter before the record is closed.
      {">\nACG\n>\nN", "sequence is corrupted: sequence length is not a whole number of bytes"},
      {">\nACG\nN\n>\n", invalid_base("N", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(header + c.rest), c.message) << c.rest;
  // Writing the text with a NUL needs the length spelled out.
  const std::string with_nul = header + ">\nAC" + std::string(1, '\0') + "GT\n";
  EXPECT_EQ(message_of(with_nul), invalid_base("\\0", 4));
}

TEST(FastaReaderTest, CrLfAndLfGiveTheSameRecordsAndLines) {
  const std::string lf = ">h\n" + SIGNATURE + "\nACGTAC\nGT\n>c\nTT\nTT\n\nN\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(message_of(lf), invalid_base("N", 9));
  EXPECT_EQ(message_of(crlf), invalid_base("N", 9));
  const std::string good_lf = lf.substr(0, lf.size() - 2);
  const std::string good_crlf = crlf.substr(0, crlf.size() - 3);
  EXPECT_EQ(read_both(good_lf).value(), read_both(good_crlf).value());
  // A final line break changes nothing.
  EXPECT_EQ(read_both(good_lf).value(), read_both(good_lf.substr(0, good_lf.size() - 1)).value());
}

// A line that begins while the header record holds fewer than 128 letters is in the header
// zone: any bad letter on it means the file is no cartridge at all.
TEST(FastaReaderTest, HeaderZoneIsDecidedAtTheStartOfEachLine) {
  // 60 letters to a line: lines 2, 3 and 4 begin at 0, 60 and 120 letters, line 5 at 180.
  const std::string body = SIGNATURE + letters(60 * 5 - SIGNATURE.size());
  auto text_with_bad = [&](std::size_t position, char bad) {
    std::string seq = body;
    seq[position] = bad;
    std::string text = ">\n";
    for (std::size_t i = 0; i < seq.size(); i += 60) text += seq.substr(i, 60) + "\n";
    return text;
  };
  for (std::size_t position : {16, 59, 60, 119, 120, 150, 179})
    EXPECT_EQ(message_of(text_with_bad(position, 'N')), NO_CARTRIDGE) << position;
  for (std::size_t position : {180, 200, 239})
    EXPECT_EQ(message_of(text_with_bad(position, 'N')), invalid_base("N", 5)) << position;
  EXPECT_EQ(message_of(text_with_bad(240, 'x')), invalid_base("X", 6));

  // The flag holds for the whole of a long line.
  std::string long_line = SIGNATURE + letters(300 - SIGNATURE.size());
  long_line[199] = 'x';
  EXPECT_EQ(message_of(">\n" + long_line + "\n"), NO_CARTRIDGE);
  const std::string line3 = ">\n" + SIGNATURE + letters(300 - SIGNATURE.size()) + "\n" + letters(199) + "x\n";
  EXPECT_EQ(message_of(line3), invalid_base("X", 3));

  // Once a record has been closed there is no header zone any more.
  EXPECT_EQ(message_of(">\n" + SIGNATURE + "\n>\nN\n"), invalid_base("N", 4));
  // A stray CR on a header-zone line is no cartridge as well.
  EXPECT_EQ(message_of(">\n" + SIGNATURE + "AC\rGT\n"), NO_CARTRIDGE);
}

TEST(FastaReaderTest, SignatureIsCheckedAtTheSixteenthLetter) {
  const std::string wrong = bytes_to_bases(test::as_view("QILN"));
  EXPECT_EQ(message_of(">\n" + wrong + "\n"), NO_CARTRIDGE);
  // Found before the bad letter that follows on the same line (outside the header zone
  // that letter would not even be judged yet).
  EXPECT_EQ(message_of(">\n" + wrong + "N\n"), NO_CARTRIDGE);
  EXPECT_EQ(message_of(">\n" + wrong.substr(0, 10) + "\n" + wrong.substr(10) + "\n"), NO_CARTRIDGE);
  // Lower case spells the same signature.
  std::string lower = SIGNATURE;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_TRUE(read_both(">\n" + lower + "\n"));
  // A header record closed before its 16th letter is not compared here.
  const auto short_header = read_both(">\nACGTACGT\n>\n" + wrong + "\n");
  ASSERT_TRUE(short_header);
  EXPECT_EQ(short_header.value().size(), 2u);
  // Nor are later records.
  EXPECT_TRUE(read_both(">\n" + SIGNATURE + "\n>\n" + wrong + "\n"));
}

// The limit on letters over the whole text, met exactly and crossed by one letter, both
// inside one long run of letters and at its very end.
TEST(FastaReaderTest, LimitOnLettersInTheWholeText) {
  std::string text = ">\n" + SIGNATURE + "\n>\n";
  const std::size_t width = 1000;
  std::size_t remaining = MAX_BASES - SIGNATURE.size();
  text.reserve(text.size() + remaining + remaining / width + 64);
  while (remaining > 0) {
    const std::size_t n = std::min(width, remaining);
    text.append(n, 'G');
    text += '\n';
    remaining -= n;
  }
  {
    const auto result = read_both(text);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value()[1].size(), (MAX_BASES - SIGNATURE.size()) / 4);
  }
  const int next_line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  EXPECT_EQ(message_of(text + "A"), NO_CARTRIDGE);
  // A bad letter is judged before it is counted.
  EXPECT_EQ(message_of(text + "N"), invalid_base("N", next_line));
  // Crossed in the middle of a long line, with a bad letter after the crossing.
  text.pop_back();
  EXPECT_EQ(message_of(text + letters(200) + "N\n"), NO_CARTRIDGE);
}

}  // namespace
}  // namespace quilm
