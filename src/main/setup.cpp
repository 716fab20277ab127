// Entry of the installer program: the install flow on the installer's windows.
#include <cstdio>

#include "installer/InstallFlow.h"
#include "platform/setupui/SetupUi.h"

int main(int, char**) {
  auto ui = plat::SetupUi::Create();
  if (!ui) {
    std::fprintf(stderr, "setup: cannot open the display named by DISPLAY or WAYLAND_DISPLAY\n");
    return 1;
  }
  return InstallerMain(*ui);
}
