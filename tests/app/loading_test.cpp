// Loading a cartridge path into ROM bytes, on the loader thread and through the channel.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "app_harness.h"
#include "console/platform/file_io.h"
#include "console/platform/read_to_end.h"
#include "tests/support/cartridge_writer.h"

namespace quilm::app_test {
namespace {

std::string message_of(const LoadResult& result) {
  EXPECT_FALSE(result.ok());
  return result.ok() ? std::string() : result.error().message();
}

const std::string NOT_FASTA = "this console only reads FASTA genomic files (.fasta, .fa, .fna, optionally .gz)";

TEST(CartridgeName, OnlyTheFileNameEndingDecides) {
  TempDir dir;
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"game.fasta", true},     {"game.fa", true},         {"game.fna", true},
      {"game.fasta.gz", true},  {"game.fa.gz", true},      {"game.fna.gz", true},
      {"GAME.FASTA.GZ", true},  {"game.Fa", true},         {"game.fNa.Gz", true},
      {".fa", true},            {".fasta", true},          {"game.gz", false},
      {"game.fasta.bak", false}, {"game.fastq", false},    {"game.fa.zip", false},
      {"game", false},          {"game.fa.gz.gz", false},  {"game.fasta ", false},
      {"game\xff.fasta", false}, {"game\xc3\xa9.fa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the files exists: a name that passes fails on the read instead.
    LoadResult result = load_cartridge(dir / c.name);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().is<LoadError::Read>(), c.accepted) << result.error().message();
    EXPECT_EQ(result.error().is<LoadError::NotFasta>(), !c.accepted);
  }
}

TEST(CartridgeName, PathsWithoutAFileNameAreRefused) {
  for (const char* path : {"", "/", "//", ".", "./", "games/..", "games/../", "a.fasta/.."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(message_of(load_cartridge(path)), NOT_FASTA);
  }
  // Trailing separators and "." do not hide the name; the folders are never tested.
  EXPECT_EQ(cartridge_file_name("dir.txt/game.fa//"), "game.fa");
  EXPECT_EQ(cartridge_file_name("game.fa/."), "game.fa");
  EXPECT_EQ(cartridge_file_name("/x.zip/y.fna"), "y.fna");
}

TEST(LoadCartridge, ReadFailuresNameThePathAndTheSystemError) {
  TempDir dir;
  const auto missing = dir / "missing.fasta";
  EXPECT_EQ(message_of(load_cartridge(missing)),
            "could not read " + missing.string() + ": No such file or directory (os error 2)");

  // A folder name that is not UTF-8 is shown with a replacement character.
  EXPECT_EQ(message_of(load_cartridge(dir / "b\xff" "d" / "game.fa")),
            "could not read " + dir.path().string() + "/b\xef\xbf\xbd" "d/game.fa: No such file or directory (os error 2)");

  const auto folder = dir / "folder.fasta";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(message_of(load_cartridge(folder)),
            "could not read " + folder.string() + ": Is a directory (os error 21)");
}

TEST(LoadCartridge, DecodesByContentNotByEnding) {
  TempDir dir;
  const Bytes rom = key_colours_rom();
  const Bytes text = test::cartridge_v1(rom, false);
  // Plain text behind a .gz ending, and gzip behind a plain ending.
  write_file(dir / "plain.fasta.gz", text);
  write_file(dir / "packed.fa", test::gzip(text));
  for (const char* name : {"plain.fasta.gz", "packed.fa"}) {
    SCOPED_TRACE(name);
    LoadResult result = load_cartridge(dir / name);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value(), rom);
  }
}

TEST(LoadCartridge, CodecFailuresCarryTheCodecMessageAlone) {
  TempDir dir;
  const Bytes junk = test::to_bytes(">header\nNOT DNA AT ALL\n");
  write_file(dir / "junk.fa", junk);
  CodecResult<Bytes> direct = decode_cartridge(junk);
  ASSERT_FALSE(direct.ok());
  LoadResult result = load_cartridge(dir / "junk.fa");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is<LoadError::Codec>());
  EXPECT_EQ(result.error().message(), direct.error().message());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif

TEST(LoadCartridge, AFileTooLargeForMemoryReadsAsOutOfMemory) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  TempDir dir;
  const auto huge = dir / "huge.fasta";
  {
    write_file(huge, {});
    // Sparse: it takes no disk, but holding it needs 64 GiB.
    std::filesystem::resize_file(huge, 64ull << 30);
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [&] {
    rlimit limit{4ull << 30, 4ull << 30};
    setrlimit(RLIMIT_AS, &limit);
    LoadResult result = load_cartridge(huge);
    bool ok = !result.ok() && result.error().message() == "could not read " + huge.string() + ": out of memory";
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// A FIFO at `path` whose writer sends `piece` over and over until the reader goes away.
class EndlessFifo {
 public:
  EndlessFifo(const std::filesystem::path& path, std::string piece) {
    // The writer learns that the reader has gone from EPIPE, not from the signal.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    writer_ = std::thread([path, piece = std::move(piece)] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      std::string block;
      while (block.size() < (64u << 10)) block += piece;
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
    });
  }
  ~EndlessFifo() { writer_.join(); }

 private:
  std::thread writer_;
};

