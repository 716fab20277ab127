// The pad layer: key states with edges and key repeat, the menu and player queries, and
// the wire form of a pad for network versus.
#include "shell/AppJoystick.h"

#include "battle/BattleReset.h"
#include "battle/SceneBattle.h"
#include "net/NetRole.h"
#include "net/NetVersus.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "shell/SaveData.h"

// Turns raw pad input into per-frame key states and answers the questions menus, scenes and the
// battle ask of them. PollPads has to run first to fill the raw states. UpdateKeyStates or, for a
// pad driven by network data, UpdatePadFromWire then maps them to buttons and compares them with
// the previous frame to get edges and key repeat. The queries below only read those stored states,
// so an answer holds until the next update. The last functions feed the same states to the name
// entry screen.
CAppJoystickWindows AppJoystickWindows;
// While this is null the update functions return early and the queries report no input.
CAppJoystick* AppJoystick = nullptr;
uint8_t LocalPlayerSide = 0;
uint8_t MenuInputUsed = 0;

namespace {

// The first repeat comes 24 frames after a change (counter above 20 with the step at the
// frame's end), then every 4.
constexpr uint32_t kRepeatDelay = 20;
constexpr uint32_t kRepeatStep = 4;

bool ValidPad(int pad) { return pad >= 0 && pad < kPadCount; }

// The result points into the live state, so its contents change with the next update. Any kind
// other than system or battle selects the local system state.
const PadKeyState* StateOf(int pad, int kind) {
  if (!AppJoystick || !ValidPad(pad)) return nullptr;
  switch (kind) {
    case kPadKindSystem: return &AppJoystick->system[pad];
    case kPadKindBattle: return &AppJoystick->battle[pad];
    default: return &AppJoystick->local_system[pad];
  }
}

uint32_t PressedMask(const PadKeyState& s) {
  uint32_t held = 0, pressed = 0;
  GetKeyMasks(s, &held, &pressed);
  return pressed;
}

// The repeat digit in frames that carry the change or repeat bit, else 0.
uint8_t RepeatDigit(const PadKeyState& s) {
  // A return to neutral also carries the change bit, but its digit is 0, so callers see nothing.
  return (s.repeat_direction & kDirChanged) ? (s.repeat_direction & 0x0F) : 0;
}

void BuildAndStep(PadKeyState* state, const RawPadState& raw, const uint32_t (&map)[kPadButtons]) {
  // The build overwrites the state in place, so last frame's content has to be copied first for
  // the edge comparison.
  PadKeyState previous = *state;
  BuildKeyState(state, raw, map);
  StepKeyStateEdges(state, previous);
}

}  // namespace

void WritePadWireInput(const PadWireInput& in, uint8_t (&out)[kPadWireBytes]) {
  // Shifting instead of copying the struct fixes the byte order on any host: buttons 0x00000102
  // gives the bytes 02 01 00 00.
  out[0] = static_cast<uint8_t>(in.buttons);
  out[1] = static_cast<uint8_t>(in.buttons >> 8);
  out[2] = static_cast<uint8_t>(in.buttons >> 16);
  out[3] = static_cast<uint8_t>(in.buttons >> 24);
  out[4] = in.direction;
  out[5] = in.stick0;
  out[6] = in.stick1;
  out[7] = in.extra;
}

PadWireInput ReadPadWireInput(const uint8_t (&in)[kPadWireBytes]) {
  PadWireInput w;
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more,
  // which button 31 produces, would be shifted into the sign bit.
  w.buttons = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
              static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  w.direction = in[4];
  w.stick0 = in[5];
  w.stick1 = in[6];
  w.extra = in[7];
  return w;
}

void CAppJoystick::UpdateKeyMaps() {
  for (int pad = 0; pad < kPadCount; ++pad) {
    SetDefaultMapA(pad);
    SetDefaultMapB(pad);
  }
}

void CAppJoystick::ResetAll() {
  NetExtraBitsOut = 0;
  for (int pad = 0; pad < kPadCount; ++pad) {
    ClearPad(pad);
    NetExtraBitsIn[pad] = 0;
  }
}

// Local system state is left alone. Since the cleared states become the previous frame of the next
// step, a button still held then counts as newly pressed in battle and system.
void CAppJoystick::ClearPad(int pad) {
  if (!ValidPad(pad)) return;
  battle[pad] = PadKeyState{};
  system[pad] = PadKeyState{};
}

void CAppJoystick::CopyKeyState(int from, int to) {
  if (!ValidPad(from) || !ValidPad(to)) return;
  // Edges, repeat bit and counter are copied too, so the target's next step compares against the
  // source pad's history.
  system[to] = local_system[from];
}

