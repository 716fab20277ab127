// Clipboard text of the library (Shift-JIS strings; the layer converts at its boundary).
#pragma once

#include <cstdint>
#include <string>

namespace lib {

class CClipboard {
 public:
  CClipboard() = default;
  virtual ~CClipboard() = default;
  // False for an empty text or when the clipboard cannot take it.
  bool SetText(const std::string& text);
  // False when the clipboard holds no text; out is left as it was then.
  bool GetText(std::string& out);

 private:
  uint32_t word_ = 0;
};

}  // namespace lib
