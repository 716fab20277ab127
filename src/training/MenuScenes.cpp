// Menu scenes used by the dispatcher; the menus issue replaces these bodies.
#include "training/MenuScenes.h"

#include "shell/SceneManager.h"

int SceneOptionProc() {
  SceneInitRequest = 0;
  return 1;
}
int SceneReplayVSMenuProc() {
  SceneInitRequest = 0;
  return 1;
}
