// Writes the seed corpus of the core_rom fuzzer into the folder given: copies of the ROMs
// named after it (the test programs), and for every SWI
// the BIOS offers (0x00-0x2A), small programs that load r0-r3 with large or awkward
// values and call it again and again. The calls whose work grows with their arguments
// (affine sets, decompressors, BitUnPack, memory clears) then ask for hours of work.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t CODE = 0xC0, POOL = 0x100, DATA = 0x140, ROM_SIZE = 0x200;
constexpr std::uint32_t ROM_BASE = 0x08000000;

void put32(Bytes& rom, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ARM: ldr rN, [pc, #offset] reading the pool word `slot`.
std::uint32_t ldr_from_pool(unsigned reg, std::size_t at, unsigned slot) {
  const std::size_t offset = POOL + 4 * slot - (at + 8);
  return 0xE59F0000u | (reg << 12) | static_cast<std::uint32_t>(offset);
}

// A 512-byte program: valid header, then at 0xC0 (not a branch: ROMs this small with a
// branch there load as multiboot images) r0-r3 from the pool, the SWI, and back again.
Bytes program(unsigned swi, const std::array<std::uint32_t, 4>& args) {
  Bytes rom(ROM_SIZE, 0);
  put32(rom, 0, 0xEA00002E);  // b 0xC0
  const char title[] = "BIOS CALLS";
  for (std::size_t i = 0; i + 1 < sizeof title; ++i) rom[0xA0 + i] = static_cast<std::uint8_t>(title[i]);
  const char code[] = "QBCL01";
  for (std::size_t i = 0; i + 1 < sizeof code; ++i) rom[0xAC + i] = static_cast<std::uint8_t>(code[i]);
  rom[0xB2] = 0x96;
  unsigned sum = 0;
  for (std::size_t i = 0xA0; i < 0xBD; ++i) sum += rom[i];
  rom[0xBD] = static_cast<std::uint8_t>(-(sum + 0x19));

  std::size_t at = CODE;
  for (unsigned reg = 0; reg < 4; ++reg, at += 4) put32(rom, at, ldr_from_pool(reg, at, reg));
  put32(rom, at, 0xEF000000u | (swi << 16));
  at += 4;
  put32(rom, at, 0xEAFFFFF9u);  // b CODE: load the arguments again and call again
  for (unsigned i = 0; i < 4; ++i) put32(rom, POOL + 4 * i, args[i]);

  // Data the arguments may point at: a compressed-data header of 0xFFFFFF bytes (8-bit
  // Huffman symbols, tree size 0), then a BitUnPack description of 0xFFFF bytes of
  // 1-bit values unpacked to 32 bits.
  put32(rom, DATA, 0xFFFFFF28);
  put32(rom, DATA + 0x10, 0x2001FFFF);
  put32(rom, DATA + 0x14, 0x80000001);
  return rom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROM...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string from = argv[i];
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(folder + "/" + from.substr(from.find_last_of('/') + 1), std::ios::binary | std::ios::trunc);
    if (!(out << in.rdbuf())) {
      std::fprintf(stderr, "could not copy %s\n", from.c_str());
      return 1;
    }
  }
  const std::uint32_t data = ROM_BASE + DATA, info = ROM_BASE + DATA + 0x10;
  // Sources in the ROM, in zeroed work RAM and in VRAM; destinations in every writable
  // memory; counts at their largest, as signed values too.
  const std::array<std::uint32_t, 4> argument_sets[] = {
      {data, 0x06000000, 0xFFFFFFFF, 2},
      {data, 0x02000000, info, 0xFFFFFFFF},
      {0x02000000, 0x03000000, 0x7FFFFFFF, 0x80000000},
      {0x06000000, 0x02000000, 0x80000000, 0xFFFFFFFE},
      {0x08000000, 0x07000000, 0x0001FFFF, 0x00000008},
      {0xFFFFFFFF, 0x80000000, 0x0000FFFF, 0x7FFFFFFF},
  };
  int written = 0;
  for (unsigned swi = 0; swi <= 0x2A; ++swi) {
    for (const auto& args : argument_sets) {
      const Bytes rom = program(swi, args);
      char name[40];
      std::snprintf(name, sizeof name, "/bios-%02X-%d", swi, written++ % 6);
      std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
      if (!out) {
        std::fprintf(stderr, "could not write %s%s\n", folder.c_str(), name);
        return 1;
      }
    }
  }
  return 0;
}
