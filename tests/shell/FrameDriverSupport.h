// The frame driver on a virtual clock with a scripted keyboard, a software device and an
// option record of its own: what the frame-driver tests and the scenes' end-to-end tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Quillkit/D3D_Tools.h"
#include "platform/input/Input.h"
#include "platform/sys/Clock.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "shell/SpineLinks.h"

namespace tvos_test {

// The globals are pointed at members of the fixture, so TearDown must null them before the members
// go. Every test starts with a fresh script, option record and run state.
class FrameDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock goes in before anything else is made and comes out last, so no step
    // between works with another clock.
    plat::SetClock(&clock);
    clock.SetAutoStep(10'000);
    script = std::make_shared<plat::ScriptedInput>();
    InputManagerDirectInput.UseInputSystem(plat::CreateScriptedInputSystem(script));
    ASSERT_TRUE(InputManagerDirectInput.Init(nullptr));
    InputManager = &InputManagerDirectInput;
    ASSERT_TRUE(CreateD3DSystem());
    CreateDrawQueues();
    ASSERT_TRUE(CreateGameDevice(nullptr, true, 640, 480, 32));
    ResetSceneDispatcher();
    ResetGameData(&options);
    g_GameData = &options;
    AppRunState = &run_state;
    // Comes once clock, input, device, draw queues, scenes and option record are all in place.
    ResetFrameDriver();
  }
  void TearDown() override {
    InputManager->Shutdown();
    InputManager = nullptr;
    ShutdownD3DSystem();
    ShutdownDrawQueues();
    g_GameData = nullptr;
    AppRunState = nullptr;
    // These requests and counters are globals that outlive the fixture; a value left in them would
    // carry into the next test.
    TestStartFlag = 0;
    ScreenShotRequest = ContinuousCapture = 0;
    FastForwardFrames = FastForwardJustEnded = 0;
    ResetSceneDispatcher();
    plat::SetClock(nullptr);
  }
  int64_t FrameStart() const { return SceneProcess.pacer.watch.measure_start; }
  uint64_t Presented() const { return SceneProcess.presented_frames; }
  // The key stays down in the script until Release, so a test can hold it over several frames.
  void Press(uint8_t key) { script->SetKey(key, true); }
  void Release(uint8_t key) { script->SetKey(key, false); }

  plat::VirtualClock clock;
  std::shared_ptr<plat::ScriptedInput> script;
  GameDataRecord options{};
  AppRunStateBlock run_state{};
};

}  // namespace tvos_test
