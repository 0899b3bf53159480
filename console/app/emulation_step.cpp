// The game page: runs the emulated frames the clock calls for and shows the picture.
#include <bit>
#include <cstring>

#include "console/app/console_app.h"

namespace quilm {
namespace {

TimePoint (*clock_source)() = nullptr;

// The frame buffer's words hold red in the low byte; with the top byte forced to 255 they
// read red, green, blue, alpha in memory.
void copy_picture(std::span<const std::uint32_t, SCREEN_PIXELS> pixels, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      std::uint32_t word = pixels[i] | 0xFF000000u;
      std::memcpy(out + 4 * i, &word, 4);
    }
  } else {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      std::uint32_t word = pixels[i];
      out[4 * i] = static_cast<std::uint8_t>(word);
      out[4 * i + 1] = static_cast<std::uint8_t>(word >> 8);
      out[4 * i + 2] = static_cast<std::uint8_t>(word >> 16);
      out[4 * i + 3] = 255;
    }
  }
}

}  // namespace

TimePoint monotonic_now() { return clock_source != nullptr ? clock_source() : MonotonicClock::now(); }

void set_monotonic_clock(TimePoint (*now)()) { clock_source = now; }

void ConsoleApp::emulation_step(GuiContext& gui, const PanelArea& area) {
  // No widget keeps keyboard focus while a game runs, so the keys that play it are not
  // also taken by a focused button.
  gui.clear_keyboard_focus();

  const InputSnapshot& input = gui.input();
  std::uint32_t keys = keyboard_buttons(bindings, input.held);
  if (gamepads) keys |= gamepad_buttons(*gamepads);
  if (touch) {
    track_touches(input.touches, *touch);
    keys |= touch_pad_buttons(*touch);
  }

  RunningGame& running = *game;
  const TimePoint now = monotonic_now();
  int frames = 0;
  while (running.next_frame <= now && frames < MAX_FRAMES_PER_UPDATE) {
    running.emulator.run_frame(keys);
    int rate = static_cast<int>(audio ? audio->sample_rate : FALLBACK_SAMPLE_RATE);
    // Sound is read even without an output, so the core's buffers never fill up.
    std::size_t got = running.emulator.read_audio(audio_scratch, rate);
    if (audio) push_samples(*audio, std::span<const std::int16_t>(audio_scratch.data(), 2 * got));
    running.next_frame += FRAME_PERIOD_NS;
    ++frames;
  }
  // Too far behind: drop the missed frames rather than racing to catch up.
  if (running.next_frame <= now) running.next_frame = now + FRAME_PERIOD_NS;

  if (frames > 0) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(SCREEN_PIXELS) * 4);
    copy_picture(running.emulator.frame_pixels(), image.data());
    running.screen->replace(image);
  }

  gui.request_repaint();

  begin_central_panel("game", area, PanelFrame::Black);
  show_game_view();
  end_central_panel();
}

}  // namespace quilm
