#include "console/controls/gamepads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

namespace quilm {

// The shell owns SDL's event queue, so the reader never takes events from it. Instead every
// drain asks SDL to refresh its joysticks (device detection and input state), closes the pads
// that went away and opens the ones that arrived. SDL's controller events still reach the
// shell's queue, which ignores them.
class GamepadReader {
 public:
  ~GamepadReader() {
    // After SDL_Quit SDL has already freed every controller; only close what is still ours.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  void drain() {
    SDL_GameControllerUpdate();
    std::erase_if(pads_, [](SDL_GameController* pad) {
      if (SDL_GameControllerGetAttached(pad)) return false;
      SDL_GameControllerClose(pad);
      return true;
    });
    bool opened = false;
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
      if (!SDL_IsGameController(index) || is_open(SDL_JoystickGetDeviceInstanceID(index))) continue;
      if (SDL_GameController* pad = SDL_GameControllerOpen(index)) {
        pads_.push_back(pad);
        opened = true;
      }
    }
    // A pad opened just now has its state from the next refresh on; take it at once.
    if (opened) SDL_GameControllerUpdate();
  }

  // Open pads in the order they were first seen; drain() keeps only connected ones.
  const std::vector<SDL_GameController*>& pads() const { return pads_; }

 private:
  bool is_open(SDL_JoystickID id) const {
    return std::any_of(pads_.begin(), pads_.end(), [id](SDL_GameController* pad) {
      return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
    });
  }

  std::vector<SDL_GameController*> pads_;
};

void GamepadReaderDeleter::operator()(GamepadReader* reader) const { delete reader; }

namespace {

struct MappedButton {
  SDL_GameControllerButton button;
  std::uint32_t bit;
};

// SDL names face buttons by position on an Xbox pad: B is the east button, A the south one.
constexpr MappedButton MAPPED_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_B, 0x001},             // east: A
    {SDL_CONTROLLER_BUTTON_A, 0x002},             // south: B
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x200},  // L
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x100}, // R
    {SDL_CONTROLLER_BUTTON_START, 0x008},
    {SDL_CONTROLLER_BUTTON_BACK, 0x004},          // Select
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x040},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x080},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x020},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x010},
};

// -1..1 from SDL's -32768..32767; exactly 0.5 at 16384.
float axis_value(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  return static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32768.0f;
}

}  // namespace

GamepadReaderHandle open_gamepads() {
  // SDL names a Nintendo pad's face buttons by their printed letters unless told otherwise,
  // which would swap A and B there; the mapping above goes by position on every pad, so
  // the hint is set before any controller opens, over whatever the environment asks.
  SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  return GamepadReaderHandle(new GamepadReader());
}

std::uint32_t gamepad_buttons(GamepadReader& reader) {
  reader.drain();
  std::uint32_t bits = 0;
  for (SDL_GameController* pad : reader.pads()) {
    std::uint32_t pressed = 0;
    for (const MappedButton& mapped : MAPPED_BUTTONS) {
      if (SDL_GameControllerGetButton(pad, mapped.button)) pressed |= mapped.bit;
    }
    // A pad without a left stick reads 0 on both axes. SDL's vertical axis grows downwards.
    const float x = axis_value(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const float y = -axis_value(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x > STICK_THRESHOLD) {
      pressed |= 0x010;
    } else if (x < -STICK_THRESHOLD) {
      pressed |= 0x020;
    }
    if (y > STICK_THRESHOLD) {
      pressed |= 0x040;
    } else if (y < -STICK_THRESHOLD) {
      pressed |= 0x080;
    }
    bits |= pressed;
  }
  return bits;
}

std::optional<std::string> first_gamepad_name(GamepadReader& reader) {
  reader.drain();
  if (reader.pads().empty()) return std::nullopt;
  SDL_GameController* pad = reader.pads().front();
  // The mapping's own name; SDL gives the device's name for generic and automatic mappings.
  const char* name = SDL_GameControllerName(pad);
  if (name == nullptr) name = SDL_JoystickName(SDL_GameControllerGetJoystick(pad));
  return std::string(name != nullptr ? name : "");
}

}  // namespace quilm
