#pragma once
// The ten GBA buttons, their keyboard keys, the swap rule and the stored text form.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilm {

// One keyboard key, numbered 0..116 in the order of KEY_NAMES.
using KeyCode = std::uint8_t;
inline constexpr int KEY_COUNT = 117;
inline constexpr KeyCode KEY_ESCAPE = 4;
inline constexpr KeyCode KEY_F5 = 76;
inline constexpr KeyCode KEY_F9 = 80;

// The keys held down in the current frame.
using HeldKeys = std::bitset<KEY_COUNT>;

struct GbaButton {
  const char* name;
  std::uint32_t bit;
  KeyCode default_key;
};

extern const std::array<GbaButton, 10> GBA_BUTTONS;
extern const std::array<const char*, KEY_COUNT> KEY_NAMES;

struct KeyBindings {
  std::array<KeyCode, 10> keys;  // entry i plays GBA_BUTTONS[i]
  static KeyBindings defaults();
  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;
};

const char* key_name(KeyCode key);
std::optional<KeyCode> key_from_name(std::string_view name);
void bind_key(KeyBindings& bindings, std::uint32_t bit, KeyCode key);
std::uint32_t keyboard_buttons(const KeyBindings& bindings, const HeldKeys& held);
std::string serialize_bindings(const KeyBindings& bindings);
KeyBindings parse_bindings(std::string_view text);

}  // namespace quilm
