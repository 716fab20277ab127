// Message boxes through SDL; headless they are logged and answered with the first button.
#include "platform/ui/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/sys/Charset.h"
#include "platform/window/Window.h"

namespace plat {

// Converts both texts to UTF-8, shows a one-button or a Yes/No box and waits for the answer. When
// the box cannot be shown, the same text goes to stderr and the call still returns an answer, so a
// caller never has to handle a failure.
MessageBoxResult ShowMessageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons) {
  std::string t = Cp932ToUtf8(text);
  std::string c = Cp932ToUtf8(caption);
  MessageBoxResult first = buttons == MessageBoxButtons::kOk ? MessageBoxResult::kOk
                                                             : MessageBoxResult::kYes;
  if (IsHeadless()) {
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    return first;
  }
  if (buttons == MessageBoxButtons::kOk) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), nullptr) != 0) {
      std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    }
    return MessageBoxResult::kOk;
  }
  // The ids are what SDL writes to pressed: Return picks 1, Escape picks 0.
  const SDL_MessageBoxButtonData data[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
  };
  SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, c.c_str(), t.c_str(), 2, data, nullptr};
  int pressed = 1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    return first;
  }
  // Only id 1 means yes, so an id that belongs to neither button counts as No.
  return pressed == 1 ? MessageBoxResult::kYes : MessageBoxResult::kNo;
}

}  // namespace plat
