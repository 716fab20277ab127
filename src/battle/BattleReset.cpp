// The battle resets, the character object initialisation and the story battle scripts.
#include "battle/BattleReset.h"

#include <algorithm>
#include <cstdio>

#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/BattleStage.h"
#include "battle/CharaSprites.h"
#include "battle/CharaStep.h"
#include "battle/FrameConditions.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "scenes/StoryDisplay.h"
#include "shell/AppJoystick.h"

// Puts battle state back to its starting values at several scopes: a whole mode, one side, the
// match display, the round counters, the screen leftovers and a single character object. Wider
// resets build on narrower ones, so InitCharaObjectAt goes through InitCharaObject, and that
// through ClearCharaRoundState. The current route row of the local side also decides here whether
// the stage is the boss stage and which story script belongs to it.
BossStageDisplayRecord BossStageDisplay;

namespace {

constexpr int16_t kInitPriority = 128;
constexpr int16_t kBattleStartPriority = 120;
// Indexed by battle slot: even slots start on the negative side and odd ones on the positive, with
// slots 2 and 3 further out.
constexpr std::array<int32_t, 4> kStartX = {-16384, 16384, -29184, 29184};

// A local side outside the two records falls back to side 0. The result is null when the route
// position lies outside the table, so callers must test it.
const RouteTableRow* PlayerRouteRow() {
  const SideProgressRecord& side = SideProgress[LocalPlayerSide < kSideCount ? LocalPlayerSide : 0];
  if (side.route_position < 0 || side.route_position >= kRouteRowCount) return nullptr;
  return &side.route[static_cast<size_t>(side.route_position)];
}

// Arcade, the player's route not the extra one, and the current row's opponent the boss.
bool IsBossStage() {
  if (GameMode != kGameModeArcade) return false;
  const SideProgressRecord& side = SideProgress[LocalPlayerSide < kSideCount ? LocalPlayerSide : 0];
  if (side.route_flag == kRouteFlagActive) return false;
  const RouteTableRow* row = PlayerRouteRow();
  return row && row->opponent == kBossStageOpponent;
}

// The active slot is not touched; ResetBattleDisplayState sets it.
void ResetTeamCounters(BattleTeam& team) {
  team.win_counter = 0;
  team.team_counter = 0;
  team.total_hits = 0;
  team.score = 0;
  team.accumulated_life = 0;
  team.max_hits = 0;
  team.max_unbroken_hits = 0;
  team.max_damage = 0;
  team.play_time = 0;
  team.score_total = 0;
}

// The effect owner is initialised with side 255, past the setup records; it takes type 0.
int16_t TypeIndexOf(int32_t side) {
  if (side < 0 || side >= kBattleSlotCount) return 0;
  const PlayerSetupRecord& setup = g_PlayerSetup[static_cast<size_t>(side)];
  // The alternate word counts in data mode 2 alone; the other modes use the style.
  return static_cast<int16_t>(setup.data_mode == 2 ? setup.alternate : setup.style);
}

}  // namespace

void StepBattleStartPresentation() {}

void ResetBattleState() {
  std::fill(BattleEffects.begin(), BattleEffects.end(), BattleEffect{});
  std::fill(BattleParticles.begin(), BattleParticles.end(), BattleParticle{});
  BattlePaused = 0;
  SparkCount = 0;
  ResetSideRecords(-1);
  ChallengerState = kChallengerNone;
  ResetBattleTimeScale();
}

// Any side other than -1, 0 or 1 matches nothing and clears nothing.
void ResetSideRecords(int32_t side) {
  for (int32_t s = 0; s < kSideCount; ++s) {
    if (side != -1 && side != s) continue;
    ResetTeamCounters(BattleTeams[static_cast<size_t>(s)]);
    ClearSideProgress(&SideProgress[static_cast<size_t>(s)]);
  }
}

