// Conversion between the game's Shift-JIS (code page 932) text and UTF-8, done only where
// the layer hands text to the system (file names, SDL, GTK, FreeType).
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Invalid sequences become U+FFFD / '?' rather than failing: text on its way to the screen
// or a file name must never be lost whole because of one bad byte.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// True when the byte starts a two-byte Shift-JIS character.
constexpr bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace plat
