// The key-number table: which SDL scancode (USB HID usage) each entry of the game's key
// array is read from.
#include <SDL.h>

#include <array>

#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"

namespace plat {
namespace {

// Translates between the game's key numbers and SDL scancodes in both directions. One list of
// pairs is the single source; the first lookup spreads it into two arrays, one indexed by key
// number and one by scancode, and later lookups are plain array reads. Zero in either array means
// there is no counterpart, and the two lookup functions pass it on unchanged. The SDL keyboard
// device asks for the scancode of each key number in turn and reports a key with 0 as not held.
struct KeyPair {
  uint8_t key;
  SDL_Scancode scancode;
};

// Scancodes name physical key positions, not characters, so kKeyQ stays on the same key whatever
// layout the user has chosen. Row order matters only if a key or a scancode is listed twice: the
// later row then overwrites the earlier one. A key number used here must be below kKeyCount,
// because the Tables constructor uses it as an index without a check.
constexpr KeyPair kPairs[] = {
    {kKeyEscape, SDL_SCANCODE_ESCAPE},
    {kKey1, SDL_SCANCODE_1}, {kKey2, SDL_SCANCODE_2}, {kKey3, SDL_SCANCODE_3},
    {kKey4, SDL_SCANCODE_4}, {kKey5, SDL_SCANCODE_5}, {kKey6, SDL_SCANCODE_6},
    {kKey7, SDL_SCANCODE_7}, {kKey8, SDL_SCANCODE_8}, {kKey9, SDL_SCANCODE_9},
    {kKey0, SDL_SCANCODE_0},
    {kKeyMinus, SDL_SCANCODE_MINUS}, {kKeyEquals, SDL_SCANCODE_EQUALS},
    {kKeyBackspace, SDL_SCANCODE_BACKSPACE}, {kKeyTab, SDL_SCANCODE_TAB},
    {kKeyQ, SDL_SCANCODE_Q}, {kKeyW, SDL_SCANCODE_W}, {kKeyE, SDL_SCANCODE_E},
    {kKeyR, SDL_SCANCODE_R}, {kKeyT, SDL_SCANCODE_T}, {kKeyY, SDL_SCANCODE_Y},
    {kKeyU, SDL_SCANCODE_U}, {kKeyI, SDL_SCANCODE_I}, {kKeyO, SDL_SCANCODE_O},
    {kKeyP, SDL_SCANCODE_P},
    {kKeyLeftBracket, SDL_SCANCODE_LEFTBRACKET}, {kKeyRightBracket, SDL_SCANCODE_RIGHTBRACKET},
    {kKeyEnter, SDL_SCANCODE_RETURN}, {kKeyLeftCtrl, SDL_SCANCODE_LCTRL},
    {kKeyA, SDL_SCANCODE_A}, {kKeyS, SDL_SCANCODE_S}, {kKeyD, SDL_SCANCODE_D},
    {kKeyF, SDL_SCANCODE_F}, {kKeyG, SDL_SCANCODE_G}, {kKeyH, SDL_SCANCODE_H},
    {kKeyJ, SDL_SCANCODE_J}, {kKeyK, SDL_SCANCODE_K}, {kKeyL, SDL_SCANCODE_L},
    {kKeySemicolon, SDL_SCANCODE_SEMICOLON}, {kKeyApostrophe, SDL_SCANCODE_APOSTROPHE},
    {kKeyGrave, SDL_SCANCODE_GRAVE}, {kKeyLeftShift, SDL_SCANCODE_LSHIFT},
    {kKeyBackslash, SDL_SCANCODE_BACKSLASH},
    {kKeyZ, SDL_SCANCODE_Z}, {kKeyX, SDL_SCANCODE_X}, {kKeyC, SDL_SCANCODE_C},
    {kKeyV, SDL_SCANCODE_V}, {kKeyB, SDL_SCANCODE_B}, {kKeyN, SDL_SCANCODE_N},
    {kKeyM, SDL_SCANCODE_M},
    {kKeyComma, SDL_SCANCODE_COMMA}, {kKeyPeriod, SDL_SCANCODE_PERIOD},
    {kKeySlash, SDL_SCANCODE_SLASH}, {kKeyRightShift, SDL_SCANCODE_RSHIFT},
    {kKeyPadMultiply, SDL_SCANCODE_KP_MULTIPLY}, {kKeyLeftAlt, SDL_SCANCODE_LALT},
    {kKeySpace, SDL_SCANCODE_SPACE}, {kKeyCapsLock, SDL_SCANCODE_CAPSLOCK},
    {kKeyF1, SDL_SCANCODE_F1}, {kKeyF2, SDL_SCANCODE_F2}, {kKeyF3, SDL_SCANCODE_F3},
    {kKeyF4, SDL_SCANCODE_F4}, {kKeyF5, SDL_SCANCODE_F5}, {kKeyF6, SDL_SCANCODE_F6},
    {kKeyF7, SDL_SCANCODE_F7}, {kKeyF8, SDL_SCANCODE_F8}, {kKeyF9, SDL_SCANCODE_F9},
    {kKeyF10, SDL_SCANCODE_F10},
    {kKeyNumLock, SDL_SCANCODE_NUMLOCKCLEAR}, {kKeyScrollLock, SDL_SCANCODE_SCROLLLOCK},
    {kKeyPad7, SDL_SCANCODE_KP_7}, {kKeyPad8, SDL_SCANCODE_KP_8}, {kKeyPad9, SDL_SCANCODE_KP_9},
    {kKeyPadMinus, SDL_SCANCODE_KP_MINUS},
    {kKeyPad4, SDL_SCANCODE_KP_4}, {kKeyPad5, SDL_SCANCODE_KP_5}, {kKeyPad6, SDL_SCANCODE_KP_6},
    {kKeyPadPlus, SDL_SCANCODE_KP_PLUS},
    {kKeyPad1, SDL_SCANCODE_KP_1}, {kKeyPad2, SDL_SCANCODE_KP_2}, {kKeyPad3, SDL_SCANCODE_KP_3},
    {kKeyPad0, SDL_SCANCODE_KP_0}, {kKeyPadPeriod, SDL_SCANCODE_KP_PERIOD},
    {kKeyNonUsBackslash, SDL_SCANCODE_NONUSBACKSLASH},
    {kKeyF11, SDL_SCANCODE_F11}, {kKeyF12, SDL_SCANCODE_F12},
    {kKeyF13, SDL_SCANCODE_F13}, {kKeyF14, SDL_SCANCODE_F14}, {kKeyF15, SDL_SCANCODE_F15},
    // Japanese keyboards: katakana/hiragana, ro, henkan, muhenkan, yen.
    {kKeyKana, SDL_SCANCODE_INTERNATIONAL2}, {kKeyRo, SDL_SCANCODE_INTERNATIONAL1},
    {kKeyConvert, SDL_SCANCODE_INTERNATIONAL4}, {kKeyNoConvert, SDL_SCANCODE_INTERNATIONAL5},
    {kKeyYen, SDL_SCANCODE_INTERNATIONAL3},
    {kKeyPadEquals, SDL_SCANCODE_KP_EQUALS},
    {kKeyPrevTrack, SDL_SCANCODE_AUDIOPREV}, {kKeyNextTrack, SDL_SCANCODE_AUDIONEXT},
    {kKeyPadEnter, SDL_SCANCODE_KP_ENTER}, {kKeyRightCtrl, SDL_SCANCODE_RCTRL},
    {kKeyMute, SDL_SCANCODE_AUDIOMUTE}, {kKeyCalculator, SDL_SCANCODE_CALCULATOR},
    {kKeyPlayPause, SDL_SCANCODE_AUDIOPLAY}, {kKeyMediaStop, SDL_SCANCODE_AUDIOSTOP},
    {kKeyVolumeDown, SDL_SCANCODE_VOLUMEDOWN}, {kKeyVolumeUp, SDL_SCANCODE_VOLUMEUP},
    {kKeyWebHome, SDL_SCANCODE_AC_HOME},
    {kKeyPadComma, SDL_SCANCODE_KP_COMMA}, {kKeyPadDivide, SDL_SCANCODE_KP_DIVIDE},
    {kKeyPrintScreen, SDL_SCANCODE_PRINTSCREEN}, {kKeyRightAlt, SDL_SCANCODE_RALT},
    {kKeyPause, SDL_SCANCODE_PAUSE}, {kKeyHome, SDL_SCANCODE_HOME}, {kKeyUp, SDL_SCANCODE_UP},
    {kKeyPageUp, SDL_SCANCODE_PAGEUP}, {kKeyLeft, SDL_SCANCODE_LEFT},
    {kKeyRight, SDL_SCANCODE_RIGHT}, {kKeyEnd, SDL_SCANCODE_END}, {kKeyDown, SDL_SCANCODE_DOWN},
    {kKeyPageDown, SDL_SCANCODE_PAGEDOWN}, {kKeyInsert, SDL_SCANCODE_INSERT},
    {kKeyDelete, SDL_SCANCODE_DELETE},
    {kKeyLeftMeta, SDL_SCANCODE_LGUI}, {kKeyRightMeta, SDL_SCANCODE_RGUI},
    {kKeyApplication, SDL_SCANCODE_APPLICATION}, {kKeyPower, SDL_SCANCODE_POWER},
    {kKeySleep, SDL_SCANCODE_SLEEP},
    {kKeyWebSearch, SDL_SCANCODE_AC_SEARCH}, {kKeyWebFavorites, SDL_SCANCODE_AC_BOOKMARKS},
    {kKeyWebRefresh, SDL_SCANCODE_AC_REFRESH}, {kKeyWebStop, SDL_SCANCODE_AC_STOP},
    {kKeyWebForward, SDL_SCANCODE_AC_FORWARD}, {kKeyWebBack, SDL_SCANCODE_AC_BACK},
    {kKeyMyComputer, SDL_SCANCODE_COMPUTER}, {kKeyMail, SDL_SCANCODE_MAIL},
    {kKeyMediaSelect, SDL_SCANCODE_MEDIASELECT},
};

struct Tables {
  // Needs 16 bits because some SDL scancodes lie above 255: SDL_SCANCODE_AUDIONEXT is 258 and
  // would be cut to 2 in a byte.
  std::array<uint16_t, kKeyCount> hid_of_key{};
  // The braces zero the array, as they do for the one above; entries that no pair touches keep
  // that 0 and so read as unmapped.
  std::array<uint8_t, SDL_NUM_SCANCODES> key_of_hid{};
  Tables() {
    // Both directions are filled from the same row, so they cannot drift apart. SDL_SCANCODE_A is
    // 4, so its row sets hid_of_key[kKeyA] to 4 and key_of_hid[4] to kKeyA.
    for (const KeyPair& p : kPairs) {
      hid_of_key[p.key] = static_cast<uint16_t>(p.scancode);
      key_of_hid[p.scancode] = p.key;
    }
  }
};

const Tables& GetTables() {
  // Built on the first call and only once, even if several threads arrive together; afterwards it
  // is read-only. Being local, it also works for callers that run during static initialisation.
  static const Tables tables;
  return tables;
}

}  // namespace

// Gives 0 for a key number that has no pair. The caller must keep key below kKeyCount, since the
// index is not checked.
uint16_t HidUsageOfKey(uint8_t key) { return GetTables().hid_of_key[key]; }

uint8_t KeyOfHidUsage(uint16_t hid_usage) {
  // The limit is tested before the array is read because a 16-bit usage can exceed it. With SDL2's
  // limit of 512, usage 511 is looked up, while 512 gives 0 just like an unmapped usage.
  return hid_usage < SDL_NUM_SCANCODES ? GetTables().key_of_hid[hid_usage] : 0;
}

}  // namespace plat
