// Writes the seed corpus of the decode_cartridge fuzzer into the folder given: small
// cartridges of every shape the format has, plain and gzip, and a few broken ones.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/cartridge_writer.h"

using namespace quilm::test;

namespace {

std::string folder;
int written = 0;

void seed(const Bytes& file) {
  char name[32];
  std::snprintf(name, sizeof name, "/seed-%03d", written++);
  std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

void seed(const std::vector<Bytes>& records, const FastaStyle& style = {}) { seed(to_bytes(fasta_text(records, style))); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  folder = argv[1];

  // Version 1 and version 2 cartridges over small ROMs, in several line styles.
  const FastaStyle styles[] = {{}, {.line_width = 7, .lower_case = true}, {.line_width = 0, .crlf = true},
                               {.line_width = 61, .final_newline = false}};
  const std::size_t sizes[] = {0, 1, 48, 400, 1500};
  int n = 0;
  for (std::size_t size : sizes) {
    Bytes rom = rom_like_bytes(size, size + 1);
    const FastaStyle& style = styles[n++ % std::size(styles)];
    seed(cartridge_v1(rom, false, style));
    seed(cartridge_v1(rom, true, style));
    seed(cartridge_v2(rom, {.seed = size, .compression = Compression::Stored}, style));
    seed(cartridge_v2(rom, {.seed = size + 1, .compression = Compression::Mixed, .max_extra_bytes = 9,
                            .unused_chromosomes = true},
                      style));
  }

  // Gzip: one member, several members cut inside the text, and header fields.
  Bytes rom = rom_like_bytes(300, 11);
  Bytes text = cartridge_v2(rom, {.seed = 3, .compression = Compression::Zstd});
  seed(gzip(text));
  seed(gzip(text, {1, text.size() / 2, text.size() / 2 + 3}));
  seed(gzip_member(text, {.header_crc = true, .name = "game.fa", .comment = "c", .extra = {1, 2, 3}}));
  seed(gzip(Bytes{}));

  // The layout example of three entries over two chromosomes.
  Bytes rom34 = random_bytes(34, 34);
  seed(records_v2(rom34, {.layout = {{2, 10}, {0, 4}, {2, 20}}}));

  // Broken ones near the edges of the rules.
  auto records = records_v1(rom, false);
  records[0][16] ^= 1;  // wrong MD5
  seed(records);
  seed(std::vector<Bytes>{header_bytes({.version = 3})});
  seed(std::vector<Bytes>{header_bytes({.version = 1, .rom_size = quilm::MAX_ROM_BYTES + 1})});
  V2Cartridge c = plan_v2(rom, {.seed = 9});
  c.layout.push_back({5, 1});
  c.header.count += 1;
  seed(c.records());
  seed(to_bytes(">header\nCCACCAGCCATACATCNNNN\n"));
  seed(to_bytes(">x\nACGT\n>y\nAC\n"));
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
