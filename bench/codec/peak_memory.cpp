// Peak memory of decoding the 32 MiB gzip benchmark cartridge. The cartridge is written
// to a temporary file, then a fresh process (this program again) reads it as the console
// does and decodes it, so the peak it reports holds nothing of the writing. It also
// times the decoding there, where every page the decoder touches is a fresh one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fixtures.h"
#include "quilm/codec/huge_pages.h"

namespace {

// The high-water mark of this process's resident memory, in KiB.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The console's loader: a buffer of the file's size plus one byte, then reads to the end.
bool read_like_the_console(const char* path, quilm::Bytes& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  close(fd);
  return true;
}

int decode_file(const char* path) {
  quilm::Bytes file;
  if (!read_like_the_console(path, file)) return 1;
  long before = peak_rss_kib();
  const auto start = std::chrono::steady_clock::now();
  auto rom = quilm::decode_cartridge(file);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  long after = peak_rss_kib();
  if (!rom.ok()) {
    std::fprintf(stderr, "decode failed: %s\n", rom.error().message().c_str());
    return 1;
  }
  const double file_mib = file.size() / 1048576.0;
  const double rom_mib = rom.value().size() / 1048576.0;
  std::printf("file %.1f MiB, ROM %.1f MiB\n", file_mib, rom_mib);
  std::printf("peak RSS before decoding (file read): %.1f MiB\n", before / 1024.0);
  std::printf("peak RSS of the decoding process:     %.1f MiB\n", after / 1024.0);
  std::printf("  / (file + ROM) (goal <= 1.5):        %.2f\n", after / 1024.0 / (file_mib + rom_mib));
  std::printf("decoding time in this fresh process:  %.1f ms\n", ms);
  return 0;
}

void benchmark_keep(void* p) { asm volatile("" : : "r"(p) : "memory"); }

// What a fresh process pays to touch a ROM-sized buffer for the first time, with and
// without huge pages advised for it: the decoder's ROM buffer is one.
int touch_rom_sized(bool huge) {
  const std::size_t size = quilm::MAX_ROM_BYTES;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<std::uint8_t[]> rom(new std::uint8_t[size]);  // not zero-filled
  if (huge) quilm::memory::advise_huge_pages(rom.get(), size);
  for (std::size_t at = 0; at < size; at += 4096) rom[at] = 1;
  benchmark_keep(rom.get());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("first touch of a 32 MiB buffer in a fresh process, %s: %.1f ms\n",
              huge ? "huge pages advised" : "4 KiB pages      ", ms);
  return 0;
}

int run_child(char** argv, const char* mode, const char* arg) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", argv[0], mode, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") return decode_file(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--touch") return touch_rom_sized(std::string(argv[2]) == "huge");
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s\n", argv[0]);
    return 2;
  }
  char path[] = "/tmp/quilm-peak-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  {
    quilm::bench::CartridgeFixture f = quilm::bench::make_fixture(32u << 20);
    std::size_t at = 0;
    while (at < f.gz.size()) {
      ssize_t n = write(fd, f.gz.data() + at, f.gz.size() - at);
      if (n <= 0) return 1;
      at += static_cast<std::size_t>(n);
    }
    std::printf("32 MiB ROM, gzip cartridge of %.1f MiB (text %.1f MiB)\n", f.gz.size() / 1048576.0,
                f.text.size() / 1048576.0);
  }
  close(fd);
  const int status = run_child(argv, "--decode", path);
  unlink(path);
  for (int i = 0; i < 3; ++i) {
    run_child(argv, "--touch", "small");
    run_child(argv, "--touch", "huge");
  }
  return status;
}
