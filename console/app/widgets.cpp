/*
 * Draws the console's widgets with ImGui and reports each one through two file-level hooks. Its
 * text goes to the GuiContext that UiTextScope sets, and a UiItem with its rectangle goes to
 * item_log when a log is set. UiLayoutFile points item_log at a file-level vector for one update,
 * unless a log is already set. When it is destroyed it formats the items and rewrites the layout
 * file only when the text differs from what was last written.
 */
#include "console/app/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quilm {
namespace {

// Null when nothing is being logged; log_item and ui_log_image then do nothing.
std::vector<UiItem>* item_log = nullptr;
GuiContext* text_user = nullptr;

void announce(std::string_view s) {
  if (text_user != nullptr) text_user->use_text(s);
}

void log_item(UiItem item) {
  if (item_log == nullptr) return;
  // ImGui gives the last item's rectangle, so log_item must come right after the widget it
  // records.
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  item_log->push_back(std::move(item));
}

void text(std::string_view s, ImU32 colour) {
  announce(s);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(s.data(), s.data() + s.size());
  ImGui::PopStyleColor();
}

// Moves the cursor so an item of the given width sits in the middle of the region.
void centre_next(float width) {
  float avail = ImGui::GetContentRegionAvail().x;
  // For example, 400 points free and a 100-point label move the cursor right by 150; an item as
  // wide as the region or wider stays where it is.
  if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
}

float text_width(std::string_view s) {
  return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
}

const char* layout_file_path() {
  // Read once and kept for the process; an empty variable counts as unset.
  static const char* const path = [] {
    const char* p = std::getenv("QUILM_LAYOUT_FILE");
    return p != nullptr && *p != '\0' ? p : nullptr;
  }();
  return path;
}

const char* kind_name(UiItem::Kind kind) {
  switch (kind) {
    case UiItem::Kind::Button: return "button";
    case UiItem::Kind::Label: return "label";
    case UiItem::Kind::Heading: return "heading";
    case UiItem::Kind::Spinner: return "spinner";
    case UiItem::Kind::Image: return "image";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::vector<UiItem> layout_items;
// The text last written successfully, so a frame whose layout is unchanged does not touch the
// file.
std::string layout_written;

}  // namespace

// Scopes do not nest: destruction clears the pointer whatever it holds.
UiTextScope::UiTextScope(GuiContext& gui) { text_user = &gui; }
UiTextScope::~UiTextScope() { text_user = nullptr; }

void set_ui_item_log(std::vector<UiItem>* log) { item_log = log; }

UiLayoutFile::UiLayoutFile() {
  // A headless test's own log comes first.
  if (layout_file_path() == nullptr || item_log != nullptr) return;
  layout_items.clear();
  item_log = &layout_items;
  // Only the instance that set the log clears it again in its destructor.
  logging_ = true;
}

UiLayoutFile::~UiLayoutFile() {
  if (!logging_) return;
  item_log = nullptr;
  char line[128];
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  std::snprintf(line, sizeof line, "display\t%.0f\t%.0f\n", display.x, display.y);
  std::string text = line;
  for (const UiItem& item : layout_items) {
    std::snprintf(line, sizeof line, "%s\t%.1f\t%.1f\t%.1f\t%.1f\t", kind_name(item.kind), item.min.x, item.min.y,
                  item.max.x, item.max.y);
    std::string shown = item.text;
    // A newline in a label would break the one-line-per-widget format, so each one becomes a
    // space.
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    text += line + shown + '\n';
  }
  text += "end\n";
  if (text == layout_written) return;
  // Rewritten in place: the reader takes the file only once it ends in "end".
  std::FILE* file = std::fopen(layout_file_path(), "wb");
  if (file == nullptr) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // layout_written changes only when both the write and the close succeed, so a failed write is
  // tried again on the next frame.
  if (std::fclose(file) == 0 && written) layout_written = std::move(text);
}

bool ui_button(const std::string& label, bool enabled) {
  // Only the visible part before "##" is announced and logged; ImGui still uses the full label as
  // the id.
  announce(std::string_view(label).substr(0, label.find("##")));
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::Button(label.c_str());
  if (!enabled) ImGui::EndDisabled();
  if (item_log != nullptr) {
    const ImGuiID id = ImGui::GetID(label.c_str());
    std::string shown = label.substr(0, label.find("##"));
    log_item(UiItem{.kind = UiItem::Kind::Button,
                    .text = std::move(shown),
                    .id = id,
                    .enabled = enabled,
                    .frame_padding = ImGui::GetStyle().FramePadding});
  }
  // A disabled button reports no click.
  return clicked && enabled;
}

void ui_label(std::string_view s) { ui_coloured_label(s, TEXT_COLOUR); }

void ui_strong_label(std::string_view s) { ui_coloured_label(s, STRONG_COLOUR); }

void ui_coloured_label(std::string_view s, ImU32 colour) {
  text(s, colour);
  log_item(UiItem{.kind = UiItem::Kind::Label, .text = std::string(s), .colour = colour});
}

void ui_heading(std::string_view s, ImFont* font) {
  if (font != nullptr) ImGui::PushFont(font);
  text(s, STRONG_COLOUR);
  if (font != nullptr) ImGui::PopFont();
  log_item(UiItem{.kind = UiItem::Kind::Heading, .text = std::string(s), .colour = STRONG_COLOUR});
}

void ui_space(float h) {
  // Items are already spaced by the style's item spacing; the space comes on top of it.
  float extra = h - ImGui::GetStyle().ItemSpacing.y;
  if (extra > 0) ImGui::Dummy(ImVec2(0.0f, extra));
}

void ui_spinner() {
  float size = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(size, size));
  ImVec2 min = ImGui::GetItemRectMin();
  ImVec2 centre(min.x + size * 0.5f, min.y + size * 0.5f);
  // One point less than half the text line height, so the stroked arc stays inside the
  // frame-height square.
  float radius = ImGui::GetTextLineHeight() * 0.5f - 1.0f;
  // A three-quarter arc that turns about once a second.
  float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + 4.7f, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
  log_item(UiItem{.kind = UiItem::Kind::Spinner});
}

void ui_log_image(ImVec2 min, ImVec2 max) {
  if (item_log == nullptr) return;
  // Nothing is drawn here, so the rectangle is passed in instead of read from the last ImGui item.
  item_log->push_back(UiItem{.kind = UiItem::Kind::Image, .min = min, .max = max});
}

void ui_centred_label(std::string_view s, ImU32 colour) {
  centre_next(text_width(s));
  ui_coloured_label(s, colour);
}

void ui_centred_heading(std::string_view s, ImFont* font) {
  if (font != nullptr) ImGui::PushFont(font);
  // Measured in the heading font, which ui_heading pushes again when it draws.
  float width = text_width(s);
  if (font != nullptr) ImGui::PopFont();
  centre_next(width);
  ui_heading(s, font);
}

}  // namespace quilm
