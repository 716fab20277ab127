/*
 * Runs the SDL input system against simulated devices: a virtual joystick for the controller and
 * injected keys on a headless window for the keyboard. Joystick changes are followed by the
 * system's Update before the device is read. The tests skip where SDL cannot provide what they
 * need.
 */
#include "platform/input/Input.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

namespace {

// The real SDL backend, fed by a controller of SDL's virtual joystick driver.
TEST(SdlInput, VirtualJoystickReadsAsScaledAxesPovAndButtons) {
  plat::VirtualJoystick vj;
  // Attached before the input system is created, so that the enumeration below can find it. The
  // checks reach axis 6, button 19 and hat 0.
  if (!vj.Attach("TVOS Test Pad", 7, 20, 1)) GTEST_SKIP() << "no SDL virtual joysticks here";
  auto window = plat::Window::CreateHeadless({});
  auto system = plat::CreateSdlInputSystem(window.get());
  ASSERT_TRUE(system);
  int index = -1;
  std::unique_ptr<plat::ControllerDevice> pad;
  // Matches by name, since real controllers on the machine may be listed too.
  for (int i = 0; i < system->ControllerCount() && !pad; ++i) {
    auto c = system->CreateController(i);
    if (c && c->Name() == "TVOS Test Pad") pad = std::move(c), index = i;
  }
  ASSERT_TRUE(pad) << "virtual controller not enumerated";
  EXPECT_GE(index, 0);
  EXPECT_EQ(pad->PovCount(), 1);

  ASSERT_TRUE(vj.SetAxis(0, 32767));
  ASSERT_TRUE(vj.SetAxis(1, -32768));
  ASSERT_TRUE(vj.SetAxis(2, 0));
  ASSERT_TRUE(vj.SetAxis(6, 16384));
  ASSERT_TRUE(vj.SetButton(0, true));
  ASSERT_TRUE(vj.SetButton(19, true));
  ASSERT_TRUE(vj.SetHat(0, 0x02 | 0x04));  // right and down
  system->Update();
  ASSERT_EQ(pad->Poll(), plat::InputResult::kOk);
  plat::ControllerState s;
  ASSERT_EQ(pad->GetState(s), plat::InputResult::kOk);
  // Raw axis values scale to -1000 to 1000, so 16384 of 32767 reads as 500.
  EXPECT_EQ(s.axis[0], 1000);
  EXPECT_EQ(s.axis[1], -1000);
  EXPECT_EQ(s.axis[2], 0);
  EXPECT_EQ(s.axis[6], 500);
  EXPECT_EQ(s.buttons[0], 0x80);
  EXPECT_EQ(s.buttons[1], 0);
  EXPECT_EQ(s.buttons[19], 0x80);
  // Hat angles are hundredths of a degree clockwise from up, so right and down together is 135
  // degrees.
  EXPECT_EQ(s.pov[0], 13500u);
  EXPECT_EQ(s.pov[1], plat::kPovCentred);

  ASSERT_TRUE(vj.SetHat(0, 0));
  system->Update();
  ASSERT_EQ(pad->GetState(s), plat::InputResult::kOk);
  EXPECT_EQ(s.pov[0], plat::kPovCentred);

  // Unplugged: the device reports lost input instead of a state.
  vj.Detach();
  system->Update();
  EXPECT_EQ(pad->Poll(), plat::InputResult::kLost);
  EXPECT_EQ(pad->Acquire(), plat::InputResult::kLost);
}

TEST(SdlInput, KeyboardReadsTheWindowByKeyNumber) {
  auto window = plat::Window::CreateHeadless({});
  auto system = plat::CreateSdlInputSystem(window.get());
  if (!system) GTEST_SKIP() << "SDL's joystick subsystem does not start here";
  auto keyboard = system->CreateKeyboard();
  ASSERT_TRUE(keyboard);
  // Keys are injected by HID usage but read back by game key number: 41 arrives at 0x01 and 80 at
  // 0xCB.
  window->InjectKey(41, true);  // Escape
  window->InjectKey(80, true);  // Left arrow
  std::array<uint8_t, plat::kKeyCount> keys{};
  ASSERT_EQ(keyboard->Poll(), plat::InputResult::kOk);
  ASSERT_EQ(keyboard->GetState(keys), plat::InputResult::kOk);
  EXPECT_EQ(keys[0x01], 0x80);
  EXPECT_EQ(keys[0xCB], 0x80);
  EXPECT_EQ(keys[0xCD], 0);
  // A system without a window still starts, but it has no source of keys and gives no keyboard.
  auto windowless = plat::CreateSdlInputSystem(nullptr);
  ASSERT_TRUE(windowless);
  EXPECT_FALSE(windowless->CreateKeyboard());
}

}  // namespace
