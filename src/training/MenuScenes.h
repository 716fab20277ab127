// The option scene (12) that the dispatcher runs. The body here holds no menu yet; the
// menus issue fills it.
#pragma once

int SceneOptionProc();
