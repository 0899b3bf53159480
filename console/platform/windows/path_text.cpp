// Windows paths are UTF-16 (std::filesystem::path holds wchar_t here). Narrow strings are
// never handed to the path directly, which would read them in the ANSI code page.
#include "console/platform/path_text.h"
#include "console/platform/utf8.h"

#include <windows.h>

#include <cstdint>

namespace quilm {
namespace {

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks UTF-16 text: each code point, or each unpaired surrogate as itself with
// `paired` false.
template <class Visit>
void each_code_point(std::wstring_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t u = static_cast<char16_t>(text[i]);
    if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(static_cast<char16_t>(text[i + 1]))) {
      char32_t low = static_cast<char16_t>(text[++i]);
      visit(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), true);
    } else {
      visit(u, !is_high_surrogate(u) && !is_low_surrogate(u));
    }
  }
}

void append_utf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::string path_bytes(const std::filesystem::path& path) {
  std::string out;
  each_code_point(path.native(), [&out](char32_t c, bool) { append_utf8(out, c); });
  return out;
}

std::filesystem::path path_from_bytes(std::string_view bytes) {
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                                                   : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    bool ok = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      auto next = static_cast<std::uint8_t>(bytes[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and values beyond Unicode are refused; surrogates are the
    // generalised form that path_bytes writes, and stay.
    static constexpr char32_t MIN_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (c < MIN_OF_LENGTH[length] || c > 0x10FFFF)) ok = false;
    if (!ok) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    append_utf16(out, c);
    i += length;
  }
  return std::filesystem::path(std::move(out));
}

void append_path_text(std::string& out, const std::filesystem::path& path) {
  each_code_point(path.native(), [&out](char32_t c, bool valid) { append_utf8(out, valid ? c : 0xFFFD); });
}

std::optional<std::string> core_file_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // mGBA converts the text into a buffer of MAX_PATH units; a longer path would be cut.
  if (text.size() >= MAX_PATH || text.find(L'\0') != std::wstring::npos) return std::nullopt;
  std::string out;
  bool valid = true;
  each_code_point(text, [&](char32_t c, bool ok) {
    valid = valid && ok;
    append_utf8(out, c);
  });
  if (!valid) return std::nullopt;
  return out;
}

}  // namespace quilm
