#pragma once
// UTF-8 for paths: checks of byte strings, and the encoding of single code points.
#include <string>
#include <string_view>

namespace quilm {

bool is_valid_utf8(std::string_view bytes);

// Appends bytes to out as UTF-8 text: every maximal ill-formed subsequence becomes
// one U+FFFD, the way lossy UTF-8 decoders conventionally do it.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Appends one code point (up to U+10FFFF) in UTF-8. A surrogate is written in the same
// three-byte form as any other code point, as the generalised form of UTF-8 for unpaired
// UTF-16 surrogates does.
void append_utf8(std::string& out, char32_t c);

}  // namespace quilm