void CAppJoystick::SetDefaultMapA(int pad) {
  if (!ValidPad(pad)) return;
  // The base class maps button i straight to raw bit i.
  for (int i = 0; i < kPadButtons; ++i) map_a[pad][i] = 1u << i;
}

void CAppJoystick::SetDefaultMapB(int pad) {
  if (!ValidPad(pad)) return;
  for (int i = 0; i < kPadButtons; ++i) map_b[pad][i] = 1u << i;
}

void CAppJoystickWindows::SetDefaultMapA(int pad) {
  if (!ValidPad(pad)) return;
  static constexpr uint32_t kBattle[5] = {kRawA, kRawB, kRawC, kRawD, kRawQA};
  // A zero mask matches no raw bit, so buttons 5 to 31 are never held in battle.
  for (int i = 0; i < kPadButtons; ++i) map_a[pad][i] = i < 5 ? kBattle[i] : 0;
}

void CAppJoystickWindows::SetDefaultMapB(int pad) {
  if (!ValidPad(pad)) return;
  static constexpr uint32_t kSystem[5] = {kRawDecide, kRawCancel, kRawStart, kRawFn1, kRawFn2};
  for (int i = 0; i < kPadButtons; ++i) map_b[pad][i] = i < 5 ? kSystem[i] : 0;
  // FN 1 and FN 2 are not excluded, so they also hold button 31. All the raw bits behind it share
  // one edge: pressing a second one while the first is held gives no new press.
  map_b[pad][31] = ~(kRawStart | kRawDecide | kRawCancel);
}

// Writes current levels only. The repeat direction and counter keep their old values until
// StepKeyStateEdges sets them.
void BuildKeyState(PadKeyState* s, const RawPadState& raw, const uint32_t (&map)[kPadButtons]) {
  s->direction = static_cast<uint8_t>(raw.direction);
  s->stick0 = static_cast<uint8_t>(raw.stick0);
  s->stick1 = static_cast<uint8_t>(raw.stick1);
  for (int i = 0; i < kPadButtons; ++i) s->buttons[i] = (raw.buttons & map[i]) ? kKeyHeld : 0;
  s->extra = raw.extra ? kKeyHeld : 0;
}

// The sender has already applied its key map in PackPadWireInput, so bit i is button i here. Edges
// are not transmitted; the receiver derives them from its own previous state.
void UnpackPadWireInput(const PadWireInput& w, PadKeyState* s) {
  s->direction = w.direction;
  s->stick0 = w.stick0;
  s->stick1 = w.stick1;
  for (int i = 0; i < kPadButtons; ++i) s->buttons[i] = (w.buttons >> i) & 1u ? kKeyHeld : 0;
  s->extra = w.extra ? kKeyHeld : 0;
}

void StepKeyStateEdges(PadKeyState* s, const PadKeyState& prev) {
  // Only the held bit of the previous byte counts. A button held for two frames and then let go
  // reads 0x03, 0x01, 0x04.
  auto edges = [](uint8_t now, uint8_t before) {
    bool held = now & kKeyHeld, was = before & kKeyHeld;
    return static_cast<uint8_t>((held ? kKeyHeld : 0) | (held && !was ? kKeyPressed : 0) |
                                (!held && was ? kKeyReleased : 0));
  };
  // The previous byte may still carry the change bit, so only the digits are compared.
  if ((s->direction & 0x0F) != (prev.direction & 0x0F)) {
    s->direction |= kDirChanged;
    // Any new digit restarts the delay, so rolling from 6 to 9 waits the full time again.
    s->frames_since_change = 0;
  } else {
    s->frames_since_change = prev.frames_since_change;
  }
  // Copied before the repeat bit is added, so direction flags real changes only while
  // repeat_direction flags both.
  s->repeat_direction = s->direction;
  // Only a held direction repeats. An idle pad's neutral flagged every fourth frame would
  // read as a fresh input and, where pads are read in turn, overwrite the move another pad
  // made in that frame.
  const bool held = (s->direction & 0x0F) != 0;
  if (held && s->frames_since_change > kRepeatDelay && (s->frames_since_change - kRepeatDelay) % kRepeatStep == 0) {
    s->repeat_direction |= kDirChanged;
  }
  // Counting after the test means the change frame tests 0 and the nth frame after it tests n,
  // giving repeats at 24, 28, 32.
  ++s->frames_since_change;
  if ((s->stick0 & 0x0F) != (prev.stick0 & 0x0F)) s->stick0 |= kDirChanged;
  if ((s->stick1 & 0x0F) != (prev.stick1 & 0x0F)) s->stick1 |= kDirChanged;
  for (int i = 0; i < kPadButtons; ++i) s->buttons[i] = edges(s->buttons[i], prev.buttons[i]);
  s->extra = edges(s->extra, prev.extra);
}

