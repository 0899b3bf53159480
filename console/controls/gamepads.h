#pragma once
// Gamepads through SDL's game controller API, with the fixed GBA mapping.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quilm {

inline constexpr float STICK_THRESHOLD = 0.5f;

class GamepadReader;  // owns SDL's game controller subsystem and the open pads

struct GamepadReaderDeleter {
  void operator()(GamepadReader* reader) const;
};
using GamepadReaderHandle = std::unique_ptr<GamepadReader, GamepadReaderDeleter>;

GamepadReaderHandle open_gamepads();  // null on any failure
std::uint32_t gamepad_buttons(GamepadReader& reader);
std::optional<std::string> first_gamepad_name(GamepadReader& reader);

}  // namespace quilm