const std::string NOT_FASTA_TEXT = "not a FASTA file";
const std::string NO_CARTRIDGE = "this FASTA does not contain a QUILM cartridge";

// A file that never ends is read only as far as it can change the outcome.
TEST(LoadCartridge, AFileThatNeverEndsIsAnError) {
  TempDir dir;
  // Its first byte rules out a cartridge: the read stops there.
  const auto zero = dir / "zero.fasta";
  std::filesystem::create_symlink("/dev/zero", zero);
  EXPECT_EQ(message_of(load_cartridge(zero)), NOT_FASTA_TEXT);
  Result<BoundedRead, IoError> read = read_file_bounded(zero, {MAX_UNSIZED_FILE_BYTES, cartridge_bytes_that_matter});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().bytes.size(), 1u);
  {
    EndlessFifo fifo(dir / "zeros.fa", std::string(1, '\0'));
    EXPECT_EQ(message_of(load_cartridge(dir / "zeros.fa")), NOT_FASTA_TEXT);
  }
  // FASTA text for ever (empty lines after a header record, which the letter limit does
  // not end): the read stops after the most any cartridge file of unknown length can hold.
  {
    EndlessFifo fifo(dir / "lines.fa", ">\n");
    EXPECT_EQ(message_of(load_cartridge(dir / "lines.fa")), NO_CARTRIDGE);
  }
  {
    EndlessFifo fifo(dir / "small.fa", ">\n");
    read = read_file_bounded(dir / "small.fa", {1000, cartridge_bytes_that_matter});
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value().cut);
    EXPECT_EQ(read.value().bytes.size(), 1001u);
    EXPECT_LE(read.value().bytes.capacity(), 1001u);
  }
}

// The growing read's buffer never passes the bound, and a file with a size of its own is
// read whole even beyond it.
TEST(ReadToEnd, TheBufferStaysWithinTheBound) {
  struct Case {
    std::uint64_t size_hint;
    std::size_t file;  // bytes the file holds; SIZE_MAX: never ends
    std::uint64_t most;
    std::size_t read;
    bool cut;
  } cases[] = {
      {0, SIZE_MAX, 100, 101, true},   {0, SIZE_MAX, 1 << 20, (1 << 20) + 1, true},
      {0, 100, 100, 100, false},       {0, 101, 100, 101, true},
      {5000, 5000, 100, 5000, false},  {5000, SIZE_MAX, 100, 5001, true},
      {0, 7000, UINT64_MAX, 7000, false},
  };
  for (const Case& c : cases) {
    std::size_t served = 0;
    std::size_t largest_room = 0;
    auto read_some = [&](std::uint8_t* data, std::size_t room) -> Result<std::size_t, IoError> {
      largest_room = std::max(largest_room, room);
      const std::size_t n = std::min(room, c.file - served);
      std::memset(data, '\n', n);
      served += n;
      return n;
    };
    Result<BoundedRead, IoError> read = read_to_end(c.size_hint, read_some, ReadBound{c.most, nullptr});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().bytes.size(), c.read) << c.file << " " << c.most;
    EXPECT_EQ(read.value().cut, c.cut) << c.file << " " << c.most;
    if (c.most == UINT64_MAX) continue;
    EXPECT_LE(read.value().bytes.capacity(), std::max(c.size_hint, c.most) + 1);
    EXPECT_LE(largest_room, std::max(c.size_hint, c.most) + 1);
  }
}

TEST(LoadChannel, OneMessageAndARefusalOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_load_channel();
  EXPECT_FALSE(receiver.try_receive().has_value());
  EXPECT_FALSE(sender.send(Bytes{1, 2, 3}).has_value());
  std::optional<LoadResult> got = receiver.try_receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->value(), (Bytes{1, 2, 3}));

  auto [late_sender, dropped] = make_load_channel();
  { LoadReceiver gone = std::move(dropped); }
  std::optional<LoadResult> refused = late_sender.send(Bytes{9});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->value(), Bytes{9});
}

TEST(StartLoading, ClearsBothLinesAtOnceAndKeepsTheFirstRequest) {
  Harness h;
  TempDir dir;
  auto app = h.make_app();
  app->error = "old error";
  app->info = "old info";
  app->start_loading(dir / "first.fa", h.gui);
  EXPECT_FALSE(app->error.has_value());
  EXPECT_FALSE(app->info.has_value());
  ASSERT_TRUE(app->pending.has_value());

  // A second request while one is pending leaves no trace.
  app->error = "shown meanwhile";
  app->start_loading(dir / "second.fa", h.gui);
  EXPECT_EQ(app->pending->path, dir / "first.fa");
  EXPECT_EQ(app->error, "shown meanwhile");

  h.finish_load(*app);
  EXPECT_EQ(app->error, "could not read " + (dir / "first.fa").string() + ": No such file or directory (os error 2)");
}

TEST(StartLoading, ALoaderOutlivingTheApplicationDropsItsResult) {
  Harness h;
  TempDir dir;
  write_cartridge(dir / "game.fa", key_colours_rom());
  int seen = h.gui->repaints();
  {
    auto app = h.make_app();
    app->start_loading(dir / "game.fa", h.gui);
  }
  // The loader still finishes and asks for its repaint; nothing else happens.
  EXPECT_TRUE(h.gui->wait_for_repaint(seen));
}

}  // namespace
}  // namespace quilm::app_test