PadWireInput PackPadWireInput(const RawPadState& raw, const uint32_t (&map)[kPadButtons]) {
  PadWireInput w;
  for (int i = 0; i < kPadButtons; ++i) {
    // A mask may hold several raw bits, and any one of them sets the button.
    if (raw.buttons & map[i]) w.buttons |= 1u << i;
  }
  w.direction = static_cast<uint8_t>(raw.direction);
  w.stick0 = static_cast<uint8_t>(raw.stick0);
  w.stick1 = static_cast<uint8_t>(raw.stick1);
  w.extra = raw.extra ? 1 : 0;
  return w;
}

void PollPads() {
  if (!AppJoystick) return;
  for (int pad = 0; pad < kPadCount; ++pad) {
    // Clearing first leaves a default state, not last frame's input, when there is no input
    // manager.
    AppJoystick->raw[pad] = RawPadState{};
    if (InputManager) InputManager->GetPadState(pad, &AppJoystick->raw[pad]);
  }
}

void UpdateKeyStates() {
  CAppJoystick* j = AppJoystick;
  if (!j) return;
  for (int pad = 0; pad < kPadCount; ++pad) {
    BuildAndStep(&j->battle[pad], j->raw[pad], j->map_a[pad]);
    BuildAndStep(&j->system[pad], j->raw[pad], j->map_b[pad]);
    BuildAndStep(&j->local_system[pad], j->raw[pad], j->map_b[pad]);
  }
}

// Use this in place of UpdateKeyStates for a pad in a given frame. A second step on the same input
// would find every button already held, lose the press edges and advance the repeat counter twice.
void UpdatePadFromWire(int pad, const PadWireInput& wire_a, const PadWireInput& wire_b) {
  CAppJoystick* j = AppJoystick;
  if (!j || !ValidPad(pad)) return;
  PadKeyState previous = j->battle[pad];
  UnpackPadWireInput(wire_a, &j->battle[pad]);
  StepKeyStateEdges(&j->battle[pad], previous);
  previous = j->system[pad];
  UnpackPadWireInput(wire_b, &j->system[pad]);
  StepKeyStateEdges(&j->system[pad], previous);
  BuildAndStep(&j->local_system[pad], j->raw[pad], j->map_b[pad]);
}

// Bits are added to the outputs without clearing them, so callers must start from zero.
// ReadMenuInput relies on this to merge all pads. Either pointer may be null.
void GetKeyMasks(const PadKeyState& s, uint32_t* held, uint32_t* pressed) {
  for (int i = 0; i < kPadButtons; ++i) {
    if (held && (s.buttons[i] & kKeyHeld)) *held |= 1u << i;
    if (pressed && (s.buttons[i] & kKeyPressed)) *pressed |= 1u << i;
  }
}

const PadKeyState* GetPadKeyStateBlock(int pad, int kind) { return StateOf(pad, kind); }

uint8_t GetPadKeyState(int pad, int kind) {
  const PadKeyState* s = StateOf(pad, kind);
  return s ? RepeatDigit(*s) : 0;
}

void ReadMenuInput(uint8_t* direction, uint32_t* pressed, uint32_t* held, bool held_direction) {
  uint8_t dir = 0;
  uint32_t p = 0, h = 0;
  if (AppJoystick) {
    for (int pad = 0; pad < kPadCount; ++pad) {
      const PadKeyState& s = AppJoystick->system[pad];
      dir |= held_direction ? (s.direction & 0x0F) : RepeatDigit(s);
      GetKeyMasks(s, &h, &p);
    }
  }
  if (direction) *direction = dir;
  if (pressed) *pressed = p;
  if (held) *held = h;
}

// Only pads 0 and 1 are considered, and the lower one wins. Diagonals such as 7 or 9 do not count,
// and a pad without an 8 or 2 passes the turn to the next.
uint8_t GetMenuUpDown(uint32_t pad_mask, int kind) {
  for (int pad = 0; pad < 2; ++pad) {
    if (!(pad_mask & (1u << pad))) continue;
    const PadKeyState* s = StateOf(pad, kind);
    if (!s) continue;
    uint8_t d = RepeatDigit(*s);
    if (d == 8 || d == 2) return d;
  }
  return 0;
}

uint8_t GetMenuLeftRight(uint32_t pad_mask) {
  for (int pad = 0; pad < 2; ++pad) {
    if (!(pad_mask & (1u << pad))) continue;
    const PadKeyState* s = StateOf(pad, kPadKindSystem);
    if (!s) continue;
    uint8_t d = RepeatDigit(*s);
    if (d == 4 || d == 6) return d;
  }
  return 0;
}

