// Whatever the writer makes, in any version, layout, compression, line style or gzip
// member cut, decode_cartridge gives back the ROM it was made from.
#include <gtest/gtest.h>

#include <random>

#include "quilm/codec/codec.h"
#include "tests/support/cartridge_writer.h"

namespace quilm::test {
namespace {

struct Sample {
  Bytes rom;
  Bytes file;
  std::string description;
};

std::size_t random_rom_size(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return rng() % 8;  // empty and tiny ROMs, shorter than a base group of a line
    case 1: return rng() % 300;
    case 2: return rng() % 5000;
    default: return rng() % 150'000;
  }
}

Sample random_sample(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Sample s;
  std::size_t size = random_rom_size(rng);
  s.rom = rng() % 2 ? random_bytes(size, rng()) : rom_like_bytes(size, rng());

  FastaStyle style;
  static constexpr std::size_t WIDTHS[] = {0, 1, 3, 4, 60, 61, 70, 80, 127, 128, 129, 1000};
  style.line_width = rng() % 4 == 0 ? 1 + rng() % 300 : WIDTHS[rng() % std::size(WIDTHS)];
  style.lower_case = rng() % 2;
  style.crlf = rng() % 2;
  style.final_newline = rng() % 2;

  int version = 1 + static_cast<int>(rng() % 2);
  std::string what;
  if (version == 1) {
    bool zstd = rng() % 2;
    s.file = cartridge_v1(s.rom, zstd, style);
    what = zstd ? "v1 zstd" : "v1 stored";
  } else {
    V2Options o;
    o.seed = rng();
    o.max_entries = 1 + rng() % 20;
    o.chromosome_count = static_cast<int>(rng() % 7);
    o.compression = static_cast<Compression>(rng() % 3);
    o.max_extra_bytes = rng() % 2 ? rng() % 100 : 0;
    o.unused_chromosomes = rng() % 2;
    o.shuffle_records = rng() % 2;
    s.file = cartridge_v2(s.rom, o, style);
    what = "v2 compression " + std::to_string(static_cast<int>(o.compression));
  }

  std::size_t members = rng() % 3 == 0 ? 0 : 1 + rng() % 4;
  if (members > 0) {
    // Cuts anywhere: inside a line, a base group, a line break or the record line.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < members; ++i) cuts.push_back(rng() % (s.file.size() + 1));
    s.file = gzip(s.file, cuts);
    what += ", gzip members " + std::to_string(members);
  }
  s.description = what + ", rom " + std::to_string(size) + " bytes, width " + std::to_string(style.line_width) +
                  (style.lower_case ? ", lower" : "") + (style.crlf ? ", crlf" : "") +
                  (style.final_newline ? "" : ", no final newline");
  return s;
}

TEST(CodecProperty, WriterOutputDecodesToItsRom) {
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    Sample s = random_sample(seed);
    auto result = decode_cartridge(s.file);
    ASSERT_TRUE(result.ok()) << "seed " << seed << " (" << s.description << "): " << result.error().message();
    ASSERT_EQ(result.value(), s.rom) << "seed " << seed << " (" << s.description << ")";
  }
}

// The largest ROM the format allows, as a version 2 cartridge of zstd chromosomes behind
// three gzip members.
TEST(CodecProperty, LargestRomRoundTrips) {
  Bytes rom = rom_like_bytes(MAX_ROM_BYTES, 99);
  Bytes text = cartridge_v2(rom, {.seed = 5, .compression = Compression::Mixed}, {.line_width = 80});
  Bytes file = gzip(text, {text.size() / 3, text.size() / 3 * 2 + 1});
  auto result = decode_cartridge(file);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_TRUE(result.value() == rom);
}

}  // namespace
}  // namespace quilm::test
