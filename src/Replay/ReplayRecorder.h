// The single replay recorder and player, driven by hooks that the battle, the scenes and
// training call at fixed points of a match. Recording keeps per round the random seeds, a
// snapshot of the carried match state, the input of every human-controlled active
// character and one main-stream draw per frame; playback restores the same and feeds the
// recorded input in place of the pads, so the deterministic battle repeats the match.
#pragma once

#include <cstdint>

#include "Replay/ReplayFile.h"

constexpr uint32_t kReplayModeOff = 0;
constexpr uint32_t kReplayModeRecord = 1;
constexpr uint32_t kReplayModePlayback = 2;
// A round longer than this (30 minutes) makes the match unsaveable.
constexpr uint32_t kReplayMaxSaveableFrames = 108000;
constexpr int kDummySlotCount = 10;

// Public fields: the pause menu writes the current round index, training the hold flag.
struct ReplayStateRecord {
  uint32_t dummy_use = 0;  // training: only the dummy's side, no match-level hooks
  uint32_t mode = kReplayModeRecord;
  uint32_t hold = 0;  // playback keeps the current run while set
  CReplayFile replay;
  int32_t saveable = 1;
};
extern ReplayStateRecord ReplayState;

// Saveable 1, hold 0, no rounds, round 0; mode, dummy use and header stay.
void ResetReplay();
// Recording: the header takes the battle rules; playback: the rules take the header's.
void SyncReplayBattleRules();
// Recording: the header takes the stage and both sides' fighters; playback: the stage and
// the music come from the header.
void SyncReplayStageAndPlayers();
// The round start: the snapshot is taken or restored, the streams reseeded, the CPU and the
// battle globals reset.
void ReplayRoundStart();
// Whether the character slot is recorded and played back: every slot but, in dummy use,
// those of the player's own side.
bool ReplayCoversSlot(int32_t slot);
void ReplayPutInput(int32_t slot, uint8_t direction, uint32_t buttons, uint32_t released);
// Replaces the caller's values with the recorded input; leaves them when it does nothing.
void ReplayGetInput(int32_t slot, uint8_t* direction, uint32_t* buttons, uint32_t* released);
// Once per battle frame of the control pass.
void ReplayRecordFrame();
// The match goes on to another round; 0 when a played-back replay has no further round.
int AdvanceReplayRound();
// Recording draws the round's eleven seeds; both modes seed streams 0..10 from them.
void SeedRoundStreams();
// Plays the replay in memory: the setup records from its header, then the VS screen.
int StartReplayPlayback();
// Training's dummy slots 0..9.
void StartDummyRecording(int32_t slot);
void StartDummyPlayback(int32_t slot);
