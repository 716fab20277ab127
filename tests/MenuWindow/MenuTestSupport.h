// What the menu tests share: a device and draw queue, the sample system fonts, and the
// commands of the main queue with the bucket each was queued in.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/GrpManager.h"
#include "fixtures/SampleFonts.h"
#include "media/SysFont.h"
#include "platform/font/GlyphFont.h"
#include "platform/input/Input.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"
#include "support/TempDir.h"

namespace tvos_test {

struct QueuedCommand {
  uint32_t bucket;
  const GrpDrawCommand* command;
};

// In drawing order: bucket by bucket, and in a bucket the newest command first.
inline std::vector<QueuedCommand> QueuedCommands() {
  std::vector<QueuedCommand> out;
  int64_t bucket = -1;
  for (GrpDrawNode* n = g_GrpQueue.heads; n; n = n->next) {
    if (n->kind == 0) {
      ++bucket;
      continue;
    }
    out.push_back({static_cast<uint32_t>(bucket), static_cast<const GrpDrawCommand*>(n)});
  }
  return out;
}

inline bool SampleFontInstalled() { return plat::MatchFontFace("IPAGothic").family == "IPAGothic"; }

// A device in a fresh current folder; LoadFonts writes and loads the sample system fonts.
class MenuTest : public D3DTest {
 protected:
  void TearDown() override {
    GrpResetQueue(nullptr);
    FreeSysFonts();
    for (SysFontDesc& f : SysFonts) f = SysFontDesc{};
    D3DTest::TearDown();
  }
  bool LoadFonts() {
    if (!SampleFontInstalled() || !fixture::WriteSampleFonts(".", false)) return false;
    LoadSysFonts();
    return SysFonts[2].texture != nullptr;
  }
  ScopedTempDir dir_;
};

// A menu test whose pads read a scripted keyboard through the real input manager and key
// maps; the game's input globals point at them for the test and are put back after it.
class ScriptedKeyboardMenuTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    script_ = std::make_shared<plat::ScriptedInput>();
    manager_.UseInputSystem(plat::CreateScriptedInputSystem(script_));
    ASSERT_TRUE(manager_.Init(nullptr));
    saved_manager_ = InputManager;
    saved_pads_ = AppJoystick;
    InputManager = &manager_;
    AppJoystick = &pads_;
    pads_.UpdateKeyMaps();
  }
  void TearDown() override {
    InputManager = saved_manager_;
    AppJoystick = saved_pads_;
    manager_.Shutdown();
    MenuTest::TearDown();
  }

  std::shared_ptr<plat::ScriptedInput> script_;
  CInputManagerDirectInput manager_;
  CAppJoystickWindows pads_;

 private:
  CInputManagerBase* saved_manager_ = nullptr;
  CAppJoystick* saved_pads_ = nullptr;
};

}  // namespace tvos_test
