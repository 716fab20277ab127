// Entry of the game program: the command line handed on as one text, as the system's own
// entry receives it.
#include <string>

#include "shell/AppMain.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  return WinMain(nullptr, nullptr, command_line.c_str(), 1);
}
