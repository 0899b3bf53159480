#pragma once
// stb_truetype, which rasterises the atlas, takes a font's bytes without their length and
// trusts every offset in them: a file cut short or damaged would be read past its end. A
// font is handed to it only once the parts it reads are known to lie inside the bytes.
#include <optional>
#include <span>

namespace quilm {

// Where face `index` of a font file or collection starts, when its table directory and the
// tables the rasteriser reads (character map, header, metrics, glyph locations and outlines
// or CFF data, glyph count) lie inside the bytes; absent otherwise.
std::optional<int> checked_face_offset(std::span<const unsigned char> font, int index);

}  // namespace quilm
