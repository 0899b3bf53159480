#pragma once
// Where the fonts for the console's texts come from: the body font, and the system's fonts
// for letters it lacks. One implementation per platform.
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quilm {

struct FontFace {
  std::filesystem::path file;
  int index = 0;  // the face within a font collection
  friend bool operator==(const FontFace&, const FontFace&) = default;
};

// The body font's file (DejaVu Sans where it is installed).
std::filesystem::path body_font_file();

// A font file's bytes; absent when it cannot be read whole, is no regular file or is empty.
std::optional<std::vector<char>> read_font_file(const std::filesystem::path& file);

class FontFallback {
 public:
  virtual ~FontFallback() = default;
  // A face that has a glyph for the code point, in the order the system prefers fonts for
  // the body font's family; absent when no font on the machine has one.
  virtual std::optional<FontFace> face_covering(char32_t code_point) = 0;
  // A face the caller could not read or parse: later answers pass over it to the next.
  virtual void pass_over(const FontFace& face) = 0;
};

// The system's fallback; cheap to open (the font list is read on the first lookup), and
// when that list cannot be had it finds nothing, so texts keep to the body font.
std::unique_ptr<FontFallback> open_font_fallback();

}  // namespace quilm
