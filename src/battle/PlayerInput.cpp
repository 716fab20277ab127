// The input pass of the battle and the input history.
#include "battle/PlayerInput.h"

#include "Quillkit/Vdx6Files.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattlePasses.h"
#include "battle/BattleSetup.h"
#include "battle/CharaDraw.h"
#include "battle/CpuOpponent.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "net/NetVSMode.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "training/BattleMenuHooks.h"

// Swaps left and right on a numeric keypad layout: 4 and 6, 1 and 3, 7 and 9 trade places while 0,
// 2, 5 and 8 stay. Applying it twice gives the original digit back.
const std::array<uint8_t, 10> kMirrorDirection{0, 3, 2, 1, 6, 5, 4, 9, 8, 7};
// Turns a direction to its opposite as 10 minus the digit, so 2 becomes 8 and 1 becomes 9; 0 stays
// 0. It is its own inverse as well.
const std::array<uint8_t, 10> kReverseDirection{0, 9, 8, 7, 6, 5, 4, 3, 2, 1};

namespace {

// A pad nibble can be as high as 15, beyond the ten table entries; such values pass through
// unchanged.
uint8_t MapDigit(const std::array<uint8_t, 10>& table, uint8_t d) {
  return d < table.size() ? table[d] : d;
}

const PadKeyState* BattlePad(int pad) {
  if (!AppJoystick || pad < 0 || pad >= kPadCount) return nullptr;
  return &AppJoystick->battle[pad];
}

bool InTraining() { return GameMode == kGameModeTraining; }

// Training hands the dummy to the player's pad while the dummy is recorded or the switch is
// held; the player's own character then reads the other pad.
bool TrainingPadsSwapped() {
  if (!InTraining()) return false;
  if (ReplayState.dummy_use && ReplayState.mode == kReplayModeRecord) return true;
  return IsTrainingSwitchHeld() != 0;
}

void ReadCharaInput(BattleChara& chara) {
  BattleObject& o = chara.object;
  int pad = o.team;
  // The pad follows the team number, so both characters of a side read the same pad, and flipping
  // bit 0 picks the other side's.
  if (TrainingPadsSwapped()) pad ^= 1;
  if (BattlePhase == 0) return;
  const bool reversed = o.reverse_control_timer != 0;
  // While the training switch is held even a CPU character is read from a pad instead of choosing
  // its own input.
  if (InTraining() && IsTrainingSwitchHeld()) {
    ReadBattleInput(&o.raw_direction, pad, &o.buttons, &o.released, o.facing, reversed);
    // A played-back match takes every frame's words from the recording, whatever path the
    // frame took.
    if (ReplayState.mode == kReplayModePlayback && !ReplayState.dummy_use) ReplayInputHook(&o, o.slot);
    ApplyEButtonMacro(&o);
  } else if (o.cpu == 0) {
    ReadBattleInput(&o.raw_direction, pad, &o.buttons, &o.released, o.facing, reversed);
    // Recording and playback happen before the E macro, so the recorded words hold the plain
    // button and playback expands it again through the same code.
    ReplayInputHook(&o, o.slot);
    ApplyEButtonMacro(&o);
  } else {
    CpuDefenceInput(&o);
  }
}

}  // namespace

// Produces a direction relative to facing, where 6 is forward. With facing 1 a pad reading of 4
// becomes 6; if controls are also reversed it goes 4 to 6 to 4. Without a pad the direction is 0.
void ReadBattleInput(uint8_t* direction, int pad, uint32_t* buttons, uint32_t* released,
                     uint8_t facing, bool reversed) {
  const PadKeyState* state = BattlePad(pad);
  uint8_t d = state ? static_cast<uint8_t>(state->direction & 0x0F) : 0;
  if (reversed) d = MapDigit(kReverseDirection, d);
  if (facing == 1) d = MapDigit(kMirrorDirection, d);
  *direction = d;
  ReadBattleButtons(buttons, released, pad);
}

