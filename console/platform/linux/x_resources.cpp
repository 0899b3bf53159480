/*
 * Scans X resource text line by line for Xft.dpi and turns its value into a scale.
 */
#include "console/platform/linux/x_resources.h"

#include <charconv>
#include <cmath>

namespace quilm {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A trailing '\r' is cut too, so lines ending in CRLF still match.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::optional<float> scale_from_x_resources(std::string_view resources) {
  std::optional<float> scale;
  while (!resources.empty()) {
    std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // A last line without a newline is taken whole, which empties resources and ends the loop.
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    std::size_t colon = line.find(':');
    // Only the key before the first colon counts, and lines without a colon are skipped.
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string_view value = trim(line.substr(colon + 1));
    float dpi = 0;
    auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // A value with text after the number, such as "144dpi", is skipped; "Xft.dpi: 144" gives 144 /
    // 96 = 1.5.
    if (error != std::errc() || ptr != value.data() + value.size()) continue;
    // Nonsense values (0, negative, absurd) are ignored rather than trusted.
    if (std::isfinite(dpi) && dpi >= 48.0f && dpi <= 384.0f) scale = dpi / 96.0f;  // last one wins
  }
  return scale;
}

}  // namespace quilm