void ResetBattleDisplayState() {
  EndOfBattleCode = 0;
  for (SideWinRecord& r : SideWinRecords) {
    r = SideWinRecord{};
    // The count is copied from the rules, so g_BattleRules must be settled before this reset.
    r.rounds_needed = g_BattleRules.wins_needed;
  }
  BattleTeams[0].active_slot = 0;
  BattleTeams[1].active_slot = 1;
  RoundBonusCounter = 0;
  MatchFightFrameCount = 0;
  RoundIndex = 0;
  // A match decided in its deciding round must not make the next one begin as one.
  FinalRoundMarker = 0;
  ResetStoryDisplayState();
  BattleCamera.forced_zoom = 1.0f;
  BattleCamera.forced_zoom_flag = 0;
  // Cleared before the test, so an ordinary stage does not inherit the boss offset and size of the
  // battle before it.
  BossStageDisplay = {};
  if (IsBossStage()) {
    BossStageDisplay.boss = 1;
    BossStageDisplay.offset_y = kBossStageOffsetY;
    BossStageDisplay.size = kBossStageSize;
  }
}

// Runs at round scope: RoundIndex, RoundBonusCounter and MatchFightFrameCount belong to the match
// and are left to ResetBattleDisplayState.
void ResetBattleGlobals() {
  BattleTimerRan = 0;
  PendingStopFrames = 0;
  GlobalStopFrames = 0;
  HitStopRequestWord = 0;
  BattleFrameCount = 0;
  // The HUD's blink clock starts with the round, so that a round begun again from a replay
  // blinks as it did the first time.
  SimulatedFrameCount = 0;
  StageEffectCounter = 0;
  RoundEndWait = 0;
  ScreenShakeFrames = 0;
  ScreenShakeKind = 0;
  TimeStopFrames = 0;
  RoundEndState = 0;
  FightFrameCount = 0;
  SparkCount = 0;
  for (PlayerTimerBlock& block : PlayerTimerBlocks) {
    block.countdown.fill(0);
    block.initial.fill(0);
    block.stop_countdown = 0;
    block.stop_stamp = 0;
  }
  ConditionVariables.fill(0);
  ResetRequestLoopLog();
}

void ResetRoundPresentation() {
  LastFinishType = 0;
  RoundCall = RoundCallState{};
  RoundCallLine = RoundCallLineState{};
  StartWord = StartWordState{};
  KoOverlay = KoOverlayState{};
  RoundWinner = 0;
  RoundKoKind = 0;
  WinnerPanelClock = WinnerPanelState{};
  WinnerPanel = WinnerPanelRecord{};
  TrailHistories.fill(TrailHistory{});
  HudSideStates.fill(HudSideState{});
}

// The end agreement of a network battle runs a different number of frames on each peer;
// whatever those frames moved must not reach the next battle.
void ResetBattleCarryOver() {
  ResetRoundPresentation();
  // At zero, StepBattlePhase runs the start presentation again and the phases that wait for the
  // factor hold until it is back at 1.0.
  BattleStartFactor = 0.0f;
  // What the last match's win screen showed, read by then.
  KoCharaNo = 0;
  WinScreenLoserCharaNo = 0;
  MatchLoserFlag = 0;
  BattleSeState = BattleSeModel{};
}

void ClearCharaRoundState(BattleChara* chara) {
  if (!chara) return;
  chara->input_history = InputHistory{};
  chara->last_command = 0;
  chara->proration_ratio = 1.0f;
  chara->proration_hold = 0;
  BattleObject& o = chara->object;
  o.gauge_mode_timer = 0;
  o.gauge_mode = 0;
  o.mode_delay = 0;
  o.mode_length = 0;
  o.frames_in_mode = 0;
}

