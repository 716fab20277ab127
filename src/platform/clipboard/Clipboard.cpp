// The clipboard through SDL, with a process-local one when SDL video is not running.
#include "platform/clipboard/Clipboard.h"

#include <SDL.h>

#include <mutex>

#include "platform/sys/Charset.h"

namespace plat {
namespace {

// Converts between the game's CP932 text and UTF-8, choosing on each call between SDL's clipboard
// and the local string. The mutex guards only the local pair, g_local and g_local_set.
std::mutex g_mutex;
std::string g_local;  // UTF-8
bool g_local_set = false;

bool SdlClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool SetClipboardText(const std::string& cp932) {
  // Refusing empty text leaves the previous contents in place; emptying goes through
  // ClearClipboardText.
  if (cp932.empty()) return false;
  std::string utf8 = Cp932ToUtf8(cp932);
  if (SdlClipboard()) return SDL_SetClipboardText(utf8.c_str()) == 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_local = utf8;
  g_local_set = true;
  return true;
}

bool GetClipboardText(std::string& cp932) {
  std::string utf8;
  if (SdlClipboard()) {
    if (!SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    utf8 = text;
    // SDL allocated this string, so it is copied first and released with SDL's own function.
    SDL_free(text);
    if (utf8.empty()) return false;
  } else {
    std::lock_guard<std::mutex> lock(g_mutex);
    // On failure the caller's string stays untouched.
    if (!g_local_set) return false;
    utf8 = g_local;
  }
  cp932 = Utf8ToCp932(utf8);
  return true;
}

void ClearClipboardText() {
  if (SdlClipboard()) {
    SDL_SetClipboardText("");
    return;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_local.clear();
  g_local_set = false;
}

}  // namespace plat
