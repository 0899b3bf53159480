/*
 * Binds the ten GBA buttons to keyboard keys and converts these bindings to and from a
 * semicolon-separated text. GBA_BUTTONS fixes each row's name, input bit and default key;
 * KeyBindings holds one KeyCode per row in the same order. KEY_NAMES gives each KeyCode its stored
 * name, and build_name_table adds other spellings so hand-edited text still parses. bind_key swaps
 * keys so that no two buttons share one. parse_bindings starts from the defaults and applies each
 * recognized item through bind_key.
 */
#include "console/controls/key_bindings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace quilm {

// Default keys index KEY_NAMES: Up, Down, Left, Right, Z, X, A, S, Enter and Backspace. All ten
// are distinct, which bind_key's swap relies on. The bits match those in MAPPED_BUTTONS in
// gamepads.cpp.
const std::array<GbaButton, 10> GBA_BUTTONS = {{
    {"Up", 0x040, 3},
    {"Down", 0x080, 0},
    {"Left", 0x020, 1},
    {"Right", 0x010, 2},
    {"A", 0x001, 71},
    {"B", 0x002, 69},
    {"L", 0x200, 46},
    {"R", 0x100, 64},
    {"Start", 0x008, 7},
    {"Select", 0x004, 6},
}};

// Position is the KeyCode, and serialize_bindings writes these names. KEY_ESCAPE (4), KEY_F5 (76)
// and KEY_F9 (80) in the header depend on this order, as do the constants below.
const std::array<const char*, KEY_COUNT> KEY_NAMES = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert",
    "Delete", "Home", "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma",
    "Backslash", "Slash", "Pipe", "Questionmark", "Exclamationmark", "OpenBracket", "CloseBracket",
    "OpenCurlyBracket", "CloseCurlyBracket", "Backtick", "Minus", "Period", "Plus", "Equals",
    "Semicolon", "Quote",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
    "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28",
    "F29", "F30", "F31", "F32", "F33", "F34", "F35",
    "BrowserBack", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
    "SuperLeft", "SuperRight", "IntlBackslash",
};

