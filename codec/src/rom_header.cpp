// Title and game code from the cartridge header of a GBA ROM.
#include "quilm/codec/codec.h"

namespace quilm {

namespace {

constexpr std::size_t GBA_HEADER_BYTES = 192;
constexpr std::size_t TITLE_OFFSET = 0xA0;
constexpr std::size_t TITLE_BYTES = 12;
constexpr std::size_t GAME_CODE_OFFSET = 0xAC;
constexpr std::size_t GAME_CODE_BYTES = 4;
constexpr std::size_t FIXED_VALUE_OFFSET = 0xB2;
constexpr std::uint8_t FIXED_VALUE = 0x96;

}  // namespace

// The printable ASCII of a header text field up to its first NUL, trimmed of spaces at
// both ends. Unprintable bytes are dropped without ending the text.
std::string clean_header_text(ByteView field) {
  std::string text;
  for (std::uint8_t byte : field) {
    if (byte == 0x00) break;
    if (byte >= 0x20 && byte <= 0x7E) text += static_cast<char>(byte);
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

CodecResult<RomInfo> inspect_rom_header(ByteView rom) {
  if (rom.size() < GBA_HEADER_BYTES)
    return Failure{CartridgeError::not_gba_rom("file is smaller than a cartridge header")};
  if (rom.size() > MAX_ROM_BYTES) return Failure{CartridgeError::not_gba_rom("file is larger than 32 MiB")};
  if (rom[FIXED_VALUE_OFFSET] != FIXED_VALUE)
    return Failure{CartridgeError::not_gba_rom("missing the cartridge header signature")};
  return RomInfo{
      .title = clean_header_text(rom.subspan(TITLE_OFFSET, TITLE_BYTES)),
      .game_code = clean_header_text(rom.subspan(GAME_CODE_OFFSET, GAME_CODE_BYTES)),
  };
}

}  // namespace quilm
