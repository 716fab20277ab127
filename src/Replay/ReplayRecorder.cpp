// The replay recorder and player. The hooks run on the main thread inside the frame, in the
// order a match calls them; their draws from the main random stream are part of what the
// replay reproduces, so recording and playback draw alike.
#include "Replay/ReplayRecorder.h"

#include <algorithm>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/CpuOpponent.h"
#include "battle/RoundFlow.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

ReplayStateRecord ReplayState;

namespace {

static_assert(std::tuple_size_v<decltype(ReplayRoundSnapshot::charas)> == kBattleCharaCount,
              "the snapshot holds the circuit of every character record");

bool InMode(uint32_t mode) { return ReplayState.mode == mode; }

// The per-frame hooks rest while the round has not begun, and in dummy use once the
// round is decided.
bool FrameHooksResting() {
  if (BattleClockHold == 2) return true;
  return ReplayState.dummy_use && RoundEndState != 0;
}

// The stream of a character slot, or -1 when the slot is not recorded: in dummy use only
// the dummy's side is, its main character in stream 0 and its partner in stream 2,
// whichever side it stands on.
int StreamOfSlot(int32_t slot) {
  if (slot < 0 || slot >= kReplayStreamCount) return -1;
  if (!ReplayState.dummy_use) return slot;
  if (slot % 2 == LocalPlayerSide) return -1;
  return (slot / 2) * 2;
}

ReplayRoundSnapshot TakeSnapshot() {
  ReplayRoundSnapshot s;
  s.final_round = static_cast<uint32_t>(FinalRoundMarker);
  for (int side = 0; side < 2; ++side) {
    const SideWinRecord& record = SideWinRecords[side];
    RoundWinBlock& block = s.wins[side];
    // A file holds at most ten marks per side.
    int32_t count = std::clamp<int32_t>(record.rounds_won, 0, kReplayMaxWinMarks);
    block.count = static_cast<uint32_t>(count);
    for (int32_t i = 0; i < count; ++i) block.marks[i] = static_cast<uint32_t>(record.marks[i]);
    block.match_point = record.match_point;
  }
  for (size_t c = 0; c < s.charas.size(); ++c)
    s.charas[c].magic_circuit = BattleCharas[c].object.magic_circuit;
  return s;
}

// The marks beyond the stored count keep what they held.
void RestoreSnapshot(const ReplayRoundSnapshot& s) {
  FinalRoundMarker = static_cast<int32_t>(s.final_round);
  for (int side = 0; side < 2; ++side) {
    SideWinRecord& record = SideWinRecords[side];
    const RoundWinBlock& block = s.wins[side];
    uint32_t count = std::min<uint32_t>(block.count, kReplayMaxWinMarks);
    record.rounds_won = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) record.marks[i] = static_cast<int32_t>(block.marks[i]);
    record.match_point = static_cast<uint8_t>(block.match_point);
  }
  for (size_t c = 0; c < s.charas.size(); ++c)
    BattleCharas[c].object.magic_circuit = s.charas[c].magic_circuit;
}

}  // namespace

void ResetReplay() {
  ReplayState.saveable = 1;
  ReplayState.hold = 0;
  ReplayState.replay.rounds.clear();
  ReplayState.replay.current_round = 0;
}

void SyncReplayBattleRules() {
  if (ReplayState.dummy_use) return;
  ReplayHeader& h = ReplayState.replay.header;
  if (InMode(kReplayModeRecord)) {
    h.difficulty = g_BattleRules.difficulty;
    h.damage_level = g_BattleRules.damage_level;
    h.wins_needed = g_BattleRules.wins_needed;
    h.timer_speed = g_BattleRules.timer_speed;
  } else if (InMode(kReplayModePlayback)) {
    g_BattleRules.difficulty = h.difficulty;
    g_BattleRules.damage_level = h.damage_level;
    g_BattleRules.wins_needed = h.wins_needed;
    g_BattleRules.timer_speed = h.timer_speed;
  }
}

void SyncReplayStageAndPlayers() {
  if (ReplayState.dummy_use) return;
  ReplayHeader& h = ReplayState.replay.header;
  if (InMode(kReplayModeRecord)) {
    h.stage = BattleStageNumber;
    for (int side = 0; side < 2; ++side) {
      const PlayerSetupRecord& r = g_PlayerSetup[side];
      h.players[side] = {static_cast<int32_t>(r.cpu), r.character, static_cast<int32_t>(r.style),
                         static_cast<int32_t>(r.palette)};
    }
  } else if (InMode(kReplayModePlayback)) {
    BattleStageNumber = h.stage;
    int32_t music = static_cast<int32_t>(h.stage);
    if (GameMode == kGameModeArcade && LocalPlayerSide < SideProgress.size()) {
      const SideProgressRecord& p = SideProgress[LocalPlayerSide];
      if (p.route_position >= 0 && static_cast<size_t>(p.route_position) < p.route.size() &&
          p.route[p.route_position].music != 0)
        music = p.route[p.route_position].music;
    }
    BattleMusicNumber = static_cast<decltype(BattleMusicNumber)>(music);
  }
}