namespace {

// Each value must match its name's position in KEY_NAMES; for example, KEY_LETTER_A is 46, the
// index of "A".
constexpr KeyCode KEY_DOWN = 0, KEY_LEFT = 1, KEY_RIGHT = 2, KEY_UP = 3, KEY_ENTER = 7,
                  KEY_SPACE = 8, KEY_INSERT = 9, KEY_COLON = 18, KEY_COMMA = 19,
                  KEY_BACKSLASH = 20, KEY_SLASH = 21, KEY_PIPE = 22, KEY_QUESTIONMARK = 23,
                  KEY_EXCLAMATIONMARK = 24, KEY_OPEN_BRACKET = 25, KEY_CLOSE_BRACKET = 26,
                  KEY_OPEN_CURLY = 27, KEY_CLOSE_CURLY = 28, KEY_BACKTICK = 29, KEY_MINUS = 30,
                  KEY_PERIOD = 31, KEY_PLUS = 32, KEY_EQUALS = 33, KEY_SEMICOLON = 34,
                  KEY_QUOTE = 35, KEY_DIGIT_0 = 36, KEY_LETTER_A = 46;

// Every name a key answers to: its own, and the other spellings a hand-edited text may use.
std::unordered_map<std::string_view, KeyCode> build_name_table() {
  std::unordered_map<std::string_view, KeyCode> names;
  // Own names go in first. emplace never overwrites, so if a spelling below repeated one, the own
  // name would keep its key. Views into string literals and KEY_NAMES stay valid for the static
  // table's lifetime.
  for (int k = 0; k < KEY_COUNT; ++k) names.emplace(KEY_NAMES[k], static_cast<KeyCode>(k));
  static constexpr struct {
    const char* name;
    KeyCode key;
  } OTHER_NAMES[] = {
      {"ArrowDown", KEY_DOWN},    {"\u23F7", KEY_DOWN},
      {"ArrowLeft", KEY_LEFT},    {"\u23F4", KEY_LEFT},
      {"ArrowRight", KEY_RIGHT},  {"\u23F5", KEY_RIGHT},
      {"ArrowUp", KEY_UP},        {"\u23F6", KEY_UP},
      {"Esc", KEY_ESCAPE},        {"Return", KEY_ENTER},
      {" ", KEY_SPACE},           {"Help", KEY_INSERT},
      {":", KEY_COLON},           {",", KEY_COMMA},
      {"/", KEY_SLASH},           {"?", KEY_QUESTIONMARK},
      {"!", KEY_EXCLAMATIONMARK}, {"\\", KEY_BACKSLASH},
      {"|", KEY_PIPE},            {"[", KEY_OPEN_BRACKET},
      {"]", KEY_CLOSE_BRACKET},   {"{", KEY_OPEN_CURLY},
      {"}", KEY_CLOSE_CURLY},     {"Backquote", KEY_BACKTICK},
      {"Grave", KEY_BACKTICK},    {"`", KEY_BACKTICK},
      {"-", KEY_MINUS},           {"\u2212", KEY_MINUS},
      {".", KEY_PERIOD},          {"+", KEY_PLUS},
      {";", KEY_SEMICOLON},       {"'", KEY_QUOTE},
      {"=", KEY_EQUALS},          {"Equal", KEY_EQUALS},
      {"NumpadEqual", KEY_EQUALS},
  };
  for (const auto& other : OTHER_NAMES) names.emplace(other.name, other.key);
  static constexpr const char* DIGIT_NAMES[] = {
      "Digit0",  "Digit1",  "Digit2",  "Digit3",  "Digit4",  "Digit5",  "Digit6",
      "Digit7",  "Digit8",  "Digit9",  "Numpad0", "Numpad1", "Numpad2", "Numpad3",
      "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
  // i % 10 sends both the Digit and Numpad spellings to one key. For example, "Numpad7" is i = 17,
  // giving 36 + 7 = 43.
  for (int i = 0; i < 20; ++i) names.emplace(DIGIT_NAMES[i], static_cast<KeyCode>(KEY_DIGIT_0 + i % 10));
  static constexpr const char* LOWER_LETTERS[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                  "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                                  "s", "t", "u", "v", "w", "x", "y", "z"};
  // Lookup is case-sensitive, so lower case is added by hand: "q" maps to 46 + 16 = 62, the same
  // key as "Q".
  for (int i = 0; i < 26; ++i) names.emplace(LOWER_LETTERS[i], static_cast<KeyCode>(KEY_LETTER_A + i));
  return names;
}

// The table row of a GBA key bit; any other value means a caller broke its contract.
std::size_t row_of_bit(std::uint32_t bit) {
  // Any value other than a single table bit aborts, including a combined one such as 0x003.
  for (std::size_t row = 0; row < GBA_BUTTONS.size(); ++row) {
    if (GBA_BUTTONS[row].bit == bit) return row;
  }
  std::fputs("button is one of the GBA's\n", stderr);
  std::abort();
}

}  // namespace

KeyBindings KeyBindings::defaults() {
  KeyBindings bindings{};
  for (std::size_t row = 0; row < GBA_BUTTONS.size(); ++row) bindings.keys[row] = GBA_BUTTONS[row].default_key;
  return bindings;
}

// key must be below KEY_COUNT; the array index is not checked.
const char* key_name(KeyCode key) { return KEY_NAMES[key]; }

std::optional<KeyCode> key_from_name(std::string_view name) {
  // Built once on the first call; a function-local static is initialized safely even across
  // threads.
  static const std::unordered_map<std::string_view, KeyCode> names = build_name_table();
  auto found = names.find(name);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// Example with the defaults: binding A (row 4) to X (69) finds B's row holding 69, gives B the key
// Z (71), then gives A the key X. Rebinding a button to its own key changes nothing.
void bind_key(KeyBindings& bindings, std::uint32_t bit, KeyCode key) {
  std::size_t row = row_of_bit(bit);
  // Whoever held the key takes this button's old key, so the ten keys stay distinct.
  for (std::size_t other = 0; other < bindings.keys.size(); ++other) {
    if (bindings.keys[other] == key) {
      bindings.keys[other] = bindings.keys[row];
      break;
    }
  }
  bindings.keys[row] = key;
}

std::uint32_t keyboard_buttons(const KeyBindings& bindings, const HeldKeys& held) {
  std::uint32_t bits = 0;
  for (std::size_t row = 0; row < GBA_BUTTONS.size(); ++row) {
    // Several held keys OR their bits together. A held key that no button uses adds nothing.
    if (held.test(bindings.keys[row])) bits |= GBA_BUTTONS[row].bit;
  }
  return bits;
}

// The defaults give
// "Up=Up;Down=Down;Left=Left;Right=Right;A=Z;B=X;L=A;R=S;Start=Enter;Select=Backspace", which
// parse_bindings turns back into the defaults.
std::string serialize_bindings(const KeyBindings& bindings) {
  std::string text;
  for (std::size_t row = 0; row < GBA_BUTTONS.size(); ++row) {
    if (row != 0) text += ';';
    text += GBA_BUTTONS[row].name;
    text += '=';
    text += key_name(bindings.keys[row]);
  }
  return text;
}

// Items are applied in order through bind_key, so a later item can take an earlier one's key.
// Items with no '=' or an unknown name or key are skipped, and empty text gives the defaults.
// Names are case-sensitive and not trimmed.
KeyBindings parse_bindings(std::string_view text) {
  KeyBindings bindings = KeyBindings::defaults();
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(';', start);
    std::string_view item = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The split is at the first '=', so "A==" binds A to the key named "=" (Equals).
    std::size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      std::string_view name = item.substr(0, eq);
      std::string_view value = item.substr(eq + 1);
      for (const GbaButton& button : GBA_BUTTONS) {
        if (name != button.name) continue;
        std::optional<KeyCode> key = key_from_name(value);
        // Escape, F5 and F9 belong to the console itself and are never a button's key.
        if (key && *key != KEY_ESCAPE && *key != KEY_F5 && *key != KEY_F9) bind_key(bindings, button.bit, *key);
        break;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return bindings;
}

}  // namespace quilm
