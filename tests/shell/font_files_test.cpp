// Font files that are not what they claim: folders, pipes, files cut short, tables that
// point past the end. None ends the process or lets the rasteriser read past the bytes
// (the sanitizer build would see it); such a font is passed over for the next one.
#include <gtest/gtest.h>
#include <stb_truetype.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "console/platform/file_read.h"
#include "console/platform/font_check.h"
#include "console/platform/font_fallback.h"
#include "console/shell/text_fonts.h"
#include "tests/shell/temp_folder.h"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const fs::path BODY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A collection of two faces with the CJK letters.
const fs::path CJK_COLLECTION = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

using FontBytes = std::vector<unsigned char>;

FontBytes bytes_of(const fs::path& file) {
  std::optional<std::vector<char>> bytes = read_font_file(file);
  if (!bytes) return {};
  return FontBytes(bytes->begin(), bytes->end());
}

void write_file(const fs::path& file, const FontBytes& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void put_u32(FontBytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Where a table's record lies in a single font's directory.
std::size_t table_record(const FontBytes& font, const char* tag) {
  const std::size_t count = (std::size_t{font[4]} << 8) | font[5];
  for (std::size_t i = 0; i < count; ++i) {
    if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return 12 + 16 * i;
  }
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

// The check on an exactly sized copy, so a read past its end is one past the allocation.
std::optional<int> check(const FontBytes& font, int index = 0) {
  const std::unique_ptr<unsigned char[]> copy(new unsigned char[font.size()]);
  if (!font.empty()) std::memcpy(copy.get(), font.data(), font.size());
  return checked_face_offset({copy.get(), font.size()}, index);
}

class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    body_ = bytes_of(BODY_FONT);
    cjk_ = bytes_of(CJK_COLLECTION);
    if (body_.empty() || cjk_.empty()) GTEST_SKIP() << "DejaVu Sans or WenQuanYi Micro Hei is not installed";
  }
  FontBytes body_;
  FontBytes cjk_;
  TempFolder dir_;
};

TEST_F(FontFiles, OnlyRegularFilesWithBytesAreRead) {
  fs::create_directory(dir_ / "folder.ttf");
  write_file(dir_ / "empty.ttf", {});
  ASSERT_EQ(::mkfifo((dir_ / "pipe.ttf").c_str(), 0600), 0);  // no writer: an open would wait
  for (const char* name : {"folder.ttf", "empty.ttf", "pipe.ttf", "missing.ttf"}) {
    EXPECT_EQ(read_font_file(dir_ / name), std::nullopt) << name;
  }
  EXPECT_EQ(read_regular_file(dir_ / "empty.ttf"), std::vector<char>());
  EXPECT_EQ(read_regular_file(dir_ / "folder.ttf"), std::nullopt);
  EXPECT_EQ(bytes_of(BODY_FONT).size(), fs::file_size(BODY_FONT));
}

TEST_F(FontFiles, WholeFontsAndCollectionsGiveTheRasterisersOffset) {
  EXPECT_EQ(check(body_), 0);
  EXPECT_EQ(check(body_, 1), std::nullopt);
  for (int index : {0, 1}) {
    EXPECT_EQ(check(cjk_, index), stbtt_GetFontOffsetForIndex(cjk_.data(), index)) << index;
  }
  EXPECT_EQ(check(cjk_, 2), std::nullopt);
  EXPECT_EQ(check(cjk_, -1), std::nullopt);
}

TEST_F(FontFiles, FontsCutShortAreRefusedWhereTheCutReachesWhatIsRead) {
  // DejaVu Sans: the directory ends at 332; cmap at 48,896; glyf 56,648–614,156; head,
  // hhea, hmtx; loca 655,612–680,628; maxp up to 680,660; then tables nobody reads.
  for (std::size_t cut : {0, 3, 11, 12, 100, 331, 50'000, 300'000, 614'200, 620'000, 660'000, 680'659}) {
    EXPECT_EQ(check(FontBytes(body_.begin(), body_.begin() + cut)), std::nullopt) << cut;
  }
  EXPECT_EQ(check(FontBytes(body_.begin(), body_.begin() + 680'660)), 0);

  // A collection cut inside its list of faces, inside the second face's directory, and
  // inside the outlines both faces share.
  const std::size_t second = static_cast<std::size_t>(stbtt_GetFontOffsetForIndex(cjk_.data(), 1));
  for (std::size_t cut : std::initializer_list<std::size_t>{13, 17, second + 20, cjk_.size() / 2}) {
    EXPECT_EQ(check(FontBytes(cjk_.begin(), cjk_.begin() + cut), 1), std::nullopt) << cut;
  }
}

TEST_F(FontFiles, TablesAndFacesPointingPastTheEndAreRefused) {
  const auto size = static_cast<std::uint32_t>(body_.size());
  struct Case {
    const char* what;
    const char* tag;
    std::size_t field;  // 8: offset, 12: length
    std::uint32_t value;
  };
  const Case cases[] = {
      {"glyf starts past the end", "glyf", 8, size + 16},
      {"loca runs past the end", "loca", 12, size},
      {"cmap length wraps", "cmap", 12, 0xFFFFFFF0u},
      {"head too short for its fields", "head", 12, 20},
      {"hmtx too short for the glyphs", "hmtx", 12, 100},
      {"maxp at the very end", "maxp", 8, size - 2},
  };
  for (const Case& c : cases) {
    FontBytes font = body_;
    put_u32(font, table_record(font, c.tag) + c.field, c.value);
    EXPECT_EQ(check(font), std::nullopt) << c.what;
  }
  // A table count whose directory runs past the end.
  FontBytes font = body_;
  font[4] = font[5] = 0xFF;
  EXPECT_EQ(check(FontBytes(font.begin(), font.begin() + 4096)), std::nullopt);
  // A collection whose face lies past the end, or claims more faces than it lists.
  FontBytes collection = cjk_;
  put_u32(collection, 16, static_cast<std::uint32_t>(cjk_.size()) - 4);
  EXPECT_EQ(check(collection, 1), std::nullopt);
  collection = FontBytes(cjk_.begin(), cjk_.begin() + 64);
  put_u32(collection, 8, 1000);
  EXPECT_EQ(check(collection, 20), std::nullopt);
}

// Candidates in order for every letter: what the test lists, then nothing.
class ListedFallback final : public FontFallback {
 public:
  explicit ListedFallback(std::vector<FontFace> faces) : faces_(std::move(faces)) {}
  std::optional<FontFace> face_covering(char32_t) override {
    for (const FontFace& face : faces_) {
      if (std::find(passed_over.begin(), passed_over.end(), face) == passed_over.end()) return face;
    }
    return std::nullopt;
  }
  void pass_over(const FontFace& face) override { passed_over.push_back(face); }
  std::vector<FontFace> passed_over;

 private:
  std::vector<FontFace> faces_;
};

// The glyphs the atlas has for some CJK letters, with the given candidates before the
// real font: what is drawn for each, by size and advance.
struct Drawn {
  float advance, width, height;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};
std::vector<Drawn> cjk_glyphs(std::vector<FontFace> candidates, std::vector<FontFace>* passed_over = nullptr) {
  candidates.push_back(FontFace{CJK_COLLECTION, 0});
  auto fallback = std::make_unique<ListedFallback>(std::move(candidates));
  ListedFallback& listed = *fallback;
  TextFonts fonts(read_font_file(BODY_FONT), std::move(fallback));
  ImFontAtlas atlas;
  fonts.build(atlas, 1.0f);
  fonts.note_text("游戏存档");
  EXPECT_TRUE(fonts.grow(atlas));
  if (passed_over != nullptr) *passed_over = listed.passed_over;
  std::vector<Drawn> drawn;
  for (ImWchar letter : {0x6E38, 0x620F, 0x5B58, 0x6863}) {
    const ImFontGlyph* glyph = fonts.body()->FindGlyphNoFallback(letter);
    EXPECT_NE(glyph, nullptr) << letter;
    if (glyph != nullptr) drawn.push_back(Drawn{glyph->AdvanceX, glyph->X1 - glyph->X0, glyph->Y1 - glyph->Y0});
  }
  return drawn;
}

TEST_F(FontFiles, AFallbackThatCannotBeReadGivesWayToTheNext) {
  fs::create_directory(dir_ / "folder.ttc");
  write_file(dir_ / "cut.ttc", FontBytes(cjk_.begin(), cjk_.begin() + cjk_.size() / 3));
  FontBytes pointing_past = cjk_;
  put_u32(pointing_past, 12, static_cast<std::uint32_t>(cjk_.size()));
  write_file(dir_ / "past.ttc", pointing_past);
  const std::vector<FontFace> bad = {{dir_ / "folder.ttc", 0}, {dir_ / "cut.ttc", 0}, {dir_ / "past.ttc", 0},
                                     {"/nonexistent/font.ttf", 0}};

  const std::vector<Drawn> alone = cjk_glyphs({});
  ASSERT_EQ(alone.size(), 4u);
  std::vector<FontFace> passed_over;
  EXPECT_EQ(cjk_glyphs(bad, &passed_over), alone);
  EXPECT_EQ(passed_over, bad);  // each once, though four letters asked
}

TEST_F(FontFiles, ABodyFontThatCannotBeReadLeavesTheBuiltInFont) {
  fs::create_directory(dir_ / "folder.ttf");
  for (std::optional<std::vector<char>> body :
       {read_font_file(dir_ / "folder.ttf"), std::optional(std::vector<char>(body_.begin(), body_.begin() + 300'000))}) {
    TextFonts fonts(std::move(body), nullptr);
    ImFontAtlas atlas;
    fonts.build(atlas, 1.0f);
    ASSERT_NE(fonts.body(), nullptr);
    EXPECT_EQ(fonts.heading(), nullptr);  // the built-in font has no heading size
    EXPECT_TRUE(atlas.IsBuilt());
  }
}

}  // namespace
}  // namespace quilm
