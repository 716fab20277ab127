// The replay recorder's state and hooks in the battle.
#include "Replay/ReplayHooks.h"

// Holds the recorder state and copies the whole rule record between it and the live battle rules,
// the mode choosing the direction; AdvanceReplayRound always reports a further round.
ReplayStateRecord ReplayState;

void SyncReplayBattleRules() {
  if (ReplayState.dummy_use) return;
  if (ReplayState.mode == kReplayModeRecord) {
    ReplayState.header_rules = g_BattleRules;
  } else if (ReplayState.mode == kReplayModePlayback) {
    g_BattleRules = ReplayState.header_rules;
  }
}

void ReplayRoundStart() {}
void ReplayPutInput(int32_t, uint8_t, uint32_t) {}
int ReplayGetInput(int32_t, uint8_t*, uint32_t*) { return 0; }
void ReplayRecordFrame() {}
int AdvanceReplayRound() { return 1; }
