#include "console/shell/text_fonts.h"

#include <stb_truetype.h>

#include <algorithm>
#include <utility>

#include <imgui_internal.h>

#include "console/platform/font_check.h"
#include "console/shell/shell_internal.h"

namespace quilm {
namespace {

// Letters every text may need from the first frame on: Latin with accents, typographic
// punctuation, and U+FFFD, which stands for bytes that are not UTF-8 and for letters that
// no font has.
constexpr ImWchar BASE_RANGES[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0xFFFD, 0xFFFD, 0};
// ImGui's built-in font is drawn at this size.
constexpr float BUILT_IN_FONT_SIZE = 13.0f;
constexpr std::size_t BMP_SIZE = 0x10000;
// ImGui oversamples the body font three times across (its default); the fallbacks once.
constexpr int BODY_OVERSAMPLE = 3;
// Of the texture's area, what glyphs may take: the packing leaves gaps, ImGui picks a
// narrower texture for fewer glyphs, and rounds its height up to a power of two.
constexpr double TEXTURE_FILL = 0.45;
// Rebuilds that find the atlas still too large for the texture, each with half the letters.
constexpr int MAX_SHRINKS = 4;
// What a letter costs a rebuild: a part for each glyph and one for each pixel rasterised
// (CJK letters at 1x to 3x scale in quilm_fonts_bench, on the development machine).
constexpr double LETTER_MICROS = 40;
constexpr double PIXEL_MICROS = 0.01;

int power_of_two_at_most(int side) {
  int p = 1;
  while (p <= side / 2) p *= 2;
  return p;
}

}  // namespace

struct TextFonts::Face {
  FontFace source;
  std::vector<char> bytes;
  stbtt_fontinfo info{};
  bool usable = false;          // the rasteriser reads it
  std::vector<ImWchar> letters;  // what it gives beyond the base ranges
  ImVector<ImWchar> ranges;      // the atlas reads these while it builds

  Face(FontFace from, std::optional<std::vector<char>> data) : source(std::move(from)) {
    if (!data) return;
    bytes = std::move(*data);
    auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    // The atlas finds the same offset for the face when it builds.
    std::optional<int> offset = checked_face_offset({raw, bytes.size()}, source.index);
    usable = offset && stbtt_InitFont(&info, raw, *offset) != 0;
    if (!usable) bytes = {};
  }
  bool has(ImWchar letter) const { return usable && stbtt_FindGlyphIndex(&info, letter) != 0; }

  // ImGui sizes a font by the height from its ascent to its descent, which fonts for scripts
  // with tall marks (Devanagari) make far larger than their letters: fonts are matched by
  // their em instead, the size their letters are drawn to.
  float em_for_height(float pixel_height) const {
    return stbtt_ScaleForPixelHeight(&info, pixel_height) / stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  }
  float height_for_em(float em) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    return em * static_cast<float>(ascent - descent) * stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  }
  // The atlas's rectangle for a letter at a scale, as ImGui packs it: the glyph's box,
  // oversampled across, with one pixel of padding.
  double glyph_area(ImWchar letter, float scale, int across) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, stbtt_FindGlyphIndex(&info, letter), scale * static_cast<float>(across),
                                    scale, 0, 0, &x0, &y0, &x1, &y1);
    return static_cast<double>(x1 - x0 + across) * (y1 - y0 + 1);
  }
};

TextFonts::TextFonts(std::optional<std::vector<char>> body_font, std::unique_ptr<FontFallback> fallback,
                     AtlasCap cap)
    : fallback_(std::move(fallback)), cap_(cap), seen_(BMP_SIZE, false), last_drawn_(BMP_SIZE, 0) {
  faces_.push_back(std::make_unique<Face>(FontFace{body_font_file()}, std::move(body_font)));
  for (const ImWchar* r = BASE_RANGES; r[0] != 0; r += 2) {
    for (unsigned c = r[0]; c <= r[1]; ++c) seen_[c] = true;
  }
  for (unsigned c = 0; c < 0x80; ++c) seen_[c] = true;
}

TextFonts::~TextFonts() = default;

