#pragma once
// UTF-8 checks for byte-string paths.
#include <string>
#include <string_view>

namespace quilm {

bool is_valid_utf8(std::string_view bytes);

// Appends bytes to out as UTF-8 text: every maximal ill-formed subsequence becomes
// one U+FFFD, the way lossy UTF-8 decoders conventionally do it.
void append_utf8_lossy(std::string& out, std::string_view bytes);

}  // namespace quilm
