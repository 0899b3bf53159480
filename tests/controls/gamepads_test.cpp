/*
 * Tests the gamepad reader against SDL virtual game controllers. The fixture takes its own hold on
 * the joystick subsystem, skips when a real joystick is present and opens the reader. Tests attach
 * pads with chosen buttons and axes, set their state through the test's own joystick handles, and
 * read the combined mask from gamepad_buttons and a name from first_gamepad_name. Some tests close
 * and reopen the reader to see pads connected before opening or a changed environment. TearDown
 * closes the reader before detaching pads and shutting SDL down.
 */
#include "console/controls/gamepads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace quilm {
namespace {

// One bit for each SDL controller button below SDL_CONTROLLER_BUTTON_MAX, so a pad made with this
// mask has every button. ALL_AXES does the same for axes.
constexpr std::uint32_t ALL_BUTTONS = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
constexpr std::uint32_t ALL_AXES = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;

// One SDL virtual game controller, held open by the test to set its state.
struct VirtualPad {
  // Opened by attach and closed by detach. The masks are kept because setting a button or axis
  // needs its raw index within them.
  SDL_Joystick* joystick = nullptr;
  std::uint32_t button_mask = 0;
  std::uint32_t axis_mask = 0;

  // SDL packs the buttons and axes of a masked pad: the raw index counts the mask bits below.
  static int raw_index(std::uint32_t mask, int control) {
    // For a pad made with only B, START and DPAD_LEFT, DPAD_LEFT (13) has B (1) and START (6)
    // below it in the mask, so its raw index is 2.
    return std::popcount(mask & ((1u << control) - 1));
  }
  void press(SDL_GameControllerButton button, bool down = true) const {
    // A button the pad was not made with fails the test here instead of setting some other raw
    // button.
    ASSERT_TRUE(button_mask & (1u << button));
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, raw_index(button_mask, button), down ? SDL_PRESSED : SDL_RELEASED), 0);
  }
  void move(SDL_GameControllerAxis axis, Sint16 value) const {
    ASSERT_TRUE(axis_mask & (1u << axis));
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, raw_index(axis_mask, axis), value), 0);
  }
};

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own hold on the joystick subsystem keeps its virtual pads alive around the
    // reader's opening and closing.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Any joystick already present would be read along with the virtual pads, so the expected
    // masks and names would not hold.
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is connected";
    reader_ = open_gamepads();
    ASSERT_NE(reader_, nullptr);
  }

  void TearDown() override {
    // The reader goes first, then every pad, and SDL_Quit last releases the subsystem hold taken
    // in SetUp.
    reader_.reset();
    while (!pads_.empty()) detach(0);
    SDL_Quit();
  }

  // The pad gets as many buttons and axes as its masks have bits set. The returned reference
  // points into pads_ and is good only until the next attach or detach.
  VirtualPad& attach(const char* name, std::uint32_t button_mask = ALL_BUTTONS, std::uint32_t axis_mask = ALL_AXES) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = static_cast<Uint16>(std::popcount(button_mask));
    desc.naxes = static_cast<Uint16>(std::popcount(axis_mask));
    desc.button_mask = button_mask;
    desc.axis_mask = axis_mask;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    EXPECT_TRUE(SDL_IsGameController(index));
    pads_.push_back({SDL_JoystickOpen(index), button_mask, axis_mask});
    EXPECT_NE(pads_.back().joystick, nullptr) << SDL_GetError();
    return pads_.back();
  }

  // Device indices are not kept, so after the test's handle is closed the device carrying the
  // pad's instance ID is looked up and detached. Erasing shifts later pads down, which is why
  // TearDown always detaches index 0.
  void detach(std::size_t pad) {
    SDL_Joystick* joystick = pads_[pad].joystick;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }
    pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(pad));
  }

  GamepadReaderHandle reader_;
  std::vector<VirtualPad> pads_;
};

TEST_F(Gamepads, NoPadPressesNothingAndHasNoName) {
  EXPECT_EQ(gamepad_buttons(*reader_), 0u);
  EXPECT_EQ(first_gamepad_name(*reader_), std::nullopt);
}

// Only real Nintendo pads get the letter swap (virtual pads never do), so what can be
// checked is the setting itself, even where the environment asks for letters.
TEST_F(Gamepads, FaceButtonsGoByPositionOnNintendoPads) {
  // The reader is reopened so that it starts under the environment set below. The hint is reset
  // first so an earlier setting cannot hide the variable.
  reader_.reset();
  SDL_ResetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS);
  ASSERT_EQ(SDL_setenv("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "1", 1), 0);
  reader_ = open_gamepads();
  SDL_setenv("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "", 1);  // an empty value counts as unset
  ASSERT_NE(reader_, nullptr);
  // SDL_TRUE is the result for an unset hint, so only a false set by open_gamepads passes here.
  EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, SDL_TRUE));
}

TEST_F(Gamepads, FixedButtonMapping) {
  const VirtualPad& pad = attach("Mapping pad");
  const struct {
    SDL_GameControllerButton button;
    std::uint32_t bits;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_B, 0x001},  // east face
      {SDL_CONTROLLER_BUTTON_A, 0x002},  // south face
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x200},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x100},
      {SDL_CONTROLLER_BUTTON_START, 0x008},
      {SDL_CONTROLLER_BUTTON_BACK, 0x004},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x040},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x080},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x020},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x010},
      {SDL_CONTROLLER_BUTTON_X, 0},  // west face
      {SDL_CONTROLLER_BUTTON_Y, 0},  // north face
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0},
      {SDL_CONTROLLER_BUTTON_MISC1, 0},
      {SDL_CONTROLLER_BUTTON_PADDLE1, 0},
      {SDL_CONTROLLER_BUTTON_PADDLE4, 0},
      {SDL_CONTROLLER_BUTTON_TOUCHPAD, 0},
  };
  // Each button is pressed and released alone, so the mask shows only its own bits and then
  // returns to 0.
  for (const auto& c : cases) {
    pad.press(c.button);
    EXPECT_EQ(gamepad_buttons(*reader_), c.bits) << SDL_GameControllerGetStringForButton(c.button);
    pad.press(c.button, false);
    EXPECT_EQ(gamepad_buttons(*reader_), 0u);
  }
}

