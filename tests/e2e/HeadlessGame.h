// What the end-to-end test programs share: the real game run headless in the current
// folder, its pads on a scripted keyboard and the start-up dialog confirmed at once.
#pragma once

#include <memory>

#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/CharaLoader.h"
#include "platform/input/Input.h"
#include "platform/window/Window.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"
#include "shell/SceneManager.h"
#include "Quillkit/IniFile.h"
#include "Windows/StartUpDialog.h"
#include "scenes/CharaList.h"
#include "scenes/SideProgress.h"

namespace tvos_e2e {

// The keyboard that the pads read from, for the scene stand-ins to press on.
inline std::shared_ptr<plat::ScriptedInput> UseScriptedKeyboard() {
  auto keys = std::make_shared<plat::ScriptedInput>();
  InputManagerDirectInput.UseInputSystem(plat::CreateScriptedInputSystem(keys));
  return keys;
}

// The roster, loaded as the title and main-menu entries do: a program that starts past them
// loads it itself, or every fighter's files go unnamed and the fighters have no data.
inline bool LoadRoster() {
  CIniFile ini;
  if (!ini.Open(kCharaSelectListPath)) return false;
  const int loaded = LoadCharaSelectList(&ini);
  ini.Delete();
  return loaded == 1;
}

// What character select and the VS screen leave for a battle, for the scene that stands in
// for them (the game mode already set): grid characters 0 and 11 on sides 0 and 1 in their
// first and second colours on stage 1, each side played by the CPU as `cpu_side0` and
// `cpu_side1` say, a route of one stage for both sides; then the loader is started. False
// when it did not start.
inline bool StartSampleBattleLoad(bool cpu_side0, bool cpu_side1 = true) {
  BattleStageNumber = 1;
  for (size_t i = 0; i < g_PlayerSetup.size(); ++i) {
    PlayerSetupRecord& r = g_PlayerSetup[i];
    r = PlayerSetupRecord();
    r.character = i == 0 ? 0 : (i == 1 ? 11 : -1);
    r.side = static_cast<uint32_t>(i & 1);
    r.palette = static_cast<uint32_t>(i & 1);
    r.cpu = (i == 0 && !cpu_side0) || (i == 1 && !cpu_side1) ? 0 : 1;
    r.size = 100;
  }
  for (SideProgressRecord& p : SideProgress) p.stage_count = 1;
  ResetBattleDisplayState();
  SetupBattleSettings();
  return g_CharaDataLoader.Start();
}

// Once the loader is done: the characters linked, the stage loaded and the battle scene asked
// for. False while the loader still works.
inline bool FinishSampleBattleLoad() {
  if (!g_CharaDataLoader.IsDone()) return false;
  g_CharaDataLoader.Finish();
  LinkCharaSlotData();
  LoadBgStage();
  RequestScene(kSceneBattle);
  return true;
}

// Runs the game until it ends; its exit code.
inline int RunHeadlessGame() {
  SetStartUpDialogForTest([](AppRunContext*) {
    LoadAppIni();
    return true;
  });
  plat::Window::Config config;
  AdoptMainWindow(plat::Window::CreateHeadless(config));
  AppRunContext context;
  context.main_window = &MainWindow;
  return RunApplication("", &context);
}

}  // namespace tvos_e2e
