// quilm-make-cartridge: writes a GBA ROM file as a DNA cartridge.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/cartridge_writer.h"

namespace {

constexpr const char* USAGE =
    "usage: quilm-make-cartridge [options] ROM.gba CARTRIDGE.fasta[.gz]\n"
    "  --version 1|2     cartridge version (default 1)\n"
    "  --zstd            compress the payloads with zstd (default: stored)\n"
    "  --gzip            gzip the FASTA text (default when the output name ends in .gz)\n"
    "  --line-width N    letters per sequence line, 0 for one line per record (default 60)\n"
    "  --seed N          seed of the version 2 chromosome layout (default 1)\n";

int fail(const std::string& what) {
  std::fprintf(stderr, "quilm-make-cartridge: %s\n", what.c_str());
  return 1;
}

// Accepts only a whole base-10 string: errno catches overflow, end != text rejects an empty string
// and *end == '\0' rejects trailing characters.
bool parse_number(const char* text, unsigned long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quilm::test;
  int version = 1;
  bool zstd = false;
  bool gzip_text = false;
  FastaStyle style;
  V2Options layout;
  std::string paths[2];
  int path_count = 0;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value; at the last argument it fails without
    // advancing.
    auto number = [&](unsigned long long& out) {
      return i + 1 < argc && parse_number(argv[++i], out);
    };
    unsigned long long n = 0;
    if (arg == "--version") {
      if (!number(n) || (n != 1 && n != 2)) return fail("--version takes 1 or 2");
      version = static_cast<int>(n);
    } else if (arg == "--zstd") {
      zstd = true;
    } else if (arg == "--gzip") {
      gzip_text = true;
    } else if (arg == "--line-width") {
      if (!number(n)) return fail("--line-width takes a number");
      style.line_width = static_cast<std::size_t>(n);
    } else if (arg == "--seed") {
      if (!number(n)) return fail("--seed takes a number");
      layout.seed = n;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (path_count < 2 && !(arg.size() > 1 && arg[0] == '-')) {
      paths[path_count++] = arg;
    } else {
      std::fputs(USAGE, stderr);
      return 2;
    }
  }
  if (path_count != 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // An output name ending in .gz turns on gzip even without --gzip; the length check requires at
  // least one character before the suffix.
  if (paths[1].size() > 3 && paths[1].compare(paths[1].size() - 3, 3, ".gz") == 0) gzip_text = true;

  std::ifstream in(paths[0], std::ios::binary);
  if (!in) return fail(paths[0] + ": " + std::strerror(errno));
  Bytes rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Refused above quilm::MAX_ROM_BYTES before anything is encoded.
  if (rom.size() > quilm::MAX_ROM_BYTES) return fail(paths[0] + ": a ROM holds at most 32 MiB");

  // --zstd compresses every chromosome in version 2; the seed and this setting matter only when
  // version 2 is written.
  layout.compression = zstd ? Compression::Zstd : Compression::Stored;
  Bytes file = version == 1 ? cartridge_v1(rom, zstd, style) : cartridge_v2(rom, layout, style);
  // The whole FASTA text becomes one gzip member.
  if (gzip_text) file = gzip(file);

  std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
  if (!out) return fail(paths[1] + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Closing before the check lets a failed final flush report as a write failure.
  out.close();
  if (!out) return fail(paths[1] + ": write failed");
  return 0;
}