void SeedRoundStreams() {
  CReplayFile& replay = ReplayState.replay;
  if (InMode(kReplayModeRecord)) {
    if (replay.current_round == replay.rounds.size()) replay.rounds.emplace_back();
    std::array<int32_t, kRandStreamCount> seeds{};
    RandDrawRoundSeeds(&seeds);
    if (ReplayRound* round = replay.CurrentRound()) round->seeds = seeds;
  } else if (InMode(kReplayModePlayback)) {
    if (const ReplayRound* round = replay.CurrentRound()) RandSeedAll(round->seeds);
  }
}

void ReplayRoundStart() {
  if (ReplayState.dummy_use) return;
  CReplayFile& replay = ReplayState.replay;
  if (InMode(kReplayModePlayback)) {
    replay.RewindCurrent();
    ReplayRoundSnapshot snapshot;
    replay.GetRoundSnapshot(replay.current_round, &snapshot);
    RestoreSnapshot(snapshot);
  } else if (InMode(kReplayModeRecord)) {
    replay.SetRoundSnapshot(replay.current_round, TakeSnapshot());
  } else {
    return;
  }
  SeedRoundStreams();
  ResetCpuAi();
  ResetBattleGlobals();
  // A round restarted from the pause menu follows a part of some other round, not the end of
  // the round before it: neither recording nor playback carries the last round's screen over.
  ResetRoundPresentation();
}

bool ReplayCoversSlot(int32_t slot) { return StreamOfSlot(slot) >= 0; }

void ReplayPutInput(int32_t slot, uint8_t direction, uint32_t buttons, uint32_t released) {
  if (!InMode(kReplayModeRecord) || ReplayState.saveable <= 0 || FrameHooksResting()) return;
  int stream = StreamOfSlot(slot);
  if (stream < 0) return;
  ReplayState.replay.AppendInput(stream, {direction, 0, PackReplayInputWord(buttons, released)});
}

void ReplayGetInput(int32_t slot, uint8_t* direction, uint32_t* buttons, uint32_t* released) {
  if (!InMode(kReplayModePlayback) || FrameHooksResting()) return;
  int stream = StreamOfSlot(slot);
  if (stream < 0) return;
  ReplayInputRun run = ReplayState.replay.GetInput(stream);
  *direction = run.direction;
  UnpackReplayInputWord(run.word, buttons, released);
}

void ReplayRecordFrame() {
  if (FrameHooksResting()) return;
  CReplayFile& replay = ReplayState.replay;
  if (InMode(kReplayModeRecord)) {
    replay.AppendRandomValue(static_cast<uint32_t>(RandNext()));
    if (ReplayState.saveable > 0 && replay.CurrentFramesCounted() > kReplayMaxSaveableFrames)
      ReplayState.saveable = 0;
  } else if (InMode(kReplayModePlayback)) {
    // Drawn as while recording, so the main stream stands where it stood every frame.
    RandNext();
    if (!ReplayState.hold) replay.StepCurrent();
  }
}

int AdvanceReplayRound() {
  if (ReplayState.dummy_use) return 1;
  CReplayFile& replay = ReplayState.replay;
  if (InMode(kReplayModeRecord)) {
    ++replay.current_round;
    return 1;
  }
  if (InMode(kReplayModePlayback)) {
    ++replay.current_round;
    ReplayState.hold = 0;
    return replay.current_round < replay.rounds.size() ? 1 : 0;
  }
  return 1;
}

int StartReplayPlayback() {
  CReplayFile& replay = ReplayState.replay;
  replay.RewindAll();
  for (int side = 0; side < 2; ++side) {
    const ReplayPlayerBlock& p = replay.header.players[side];
    PlayerSetupRecord& r = g_PlayerSetup[side];
    r.palette = static_cast<uint32_t>(p.palette);
    r.cpu = static_cast<uint32_t>(p.cpu);
    r.character = p.character;
    r.style = static_cast<uint32_t>(p.style);
    r.size = 100;
    r.side = static_cast<uint32_t>(side);
    r.data_mode = 0;
    r.alternate = 0;
    r.chara_filter = static_cast<uint32_t>(GetCharaFilter());
  }
  // The header holds only the two sides; the partner slots are derived from them as character
  // select derived them for the recording, or a partner of the last match would load.
  SetPartnerSetupRecords();
  uint8_t side = LocalPlayerSide;
  ResetGameSettings();
  LocalPlayerSide = side;
  if (side < SideProgress.size()) SideProgress[side].stage_count = 1;
  GameMode = 1;
  MenuPlayerIndex = side;
  SceneId = kSceneVSScreen;
  SceneInitRequest = 1;
  ChallengerState = 0;
  ReplayState.mode = kReplayModePlayback;
  return 1;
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
