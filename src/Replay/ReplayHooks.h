// The replay recorder's hooks in the battle: its state, the round start, the per-frame input
// and record hooks, the end of a round and the battle rules. The replay file arrives with
// its own issue; until then a recording keeps only the rule words it is handed.
#pragma once

#include <cstdint>

#include "battle/BattleSetup.h"

constexpr uint32_t kReplayModeOff = 0;
constexpr uint32_t kReplayModeRecord = 1;
constexpr uint32_t kReplayModePlayback = 2;

struct ReplayStateRecord {
  uint8_t dummy_use = 0;  // training's dummy recordings use the recorder
  uint32_t mode = kReplayModeRecord;
  uint8_t hold = 0;
  uint8_t saveable = 0;
  // The rule words of the replay's header.
  BattleRules header_rules;
};
extern ReplayStateRecord ReplayState;

// Recording stores the battle rules into the header, playback takes them from it; nothing
// in dummy use or with the recorder off.
void SyncReplayBattleRules();
// The round start: recording saves the round-start state, playback restores it.
void ReplayRoundStart();
void ReplayPutInput(int32_t slot, uint8_t direction, uint32_t buttons);
// Playback: the recorded input of the slot; 0 without one.
int ReplayGetInput(int32_t slot, uint8_t* direction, uint32_t* buttons);
void ReplayRecordFrame();
// 0 when a played-back replay has no further round.
int AdvanceReplayRound();