// Last frame's word is read from *buttons, so the caller must pass the same storage each frame.
// Holding A gives 0x1001 on the first frame and 0x1000 afterwards; letting go gives 0 with
// released set to 0x1.
void ReadBattleButtons(uint32_t* buttons, uint32_t* released, int pad) {
  const PadKeyState* state = BattlePad(pad);
  const uint32_t previous = *buttons;
  uint32_t word = 0;
  uint32_t up = 0;
  for (uint32_t i = 0; i < kPadBattleButtons; ++i) {
    const uint32_t held_bit = 0x1000u << i;
    const bool held = state && (state->buttons[i] & kKeyHeld);
    if (held) {
      word |= held_bit;
      if (!(previous & held_bit)) word |= 1u << i;
    } else if (previous & held_bit) {
      up |= 1u << i;
    }
  }
  *buttons = word;
  *released = up;
}

// Expands button E by direction into pressed and held bits together: 4 or 6 gives A+D (0x9009), 2
// gives A+B (0x3003) and 0 gives A+B+C (0x7007). Other directions add nothing.
void ApplyEButtonMacro(BattleObject* object) {
  BattleChara* chara = object->chara_record;
  if (!chara) return;
  const uint8_t d = object->raw_direction;
  if (object->buttons & kButtonE) {
    if (d == 6 || d == 4) {
      object->buttons |= 0x9009;
      chara->macro_state = 2;
    } else if (d == 2) {
      object->buttons |= 0x3003;
      chara->macro_state = 3;
    } else if (d == 0) {
      object->buttons |= 0x7007;
      chara->macro_state = 1;
    } else {
      chara->macro_state = 0;
    }
    return;
  }
  const uint8_t stance = CurrentStance(object);
  // Only the neutral form can be sustained: while E stays held, the direction is 0 and the
  // character is grounded, the held bits of A, B and C are added each frame. The first frame that
  // fails clears macro_state, so it cannot resume before a new press.
  if ((object->buttons & (kButtonE << kButtonHeldShift)) && chara->macro_state == 1 &&
      (stance == kStanceStanding || stance == kStanceCrouching) && d == 0) {
    object->buttons |= 0x7000;
    return;
  }
  chara->macro_state = 0;
}

void ReplayInputHook(BattleObject* object, int32_t slot) {
  // Training's dummy recording leaves the player's own side to the pad.
  if (!ReplayCoversSlot(slot)) return;
  const bool standby = object->teammate && BattleTeams[object->team].active_slot != static_cast<uint32_t>(slot);
  if (ReplayState.mode == kReplayModeRecord && !standby) {
    ReplayPutInput(slot, object->raw_direction, object->buttons, object->released);
  } else if (ReplayState.mode == kReplayModePlayback) {
    // No live pad bit reaches a played-back side: a standby partner has no recorded words,
    // and the frames before the round begins none either; both play neutral.
    object->raw_direction = 0;
    object->buttons = 0;
    object->released = 0;
    if (!standby) ReplayGetInput(slot, &object->raw_direction, &object->buttons, &object->released);
  }
}

// Channel 0 stores the direction and channel c stores held bit c - 1, each as runs of equal
// values. Direction 2 for three frames and then 6 leaves a run of 2 with length 3 and a new run of
// 6 with length 1.
void AppendInputHistoryFrame(InputHistory* history, uint8_t direction, uint32_t held_bits) {
  for (size_t c = 0; c < history->channels.size(); ++c) {
    const uint8_t v = c == 0 ? direction : static_cast<uint8_t>((held_bits >> (c - 1)) & 1);
    InputChannel& ch = history->channels[c];
    if (ch.runs[ch.head].value != v) {
      // The runs form a ring, so a new run overwrites the oldest once the ring is full.
      ch.head = static_cast<uint8_t>((ch.head + 1) % kInputHistoryRuns);
      ch.runs[ch.head] = InputRun{v, 0};
    }
    InputRun& run = ch.runs[ch.head];
    // Length stops at 60000 instead of wrapping its counter, which would make a long hold look
    // like a fresh press.
    if (run.length < kInputRunMax) ++run.length;
  }
}

