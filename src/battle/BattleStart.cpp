// The battle start reset.
#include "battle/BattleStart.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStage.h"
#include "battle/BattleStageRuntime.h"
#include "battle/CharaDataSet.h"
#include "battle/CharaDraw.h"
#include "battle/CpuOpponent.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

// Puts the battle into the state a round begins from. ResetBattleStart clears the shared pools,
// globals and per-side records first, then goes through the character slots, restoring life and
// circuit, placing each fighter in use and choosing its first pattern, and arms the round timer
// last. What carries over hangs on RoundIndex, GameMode and the local player's route progress,
// which must therefore be set before the call.
constexpr int32_t kRoundTimeCounts = 99;
// Indexed by the timer setting: setting 0 gives 99 * 99 = 9801, setting 4 gives 99 * 27 = 2673.
constexpr std::array<int32_t, 5> kTimerDivisor = {99, 60, 48, 36, 27};
constexpr int32_t kNoRouteEvent = -1;

// A LocalPlayerSide at or past kSideCount falls back to side 0, so the index stays inside the
// array.
const SideProgressRecord& PlayerProgress() { return SideProgress[LocalPlayerSide < kSideCount ? LocalPlayerSide : 0]; }

// Arcade outside the demo, on the normal route, with a story event on the current row: the
// story script introduces the fighters instead of their intro patterns.
bool IntroSkipped() {
  if (GameMode != kGameModeArcade || DemoBattleFlag != 0) return false;
  const SideProgressRecord& side = PlayerProgress();
  if (side.route_flag == kRouteFlagActive) return false;
  // The position is checked before it indexes the route; one outside the rows counts as no event.
  if (side.route_position < 0 || side.route_position >= kRouteRowCount) return false;
  return side.route[static_cast<size_t>(side.route_position)].event != kNoRouteEvent;
}

bool HasIntroPattern(const BattleObject& o) {
  const CVdxData* set = o.data_set ? o.data_set->vdx : nullptr;
  // Pattern 50 exists only with a count of at least 51; a present pattern without frames also
  // counts as no intro.
  if (!set || set->patterns.count <= kIntroPattern) return false;
  return GetVdxFrameCount(GetVdxPattern(set, kIntroPattern)) != 0;
}

// The match's life carries over between the stages of the route mode for the player.
bool KeepsLife(const BattleObject& o) {
  if (GameMode != kGameModeRoute2) return false;
  // At route position 0 nothing is carried over yet, so the first stage starts with full life.
  return o.team == LocalPlayerSide && PlayerProgress().route_position != 0;
}

void ResetTeamRoundWords(BattleTeam& team, uint32_t index) {
  // Each team starts with the slot of its own index active: team 0 with slot 0, team 1 with slot
  // 1.
  team.active_slot = index;
  team.partner_mode = 0;
  team.partner_mode_counter = 0;
  team.neutral_counter = 0;
  team.state_word = 0;
  team.special_word = 0;
  team.no_pose = 0;
  team.throw_protection = 0;
  team.correction = 0;
  team.shown_correction = 0;
  team.attack_factor = 1.0f;
  team.event_plate_timer = 0;
  team.stats_fill = 0;
  team.stats_shown = 0;
  team.stats = {};
  team.max_stat_hits = 0;
  team.combos = {};
  team.combo_display = 0;
  team.combo_build = 0;
}

void PlaceCharacter(int32_t k) {
  BattleChara& c = BattleCharas[static_cast<size_t>(k)];
  BattleObject& o = c.object;
  const uint8_t parity = static_cast<uint8_t>(k & 1);
  const int32_t team = o.team;
  if (GameMode & kGameModeTagBit) {
    InitCharaObject(&c, team, 0, team == 1 ? 1 : 0);
  } else if (k < 2) {
    InitCharaObject(&c, team, 0, parity);
  } else {
    InitCharaObjectAt(&c, parity);
  }
  const BattleTeam& side = BattleTeams[static_cast<size_t>(team % kBattleTeamCount)];
  if (side.partner_present == 1) {
    // Partners sit two slots apart: 0 pairs with 2, and 1 with 3.
    o.teammate = &BattleCharas[static_cast<size_t>(k < 2 ? k + 2 : k - 2)].object;
  } else if (k >= 2) {
    // Without a partner the upper slot is released here, so the caller has to look at in_use again
    // after this call.
    c.in_use = 0;
  }
  SetCharaStartX(k);
}