void TextFonts::note_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    // ImGui's own decoding, so the letters are the ones it will look up (beyond the 16-bit
    // range this build of ImGui has, that is U+FFFD).
    unsigned int letter = 0;
    p += ImTextCharFromUtf8(&letter, p, end);
    if (letter >= BMP_SIZE) continue;
    last_drawn_[letter] = frame_;
    if (!seen_[letter]) {
      seen_[letter] = true;
      pending_.push_back(static_cast<ImWchar>(letter));
    }
  }
}

TextFonts::Face* TextFonts::face_for(ImWchar letter) {
  if (faces_[0]->has(letter)) return faces_[0].get();
  if (!fallback_) return nullptr;
  // A candidate that cannot be read or parsed gives way to the next; each is passed over
  // once, so this ends with the system's list.
  while (std::optional<FontFace> source = fallback_->face_covering(letter)) {
    Face* face = nullptr;
    for (auto& known : faces_) {
      if (known->source == *source) face = known.get();
    }
    if (face == nullptr) {
      faces_.push_back(std::make_unique<Face>(*source, read_font_file(source->file)));
      face = faces_.back().get();
    }
    if (face->usable) return face->has(letter) ? face : nullptr;
    fallback_->pass_over(*source);
  }
  return nullptr;
}

bool TextFonts::grow(ImFontAtlas& atlas) {
  bool added = false;
  for (ImWchar letter : pending_) {
    if (Face* face = face_for(letter)) {
      face->letters.push_back(letter);
      added = true;
    }
  }
  pending_.clear();
  if (added) build(atlas, raster_scale_);
  // Letters noted from here on belong to the next frame.
  ++frame_;
  return added;
}

std::size_t TextFonts::added_letters() const {
  std::size_t count = 0;
  for (const auto& face : faces_) count += face->letters.size();
  return count;
}

// What a letter takes in the atlas, rasterised at each size it is merged into; fallbacks
// are merged at the em of the body font (or of the built-in font's one size).
double TextFonts::letter_area(const Face& face, ImWchar letter) const {
  const Face& body = *faces_[0];
  if (!body.usable) {
    return face.glyph_area(letter, stbtt_ScaleForMappingEmToPixels(&face.info, BUILT_IN_FONT_SIZE * raster_scale_), 1);
  }
  double area = 0;
  for (float size : {BODY_FONT_SIZE, HEADING_FONT_SIZE}) {
    const float pixels = size * raster_scale_;
    area += &face == &body ? face.glyph_area(letter, stbtt_ScaleForPixelHeight(&face.info, pixels), BODY_OVERSAMPLE)
                           : face.glyph_area(letter,
                                             stbtt_ScaleForMappingEmToPixels(&face.info, body.em_for_height(pixels)), 1);
  }
  return area;
}

// The room the added letters have: the texture's, less what the base ranges take, and the
// rebuild's time.
TextFonts::Room TextFonts::room(const ImFontAtlas& atlas) const {
  const int side = std::max(cap_.texture_side, 64);
  const int width = atlas.TexDesiredWidth > 0 ? atlas.TexDesiredWidth : std::min(side, 4096);
  double base = 0;
  const Face& body = *faces_[0];
  if (body.usable) {
    for (const ImWchar* r = BASE_RANGES; r[0] != 0; r += 2) {
      for (unsigned c = r[0]; c <= r[1]; ++c) {
        if (body.has(static_cast<ImWchar>(c))) base += letter_area(body, static_cast<ImWchar>(c));
      }
    }
  } else {
    const double side_of_letter = BUILT_IN_FONT_SIZE * raster_scale_ + 1;
    base = 2 * 96 * side_of_letter * side_of_letter;  // the built-in font's letters
  }
  return Room{TEXTURE_FILL * width * static_cast<double>(side) - base, cap_.rebuild_ms * 1000};
}

