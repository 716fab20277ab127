// lib::CClipboard on the layer's clipboard.
#include "lib/Clipboard.h"

#include "platform/clipboard/Clipboard.h"

namespace lib {

bool CClipboard::SetText(const std::string& text) {
  if (text.empty()) return false;
  // Like a C string on the clipboard, the text ends at its first zero byte.
  return plat::SetClipboardText(std::string(text.c_str()));
}

bool CClipboard::GetText(std::string& out) {
  std::string text;
  if (!plat::GetClipboardText(text)) return false;
  out = text;
  return true;
}

}  // namespace lib
