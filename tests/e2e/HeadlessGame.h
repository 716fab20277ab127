// What the end-to-end test programs share: the real game run headless in the current
// folder, its pads on a scripted keyboard and the start-up dialog confirmed at once.
#pragma once

#include <memory>

#include "platform/input/Input.h"
#include "platform/window/Window.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"
#include "shell/SceneManager.h"
#include "Quillkit/IniFile.h"
#include "Windows/StartUpDialog.h"
#include "scenes/CharaList.h"
#include "battle/BattleStageData.h"
#include "battle/CharaLoader.h"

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

// The VS screen's last part, each frame once the character loader was started: nothing
// while it loads; then the characters are linked, the stage unpacked and the battle asked
// for.
inline void EnterBattleWhenLoaded() {
  if (!g_CharaDataLoader.IsDone()) return;
  g_CharaDataLoader.Finish();
  LinkCharaSlotData();
  LoadBgStage();
  RequestScene(kSceneBattle);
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
