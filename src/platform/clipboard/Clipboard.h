// Clipboard text. The game's texts are CP932; the system clipboard holds UTF-8, so the
// conversion happens here. Without a video subsystem (headless) a clipboard private to the
// process stands in, so copy and paste still pair up.
#pragma once

#include <string>

namespace plat {

bool SetClipboardText(const std::string& cp932);
// False when there is no text.
bool GetClipboardText(std::string& cp932);
// Leaves no text on the clipboard.
void ClearClipboardText();

}  // namespace plat