int GetMenuDecideCancel(int kind, uint32_t pad_mask) {
  for (int pad = 0; pad < 2; ++pad) {
    if (!(pad_mask & (1u << pad))) continue;
    const PadKeyState* s = StateOf(pad, kind);
    if (!s) continue;
    // Decide beats cancel on the same pad, but pad order comes first: cancel on pad 0 with decide
    // on pad 1 gives 2.
    if (s->buttons[kButtonDecide] & kKeyPressed) return 1;
    if (s->buttons[kButtonCancel] & kKeyPressed) return 2;
  }
  return 0;
}

bool IsStartPressed(int pad) {
  const PadKeyState* s = StateOf(pad, kPadKindSystem);
  return s && (s->buttons[kButtonStart] & kKeyPressed);
}

bool IsAnyButtonPressed(int pad) {
  const PadKeyState* s = StateOf(pad, kPadKindSystem);
  return s && PressedMask(*s) != 0;
}

bool IsAnyButtonPressedExceptCancel(int pad) {
  const PadKeyState* s = StateOf(pad, kPadKindSystem);
  if (!s) return false;
  uint32_t pressed = PressedMask(*s);
  // A cancel press in the same frame rejects the other buttons too.
  return pressed != 0 && !(pressed & (1u << kButtonCancel));
}

bool TestPlayerButtons(int pad, uint32_t mask, uint32_t flags) {
  const PadKeyState* s = StateOf(pad, kPadKindSystem);
  if (!s) return false;
  uint32_t held = 0, pressed = 0;
  GetKeyMasks(*s, &held, &pressed);
  // One matching bit of the mask is enough. Flags of 3 accept either test, and 0 always fails.
  return ((flags & 2) && (pressed & mask)) || ((flags & 1) && (held & mask));
}

bool TestCancelButton(int pad, uint32_t flags) {
  return TestPlayerButtons(pad, 1u << kButtonCancel, flags);
}

namespace {

constexpr uint32_t kGameModeVersus = 1;

bool IsDecidePressed(int pad) {
  const PadKeyState* s = StateOf(pad, kPadKindSystem);
  return s && (s->buttons[kButtonDecide] & kKeyPressed);
}

// Asks the query of the active pads: the role's pad, both pads in player versus player,
// else the local side's.
template <typename Query>
bool AskActive(bool network, Query query) {
  if (network) return query(NetIsClient != 0 ? 1 : 0);
  if (GameMode == kGameModeVersus) return query(0) || query(1);
  return query(LocalPlayerSide);
}

}  // namespace

bool IsStartPressedByActive(bool network) { return AskActive(network, IsStartPressed); }

bool IsDecidePressedByActive(bool network) { return AskActive(network, IsDecidePressed); }

bool IsAnyButtonPressedByActive() { return AskActive(false, IsAnyButtonPressed); }

bool ConsumeKeys(uint32_t mask) {
  CAppJoystick* j = AppJoystick;
  // The two sides need not share a bit: with mask 3, received words 1 and 2 pass. On failure
  // nothing is removed.
  if (!j || !(j->NetExtraBitsIn[0] & mask) || !(j->NetExtraBitsIn[1] & mask)) return false;
  for (uint32_t& w : j->NetExtraBitsIn) w &= ~mask;
  return true;
}

uint32_t NameEntryInputWord(const PadKeyState& state, bool accept_input) {
  if (!accept_input) return 0;
  uint32_t held = 0, pressed = 0;
  GetKeyMasks(state, &held, &pressed);
  // Built from press edges, so holding a button enters it once.
  return (pressed & 0xF) | ((pressed & 0x4) ? kNameEntryStartPress : 0);
}

int NameEntryPad(int side) {
  if (!(NetVSMode.matching && NetVSMode.active && NetVSMode.linkUp)) return side;
  const int own = NetIsClient != 0 ? 1 : 0;
  // On the host with local side 1, side 1 reads pad 0 and side 0 reads pad 1.
  return side == LocalPlayerSide ? own : 1 - own;
}

int FeedPadToNameEntry(int side, bool accept_input) {
  if (side < 0 || side >= kNameEntryPlayers) return 0;
  const PadKeyState* state = GetPadKeyStateBlock(NameEntryPad(side), 0);
  NameEntryRecord& entry = NameEntryRecords[side];
  if (entry.state == kNameEntryFinished) {
    CommitNameEntryScore(side);
    SavePlayData();
    // Leaving the finished state keeps the commit and save from running again on the next call.
    entry.state = kNameEntryIdle;
    CreditRecords[side].join_blocked = 0;
    ResetSideRecords(side);
    return 120;
  }
  const int direction = state ? RepeatDigit(*state) : 0;
  // The entry is stepped even without a pad state, with no input. accept_input blanks the buttons
  // only; the direction is passed either way.
  StepNameEntry(side, state ? NameEntryInputWord(*state, accept_input) : 0, direction);
  return 0;
}
