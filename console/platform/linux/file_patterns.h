#pragma once
// The open dialog's file filter as GTK and the desktop portal take it.
#include <string>
#include <string_view>

namespace quilm {

// "gz" -> "*.[gG][zZ]": GTK's patterns are case-sensitive and the portal only takes
// patterns, so case is spelled out letter by letter.
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace quilm