void ChooseFirstPattern(BattleObject& o, bool intro_skip) {
  const bool first_round = RoundIndex == 0 && GameMode != kGameModeTraining && o.standby != 1;
  // Outside a first round the pattern is left as PlaceCharacter set it; only the intro is marked
  // as done.
  if (!first_round) {
    o.intro_done = 1;
    return;
  }
  if (intro_skip || !HasIntroPattern(o)) {
    o.intro_done = 1;
    o.pattern = 0;
  } else {
    o.intro_done = 0;
    o.pattern = kIntroPattern;
  }
  // The request, pattern and frame are all settled before SetPattern and EnterFrame run on the
  // object.
  o.pattern_request = kNoRequest;
  o.frame = 0;
  SetPattern(&o);
  EnterFrame(&o);
}

}  // namespace

int32_t RoundTimeOfSetting(int32_t timer_speed) {
  // A setting outside the table, negative ones included, is treated as setting 0.
  const size_t setting = timer_speed >= 0 && timer_speed < static_cast<int32_t>(kTimerDivisor.size())
                             ? static_cast<size_t>(timer_speed)
                             : 0;
  return kRoundTimeCounts * kTimerDivisor[setting];
}

void ResetBattleStart() {
  ResetStageObjects();
  ClearEffectPool();
  std::fill(BattleParticles.begin(), BattleParticles.end(), BattleParticle{});
  SparkCount = 0;

  ResetBattleGlobals();
  ResetBattleNotices();
  BattlePhase = 0;

  for (int side = 0; side < kSideCount; ++side) {
    SettleWinMarks(side);
    SideWinRecord& r = SideWinRecords[static_cast<size_t>(side)];
    // One more win would decide the match: with 2 rounds needed and 1 won, 2 <= 2 sets the flag.
    r.match_point = r.rounds_needed <= r.rounds_won + 1 ? 1 : 0;
  }

  TeamPartnerVisible.fill(1);
  HudSideStates.fill(HudSideState{});
  for (size_t t = 0; t < BattleTeams.size(); ++t) ResetTeamRoundWords(BattleTeams[t], static_cast<uint32_t>(t));

  const bool intro_skip = IntroSkipped();
  for (int32_t k = 0; k < kBattleCharaCount; ++k) {
    BattleChara& c = BattleCharas[static_cast<size_t>(k)];
    BattleObject& o = c.object;
    CpuAiStates[static_cast<size_t>(k)] = CpuAiState{};
    o.gauge_mode_timer = 0;
    o.gauge_mode = 0;
    o.mode_length = 0;
    BattleCamera.follow[static_cast<size_t>(k)] = 1;
    if (!KeepsLife(o)) {
      // Circuit is set only in round 0 and so carries into later rounds, while life is refilled
      // every round unless KeepsLife holds.
      if (RoundIndex == 0) {
        const BattleTypeParam* type = GetBattleTypeParam(o.type_index);
        // A demo character whose type has no parameters gets the normal starting circuit.
        o.magic_circuit = DemoBattleFlag != 0 && type ? type->MagicCircuitMax - 1 : kBattleStartCircuit;
      }
      o.life = BattleMaxVitality;
      o.recoverable_life = BattleMaxVitality;
    }
    // The resets above reach unused slots too; only placement and the first pattern need a
    // character in use.
    if (!c.in_use) continue;
    PlaceCharacter(k);
    if (c.in_use) ChooseFirstPattern(o, intro_skip);
  }

  BuildShatterGrid();
  RoundTimer = RoundTimeOfSetting(g_BattleRules.timer_speed);

  BattlePaused = 0;
  ResetBattleTimeScale();
  SlowMotionFrames = 0;
  StageEffectCounter = 0;
  BattleClockHold = 2;
  StoryBattleOverrides.draw_battle = 1;
}
