#pragma once
// The fonts of the console's texts in Dear ImGui's atlas. ImGui 1.86 rasterises a fixed set
// of letters ahead of time, so the atlas starts with Latin and grows: the letters of every
// text about to be drawn are noted, and those it lacks are added from the body font or the
// first system font that has them, merged into the body and heading fonts. Letters no font
// has, like bytes that are not UTF-8, show as the replacement mark.
//
// Every rebuild rasterises every letter again and the texture has the GPU's size limit, so
// the atlas is bounded: when it would pass its cap, the letters drawn longest ago leave it
// (they come back when a text needs them again). The letters of the frame just drawn always
// stay.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "console/platform/font_fallback.h"

namespace quilm {

// How far the atlas may grow.
struct AtlasCap {
  // The largest texture side the GPU takes (GL_MAX_TEXTURE_SIZE).
  int texture_side = 4096;
  // The time a rebuild may spend on the letters beyond the base ranges, by the cost each
  // letter has on the development machine.
  double rebuild_ms = 50;
};

class TextFonts {
 public:
  // Without body font bytes the texts use ImGui's built-in font; without a fallback they
  // keep to the body font's letters.
  TextFonts(std::optional<std::vector<char>> body_font, std::unique_ptr<FontFallback> fallback,
            AtlasCap cap = {});
  ~TextFonts();
  TextFonts(const TextFonts&) = delete;
  TextFonts& operator=(const TextFonts&) = delete;

  // Puts the body and heading fonts into the atlas (cleared first), rasterised at their
  // point sizes times raster_scale, with every letter found so far. The atlas is built; its
  // texture is the caller's to make.
  void build(ImFontAtlas& atlas, float raster_scale);
  // Notes the letters of a text that is about to be drawn in this frame. Cheap for letters
  // seen before.
  void note_text(std::string_view text);
  // After each frame: adds the letters noted since the last build that some font has,
  // dropping those drawn longest ago if the atlas would pass its cap, and rebuilds the
  // atlas; false (and the atlas untouched) when there are no new letters.
  bool grow(ImFontAtlas& atlas);
  bool has_new_letters() const { return !pending_.empty(); }
  // Letters beyond the base ranges in the atlas now.
  std::size_t added_letters() const;

  ImFont* body() const { return body_; }
  ImFont* heading() const { return heading_; }  // null with the built-in font
  int builds() const { return builds_; }

 private:
  struct Face;
  Face* face_for(ImWchar letter);

  struct Room {
    double area;    // pixels of the texture
    double micros;  // time to rasterise
  };
  double letter_area(const Face& face, ImWchar letter) const;
  Room room(const ImFontAtlas& atlas) const;
  void keep_within(Room room, bool on_screen_too);
  void build_ranges();
  void add_fonts(ImFontAtlas& atlas, bool with_fallbacks);

  std::vector<std::unique_ptr<Face>> faces_;  // [0]: the body font; then fallbacks in order of use
  std::unique_ptr<FontFallback> fallback_;
  AtlasCap cap_;
  // Per BMP letter: whether it is in the atlas, pending, or known to be missing (a letter
  // dropped from the atlas is none of these until it is drawn again), and the frame it was
  // last drawn in.
  std::vector<bool> seen_;
  std::vector<std::uint32_t> last_drawn_;
  std::uint32_t frame_ = 1;
  std::vector<ImWchar> pending_;
  float raster_scale_ = 1.0f;
  ImFont* body_ = nullptr;
  ImFont* heading_ = nullptr;
  int builds_ = 0;
};

}  // namespace quilm