// Rebuilds the object from empty and copies back what must outlive the reset: life, magic circuit,
// data records, slot and identity. A field added to BattleObject is lost here unless it is copied
// as well.
void InitCharaObject(BattleChara* chara, int32_t side, int32_t x, uint8_t facing) {
  if (!chara) return;
  // Comes before the copy below, so the gauge mode, its timer and the mode delay that are carried
  // over are already zero.
  ClearCharaRoundState(chara);
  BattleObject& o = chara->object;
  // A full copy is needed because the assignment below wipes the very fields that are read back.
  const BattleObject old = o;
  // The record's empty values (no request, no reaction, no vector) stand for zero here.
  o = BattleObject{};
  o.team = static_cast<uint8_t>(side);
  o.type_index = TypeIndexOf(side);
  o.scale_x = 1.0f;
  o.scale_y = 1.0f;
  o.x = x;
  o.y = 0;
  o.facing = facing;
  o.draw_facing = facing;
  o.priority_mode = 0;
  o.chara_record = chara;
  // The object owns itself, by a pointer into this chara record. A record copied elsewhere would
  // still point at the old place.
  o.owner = &o;
  o.draw_priority = kInitPriority;
  o.parent = nullptr;
  o.owner_copy = nullptr;
  o.life = old.life;
  o.recoverable_life = old.recoverable_life;
  o.magic_circuit = old.magic_circuit;
  o.gauge_mode_timer = old.gauge_mode_timer;
  o.gauge_mode = old.gauge_mode;
  o.mode_delay = old.mode_delay;
  o.frame_record = old.frame_record;
  o.image_record = old.image_record;
  o.data_set = old.data_set;
  o.slot = old.slot;
  o.chara_no = old.chara_no;
  o.data_chara = old.data_chara;
  o.cpu = old.cpu;
  o.kind = old.kind;
  o.data_source = old.slot;
  // Marks the slot as taken; ResetRound and IntroRunning pass over slots without it.
  chara->in_use = 1;
}

void InitCharaObjectAt(BattleChara* chara, uint8_t facing) {
  if (!chara) return;
  // Read before the call below, which clears the object and needs the side as an argument.
  const int32_t side = chara->object.team;
  InitCharaObject(chara, side, 0, facing);
  BattleObject& o = chara->object;
  // Set after InitCharaObject, which would otherwise carry the old life over.
  o.life = BattleMaxVitality;
  o.recoverable_life = BattleMaxVitality;
  o.gauge_mode = 0;
  o.mode_delay = 0;
  o.draw_priority = kBattleStartPriority;
  // IntroRunning does not count a character that is standing by, so it cannot hold up the round
  // start.
  o.standby = 1;
}

void SetCharaStartX(int32_t slot) {
  if (slot < 0 || slot >= kBattleCharaCount) return;
  BattleObject& o = BattleCharas[static_cast<size_t>(slot)].object;
  o.x = kStartX[static_cast<size_t>(slot)];
  o.y = 0;
}

void SetBossStageZoom() {
  // Ends the display offset and size that ResetBattleDisplayState set up; on the boss stage the
  // camera's forced zoom takes over. The zoom flag is raised here but not lowered, which is left
  // to ResetBattleDisplayState.
  BossStageDisplay = {};
  if (IsBossStage()) {
    BattleCamera.forced_zoom_flag = 1;
    BattleCamera.forced_zoom = kBossStageZoom;
  }
}

// Event -1 means the row has no script, while 0 is a script without a number in its name. Demos,
// other modes and the active extra route have none.
bool HasStoryBattleScript() {
  if (DemoBattleFlag != 0 || GameMode != kGameModeArcade) return false;
  const SideProgressRecord& side = SideProgress[LocalPlayerSide < kSideCount ? LocalPlayerSide : 0];
  if (side.route_flag == kRouteFlagActive) return false;
  const RouteTableRow* row = PlayerRouteRow();
  return row && row->event != -1;
}

// Checks the row but not the mode or the route flag, so HasStoryBattleScript has to be asked
// first. The stage number counts from 1: position 2 with event 4 and ex_flag 1 gives the name
// followed by "Ex03_4.txt", and event 0 drops the "_4".
bool BuildStoryBattleScriptPath(char* buffer, size_t size) {
  const RouteTableRow* row = PlayerRouteRow();
  if (!row || row->event == -1 || !buffer || size == 0) return false;
  const size_t player = LocalPlayerSide < kSideCount ? LocalPlayerSide : 0;
  const SideProgressRecord& side = SideProgress[player];
  const CharaListEntry* entry = GetCharaListEntry(g_PlayerSetup[player].character);
  const char* name = entry ? entry->Name : "";
  char event[16] = "";
  if (row->event != 0) std::snprintf(event, sizeof(event), "_%d", row->event);
  std::snprintf(buffer, size, ".\\story\\battle\\%.*s%s%02d%s.txt", kCharaNameMax, name,
                side.ex_flag == 1 ? "Ex" : "", side.route_position + 1, event);
  return true;
}
