// The two scenes of the dispatcher that have no screens yet (every other scene has its own
// header): the winner demo and the process-test scene. Their own issues fill them.
#pragma once

#include "shell/SceneManager.h"

class CSceneWinnerDemo : public CSceneProcessBase {
 public:
  int Process() override;
};

extern CSceneWinnerDemo SceneWinnerDemo;  // 5
