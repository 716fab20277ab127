// The replay recorder and player.
#include "Replay/ReplayRecorder.h"

ReplayStateRecord ReplayState;

void ResetReplay() {
  ReplayState.saveable = 1;
  ReplayState.hold = 0;
  ReplayState.replay.rounds.clear();
  ReplayState.replay.current_round = 0;
}

void StartDummyRecording(int32_t slot) {
  if (slot < 0 || slot >= kDummySlotCount) return;
  ReplayState.dummy_use = 1;
  ReplayState.mode = kReplayModeRecord;
  CReplayFile& replay = ReplayState.replay;
  replay.EnsureRounds(kDummySlotCount);
  replay.ClearRound(slot);
  replay.current_round = static_cast<uint32_t>(slot);
  replay.RewindCurrent();
}

void StartDummyPlayback(int32_t slot) {
  if (slot < 0 || slot >= kDummySlotCount) return;
  ReplayState.dummy_use = 1;
  ReplayState.mode = kReplayModePlayback;
  ReplayState.replay.current_round = static_cast<uint32_t>(slot);
  ReplayState.replay.RewindCurrent();
}
