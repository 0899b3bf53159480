// The owning handle over the real core, and the messages of the load road's failures.
#include "console/emulator/core_handle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "console/emulator/load_error.h"
#include "console/platform/io_error.h"
#include "core_test_support.h"
#include "key_colours.h"
#include "quilm/codec/cartridge_error.h"

namespace quilm::core_test {
namespace {

// Aborts the whole test program when the core will not start, after recording the error's message,
// so callers get a running handle without checking for one.
CoreHandle must_start(const std::vector<std::uint8_t>& rom,
                      const std::optional<std::filesystem::path>& save_path = std::nullopt) {
  auto result = create_core(rom, save_path);
  if (!result.ok()) {
    ADD_FAILURE() << result.error().message();
    std::abort();
  }
  return std::move(result).value();
}

// The scratch buffer holds 4096 values, so each read asks for at most 2048 stereo frames. Each
// frame's sound is drained right after the frame, as the console does.
void run(CoreHandle& core, int frames, std::uint32_t keys = 0) {
  std::array<std::int16_t, 4096> scratch;
  for (int i = 0; i < frames; ++i) {
    core.run_frame(keys);
    core.read_audio(scratch, 48000);
  }
}

// True only when every pixel's low 24 bits equal the key colour for keys; the top byte of each
// pixel is ignored.
bool shows(const CoreHandle& core, std::uint32_t keys) {
  for (std::uint32_t p : core.frame_pixels()) {
    if ((p & 0xFFFFFF) != test_roms::key_colour_rgb(keys)) return false;
  }
  return true;
}

TEST(CreateCore, RefusedBytesBecomeLoadErrors) {
  TempDir dir;
  const std::vector<std::uint8_t> not_gba(4096, 0x11);
  // Byte 3 is 0x11, not the 0xEA of an ARM branch, so the core refuses the bytes. A refused ROM
  // never opens its save, so no file appears.
  auto refused = create_core(not_gba, dir / "game.sav");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().is<LoadError::NotGbaProgram>());
  EXPECT_FALSE(std::filesystem::exists(dir / "game.sav"));

  // Empty input with no save path maps to the same NotGbaProgram variant, not to CoreFailed.
  auto empty = create_core({}, std::nullopt);
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(empty.error().is<LoadError::NotGbaProgram>());
}

TEST(CreateCore, SavePathMustBeUtf8WithoutNul) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    bool save_file_opened;
  } cases[] = {
      {"plain", "game.sav", true},
      {"UTF-8", "j\xC3\xA9u \xE2\x9C\x93.sav", true},
      {"not UTF-8", "j\xE9u.sav", false},
      {"surrogate encoded as UTF-8", "\xED\xA0\x80.sav", false},
      {"embedded NUL", std::string("game.sav\0.x", 11), false},
  };
  // Each case removes the files it made in the loop below, so every case starts in an empty
  // directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / c.file;
    {
      // must_start aborts on failure, so reaching the next line shows that a path that cannot be
      // used still lets the game start, just without a battery save.
      CoreHandle core = must_start(key_colours_rom(), path);
      run(core, 3, 1u << 3);
      EXPECT_TRUE(shows(core, 1u << 3)) << "the game runs either way";
    }
    // With a path that cannot be handed to the core, no file is made at all: neither
    // under the name nor under the part before the NUL.
    std::size_t files = 0;
    // A file that exists must carry exactly the case's name and the 32 KiB that the program's SRAM
    // grows to. Removing it keeps the next case's count honest.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      ++files;
      EXPECT_EQ(utf8_path(entry.path().filename()), c.file);
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 32768u);
      std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(files, c.save_file_opened ? 1u : 0u);
  }
}

TEST(CoreHandle, FrameSoundAndStateThroughTheHandle) {
  CoreHandle core = must_start(key_colours_rom(), std::nullopt);
  run(core, 2);
  core.run_frame(1u << 0);
  EXPECT_TRUE(shows(core, 1u << 0));

  // read_audio asks for half the buffer's length in stereo frames.
  core.run_frame(0);
  // An odd length of 201 values gives 201 / 2 = 100 stereo frames, so 200 values are written and
  // index 200 keeps its fill.
  std::array<std::int16_t, 201> odd;
  odd.fill(0x5A5A);
  EXPECT_EQ(core.read_audio(odd, 48000), 100u);
  EXPECT_EQ(odd[200], 0x5A5A);

  ASSERT_EQ(core.state_size(), 397312u);
  std::optional<std::vector<std::uint8_t>> state = capture_state(core);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->size(), 397312u);
  EXPECT_TRUE(core.load_state(*state));

  // A state one byte short or long is never handed to the core.
  std::vector<std::uint8_t> shorter(state->begin(), state->end() - 1);
  std::vector<std::uint8_t> longer = *state;
  longer.push_back(0);
  EXPECT_FALSE(core.load_state(shorter));
  EXPECT_FALSE(core.load_state(longer));
}

