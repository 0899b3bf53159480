/*
 * Checks inspect_rom_header on synthetic cartridge images: the title and game code it reads, and
 * the size and signature checks that refuse a file. Also checks how clean_header_text reduces a
 * raw 12-byte field to text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quilm/codec/codec.h"

namespace quilm {
namespace {

// Fills the image with 0xEE. Only when it can hold a header, it zeroes 16 bytes from 0xA0 so a
// short title or code is NUL padded, copies at most 12 title bytes to 0xA0 and 4 code bytes to
// 0xAC, and stores fixed at 0xB2. The default passes the signature check and 0x00 fails it.
Bytes rom_with(std::size_t size, std::string_view title, std::string_view code, std::uint8_t fixed = 0x96) {
  Bytes rom(size, 0xEE);
  if (size >= 192) {
    std::memset(rom.data() + 0xA0, 0, 16);
    std::memcpy(rom.data() + 0xA0, title.data(), std::min<std::size_t>(title.size(), 12));
    std::memcpy(rom.data() + 0xAC, code.data(), std::min<std::size_t>(code.size(), 4));
    rom[0xB2] = fixed;
  }
  return rom;
}

TEST(RomHeaderTest, ReadsTitleAndGameCode) {
  const auto info = inspect_rom_header(rom_with(192, "POKEMON EMER", "BPEE"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value(), (RomInfo{"POKEMON EMER", "BPEE"}));
}

TEST(RomHeaderTest, RefusesWhatIsNoGbaRom) {
  struct Case {
    Bytes rom;
    const char* message;
  };
  Bytes too_large = rom_with(MAX_ROM_BYTES + 1, "A", "B", 0x00);  // size is tested before the signature
  const Case cases[] = {
      {Bytes{}, "not a GBA ROM: file is smaller than a cartridge header"},
      {rom_with(191, "", ""), "not a GBA ROM: file is smaller than a cartridge header"},
      {std::move(too_large), "not a GBA ROM: file is larger than 32 MiB"},
      {rom_with(192, "A", "B", 0x00), "not a GBA ROM: missing the cartridge header signature"},
  };
  for (const auto& c : cases) {
    const auto info = inspect_rom_header(c.rom);
    ASSERT_FALSE(info) << c.message;
    EXPECT_EQ(info.error().message(), c.message);
  }
  // An image of exactly MAX_ROM_BYTES is accepted, so the size limit is inclusive.
  EXPECT_TRUE(inspect_rom_header(rom_with(MAX_ROM_BYTES, "A", "B")));
}

TEST(RomHeaderTest, CleansHeaderTexts) {
  using namespace std::string_literals;
  // The s suffix keeps embedded NULs inside the std::string. The literals around \x01 and \xE9 are
  // split because a hex escape would otherwise swallow the following C and D as hex digits.
  const std::pair<std::string, std::string> cases[] = {
      {"ABC\0\0\0\0\0\0\0\0\0"s, "ABC"},
      {"AB\0CD\0\0\0\0\0\0\0"s, "AB"},              // the text ends at the first NUL
      {"AB\x01" "CD\0\0\0\0\0\0\0"s, "ABCD"},       // unprintable bytes are dropped
      {"AB\xE9" "CD\0\0\0\0\0\0\0"s, "ABCD"},
      {"  A B   \0\0\0\0"s, "A B"},                 // spaces trimmed at both ends only
      {"            "s, ""},
      {std::string(12, '\0'), ""},
      {"ABCDEFGHIJKL"s, "ABCDEFGHIJKL"},            // no NUL at all
      {"\x7F~ }\0\0\0\0\0\0\0\0"s, "~ }"},
  };
  for (const auto& [field, cleaned] : cases) {
    const ByteView view(reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
    EXPECT_EQ(clean_header_text(view), cleaned);
  }
  // Game codes keep their case.
  EXPECT_EQ(inspect_rom_header(rom_with(192, "t", "ab1z")).value(), (RomInfo{"t", "ab1z"}));
}

}  // namespace
}  // namespace quilm
