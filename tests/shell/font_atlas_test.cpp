// The atlas stays bounded however many letters the texts bring: letters drawn long ago
// leave it when it would pass its cap, the letters on screen are always in it, and a letter
// that left comes back when a text needs it again. Frames are played as the shell plays
// them: the texts are noted, then the fonts grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/shell/text_fonts.h"

namespace quilm {
namespace {

const std::filesystem::path CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class CjkFallback final : public FontFallback {
 public:
  std::optional<FontFace> face_covering(char32_t) override { return FontFace{CJK_FONT, 0}; }
  void pass_over(const FontFace&) override {}
};

std::string utf8(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

// A page of n CJK letters, the n-th page from U+4E00 on.
std::u32string page(int number, int n) {
  std::u32string letters;
  for (int i = 0; i < n; ++i) letters += static_cast<char32_t>(0x4E00 + number * n + i);
  return letters;
}

class FontAtlas : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!read_font_file(body_font_file()) || !read_font_file(CJK_FONT)) {
      GTEST_SKIP() << "DejaVu Sans or WenQuanYi Micro Hei is not installed";
    }
  }

  void start(AtlasCap cap, float scale = 1.0f) {
    fonts_ = std::make_unique<TextFonts>(read_font_file(body_font_file()), std::make_unique<CjkFallback>(), cap);
    fonts_->build(atlas_, scale);
  }

  // One frame drawing these letters.
  void frame(const std::u32string& letters) {
    std::string text;
    for (char32_t c : letters) text += utf8(c);
    fonts_->note_text(text);
    fonts_->grow(atlas_);
  }

  bool in_atlas(char32_t letter) const { return fonts_->body()->FindGlyphNoFallback(static_cast<ImWchar>(letter)); }
  bool all_in_atlas(const std::u32string& letters) const {
    return std::all_of(letters.begin(), letters.end(), [this](char32_t c) { return in_atlas(c); });
  }

  ImFontAtlas atlas_;
  std::unique_ptr<TextFonts> fonts_;
};

TEST_F(FontAtlas, LettersDrawnLongAgoLeaveWhenTheRebuildWouldTakeTooLong) {
  start(AtlasCap{.rebuild_ms = 5});  // about a hundred CJK letters at 1x
  const std::u32string title = page(1000, 4);  // drawn in every frame
  frame(title + page(0, 30));
  frame(title + page(1, 30));
  EXPECT_EQ(fonts_->added_letters(), 64u);  // below the cap nothing leaves
  EXPECT_TRUE(all_in_atlas(page(0, 30)));

  for (int p = 2; p < 12; ++p) {
    frame(title + page(p, 30));
    EXPECT_TRUE(all_in_atlas(title + page(p, 30))) << p;
    EXPECT_LE(fonts_->added_letters(), 130u) << p;
  }
  EXPECT_FALSE(in_atlas(page(0, 30)[0]));
  EXPECT_TRUE(all_in_atlas(page(10, 30)));  // the page before stays while there is room

  // A frame with more letters than the cap allows still draws them all.
  const std::u32string crowd = page(20, 200);
  frame(crowd);
  EXPECT_TRUE(all_in_atlas(crowd));
  // The first page comes back when it is drawn again.
  frame(page(0, 30));
  EXPECT_TRUE(all_in_atlas(page(0, 30)));
}

TEST_F(FontAtlas, TheTextureStaysWithinTheLargestTheGpuTakes) {
  // A GPU of 1,024 texels a side; no limit on the time.
  start(AtlasCap{.texture_side = 1024, .rebuild_ms = 1e9});
  std::size_t most = 0;
  for (int p = 0; p < 12; ++p) {
    frame(page(p, 40));
    EXPECT_TRUE(all_in_atlas(page(p, 40))) << p;
    EXPECT_LE(atlas_.TexWidth, 1024) << p;
    EXPECT_LE(atlas_.TexHeight, 1024) << p;
    most = std::max(most, fonts_->added_letters());
  }
  EXPECT_GT(most, 100u);
  EXPECT_LT(fonts_->added_letters(), 480u);
  EXPECT_FALSE(in_atlas(page(0, 40)[0]));
}

}  // namespace
}  // namespace quilm
