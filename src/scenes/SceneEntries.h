// The scene of the dispatcher that has no screens yet (every other scene has its own
// header): the process-test scene. Its own issue fills it.
#pragma once

#include "shell/SceneManager.h"

int SceneProcTestProc();  // 50; -1 when it is to be left
