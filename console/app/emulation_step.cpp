// The game page: runs the emulated frames the clock calls for and shows the picture.
#include <array>
#include <bit>

#include "console/app/console_app.h"
#include "console/trace/startup_trace.h"

namespace quilm {
namespace {

TimePoint (*clock_source)() = nullptr;

}  // namespace

void present_picture(const CoreHandle& emulator, Texture& screen) {
  // The frame buffer's words hold red in the low byte, so on a little-endian machine they
  // read red, green, blue and the unused byte in memory: the opaque texture takes them as
  // they are, in one pass. A big-endian machine swaps them into that order first.
  std::span<const std::uint32_t, SCREEN_PIXELS> pixels = emulator.frame_pixels();
  if constexpr (std::endian::native == std::endian::little) {
    screen.replace(std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size_bytes()));
  } else {
    static std::array<std::uint32_t, SCREEN_PIXELS> swapped;
    for (std::size_t i = 0; i < SCREEN_PIXELS; ++i) swapped[i] = __builtin_bswap32(pixels[i]);
    screen.replace(std::span(reinterpret_cast<const std::uint8_t*>(swapped.data()), sizeof swapped));
  }
  mark_first_game_picture();
}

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

  if (frames > 0) present_picture(running.emulator, *running.screen);

  gui.request_repaint();

  begin_central_panel("game", area, PanelFrame::Black);
  show_game_view();
  end_central_panel();
}

}  // namespace quilm
