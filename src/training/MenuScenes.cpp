// The option scene used by the dispatcher; the menus issue replaces its body.
#include "training/MenuScenes.h"

#include "shell/SceneManager.h"

int SceneOptionProc() {
  SceneInitRequest = 0;
  return 1;
}
