#pragma once
// The cartridge's fixed fields, read in one place: the 32 bytes that open the header
// record and the gzip magic that tells a compressed file.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "little_endian.h"
#include "quilm/codec/codec.h"

namespace quilm {

inline constexpr std::size_t HEADER_BYTES = 32;

// Whether the four bytes at `p` are the cartridge signature "QILM".
inline bool is_cartridge_signature(const std::uint8_t* p) { return std::memcmp(p, "QILM", 4) == 0; }

// A file whose first two bytes are the gzip magic is gzip; any other is FASTA text.
inline bool is_gzip(ByteView file) { return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B; }

struct CartridgeHeader {
  std::uint8_t version;
  std::uint8_t compression;
  std::uint32_t rom_size;
  std::uint32_t count;
  Md5Digest rom_md5;
};

// The header from the first HEADER_BYTES bytes of the header record.
inline CartridgeHeader read_cartridge_header(const std::uint8_t* head) {
  CartridgeHeader header{};
  header.version = head[4];
  header.compression = head[5];
  header.rom_size = load_le32(head + 8);
  header.count = load_le32(head + 12);
  std::copy(head + 16, head + 32, header.rom_md5.begin());
  return header;
}

}  // namespace quilm
