// The per-frame update: the order in which one frame takes results, requests and keys, draws
// the toolbar, carries out its actions and shows one page.
#include <array>
#include <string_view>

#include "console/app/console_app.h"
#include "console/app/widgets.h"
#include "console/platform/file_io.h"
#include "console/platform/path_text.h"
#include "console/platform/utf8.h"

namespace quilm {
namespace {

constexpr const char* DIALOG_FILTER = "FASTA cartridge";
// The extensions offered by the file dialog; load_cartridge still applies its own suffix check to
// whatever is picked.
constexpr std::array<std::string_view, 4> DIALOG_EXTENSIONS = {"gz", "fasta", "fa", "fna"};

// True if the key appears anywhere in this frame's presses, auto-repeats included.
bool pressed(const InputSnapshot& input, KeyCode key) {
  for (const KeyPress& press : input.key_presses) {
    if (press.key == key) return true;
  }
  return false;
}

}  // namespace

// Only the first dropped entry that has a path is used; any further drops in the same frame are
// ignored.
std::optional<std::filesystem::path> dropped_cartridge_path(const InputSnapshot& input) {
  for (const DroppedFile& file : input.dropped) {
    if (file.path) return *file.path;
  }
  return std::nullopt;
}

void ConsoleApp::poll_pending_load(GuiContext& gui) {
  if (!pending) return;
  // This does not block: with no result yet, pending stays set and the toolbar keeps its spinner.
  std::optional<LoadResult> result = pending->receiver.try_receive();
  if (!result) return;
  // The path is copied because pending.reset() destroys the PendingLoad that owns it.
  std::filesystem::path path = pending->path;
  pending.reset();
  if (result->ok()) {
    start_game(gui, std::move(*result).value(), std::move(path));
  } else {
    // A failed load leaves any running game as it is; only the error line changes.
    error = result->error().message();
  }
}

void ConsoleApp::poll_hand_off(GuiContext& gui) {
  // Scheduled on every call, so the request file keeps being checked even while there is no input.
  gui.request_repaint_after(HAND_OFF_POLL_MS);
  // While a load is running, the request file is left for a later frame.
  if (pending) return;
  Result<FileBytes, IoError> request = read_whole_file(hand_off->request_file);
  // Any read failure, including a missing file, counts as no request yet.
  if (!request) return;
  std::string text(request.value().begin(), request.value().end());
  // Text that is not valid UTF-8 is not removed, so it is read again on every poll.
  if (!is_valid_utf8(text)) return;
  // A failed deletion does not stop the load.
  std::error_code ignored;
  std::filesystem::remove(hand_off->request_file, ignored);
  start_loading(path_from_bytes(text), gui_handle);
}

void ConsoleApp::open_cartridge(GuiContext& gui) {
  // With a hand-off, the opener's picker takes the place of the file dialog and nothing is loaded
  // here.
  if (hand_off) {
    hand_off->opener->open_picker();
    return;
  }
  std::optional<std::filesystem::path> picked = gui.open_file_dialog(DIALOG_FILTER, DIALOG_EXTENSIONS);
  if (picked) start_loading(std::move(*picked), gui_handle);
}

void ConsoleApp::run_key_capture(GuiContext& gui) {
  if (!capture.waiting) return;
  for (const KeyPress& press : gui.input().key_presses) {
    // Auto-repeats are skipped so that a held key does not count as a new press.
    if (press.repeat) continue;
    // Only the frame's first real press counts; F5 and F9 keep the capture waiting.
    if (press.key == KEY_F5 || press.key == KEY_F9) return;
    // Escape ends the capture without changing the binding.
    if (press.key != KEY_ESCAPE) bind_key(bindings, capture.bit, press.key);
    capture = KeyCapture::idle();
    return;
  }
}

void ConsoleApp::update(GuiContext& gui) {
  // Both scopes last the whole update: every widget text goes to gui, and the layout file, when
  // enabled, is written as layout is destroyed at the end.
  UiTextScope texts(gui);
  UiLayoutFile layout;
  // Results and requests are taken before the toolbar, so it already shows this frame's pending
  // state.
  poll_pending_load(gui);
  if (hand_off) poll_hand_off(gui);
  if (std::optional<std::filesystem::path> dropped = dropped_cartridge_path(gui.input()))
    start_loading(std::move(*dropped), gui_handle);

  ToolbarActions actions;
  // F5 and F9 are read before the toolbar, whose Save and Load buttons OR into these flags.
  actions.save = pressed(gui.input(), KEY_F5);
  actions.load = pressed(gui.input(), KEY_F9);

  const ImVec2 button_padding = touch ? ImVec2(TOUCH_BUTTON_MARGIN.x, TOUCH_BUTTON_MARGIN.y) : ImGui::GetStyle().FramePadding;
  begin_top_panel("toolbar", button_padding);
  show_toolbar(gui, actions);
  const PanelArea area = end_top_panel();

  // Actions run only after the toolbar window has ended, and the page below sees their effect in
  // the same frame: a game closed here shows the welcome page at once.
  if (actions.open) open_cartridge(gui);
  // Save and load need a game, because the keys can be pressed without one.
  if (actions.save && game) save_state_file();
  if (actions.load && game) load_state_file();
  if (actions.close) close_game(gui);
  if (actions.controls) {
    controls_open = !controls_open;
    // Opening or closing the page also drops any capture in progress.
    capture = KeyCapture::idle();
  }

  if (controls_open) {
    // Keys are captured before the page is drawn, so the page shows the capture's outcome already
    // applied.
    run_key_capture(gui);
    begin_central_panel("page", area, PanelFrame::Default);
    show_controls_page(gui);
    end_central_panel();
  } else if (!game) {
    begin_central_panel("page", area, PanelFrame::Default);
    show_welcome_panel(gui);
    end_central_panel();
  } else {
    emulation_step(gui, area);
  }
}

}  // namespace quilm