TEST_F(Gamepads, LeftStickBeyondHalfDeflection) {
  const VirtualPad& pad = attach("Stick pad");
  // SDL's vertical axis grows downwards: negative raw values push the stick up.
  const struct {
    // Raw axis readings. As the case notes read them, 16384 is half deflection and must not press,
    // while 16712 is about 0.51 and must.
    Sint16 x, y;
    std::uint32_t bits;
  } cases[] = {
      {16384, 0, 0},          // exactly 0.5
      {-16384, -16384, 0},    // exactly -0.5 and 0.5 up
      {16712, 0, 0x010},      // 0.51: Right
      {-16712, 0, 0x020},     // Left
      {0, -19661, 0x040},     // 0.6 up
      {0, 19661, 0x080},      // 0.6 down
      {32767, -32768, 0x050}, // full right and up
      {-32768, 32767, 0x0A0}, // full left and down
      {8000, -8000, 0},
  };
  for (const auto& c : cases) {
    pad.move(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    // Both axes are set before reading. Full right and up gives 0x050, Right 0x010 plus up 0x040.
    pad.move(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    EXPECT_EQ(gamepad_buttons(*reader_), c.bits) << c.x << ", " << c.y;
  }

  // The D-pad and the stick add up, even in opposite directions.
  pad.move(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.move(SDL_CONTROLLER_AXIS_LEFTY, 0);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  // The stick full right and the D-pad held left show both bits, 0x010 | 0x020 = 0x030.
  EXPECT_EQ(gamepad_buttons(*reader_), 0x030u);
}

TEST_F(Gamepads, TriggersAndRightStickPressNothing) {
  const VirtualPad& pad = attach("Trigger pad");
  for (SDL_GameControllerAxis axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                                      SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY}) {
    for (Sint16 value : {Sint16(32767), Sint16(-32768)}) {
      pad.move(axis, value);
      EXPECT_EQ(gamepad_buttons(*reader_), 0u) << SDL_GameControllerGetStringForAxis(axis) << ' ' << value;
    }
    // Each axis returns to rest before the next one is tried.
    pad.move(axis, 0);
  }
}

TEST_F(Gamepads, PadWithoutStickAndSomeButtons) {
  const std::uint32_t buttons = (1u << SDL_CONTROLLER_BUTTON_B) | (1u << SDL_CONTROLLER_BUTTON_START) |
                                (1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  const std::uint32_t axes = (1u << SDL_CONTROLLER_AXIS_RIGHTX) | (1u << SDL_CONTROLLER_AXIS_RIGHTY);
  const VirtualPad& pad = attach("Small pad", buttons, axes);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  pad.press(SDL_CONTROLLER_BUTTON_B);
  pad.move(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  // B gives 0x001 and DPAD_LEFT 0x020, making 0x021. The right stick at full deflection adds
  // nothing, and this pad has no left stick axes at all.
  EXPECT_EQ(gamepad_buttons(*reader_), 0x021u);
}

TEST_F(Gamepads, EveryConnectedPadPlays) {
  // Each reference from attach is used at once, before the next attach can move pads_.
  attach("First pad").press(SDL_CONTROLLER_BUTTON_B);
  attach("Second pad").press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  // Bits from different pads are combined: B on the first (0x001) and the left shoulder on the
  // second (0x200).
  EXPECT_EQ(gamepad_buttons(*reader_), 0x201u);
  EXPECT_EQ(first_gamepad_name(*reader_), "First pad");
}

TEST_F(Gamepads, PadsComeAndGoAfterOpening) {
  EXPECT_EQ(gamepad_buttons(*reader_), 0u);

  attach("Late pad").press(SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(gamepad_buttons(*reader_), 0x008u);
  EXPECT_EQ(first_gamepad_name(*reader_), "Late pad");

  attach("Later pad").press(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_EQ(gamepad_buttons(*reader_), 0x00Cu);

  // With the first pad gone, the later pad's Back bit 0x004 remains and its name becomes the
  // first.
  detach(0);
  EXPECT_EQ(gamepad_buttons(*reader_), 0x004u);
  EXPECT_EQ(first_gamepad_name(*reader_), "Later pad");

  detach(0);
  EXPECT_EQ(gamepad_buttons(*reader_), 0u);
  EXPECT_EQ(first_gamepad_name(*reader_), std::nullopt);
}

TEST_F(Gamepads, PadConnectedBeforeOpeningIsSeen) {
  // The reader is closed before the pad arrives, so the pad must be found when the reader opens,
  // not reported as a later arrival.
  reader_.reset();
  attach("Early pad").press(SDL_CONTROLLER_BUTTON_A);
  reader_ = open_gamepads();
  ASSERT_NE(reader_, nullptr);
  EXPECT_EQ(first_gamepad_name(*reader_), "Early pad");
  EXPECT_EQ(gamepad_buttons(*reader_), 0x002u);
}

}  // namespace
}  // namespace quilm