TEST(CoreHandle, MovedHandleFreesOnceAndWritesTheSaveBack) {
  TempDir dir;
  const auto save = dir / "game.sav";
  {
    CoreHandle first = must_start(key_colours_rom(), save);
    // After the move, first holds no context, so its destructor frees nothing. Only the handle
    // that finally owns the game writes the save.
    CoreHandle moved = std::move(first);
    run(moved, 2);
    CoreHandle other = must_start(key_colours_rom(), std::nullopt);
    other = std::move(moved);  // frees other's context, takes the running game
    run(other, 1, 1u << 9);
    EXPECT_TRUE(shows(other, 1u << 9));
  }
  // The file is read after the scope closes because the save is written back only when the last
  // owner frees the context.
  std::vector<std::uint8_t> bytes = read_bytes(save);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), test_roms::SRAM_TAG);
}

TEST(LoadErrorMessage, EachVariantAsTheUserReadsIt) {
  struct Case {
    LoadError error;
    std::string message;
  } cases[] = {
      {LoadError(LoadError::NotFasta{}),
       "this console only reads FASTA genomic files (.fasta, .fa, .fna, optionally .gz)"},
      {LoadError(LoadError::Read{"/games/missing.fa", IoError::from_errno(ENOENT)}),
       "could not read /games/missing.fa: No such file or directory (os error 2)"},
      {LoadError(LoadError::Read{"/games/big.fa", IoError::from_errno(ENOMEM)}),
       "could not read /games/big.fa: Cannot allocate memory (os error 12)"},
      {LoadError(LoadError::Read{"/g\xE9m\xF0\x9F/\xC3\xA9.fa", IoError::from_errno(EISDIR)}),
       "could not read /g\xEF\xBF\xBDm\xEF\xBF\xBD/\xC3\xA9.fa: Is a directory (os error 21)"},
      {LoadError(LoadError::NotGbaProgram{}), "the sequence decoded correctly, but it is not a GBA program"},
      {LoadError(LoadError::CoreFailed{}), "the emulation core failed to start"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    // The overload with a string argument appends to what the string already holds; it does not
    // replace it.
    std::string sink = "prefix: ";
    c.error.message(sink);
    EXPECT_EQ(sink, "prefix: " + c.message);
  }

  // A codec failure reads exactly as the codec words it.
  const CartridgeError codec = CartridgeError::checksum_mismatch();
  // The Codec variant adds no prefix of its own.
  EXPECT_EQ(LoadError(LoadError::Codec{codec}).message(), codec.message());
}

TEST(LoadErrorMessage, InvalidUtf8InThePathBecomesReplacementCharacters) {
  // One U+FFFD per maximal ill-formed piece, as lossy UTF-8 decoding does it.
  const std::string r = "\xEF\xBF\xBD";
  // Lead byte 0xC0 can never start a sequence, and 0xED followed by 0xA0 or 0xF4 followed by 0x90
  // is out of range. In those cases the piece ends at once, and each following byte counts alone.
  // A valid prefix that is cut short, such as 0xE2 0x82, counts as one piece.
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"a\x80z", "a" + r + "z"},                     // lone continuation byte
      {"a\xC3z", "a" + r + "z"},                     // truncated two-byte sequence
      {"a\xE2\x82z", "a" + r + "z"},                 // truncated three-byte sequence: one
      {"a\xC0\xAFz", "a" + r + r + "z"},             // overlong: two
      {"a\xED\xA0\x80z", "a" + r + r + r + "z"},     // surrogate: three
      {"a\xF4\x90\x80\x80z", "a" + r + r + r + r + "z"},  // above U+10FFFF
      {"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},  // valid four-byte sequence
      {"end\xE2\x82", "end" + r},
  };
  // Every case goes through a Read error with ENOENT, so only the path part of the message
  // changes.
  for (const Case& c : cases) {
    std::string text = LoadError(LoadError::Read{c.path, IoError::from_errno(ENOENT)}).message();
    EXPECT_EQ(text, "could not read " + c.shown + ": No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace quilm::core_test
