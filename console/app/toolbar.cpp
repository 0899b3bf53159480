// The toolbar row: the console's commands, the game's title, the loading indicator and the
// two message lines. Its buttons only set flags; update acts on them afterwards.
#include "console/app/console_app.h"
#include "console/app/widgets.h"

namespace quilm {

void ConsoleApp::show_toolbar(GuiContext& gui, ToolbarActions& actions) const {
  bool first = true;
  auto next_item = [&first] {
    if (!first) ImGui::SameLine();
    first = false;
  };

  next_item();
  actions.open = ui_button("Open cartridge", !pending);
  if (!touch) {
    next_item();
    actions.controls = ui_button("Controls");
  }
  if (game) {
    next_item();
    actions.close = ui_button("Close");
    next_item();
    actions.save = ui_button("Save state") || actions.save;
    next_item();
    actions.load = ui_button("Load state") || actions.load;
    next_item();
    ui_strong_label(game->title);
  }
  if (pending) {
    next_item();
    ui_spinner();
    // The spinner turns only while frames are drawn.
    gui.request_repaint();
    next_item();
    ui_label("Reading the sequence");
  }
  if (info) {
    next_item();
    ui_label(*info);
  }
  if (error) {
    next_item();
    ui_coloured_label(*error, ERROR_COLOUR);
  }
}

}  // namespace quilm