// Drops the letters drawn longest ago until the added letters fit the room; those of the
// frame just drawn stay unless on_screen_too. A dropped letter is added again when a text
// next needs it.
void TextFonts::keep_within(Room room, bool on_screen_too) {
  struct Added {
    ImWchar letter;
    Face* face;
  };
  std::vector<Added> added;
  for (auto& face : faces_) {
    for (ImWchar letter : face->letters) added.push_back({letter, face.get()});
    face->letters.clear();
  }
  std::stable_sort(added.begin(), added.end(),
                   [this](const Added& a, const Added& b) { return last_drawn_[a.letter] > last_drawn_[b.letter]; });
  Room used{0, 0};
  for (const Added& a : added) {
    const double area = letter_area(*a.face, a.letter);
    const double micros = LETTER_MICROS + PIXEL_MICROS * area;
    const bool fits = used.area + area <= room.area && used.micros + micros <= room.micros;
    if (fits || (!on_screen_too && last_drawn_[a.letter] == frame_)) {
      used.area += area;
      used.micros += micros;
      a.face->letters.push_back(a.letter);
    } else {
      seen_[a.letter] = false;
    }
  }
}

void TextFonts::build_ranges() {
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    Face& face = *faces_[i];
    ImFontGlyphRangesBuilder builder;
    if (i == 0) builder.AddRanges(BASE_RANGES);
    for (ImWchar letter : face.letters) builder.AddChar(letter);
    face.ranges.clear();
    builder.BuildRanges(&face.ranges);
  }
}

void TextFonts::build(ImFontAtlas& atlas, float raster_scale) {
  raster_scale_ = raster_scale;
  const int side = std::max(cap_.texture_side, 64);
  // ImGui's widest texture is 4,096; a GPU that takes less gets textures of its width.
  atlas.TexDesiredWidth = side < 4096 ? power_of_two_at_most(side) : 0;
  keep_within(room(atlas), false);
  for (int shrinks = 0;; ++shrinks) {
    build_ranges();
    add_fonts(atlas, true);
    // A font the rasteriser reads in part only would fail the whole atlas: without the
    // fallbacks the texts still have every letter of the body font.
    if (!atlas.Build()) {
      add_fonts(atlas, false);
      break;
    }
    // The packing left more gaps than the room allows for: half the letters go, and at the
    // last try those on screen too, as a texture the GPU refuses would show none.
    if ((atlas.TexWidth <= side && atlas.TexHeight <= side) || shrinks == MAX_SHRINKS || added_letters() == 0) break;
    double kept = 0;
    for (const auto& face : faces_) {
      for (ImWchar letter : face->letters) kept += letter_area(*face, letter);
    }
    keep_within(Room{kept / 2, cap_.rebuild_ms * 1000}, shrinks + 1 == MAX_SHRINKS);
  }
  ++builds_;
}

void TextFonts::add_fonts(ImFontAtlas& atlas, bool with_fallbacks) {
  atlas.Clear();
  body_ = heading_ = nullptr;
  // Fallbacks are merged at the em of the font they join.
  auto merge_fallbacks = [&](float em) {
    if (!with_fallbacks) return;
    for (std::size_t i = 1; i < faces_.size(); ++i) {
      Face& face = *faces_[i];
      if (!face.usable || face.letters.empty()) continue;
      ImFontConfig config;
      config.MergeMode = true;
      config.FontNo = face.source.index;
      config.FontDataOwnedByAtlas = false;
      // Horizontal oversampling only smooths sub-pixel placement; for scripts of many
      // letters it triples the rebuild's work for little gain.
      config.OversampleH = 1;
      atlas.AddFontFromMemoryTTF(face.bytes.data(), static_cast<int>(face.bytes.size()), face.height_for_em(em),
                                 &config, face.ranges.Data);
    }
  };
  Face& body = *faces_[0];
  if (!body.usable) {
    ImFontConfig config;
    config.SizePixels = BUILT_IN_FONT_SIZE * raster_scale_;
    body_ = atlas.AddFontDefault(&config);
    merge_fallbacks(BUILT_IN_FONT_SIZE * raster_scale_);
    return;
  }
  // Glyphs are rasterised at the pixel size and drawn back at the point size, so text
  // stays sharp on scaled displays.
  for (float size : {BODY_FONT_SIZE, HEADING_FONT_SIZE}) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    ImFont* font = atlas.AddFontFromMemoryTTF(body.bytes.data(), static_cast<int>(body.bytes.size()),
                                              size * raster_scale_, &config, body.ranges.Data);
    merge_fallbacks(body.em_for_height(size * raster_scale_));
    (size == BODY_FONT_SIZE ? body_ : heading_) = font;
  }
}

}  // namespace quilm
