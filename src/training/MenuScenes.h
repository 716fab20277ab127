// The option scene (12) and the replay VS menu scene (26) that the dispatcher runs. The
// bodies here hold no menus yet; the menus issue fills them.
#pragma once

int SceneOptionProc();
int SceneReplayVSMenuProc();
