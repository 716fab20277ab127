// Entry of the installer program: the install flow on the installer's windows.
#include "installer/InstallFlow.h"
#include "platform/setupui/SetupUi.h"

int main(int, char**) {
  auto ui = plat::SetupUi::Create();
  return InstallerMain(*ui);
}
