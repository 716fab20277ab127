// The pad layer: each player's raw state turned into key states with edges and key
// repeat, through a battle key map and a system key map, and the queries that menus,
// scenes and the battle read them through; plus the 8-byte form sent to a network peer.
#pragma once

#include <cstdint>

#include "shell/InputManager.h"

constexpr int kPadCount = 4;
constexpr int kPadButtons = 32;

// Key-state bytes: bit 0 held, bit 1 pressed this frame, bit 2 released this frame; a
// direction byte carries bit 7 in the frame its digit changed.
enum : uint8_t {
  kKeyHeld = 0x01,
  kKeyPressed = 0x02,
  kKeyReleased = 0x04,
  kDirChanged = 0x80,
};

// System-state buttons.
enum : int { kButtonDecide = 0, kButtonCancel = 1, kButtonStart = 2 };

struct PadKeyState {
  uint8_t direction = 0;                // numpad digit in the low 4 bits
  uint8_t buttons[kPadButtons] = {};
  uint8_t extra = 0;
  uint8_t repeat_direction = 0;         // bit 7 on the change frame and on repeats
  uint8_t reserved35 = 0;
  uint32_t frames_since_change = 0;
  uint8_t stick0 = 0;
  uint8_t stick1 = 0;
  uint8_t reserved42[2] = {};
};
static_assert(sizeof(PadKeyState) == 44);

struct PadWireInput {
  uint32_t buttons = 0;  // bit i: the raw buttons matched mask i of the key map
  uint8_t direction = 0;
  uint8_t stick0 = 0;
  uint8_t stick1 = 0;
  uint8_t extra = 0;     // 0 or 1
};
static_assert(sizeof(PadWireInput) == 8);
constexpr int kPadWireBytes = 8;

// The wire bytes: the button word little-endian, then the four bytes.
void WritePadWireInput(const PadWireInput& in, uint8_t (&out)[kPadWireBytes]);
PadWireInput ReadPadWireInput(const uint8_t (&in)[kPadWireBytes]);

// Key-state kinds of the queries.
enum : int { kPadKindSystem = 0, kPadKindLocalSystem = 1, kPadKindBattle = 2 };

class CAppJoystick {
 public:
  CAppJoystick() = default;
  virtual ~CAppJoystick() = default;
  // Both maps of every pad to their defaults.
  virtual void UpdateKeyMaps();
  // NetExtraBitsOut, every NetExtraBitsIn and the battle and system states of every pad.
  virtual void ResetAll();
  virtual void ClearPad(int pad);
  // The local system state of one pad into the system state of another.
  virtual void CopyKeyState(int from, int to);
  virtual void SetDefaultMapA(int pad);
  virtual void SetDefaultMapB(int pad);

  uint32_t NetExtraBitsOut = 0;
  uint32_t NetExtraBitsIn[kPadCount] = {};
  RawPadState raw[kPadCount] = {};
  uint32_t map_a[kPadCount][kPadButtons] = {};  // battle buttons
  uint32_t map_b[kPadCount][kPadButtons] = {};  // system buttons
  PadKeyState battle[kPadCount] = {};
  PadKeyState system[kPadCount] = {};
  PadKeyState local_system[kPadCount] = {};
};

// The game's maps: battle A, B, C, D, QA; system Decide, Cancel, Start, FN 1, FN 2, and
// button 31 of the system map for any other raw bit.
class CAppJoystickWindows : public CAppJoystick {
 public:
  void SetDefaultMapA(int pad) override;
  void SetDefaultMapB(int pad) override;
};

// The current pad object, installed at start-up, and the program's one instance.
extern CAppJoystick* AppJoystick;
extern CAppJoystickWindows AppJoystickWindows;

// The local player's side, 0 or 1.
extern uint8_t LocalPlayerSide;

// Set to 1 by a menu that took this frame's input (the menus' mark flag).
extern uint8_t MenuInputUsed;

// Per-frame update.
void PollPads();
void UpdateKeyStates();

// Building key states.
void BuildKeyState(PadKeyState* state, const RawPadState& raw, const uint32_t (&map)[kPadButtons]);
void UnpackPadWireInput(const PadWireInput& wire, PadKeyState* state);
// Edges and key repeat of a freshly built state against its previous content.
void StepKeyStateEdges(PadKeyState* state, const PadKeyState& previous);
PadWireInput PackPadWireInput(const RawPadState& raw, const uint32_t (&map)[kPadButtons]);
// Battle state from wire A, system state from wire B, local system state from the local
// raw state; each with edges and repeat.
void UpdatePadFromWire(int pad, const PadWireInput& wire_a, const PadWireInput& wire_b);

// Reading.
void GetKeyMasks(const PadKeyState& state, uint32_t* held, uint32_t* pressed);
const PadKeyState* GetPadKeyStateBlock(int pad, int kind);
uint8_t GetPadKeyState(int pad, int kind);
void ReadMenuInput(uint8_t* direction, uint32_t* pressed, uint32_t* held, bool held_direction);
uint8_t GetMenuUpDown(uint32_t pad_mask, int kind);
uint8_t GetMenuLeftRight(uint32_t pad_mask);
int GetMenuDecideCancel(int kind, uint32_t pad_mask);

bool IsStartPressed(int pad);
bool IsAnyButtonPressed(int pad);
bool IsAnyButtonPressedExceptCancel(int pad);
// flags: 2 tests the pressed mask, 1 the held mask.
bool TestPlayerButtons(int pad, uint32_t mask, uint32_t flags);
bool TestCancelButton(int pad, uint32_t flags);

// The active player or players: with the network flag the role's pad; otherwise in
// player-versus-player either pad, else the pad of LocalPlayerSide.
bool IsStartPressedByActive(bool network);
bool IsDecidePressedByActive(bool network);
bool IsAnyButtonPressedByActive();

// Both sides' received extra bits hold a bit of the mask: the mask's bits are removed from
// all four words.
bool ConsumeKeys(uint32_t mask);

// The name entry's input word from a system key state: pressed buttons 0..3, and the start
// bit for button 2; 0 when input is not accepted.
uint32_t NameEntryInputWord(const PadKeyState& state, bool accept_input);
// The pad a side's name entry reads: the side's own, but in a linked network match the
// local side reads the role's pad and the other side the other one.
int NameEntryPad(int side);
// One frame of the side's name entry from its pad; 120 in the frame a finished entry is
// committed (ranking, play data, join block, side records), else 0.
int FeedPadToNameEntry(int side, bool accept_input);
