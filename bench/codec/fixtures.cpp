/*
 * Builds the benchmark cartridges: machine_code gathers the first bytes of this machine's shared
 * libraries in sorted path order, and make_fixture writes them as a plain cartridge and one gzip
 * member of it.
 */
#include "fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/cartridge_writer.h"

namespace quilm::bench {

Bytes machine_code(std::size_t size) {
  namespace fs = std::filesystem;
  std::vector<fs::path> libraries;
  for (const auto& entry : fs::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
    const std::string name = entry.path().filename().string();
    // Symlinks are skipped so each library counts once, not again through its version links.
    if (entry.is_regular_file() && !entry.is_symlink() && name.find(".so") != std::string::npos) {
      libraries.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting keeps the ROM the same across runs on one machine.
  std::sort(libraries.begin(), libraries.end());
  Bytes out;
  out.reserve(size);
  for (const auto& path : libraries) {
    if (out.size() >= size) break;
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last file read is cut so the ROM ends at exactly `size` bytes.
    out.insert(out.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), size - out.size())));
  }
  if (out.size() < size) throw std::runtime_error("not enough shared libraries for a benchmark ROM");
  return out;
}

CartridgeFixture make_fixture(std::size_t rom_size) {
  CartridgeFixture f;
  f.rom = machine_code(rom_size);
  f.text = test::cartridge_v1(f.rom, false, {.line_width = 60});
  // Level 3 is ISA-L's densest, closest to what gzip itself writes.
  f.gz = test::gzip_member(f.text, {.level = 3});
  return f;
}

}  // namespace quilm::bench
