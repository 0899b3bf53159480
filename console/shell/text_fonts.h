#pragma once
// The fonts of the console's texts in Dear ImGui's atlas. ImGui 1.86 rasterises a fixed set
// of letters ahead of time, so the atlas starts with Latin and grows: the letters of every
// text about to be drawn are noted, and those it lacks are added from the body font or the
// first system font that has them, merged into the body and heading fonts. Letters no font
// has, like bytes that are not UTF-8, show as the replacement mark.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "console/platform/font_fallback.h"

namespace quilm {

class TextFonts {
 public:
  // Without body font bytes the texts use ImGui's built-in font; without a fallback they
  // keep to the body font's letters.
  TextFonts(std::optional<std::vector<char>> body_font, std::unique_ptr<FontFallback> fallback);
  ~TextFonts();
  TextFonts(const TextFonts&) = delete;
  TextFonts& operator=(const TextFonts&) = delete;

  // Puts the body and heading fonts into the atlas (cleared first), rasterised at their
  // point sizes times raster_scale, with every letter found so far. The atlas is built; its
  // texture is the caller's to make.
  void build(ImFontAtlas& atlas, float raster_scale);
  // Notes the letters of a text that is about to be drawn. Cheap for letters seen before.
  void note_text(std::string_view text);
  // Adds the letters noted since the last build that some font has and rebuilds the atlas;
  // false (and the atlas untouched) when there are none.
  bool grow(ImFontAtlas& atlas);
  bool has_new_letters() const { return !pending_.empty(); }

  ImFont* body() const { return body_; }
  ImFont* heading() const { return heading_; }  // null with the built-in font
  int builds() const { return builds_; }

 private:
  struct Face;
  Face* face_for(ImWchar letter);

  void add_fonts(ImFontAtlas& atlas, bool with_fallbacks);

  std::vector<std::unique_ptr<Face>> faces_;  // [0]: the body font; then fallbacks in order of use
  std::unique_ptr<FontFallback> fallback_;
  std::vector<bool> seen_;  // per BMP letter: in the atlas, pending, or known to be missing
  std::vector<ImWchar> pending_;
  float raster_scale_ = 1.0f;
  ImFont* body_ = nullptr;
  ImFont* heading_ = nullptr;
  int builds_ = 0;
};

}  // namespace quilm
