// Player input in battle: each character's pad, replay or CPU input turned into a direction
// relative to its facing and a button word, the run-length input history that command
// matching walks, and the any-button query of the round flow and the scenes.
#pragma once

#include <array>
#include <cstdint>

#include "battle/FrameControl.h"

struct BattleChara;
struct BattleObject;
struct InputHistory;

// Button word: bits 0..4 pressed this frame (A..E), bits 12..16 held, bit 17 the sixth held
// bit. The released word uses bits 0..4.
constexpr uint32_t kButtonA = 0x1, kButtonB = 0x2, kButtonC = 0x4, kButtonD = 0x8, kButtonE = 0x10;
constexpr int kButtonHeldShift = 12;
constexpr uint32_t kPadBattleButtons = 5;
constexpr uint16_t kInputRunMax = 60000;
constexpr uint16_t kInputRunConsumed = 30000;

extern const std::array<uint8_t, 10> kMirrorDirection;
extern const std::array<uint8_t, 10> kReverseDirection;

void ReadBattleInput(uint8_t* direction, int pad, uint32_t* buttons, uint32_t* released,
                     uint8_t facing, bool reversed);
void ReadBattleButtons(uint32_t* buttons, uint32_t* released, int pad);
void ApplyEButtonMacro(BattleObject* object);
void ReplayInputHook(BattleObject* object, int32_t slot);
void UpdateInputHistory(BattleChara* chara);
void AppendInputHistoryFrame(InputHistory* history, uint8_t direction, uint32_t held_bits);
// Marks the newest run of every channel as used (run length 30000) so that it cannot match
// again.
void ConsumeInputHistory(InputHistory* history);
// Mirrors the direction channel for a pending turn once the character is not airborne.
void MirrorHistoryOnTurn(BattleChara* chara);
// The local pads of the players that count in the current mode; held may be null.
void ReadAnyPlayerButton(uint8_t* direction, uint32_t* pressed, uint32_t* held);

