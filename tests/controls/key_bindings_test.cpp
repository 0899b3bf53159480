/*
 * Checks the key-binding tables and the functions around them: the ten GBA button rows, the
 * key-name table and its aliases, binding a key with the swap rule, turning held keys into button
 * bits, and the round trip between bindings and their semicolon-separated text. The helpers turn
 * key names into codes and button names into rows, and they fail the test on unknown names. This
 * lets each expectation be written as the defaults with a few rows changed. The parse cases show
 * that pairs the parser cannot use are skipped, Escape, F5 and F9 among them.
 */
#include "console/controls/key_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quilm {
namespace {

// The defaults written out with the rows in table order. Serializing the defaults must give
// exactly this text, and parsing it must give back the defaults.
constexpr char DEFAULT_TEXT[] =
    "Up=Up;Down=Down;Left=Left;Right=Right;A=Z;B=X;L=A;R=S;Start=Enter;Select=Backspace";

// An unknown name records a failure and yields key 0, so the test goes on with a wrong value
// instead of stopping.
KeyCode key(const char* name) {
  auto code = key_from_name(name);
  EXPECT_TRUE(code.has_value()) << name;
  return code.value_or(0);
}

// defaults_with indexes KeyBindings::keys with this result, so the expectations below rely on the
// rows of keys following GBA_BUTTONS order.
std::size_t row(const char* button) {
  for (std::size_t i = 0; i < GBA_BUTTONS.size(); ++i) {
    if (std::string(GBA_BUTTONS[i].name) == button) return i;
  }
  // An unknown button fails the test and falls back to row 0.
  ADD_FAILURE() << "no button " << button;
  return 0;
}

// The defaults with some rows set directly (not through the swap rule).
KeyBindings defaults_with(std::initializer_list<std::pair<const char*, const char*>> changes) {
  KeyBindings bindings = KeyBindings::defaults();
  // This writes the row without the swap rule, so one change can leave two rows on one key. The
  // swap expectations below therefore list both rows that moved.
  for (auto [button, key_text] : changes) bindings.keys[row(button)] = key(key_text);
  return bindings;
}

TEST(KeyBindings, TablesHoldTheButtonsAndKeyNamesInOrder) {
  // Each button must have a single bit, and together they must cover bits 0 to 9, which gives
  // 0x3FF.
  std::uint32_t all_bits = 0;
  for (const GbaButton& button : GBA_BUTTONS) {
    EXPECT_EQ(std::popcount(button.bit), 1) << button.name;
    all_bits |= button.bit;
  }
  EXPECT_EQ(all_bits, 0x3FFu);

  EXPECT_STREQ(key_name(KEY_ESCAPE), "Escape");
  EXPECT_STREQ(key_name(KEY_F5), "F5");
  EXPECT_STREQ(key_name(KEY_F9), "F9");
  // These are the end points of the digit run (36 to 45), the letter run (46 to 71) and the
  // function-key run (72 to 106); the named keys come after them.
  EXPECT_STREQ(key_name(36), "0");
  EXPECT_STREQ(key_name(45), "9");
  EXPECT_STREQ(key_name(46), "A");
  EXPECT_STREQ(key_name(71), "Z");
  EXPECT_STREQ(key_name(72), "F1");
  EXPECT_STREQ(key_name(106), "F35");
  EXPECT_STREQ(key_name(107), "BrowserBack");
  EXPECT_STREQ(key_name(116), "IntlBackslash");

  // The row order is Up, Down, Left, Right, A, B, L, R, Start, Select, as in DEFAULT_TEXT. Key 71
  // is Z and key 46 is A, as checked above.
  EXPECT_EQ(KeyBindings::defaults().keys, (std::array<KeyCode, 10>{3, 0, 1, 2, 71, 69, 46, 64, 7, 6}));
  EXPECT_EQ(serialize_bindings(KeyBindings::defaults()), DEFAULT_TEXT);
}

TEST(KeyBindings, EveryKeyNameNamesItsOwnKey) {
  // Every canonical name maps back to its own code across the whole table, so
  // key_from_name(key_name(k)) is k.
  for (int k = 0; k < KEY_COUNT; ++k) {
    EXPECT_EQ(key_from_name(KEY_NAMES[k]), std::optional<KeyCode>(k)) << KEY_NAMES[k];
  }
}

TEST(KeyBindings, OtherAcceptedNames) {
  // Aliases resolve to one canonical key: browser-style names, arrow symbols, bare punctuation,
  // Digit and Numpad forms, and lower-case single letters.
  const std::pair<const char*, const char*> cases[] = {
      {"ArrowDown", "Down"}, {"\u23F7", "Down"},   {"ArrowLeft", "Left"}, {"\u23F4", "Left"},
      {"ArrowRight", "Right"}, {"\u23F5", "Right"}, {"ArrowUp", "Up"},   {"\u23F6", "Up"},
      {"Esc", "Escape"},     {"Return", "Enter"},   {" ", "Space"},      {"Help", "Insert"},
      {":", "Colon"},        {",", "Comma"},        {"/", "Slash"},      {"?", "Questionmark"},
      {"!", "Exclamationmark"}, {"\\", "Backslash"}, {"|", "Pipe"},     {"[", "OpenBracket"},
      {"]", "CloseBracket"}, {"{", "OpenCurlyBracket"}, {"}", "CloseCurlyBracket"},
      {"Backquote", "Backtick"}, {"Grave", "Backtick"}, {"`", "Backtick"}, {"-", "Minus"},
      {"\u2212", "Minus"},   {".", "Period"},       {"+", "Plus"},       {";", "Semicolon"},
      {"'", "Quote"},        {"=", "Equals"},       {"Equal", "Equals"}, {"NumpadEqual", "Equals"},
      {"Digit0", "0"},       {"Digit9", "9"},       {"Numpad0", "0"},    {"Numpad5", "5"},
      {"Numpad9", "9"},      {"a", "A"},            {"q", "Q"},          {"z", "Z"},
  };
  for (auto [name, canonical] : cases) {
    auto code = key_from_name(name);
    ASSERT_TRUE(code.has_value()) << name;
    EXPECT_STREQ(key_name(*code), canonical) << name;
  }
}

TEST(KeyBindings, NamesMatchExactlyAndCaseSensitively) {
  // Only exact spellings are accepted. There is no trimming, no case folding beyond single
  // letters, no partial names and no out-of-range numbered forms.
  for (const char* name : {"", "up", "ESCAPE", "Shift", " Z", "Z ", "f5", "esc", "enter", "space",
                           "Numpad10", "Digit", "Key Z", "ZZ", "\u23F8", "Arrowup", "backspace"}) {
    EXPECT_FALSE(key_from_name(name).has_value()) << '"' << name << '"';
  }
}

TEST(KeyBindings, BindKeySwapsWithTheButtonThatHeldTheKey) {
  // bind_key takes the button's bit. If another row held the key, that row gets the target row's
  // old key, so no key ends up bound twice.
  KeyBindings bindings = KeyBindings::defaults();
  bind_key(bindings, 0x001, key("Z"));  // A already on Z
  EXPECT_EQ(bindings, KeyBindings::defaults());

  bind_key(bindings, 0x040, key("Z"));  // Up takes Z, A takes the Up arrow
  EXPECT_EQ(bindings, defaults_with({{"Up", "Z"}, {"A", "Up"}}));

  bind_key(bindings, 0x200, key("Q"));  // nobody held Q: L's old key A is now free
  EXPECT_EQ(bindings, defaults_with({{"Up", "Z"}, {"A", "Up"}, {"L", "Q"}}));
}

TEST(KeyBindingsDeathTest, BindingABitThatIsNoButtonsStops) {
  // The cases are zero bits, two bits (0x003), the bit just past the tenth (0x400) and the top
  // bit. Each hits an assertion whose message the death test matches.
  for (std::uint32_t bit : {0x000u, 0x003u, 0x400u, 0x80000000u}) {
    KeyBindings bindings = KeyBindings::defaults();
    EXPECT_DEATH(bind_key(bindings, bit, key("Q")), "button is one of the GBA's") << bit;
  }
}

TEST(KeyBindings, KeyboardButtonsOfHeldKeys) {
  const KeyBindings defaults = KeyBindings::defaults();
  HeldKeys held;
  EXPECT_EQ(keyboard_buttons(defaults, held), 0u);
  held.set(key("Z"));
  held.set(key("Left"));
  held.set(key("Right"));
  held.set(key("Q"));  // bound to nothing
  // Z gives A (0x001), Left gives 0x020 and Right gives 0x010, so 0x001 | 0x010 | 0x020 = 0x031.
  // Holding every key lights all ten bits.
  EXPECT_EQ(keyboard_buttons(defaults, held), 0x031u);
  held.set();
  EXPECT_EQ(keyboard_buttons(defaults, held), 0x3FFu);

  HeldKeys up_arrow;
  up_arrow.set(key("Up"));
  // After the swap the Up arrow belongs to row A, so holding it gives A's bit, not Up's 0x040.
  EXPECT_EQ(keyboard_buttons(defaults_with({{"Up", "Z"}, {"A", "Up"}}), up_arrow), 0x001u);
}

TEST(KeyBindings, ParseBindings) {
  // Parsing starts from the defaults and applies each usable Button=Key pair through the swap
  // rule. It skips pairs with an unknown or lower-case button, spaces around the equals sign, an
  // unknown key, Escape, F5 or F9, and text with no pair at all.
  const struct {
    const char* text;
    KeyBindings expected;
  } cases[] = {
      {"", KeyBindings::defaults()},
      {"no pairs at all", KeyBindings::defaults()},
      {"Up=Up;", KeyBindings::defaults()},
      {";;;", KeyBindings::defaults()},
      {"A=Escape", KeyBindings::defaults()},
      {"A=F5", KeyBindings::defaults()},
      {"A=F9", KeyBindings::defaults()},
      {"A=Esc", KeyBindings::defaults()},
      {"Start=Return;A=F9", KeyBindings::defaults()},
      {"a=X", KeyBindings::defaults()},
      {"A =X", KeyBindings::defaults()},
      {"A= X", KeyBindings::defaults()},
      {"A = X", KeyBindings::defaults()},
      {"Jump=X", KeyBindings::defaults()},
      {"A=Nothing", KeyBindings::defaults()},
      {"A=X", defaults_with({{"A", "X"}, {"B", "Z"}})},
      {"B=z", defaults_with({{"B", "Z"}, {"A", "X"}})},
      {"A=ArrowUp", defaults_with({{"A", "Up"}, {"Up", "Z"}})},
      {"B==", defaults_with({{"B", "Equals"}})},
      {"L=Numpad5", defaults_with({{"L", "5"}})},
      {"Select= ", defaults_with({{"Select", "Space"}})},
      {"A=Z;B=Z", defaults_with({{"A", "X"}, {"B", "Z"}})},
      {"A=F5;junk;Up=W;;Left=Nope;Down=Q", defaults_with({{"Up", "W"}, {"Down", "Q"}})},
      {DEFAULT_TEXT, KeyBindings::defaults()},
  };
  // For example, in "A=Z;B=Z" the first pair changes nothing. The second gives B the Z, and A
  // takes B's old X.
  for (const auto& c : cases) EXPECT_EQ(parse_bindings(c.text), c.expected) << '"' << c.text << '"';
}

TEST(KeyBindings, SerializeWritesCanonicalNames) {
  KeyBindings bindings = KeyBindings::defaults();
  // This binds Up to 0 and Select to the space character. The space is written back as its
  // canonical name, Space.
  bind_key(bindings, 0x040, key("0"));
  bind_key(bindings, 0x004, key(" "));
  const std::string text = serialize_bindings(bindings);
  EXPECT_EQ(text, "Up=0;Down=Down;Left=Left;Right=Right;A=Z;B=X;L=A;R=S;Start=Enter;Select=Space");
  EXPECT_EQ(parse_bindings(text), bindings);
}

TEST(KeyBindings, SerializedTextParsesBackToTheSameBindings) {
  std::vector<KeyCode> allowed;
  // Escape, F5 and F9 are left out because parsing refuses them, so bindings that used them would
  // not survive the round trip.
  for (int k = 0; k < KEY_COUNT; ++k) {
    if (k != KEY_ESCAPE && k != KEY_F5 && k != KEY_F9) allowed.push_back(static_cast<KeyCode>(k));
  }
  // The fixed seed makes all 2000 rounds the same on every run.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    std::shuffle(allowed.begin(), allowed.end(), random);
    // Every fourth round draws from the default keys and two others only, so that the text
    // names keys that other rows hold by default and parsing has to swap them away.
    std::vector<KeyCode> keys(allowed);
    if (round % 4 == 0) {
      const auto default_keys = KeyBindings::defaults().keys;
      keys.assign(default_keys.begin(), default_keys.end());
      keys.push_back(key("Q"));
      keys.push_back(key("W"));
      std::shuffle(keys.begin(), keys.end(), random);
    }
    // The first ten shuffled keys are all distinct, because Q and W are not among the defaults. No
    // two rows share a key, so the text is a valid set of bindings.
    KeyBindings bindings{};
    std::copy_n(keys.begin(), 10, bindings.keys.begin());
    ASSERT_EQ(parse_bindings(serialize_bindings(bindings)), bindings) << serialize_bindings(bindings);
  }
}

}  // namespace
}  // namespace quilm
