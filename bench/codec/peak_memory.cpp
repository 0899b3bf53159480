// Peak memory of decoding the 32 MiB gzip benchmark cartridge. The cartridge is written
// to a temporary file, then a fresh process (this program again) reads and decodes it,
// so the peak it reports holds nothing of the writing.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures.h"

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

int decode_file(const char* path) {
  quilm::Bytes file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  long before = peak_rss_kib();
  auto rom = quilm::decode_cartridge(file);
  long after = peak_rss_kib();
  if (!rom.ok()) {
    std::fprintf(stderr, "decode failed: %s\n", rom.error().message().c_str());
    return 1;
  }
  std::printf("file %.1f MiB, ROM %.1f MiB\n", file.size() / 1048576.0, rom.value().size() / 1048576.0);
  std::printf("peak RSS before decoding (file read): %.1f MiB\n", before / 1024.0);
  std::printf("peak RSS of the decoding process:     %.1f MiB\n", after / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") return decode_file(argv[2]);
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
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", argv[0], "--decode", path, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  unlink(path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
