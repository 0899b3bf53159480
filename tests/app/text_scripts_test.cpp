// Names in every script reach the screen as their own letters: the app announces the texts
// it draws, the shell's fonts take the letters they lack from the system's fonts, and the
// next frame draws them. Rendered headless with the real atlas and compared glyph by glyph.
#include <imgui_internal.h>

#include <fstream>
#include <iterator>

#include "app_harness.h"
#include "console/shell/text_fonts.h"

namespace quilm::app_test {
namespace {

// A drawn glyph, told by where its picture lies in the atlas.
struct Glyph {
  float u, v;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

class TextScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(body_font_file(), std::ios::binary);
    if (!in) GTEST_SKIP() << "the body font is not installed";
    fonts_ = std::make_unique<TextFonts>(
        std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
        open_font_fallback());
    fonts_->build(*ImGui::GetIO().Fonts, 1.0f);
    h.gui->text_user = [this](std::string_view text) { fonts_->note_text(text); };
    // Wide enough that no line is cut.
    h.display = ImVec2(3000, 516);
  }

  // One displayed frame and what the shell does after it.
  void frame() {
    h.frame(*app);
    if (fonts_->has_new_letters()) fonts_->grow(*ImGui::GetIO().Fonts);
  }

  // The glyphs of the error line for a cartridge in a folder of that name, as drawn once the
  // fonts have caught up with it.
  std::vector<Glyph> error_line(const std::string& folder) {
    app->start_loading(dir / "games" / folder / "x.fa", h.gui);
    h.finish_load(*app);
    frame();
    frame();
    const UiItem* line = nullptr;
    for (const UiItem& item : h.items()) {
      if (item.colour == ERROR_COLOUR) line = &item;
    }
    EXPECT_NE(line, nullptr);
    if (line == nullptr) return {};
    std::vector<Glyph> glyphs;
    const ImDrawList* list = ImGui::FindWindowByName("toolbar")->DrawList;
    // Each glyph is a quad of four vertices, its top left corner first.
    for (int i = 0; i + 3 < list->VtxBuffer.Size; i += 4) {
      const ImDrawVert& corner = list->VtxBuffer[i];
      if (corner.pos.x >= line->min.x && corner.pos.x < line->max.x && corner.pos.y >= line->min.y - 1 &&
          corner.pos.y < line->max.y) {
        glyphs.push_back(Glyph{corner.uv.x, corner.uv.y});
      }
    }
    EXPECT_FALSE(glyphs.empty());
    return glyphs;
  }

  Glyph replacement_mark() const {
    const ImFontGlyph* mark = fonts_->body()->FindGlyphNoFallback(0xFFFD);
    return Glyph{mark->U0, mark->V0};
  }
  bool shows_replacement(const std::vector<Glyph>& glyphs) const {
    return std::find(glyphs.begin(), glyphs.end(), replacement_mark()) != glyphs.end();
  }

  std::unique_ptr<TextFonts> fonts_;
  Harness h;
  TempDir dir;
  std::unique_ptr<ConsoleApp> app = h.make_app();
};

TEST_F(TextScripts, NamesInEveryScriptShowTheirOwnLetters) {
  const struct {
    const char* script;
    const char* first;
    const char* second;
  } names[] = {
      {"Cyrillic", "игры", "сохран"},   {"Greek", "Ωmega", "Δέλτα"},     {"Chinese", "游戏", "存档"},
      {"Japanese", "ゲーム", "セーブ"}, {"Korean", "게임", "저장"},      {"Hebrew", "משחק", "שמירה"},
      {"Devanagari", "खेल", "सहेज"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.script);
    const std::vector<Glyph> first = error_line(name.first);
    const std::vector<Glyph> second = error_line(name.second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(shows_replacement(first));
    EXPECT_FALSE(shows_replacement(second));
  }
}

TEST_F(TextScripts, BytesThatAreNotUtf8AndLettersNoFontHasShowTheReplacementMark) {
  const int builds = fonts_->builds();
  const std::vector<Glyph> first = error_line("\xff\xfe");
  const std::vector<Glyph> second = error_line("\xc0\x80");
  EXPECT_EQ(first, second);
  EXPECT_TRUE(shows_replacement(first));
  // U+0378 is not assigned: no font draws it.
  EXPECT_EQ(error_line("\xcd\xb8\xcd\xb8"), first);
  EXPECT_EQ(fonts_->builds(), builds);
}

TEST_F(TextScripts, TheAtlasGrowsOnlyWhenNewLettersAppear) {
  const int builds = fonts_->builds();
  error_line("游戏");
  EXPECT_EQ(fonts_->builds(), builds + 1);
  for (int i = 0; i < 5; ++i) frame();
  error_line("戏游");
  error_line("Ünïcödé");
  EXPECT_EQ(fonts_->builds(), builds + 1);
  error_line("游戏存档");
  EXPECT_EQ(fonts_->builds(), builds + 2);
}

}  // namespace
}  // namespace quilm::app_test
