// The page shown while no game runs: what the console is, how to load a cartridge, and the
// keys that play it.
#include <string>

#include "console/app/console_app.h"
#include "console/app/widgets.h"

namespace quilm {

void ConsoleApp::show_welcome_panel(GuiContext& gui) const {
  ui_space(48);
  ui_centred_heading("QUILM Console", gui.heading_font());
  ui_space(8);
  if (touch) {
    ui_centred_label("Tap Open cartridge and choose a .fasta.gz file.", TEXT_COLOUR);
    return;
  }
  ui_centred_label("Drop a .fasta.gz cartridge here, or open one above.", TEXT_COLOUR);
  ui_space(24);
  ui_centred_label("Keys", STRONG_COLOUR);
  for (std::size_t i = 0; i < GBA_BUTTONS.size(); ++i) {
    std::string line = GBA_BUTTONS[i].name;
    line += ": ";
    line += key_name(bindings.keys[i]);
    ui_centred_label(line, TEXT_COLOUR);
  }
  ui_centred_label("Save state: F5    Load state: F9", TEXT_COLOUR);
}

}  // namespace quilm
