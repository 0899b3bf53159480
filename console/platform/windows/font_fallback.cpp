// Fonts on Windows: DejaVu Sans shipped beside the program, and for other letters a fixed
// list of the fonts that come with Windows, each asked for the letter through its own
// character map (stb_truetype, as the atlas reads it). Fonts missing on this machine are
// skipped.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <stb_truetype.h>

#include "console/platform/font_fallback.h"
#include "console/platform/font_check.h"

namespace quilm {
namespace {

// In order of preference: the interface font first, then by script.
constexpr std::array<const wchar_t*, 18> SYSTEM_FONTS = {
    L"segoeui.ttf",   // Latin, Greek, Cyrillic, Hebrew, Arabic
    L"seguisym.ttf",  // symbols, arrows, technical and dingbats
    L"Nirmala.ttf",   // the scripts of India
    L"LeelawUI.ttf",  // Thai, Lao, Khmer, Buginese
    L"msyh.ttc",      // simplified Chinese
    L"msjh.ttc",      // traditional Chinese
    L"YuGothR.ttc",   // Japanese
    L"msgothic.ttc",  // Japanese (older systems)
    L"malgun.ttf",    // Korean
    L"ebrima.ttf",    // N'Ko, Tifinagh, Vai, Ethiopic
    L"gadugi.ttf",    // Cherokee, Unified Canadian Aboriginal Syllabics
    L"himalaya.ttf",  // Tibetan
    L"mvboli.ttf",    // Thaana
    L"taile.ttf",     // Tai Le
    L"mmrtext.ttf",   // Myanmar
    L"tahoma.ttf",    // wide coverage on older systems
    L"simsun.ttc",    // CJK on older systems
    L"seguiemj.ttf",  // emoji outlines
};

std::filesystem::path program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(std::move(name)).parent_path();
    }
    name.resize(name.size() * 2);  // the name was cut short
  }
}

std::filesystem::path fonts_folder() {
  wchar_t* folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DEFAULT, nullptr, &folder))) path = folder;
  CoTaskMemFree(folder);
  return path;
}

struct LoadedFont {
  std::filesystem::path file;
  std::vector<char> bytes;  // empty when the file is missing or no font
  stbtt_fontinfo info{};
};

// Each font file is read when a letter first reaches it in the list, not at start-up, and
// the large East Asian collections only for letters that no font before them has.
class SystemFontFallback final : public FontFallback {
 public:
  std::optional<FontFace> face_covering(char32_t code_point) override {
    if (folder_.empty()) folder_ = fonts_folder();
    if (folder_.empty()) return std::nullopt;
    for (std::size_t i = 0; i < SYSTEM_FONTS.size(); ++i) {
      if (i == fonts_.size()) fonts_.push_back(load(folder_ / SYSTEM_FONTS[i]));
      LoadedFont& font = fonts_[i];
      if (!font.bytes.empty() && stbtt_FindGlyphIndex(&font.info, static_cast<int>(code_point)) != 0) {
        return FontFace{font.file, 0};
      }
    }
    return std::nullopt;
  }
  void pass_over(const FontFace& face) override {
    for (LoadedFont& font : fonts_) {
      if (font.file == face.file) font.bytes.clear();
    }
  }

 private:
  static LoadedFont load(std::filesystem::path file) {
    LoadedFont font;
    font.file = std::move(file);
    std::optional<std::vector<char>> bytes = read_font_file(font.file);
    if (!bytes) return font;
    font.bytes = std::move(*bytes);
    // A collection's first face; a file that is no font, or whose tables lie beyond its
    // end, is dropped.
    const auto* data = reinterpret_cast<const unsigned char*>(font.bytes.data());
    std::optional<int> offset = checked_face_offset({data, font.bytes.size()}, 0);
    if (!offset || !stbtt_InitFont(&font.info, data, *offset)) font.bytes.clear();
    return font;
  }

  std::filesystem::path folder_;
  std::vector<LoadedFont> fonts_;  // the first ones of SYSTEM_FONTS, in its order
};

}  // namespace

std::filesystem::path body_font_file() { return program_folder() / L"fonts" / L"DejaVuSans.ttf"; }

std::unique_ptr<FontFallback> open_font_fallback() { return std::make_unique<SystemFontFallback>(); }

}  // namespace quilm
