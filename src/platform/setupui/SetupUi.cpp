// Picks the backend of the installer windows.
#include "platform/setupui/SetupUi.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/window/Window.h"

namespace plat {

std::unique_ptr<SetupUi> CreateGtkSetupUi();  // GtkSetupUi.cpp; null when GTK cannot start

std::unique_ptr<SetupUi> SetupUi::Create() {
  if (!IsHeadless()) return CreateGtkSetupUi();
  std::string script;
  if (const char* path = std::getenv("TVOS_SETUP_SCRIPT")) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    script = all.str();
  }
  return CreateScripted(script);
}

}  // namespace plat
