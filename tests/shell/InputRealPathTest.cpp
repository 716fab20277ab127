#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "Windows/KeyConfig.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"

namespace {

// A controller of SDL's virtual joystick driver through the SDL backend, the input manager
// and the pad layer into the key states that menus and the battle read, beside the
// keyboard of a headless window.
TEST(InputRealPath, VirtualJoystickAndKeyboardReachTheKeyStates) {
  plat::VirtualJoystick vj;
  if (!vj.Attach("TVOS Real Path Pad", 6, 16, 1)) GTEST_SKIP() << "no SDL virtual joysticks here";
  auto window = plat::Window::CreateHeadless({});

  CInputManagerDirectInput manager;
  ASSERT_TRUE(manager.Init(window.get()));
  int number = 0;
  for (int i = 0; i < manager.ControllerCount(); ++i) {
    if (manager.ControllerName(i) == "TVOS Real Path Pad") number = i + 1;
  }
  ASSERT_NE(number, 0);

  // The globals this test changes come back whatever happens to it.
  struct Restore {
    KeyConfigRecord records[kKeyConfigRecords];
    CInputManagerBase* manager = InputManager;
    CAppJoystick* pads = AppJoystick;
    Restore() { std::copy(std::begin(KeyConfigRecords), std::end(KeyConfigRecords), records); }
    ~Restore() {
      InputManager = manager;
      AppJoystick = pads;
      std::copy(std::begin(records), std::end(records), KeyConfigRecords);
    }
  } restore;
  CAppJoystickWindows pads;
  InputManager = &manager;
  AppJoystick = &pads;
  pads.UpdateKeyMaps();
  ResetKeyConfig(0);
  KeyConfigRecords[0].device = number;

  auto frame = [&] {
    manager.Poll();
    PollPads();
    UpdateKeyStates();
  };

  // Stick left and button 1 (A and Decide by the defaults).
  ASSERT_TRUE(vj.SetAxis(0, -32768));
  ASSERT_TRUE(vj.SetButton(0, true));
  frame();
  EXPECT_EQ(pads.battle[0].direction, 4 | kDirChanged);
  EXPECT_EQ(pads.battle[0].buttons[0], kKeyHeld | kKeyPressed);
  EXPECT_EQ(GetMenuDecideCancel(kPadKindSystem, 1), 1);

  // Centred, released; the hat is not configured by the defaults.
  ASSERT_TRUE(vj.SetAxis(0, 0));
  ASSERT_TRUE(vj.SetButton(0, false));
  ASSERT_TRUE(vj.SetHat(0, 0x01));
  frame();
  EXPECT_EQ(pads.battle[0].direction, kDirChanged);
  EXPECT_EQ(pads.battle[0].buttons[0], kKeyReleased);

  // Bound to the hat, the same controller drives the menus up.
  KeyConfigRecords[0].value[0] = kInputCodePovUp;
  frame();
  EXPECT_EQ(GetMenuUpDown(1, kPadKindSystem), 8);

  // Player 2 on the keyboard: the Left arrow is A and Decide.
  window->InjectKey(plat::HidUsageOfKey(plat::kKeyLeft), true);
  frame();
  EXPECT_EQ(GetMenuDecideCancel(kPadKindSystem, 2), 1);
  EXPECT_EQ(pads.battle[1].buttons[0], kKeyHeld | kKeyPressed);
  window->InjectKey(plat::HidUsageOfKey(plat::kKeyEscape), true);
  frame();
  EXPECT_TRUE(manager.IsQuitKeyDown());

  manager.Shutdown();
}

}  // namespace
