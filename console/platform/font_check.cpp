#include "console/platform/font_check.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace quilm {
namespace {

// The file's bytes with reads that stay inside them; every check below is a range check
// before a read.
class Bytes {
 public:
  explicit Bytes(std::span<const unsigned char> data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  // Whether [offset, offset + length) lies inside.
  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  std::uint32_t u16(std::size_t at) const { return (std::uint32_t{data_[at]} << 8) | data_[at + 1]; }
  std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  bool tag_is(std::size_t at, const char* tag) const { return std::memcmp(data_.data() + at, tag, 4) == 0; }

 private:
  std::span<const unsigned char> data_;
};

struct Table {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool present = false;
};

// As the rasteriser looks a table up: the first record with the tag. A table it would read
// must lie inside the file.
bool find_table(const Bytes& font, std::size_t face, const char* tag, Table& table) {
  const std::uint32_t count = font.u16(face + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t record = face + 12 + 16 * std::size_t{i};
    if (!font.tag_is(record, tag)) continue;
    table = Table{font.u32(record + 8), font.u32(record + 12), true};
    return font.holds(table.offset, table.length);
  }
  return true;
}

// The character map subtables the rasteriser reads letters from: their header and arrays
// inside the map, and format 4's binary search inside its segments.
bool subtable_fits(const Bytes& font, const Table& cmap, std::uint32_t offset) {
  const auto inside = [&](std::uint64_t at, std::uint64_t length) {
    return at <= cmap.length && length <= cmap.length - at;
  };
  if (!inside(offset, 4)) return false;
  const std::size_t at = std::size_t{cmap.offset} + offset;
  switch (font.u16(at)) {
    case 0:
      return inside(offset, 6 + 256) && font.u16(at + 2) <= cmap.length - offset;
    case 4: {
      if (!inside(offset, 14)) return false;
      const std::uint32_t segments = font.u16(at + 6) >> 1;
      const std::uint32_t search_range = font.u16(at + 8) >> 1;
      const std::uint32_t range_shift = font.u16(at + 12) >> 1;
      return inside(offset, 16 + 8 * std::uint64_t{segments}) && search_range <= segments &&
             range_shift <= segments && font.u16(at + 10) <= 16;
    }
    case 6:
      return inside(offset, 10) && inside(offset, 10 + 2 * std::uint64_t{font.u16(at + 8)});
    case 12:
    case 13:
      return inside(offset, 16) && inside(offset, 16 + 12 * std::uint64_t{font.u32(at + 12)});
    default:
      return true;  // formats the rasteriser does not read
  }
}

bool is_sfnt(const Bytes& font, std::size_t at) {
  static constexpr unsigned char TRUETYPE[4] = {0, 1, 0, 0};
  return font.tag_is(at, "1\0\0\0") || font.tag_is(at, "typ1") || font.tag_is(at, "OTTO") ||
         font.tag_is(at, reinterpret_cast<const char*>(TRUETYPE)) || font.tag_is(at, "true");
}

}  // namespace

std::optional<int> checked_face_offset(std::span<const unsigned char> data, int index) {
  const Bytes font(data);
  if (index < 0 || font.size() < 12 || font.size() > INT_MAX) return std::nullopt;

  std::size_t face = 0;
  if (font.tag_is(0, "ttcf")) {
    const std::uint32_t version = font.u32(4);
    if (version != 0x00010000 && version != 0x00020000) return std::nullopt;
    if (static_cast<std::uint32_t>(index) >= font.u32(8) || !font.holds(12, 4 * (static_cast<std::uint64_t>(index) + 1))) {
      return std::nullopt;
    }
    face = font.u32(12 + 4 * std::size_t(index));
  } else if (index != 0) {
    return std::nullopt;
  }
  if (!font.holds(face, 12) || !is_sfnt(font, face) || !font.holds(face, 12 + 16 * std::uint64_t{font.u16(face + 4)})) {
    return std::nullopt;
  }

  Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff;
  for (auto [tag, table] : {std::pair{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
                            {"maxp", &maxp}, {"loca", &loca}, {"glyf", &glyf}, {"CFF ", &cff}}) {
    if (!find_table(font, face, tag, *table)) return std::nullopt;
  }
  // The fields read from the fixed tables; without a glyph count the rasteriser assumes the
  // largest, so one is required here.
  if (!cmap.present || cmap.length < 4 || !head.present || head.length < 54 || !hhea.present ||
      hhea.length < 36 || !hmtx.present || !maxp.present || maxp.length < 6) {
    return std::nullopt;
  }
  const std::uint32_t glyphs = font.u16(maxp.offset + 4);
  const std::uint32_t long_metrics = font.u16(hhea.offset + 34);
  if (long_metrics == 0 ||
      std::uint64_t{hmtx.length} < 4 * std::uint64_t{long_metrics} + 2 * std::uint64_t{glyphs > long_metrics ? glyphs - long_metrics : 0}) {
    return std::nullopt;
  }

  const std::uint32_t maps = font.u16(cmap.offset + 2);
  if (4 + 8 * std::uint64_t{maps} > cmap.length) return std::nullopt;
  for (std::uint32_t i = 0; i < maps; ++i) {
    if (!subtable_fits(font, cmap, font.u32(cmap.offset + 4 + 8 * std::size_t{i} + 4))) return std::nullopt;
  }

  if (glyf.present) {
    // Every glyph's place in the outlines lies inside them.
    const std::uint32_t format = font.u16(head.offset + 50);
    if (!loca.present || format > 1) return std::nullopt;
    const std::uint64_t width = format == 0 ? 2 : 4;
    if (loca.length < width * (std::uint64_t{glyphs} + 1)) return std::nullopt;
    for (std::uint32_t g = 0; g <= glyphs; ++g) {
      const std::size_t at = loca.offset + width * g;
      const std::uint64_t place = format == 0 ? 2 * std::uint64_t{font.u16(at)} : font.u32(at);
      if (place > glyf.length) return std::nullopt;
    }
  } else if (!cff.present) {
    return std::nullopt;
  }
  return static_cast<int>(face);
}

}  // namespace quilm
