// Fallback fonts through fontconfig, as desktop programs find them: the fonts sorted once
// by how well they match the body font's family, then the first with the letter.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/platform/font_fallback.h"

namespace quilm {
namespace {

constexpr const char* BODY_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* BODY_FAMILY = "DejaVu Sans";

// Only outline fonts that the atlas's rasteriser reads: TrueType and CFF, no colour bitmaps.
bool usable(FcPattern* font) {
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return false;
  FcBool colour = FcFalse;
  if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) return false;
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// fontconfig loads its configuration and font list on the first letter the body font
// lacks, not at start-up.
class FontconfigFallback final : public FontFallback {
 public:
  FontconfigFallback() = default;
  ~FontconfigFallback() override {
    if (fonts_ != nullptr) FcFontSetDestroy(fonts_);
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  FontconfigFallback(const FontconfigFallback&) = delete;
  FontconfigFallback& operator=(const FontconfigFallback&) = delete;

  std::optional<FontFace> face_covering(char32_t code_point) override {
    if (!opened_) open();
    if (fonts_ == nullptr) return std::nullopt;
    for (int i = 0; i < fonts_->nfont; ++i) {
      FcPattern* font = fonts_->fonts[i];
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
          !FcCharSetHasChar(charset, static_cast<FcChar32>(code_point)) || !usable(font)) {
        continue;
      }
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
      int index = 0;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      // Variable fonts carry the named instance in the upper bits.
      FontFace face{reinterpret_cast<const char*>(file), index & 0xFFFF};
      if (std::find(passed_over_.begin(), passed_over_.end(), face) == passed_over_.end()) return face;
    }
    return std::nullopt;
  }
  void pass_over(const FontFace& face) override { passed_over_.push_back(face); }

 private:
  void open() {
    opened_ = true;
    config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) return;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(BODY_FAMILY));
    if (pattern == nullptr) return;
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Untrimmed: every font stays in the list, in order of preference.
    fonts_ = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
  }

  bool opened_ = false;
  FcConfig* config_ = nullptr;
  FcFontSet* fonts_ = nullptr;
  std::vector<FontFace> passed_over_;
};

}  // namespace

std::filesystem::path body_font_file() { return BODY_FONT_FILE; }

std::unique_ptr<FontFallback> open_font_fallback() { return std::make_unique<FontconfigFallback>(); }

}  // namespace quilm