void ConsumeInputHistory(InputHistory* history) {
  for (InputChannel& ch : history->channels) {
    InputRun& run = ch.runs[ch.head];
    // A value that is still held keeps counting up from here; a usable short run appears only
    // after the channel changes value.
    if (run.length < kInputRunConsumed) run.length = kInputRunConsumed;
  }
}

void UpdateInputHistory(BattleChara* chara) {
  BattleObject& o = chara->object;
  uint8_t d = o.raw_direction;
  if (o.draw_facing != o.facing && CurrentStance(&o) != kStanceAirborne) d = MapDigit(kMirrorDirection, d);
  AppendInputHistoryFrame(&chara->input_history, d, (o.buttons >> kButtonHeldShift) & 0xFFF);
  MirrorHistoryOnTurn(chara);
}

void MirrorHistoryOnTurn(BattleChara* chara) {
  BattleObject& o = chara->object;
  if (CurrentStance(&o) == kStanceAirborne || o.draw_facing == o.facing || o.turn_request != 1) return;
  // Only the direction channel depends on the side faced; button runs need no change.
  for (InputRun& run : chara->input_history.channels[0].runs) run.value = MapDigit(kMirrorDirection, run.value);
  // Clearing the request makes the flip happen once per turn, since a second one would undo the
  // first.
  o.turn_request = 0;
}

void RunCharaInputPass() {
  if (BattlePaused) return;
  for (BattleChara* chara : CharaPriorityOrder) {
    if (!chara || !chara->in_use) continue;
    BattleObject& o = chara->object;
    ReadCharaInput(*chara);
    uint8_t shown = o.raw_direction;
    // Undoes the conversion of ReadBattleInput for display. Both tables are their own inverse, so
    // a raw 6 with facing 1 is shown as the 4 that was pressed.
    if (o.facing == 1) shown = MapDigit(kMirrorDirection, shown);
    if (o.reverse_control_timer != 0) shown = MapDigit(kReverseDirection, shown);
    o.display_direction = shown;
    UpdateInputHistory(chara);
    if (o.hit_freeze == 0 && IsCharaRunning(&o)) ThrowEscape(&o);
  }
}

void ReadAnyPlayerButton(uint8_t* direction, uint32_t* pressed, uint32_t* held) {
  *direction = 0;
  *pressed = 0;
  if (held) *held = 0;
  const bool versus = GameMode == kGameModeVersus || GameMode == 0x101;
  const bool player_side_only =
      !versus && (GameMode == kGameModeArcade || GameMode == kGameModeVersusCpu ||
                  GameMode == kGameModeCpuVersusCpu || GameMode == kGameModeRoute2 ||
                  GameMode == kGameModeTraining);
  const bool net_arcade = GameMode == kGameModeArcade && NetVSMode.matching && NetVSMode.active &&
                          NetVSMode.linkUp;
  // If at least one side is human, pads of CPU sides are ignored; when both are CPU, neither pad
  // is excluded on that ground.
  const bool any_human = g_PlayerSetup[0].cpu != 1 || g_PlayerSetup[1].cpu != 1;
  for (int player = 0; player < 2; ++player) {
    if (player_side_only && !net_arcade && player != LocalPlayerSide) continue;
    if (any_human && g_PlayerSetup[static_cast<size_t>(player)].cpu == 1) continue;
    if (!AppJoystick) continue;
    const PadKeyState& state = AppJoystick->local_system[player];
    // When both players give a new direction, the second one's replaces the first.
    if (state.repeat_direction & kDirChanged) *direction = state.repeat_direction & 0x0F;
    GetKeyMasks(state, held, pressed);
  }
}
