// Loading a cartridge path into ROM bytes, on the loader thread and through the channel.
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "app_harness.h"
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
