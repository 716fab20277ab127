// The numbers of a hit: its damage through the combo's proration, the combo correction, the
// circuit both sides gain and the arcade score. Each factor is applied in f32 and the result
// truncated toward zero at the end of its step, in this order, so that both peers of a match
// and every replay compute the same damage.
#include <algorithm>
#include <array>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/FrameControl.h"
#include "battle/EffectObjects.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/BattleSetup.h"
#include "battle/SimMath.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

// Turns one hit into numbers kept in the attacking team's record in BattleTeams. CalcDamage reads
// the hit count and correction of the current ComboDisplay, and RegisterComboHit and
// ApplyComboCorrection change them, so calling these in another order changes the damage. A
// correction of 0 means none has been set and counts as 100 percent. GainOnHit passes circuit to
// both fighters, AddScore adds to the team's score outside the versus and training modes, and
// GetFinishKind looks up the finishing move. Several calls that look like queries also write
// state, so call them once per hit.
uint8_t ScoreLockWord = 0;

namespace {

// Indexed by g_BattleRules.damage_level; index 2 leaves the damage unchanged, and a level outside
// the table counts as 1.0.
constexpr std::array<float, 5> kDamageLevelFactors = {0.4f, 0.75f, 1.0f, 1.25f, 1.8f};
// Added to the proration numerator by route position 0 to 9; any other position takes
// kArcadeProrationBonusLate.
constexpr std::array<int32_t, 10> kArcadeProrationBonus = {-2, -2, -1, 0, 1, 0, 0, 0, 0, 1};
constexpr int32_t kArcadeProrationBonusLate = 2;
constexpr uint8_t kKnockoutReaction = 98;
constexpr float kKnockoutStanceFactor = 0.42f;
constexpr float kTagTypeFactor = 1.035f;
constexpr float kReducedDamage = 0.7f;
constexpr int32_t kReduceEffectValue = 10;
constexpr int32_t kProrationBase = 32;
constexpr uint32_t kTrainingLifeNoRecover = 4;
constexpr uint32_t kAttackNoCorrection = 0x4;
constexpr uint32_t kAttackNotComboHit = 0x20;
constexpr uint8_t kScoreLocked = 255;

// TypeParamOf returns an all-zero record for a bad type index, so this pointer needs no null
// check, but its ratios can be 0.
const BattleTypeParam* TypeOf(const BattleObject* object) { return &TypeParamOf(object); }

// One multiplication of the damage steps.
int32_t Scale(int32_t d, float factor) {
  // The product is rounded to float before it is widened and truncated, so merging two Scale calls
  // can change the result. Scale(333, 0.75f) is 249.75 and gives 249.
  return TruncToInt32(static_cast<double>(static_cast<float>(d) * factor));
}

float AttackRatio(const BattleObject* attacker) {
  const BattleTypeParam* t = TypeOf(attacker);
  switch (attacker->gauge_mode) {
    case kGaugeModeHeat: return t->AttackRatio_Heat;
    case kGaugeModeMax: return t->AttackRatio_Max;
    case kGaugeModeCrimsonHeat: return t->AttackRatio_CrimsonHeat;
    default: return 1.0f;
  }
}

float DefenceRatio(const BattleObject* victim) {
  const BattleTypeParam* t = TypeOf(victim);
  switch (victim->gauge_mode) {
    case kGaugeModeHeat: return t->DefenceRatio_Heat;
    case kGaugeModeMax: return t->DefenceRatio_Max;
    case kGaugeModeCrimsonHeat: return t->DefenceRatio_CrimsonHeat;
    default: return 1.0f;
  }
}

// Null for a missing object or a team number outside the array; callers test for it before
// touching combo or score.
BattleTeam* TeamOf(const BattleObject* object) {
  return object && object->team < kBattleTeamCount ? &BattleTeams[object->team] : nullptr;
}

int32_t RoutePosition() {
  return LocalPlayerSide < kSideCount ? SideProgress[LocalPlayerSide].route_position : 0;
}

}  // namespace

// The modulo keeps both indexes inside their arrays, so an out-of-range team lands on a real
// team's record instead of failing. Use TeamOf first where that matters.
ComboDisplay& CurrentCombo(int32_t team) {
  BattleTeam& t = BattleTeams[static_cast<size_t>(team) % kBattleTeamCount];
  return t.combos[t.combo_build % kComboRecordCount];
}

int32_t CalcDamage(BattleObject* attacker, BattleObject* victim, int32_t base, int32_t final) {
  if (!attacker || !victim) return base;
  const uint32_t level = static_cast<uint32_t>(g_BattleRules.damage_level);
  int32_t d = Scale(base, level < kDamageLevelFactors.size() ? kDamageLevelFactors[level] : 1.0f);
  d = Scale(d, AttackRatio(attacker));
  const BattleTeam* attacker_team = TeamOf(attacker);
  if (attacker_team && attacker_team->attack_factor != 1.0f) d = Scale(d, attacker_team->attack_factor);

  const int32_t max = BattleMaxVitality;
  int32_t quarter = 0;
  int32_t p = 32;
  // Lower life raises the quarter index and lowers the proration numerator. With a maximum of
  // 10000, life 2499 gives quarter 3 and p 29, while 2500 gives quarter 2 and p 30.
  if (victim->life < max / 4) {
    quarter = 3;
    p = 29;
  } else if (victim->life < max / 2) {
    quarter = 2;
    p = 30;
  } else if (victim->life < 3 * (max / 4)) {
    quarter = 1;
    p = 31;
  }

  const BattleChara* victim_chara = victim->chara_record;
  float f = CommandDefenceFactor(victim_chara ? victim_chara->commands : nullptr, quarter) * DefenceRatio(victim);
  // A zero product, such as from an all-zero type record in a heat mode, would wipe out the
  // damage, so it counts as 1. The character's own ratio is multiplied in afterwards and is not
  // covered by this.
  if (f == 0.0f) f = 1.0f;
  f = f * (victim_chara ? victim_chara->proration_ratio : 1.0f);

  const int32_t n = RoutePosition();
  const bool attacker_is_player = attacker->team == LocalPlayerSide;
  if (GameMode == kGameModeArcade && ArcadeEventFlag == 0) {
    if (!attacker_is_player) d = WrapAdd32(d, Scale(d, static_cast<float>(n) * 0.03f));
    p += n >= 0 && n < static_cast<int32_t>(kArcadeProrationBonus.size()) ? kArcadeProrationBonus[static_cast<size_t>(n)]
                                                                           : kArcadeProrationBonusLate;
  } else if (GameMode == kGameModeRoute2) {
    if (!attacker_is_player) d = WrapAdd32(d, Scale(d, static_cast<float>(n) * 0.003f));
    // Truncation makes this a step: positions 0 to 19 take nothing off, and position 20 takes off
    // 1.
    if (victim->team != LocalPlayerSide) p += TruncToInt32(static_cast<double>(static_cast<float>(n) * -0.05f));
  }

  // Keeps the damage from before defence and proration; the last line uses it to tell a hit that
  // had no damage from one that was scaled down to nothing.
  const int32_t b = d;
  // From here on the owner stands in for an owned object, so the penalty and the combo are the
  // owner's. The attack ratio and team factor above used the object itself.
  if (attacker->kind >= kObjectKindOwnedFirst && attacker->parent) attacker = attacker->parent;
  d = Scale(d, f);
  if (GetCharaTagType(victim->chara_no) == 1) d = Scale(d, kTagTypeFactor);
  // Must run before the correction is read below, so that the penalty already counts for this hit.
  // Mode 0 keeps the lower value, so repeating it does not compound.
  if (attacker->reverse_beat_penalty != 0) ApplyComboCorrection(attacker, PenaltyPercent(attacker), 0);

  const ComboDisplay& combo = CurrentCombo(attacker->team);
  const int32_t c = combo.correction != 0 ? combo.correction : 100;
  // Each counted hit removes 1/32 of the damage: with p 32 and 8 hits, 1000 becomes 24 * 1000 / 32
  // = 750. The floor of 1 keeps long combos from reaching zero or going negative.
  const int32_t prorated = std::max(p - combo.hits, 1);
  d = static_cast<int32_t>(static_cast<int64_t>(prorated) * d / kProrationBase);
  d = Scale(d, static_cast<float>(c) / 100.0f);

  if (victim->reaction_vector != kKnockoutReaction && victim->hit_stun >= -2) {
    const BattleTypeParam* t = TypeOf(victim);
    const uint8_t stance = CurrentStance(victim);
    d = Scale(d, stance == 1 ? t->DamageVal_Air : stance == 2 ? t->DamageVal_Crouch : t->DamageVal_Ground);
  } else {
    d = Scale(d, kKnockoutStanceFactor);
  }

  // The final argument decides only whether the banner is updated; the damage is the same either
  // way.
  if (final == 0 && victim->team < kNoticeTeamCount) {
    ReduceBanner& banner = NoticeLists[victim->team].banner;
    banner.kind = victim_chara ? victim_chara->reduce_damage.state : 0;
    banner.entrance = 0;
  }
  const float reduce = ReduceDamageScale(victim);
  if (reduce != 1.0f) d = Scale(d, reduce);

  if (d <= 0) {
    // The draw happens before the zero test below, so a hit without damage also uses up a random
    // number. Returning earlier would shift later draws and break agreement between peers.
    const int32_t draw = RandNext();
    d = 1 + draw % 10;
  }
  return b == 0 ? 0 : d;
}

// Not a plain query: while the state is kReduceOpen it marks the reduction as used and spawns the
// effect, at most once until reduce_effect_shown is cleared.
float ReduceDamageScale(BattleObject* victim) {
  BattleChara* chara = victim->chara_record;
  if (!chara || chara->reduce_damage.state != kReduceOpen) return 1.0f;
  chara->reduce_damage.used = 1;
  if (GetCharaGiantFlag(victim->chara_no) == 0 && victim->reduce_effect_shown == 0) {
    SpawnBattleEffect(victim, kBattleEffectReduceDamage, 0, victim->x, victim->y, kReduceEffectValue,
                      kReduceEffectValue);
    victim->reduce_effect_shown = 1;
  }
  return kReducedDamage;
}

// Mode 0 keeps the lower value, mode 1 multiplies by a percentage and mode 2 subtracts. From 80,
// mode 0 with 90 stays at 80, mode 1 with 50 gives 40 and mode 2 with 30 gives 50.
void ApplyComboCorrection(BattleObject* object, int32_t value, int32_t mode) {
  BattleTeam* team = TeamOf(object);
  if (!team) return;
  ComboDisplay& combo = CurrentCombo(object->team);
  int64_t c = combo.correction;
  const int64_t current = c != 0 ? c : 100;
  if (mode == 0) {
    if (c == 0 || value < c) c = value;
  } else if (mode == 1) {
    c = current * value / 100;
  } else if (mode == 2) {
    c = current - value;
  }
  // The lower bound is 1 because a stored 0 would read as no correction and restore full damage.
  combo.correction = static_cast<int16_t>(std::clamp<int64_t>(c, 1, INT16_MAX));
  team->shown_correction = combo.correction;
}

void RegisterComboHit(BattleObject* attacker, const VdxAttack* attack, BattleObject* victim) {
  BattleTeam* team = TeamOf(attacker);
  if (!team || !attack || !victim) return;
  if (!(attack->ATF1 & kAttackNoCorrection) && attack->ATHS != 0) ApplyComboCorrection(attacker, attack->ATHS, attack->ATHT);
  ComboDisplay& combo = CurrentCombo(attacker->team);
  if (!(attack->ATF1 & kAttackNotComboHit)) {
    // A victim under throw protection adds to the team's total but not to the combo, so proration
    // does not advance.
    if (victim->throw_protection == 0) {
      if (combo.hits < INT16_MAX) ++combo.hits;
      combo.frames_since_hit = 0;
    }
    ++team->total_hits;
  }
  // Tested after the increment, so a combo's first counted hit cannot set the mark. Once set, it
  // stays for this record.
  if (combo.mark == 0 && victim->recovery_window_mark != 0 && combo.hits != 1) combo.mark = 1;
  team->shown_correction = combo.correction;
}

int32_t ScaleByCircuit(int32_t value, const BattleObject* object) {
  const float s = object->float_scale;
  const float start = MC_PlusHoseiStart;
  // The negated comparison also returns early for a NaN scale, and the test for 1 avoids dividing
  // by zero. The bonus grows linearly: with start 0.5, maximum 0.5 and scale 0.75, the factor is
  // 1.25 and 300 becomes 375.
  if (!(s >= start) || start == 1.0f) return value;
  const float raised = static_cast<float>(value) * (1.0f + MC_PlusHoseiMax * (s - start) / (1.0f - start));
  return TruncToInt32(static_cast<double>(raised));
}

void GainOnHit(int32_t circuit_gain, int32_t guarded, BattleObject* victim, BattleObject* attacker) {
  if (!victim || !attacker) return;
  const int32_t a = circuit_gain;
  const bool attacker_broken = HasCircuitModifier(attacker);
  const bool victim_broken = HasCircuitModifier(victim);
  // The gain factor is in 1/256 units, so 128 halves the gain. It is used only when the attacker
  // has a circuit modifier.
  const int32_t attacker_share = static_cast<int32_t>(static_cast<int64_t>(GetCircuitGainFactor(attacker)) * a / 256);
  int32_t attacker_gain = 0;
  int32_t victim_gain = 0;
  if (guarded) {
    attacker_gain = attacker_broken ? Scale(attacker_share, 0.9f) : Scale(a, 0.85f);
    if (TypeOf(victim)->MC_GuardPlus != 0) {
      const bool ex = IsExGuardActive(victim) != 0;
      if (!victim_broken) {
        // A move with no circuit gain of its own still gives the victim a flat amount.
        victim_gain = ex ? (a != 0 ? Scale(a, 0.5f) : 150) : (a != 0 ? Scale(a, 0.15f) : 89);
      } else {
        victim_gain = ex ? (a != 0 ? Scale(a, 0.35f) : 100) : 0;
      }
    }
  } else {
    attacker_gain = attacker_broken ? attacker_share : a;
    victim_gain = victim_broken ? 0 : ScaleByCircuit(a != 0 ? Scale(a, 0.3f) : 111, victim);
  }
  // The combo's percentage scales the attacker's gain only; 0 means unset and counts as 100.
  const ComboDisplay& combo = CurrentCombo(attacker->team);
  const int32_t percent = combo.gain_percent != 0 ? combo.gain_percent : 100;
  attacker_gain = Scale(attacker_gain, static_cast<float>(percent) / 100.0f);
  AddMagicCircuit(attacker, attacker_gain, 0, 1);
  AddMagicCircuit(victim, victim_gain, 1, 1);
}

int KoAllowed(BattleObject* victim, int32_t) {
  if (!victim) return 0;
  // In training a knockout is possible only with the LIFE setting at 4.
  if (GameMode == kGameModeTraining && TrainingSettings.LIFE != kTrainingLifeNoRecover) return 0;
  return victim->standby != 0 ? 0 : 1;
}

int32_t ScoreForDamage(int32_t damage) {
  struct Row {
    int32_t below;
    int32_t score;
  };
  // Rows must stay in ascending order because the first limit above the damage wins: 99 scores 1,
  // 100 scores 2, and 2000 or more falls through to 100.
  static constexpr Row kRows[] = {{100, 1},  {200, 2},   {300, 4},   {500, 8},   {700, 10},
                                  {900, 15}, {1000, 20}, {1200, 30}, {1500, 50}, {2000, 80}};
  for (const Row& r : kRows) {
    if (damage < r.below) return r.score;
  }
  return 100;
}

void AddScore(BattleObject* attacker, int32_t damage) {
  BattleTeam* team = TeamOf(attacker);
  if (!team || attacker->cpu != 0) return;
  if (GameMode == kGameModeVersus || GameMode == kGameModeVersusCpu || GameMode == kGameModeCpuVersusCpu ||
      GameMode == kGameModeTraining) {
    return;
  }
  if (ScoreLockWord == kScoreLocked || RoundEndState != 0) return;
  team->score += static_cast<uint32_t>(ScoreForDamage(damage));
}

int32_t GetFinishKind(const BattleObject* attacker) {
  if (!attacker) return kFinishKindNormal;
  const BattleObject* root = attacker->parent ? attacker->parent : attacker;
  int32_t number = root->chara_no;
  if (const CharaListEntry* entry = GetCharaListEntry(number)) {
    // The move list is keyed by the owner's mapped character number, while the pattern below is
    // the attacking object's own. A mapping of -1 keeps the raw number.
    const int32_t mapped = root->slot < 2 ? entry->CharaNum1 : entry->CharaNum2;
    if (mapped != -1) number = mapped;
  }
  const int32_t kind = GetFinishKind(number, static_cast<int32_t>(attacker->pattern));
  // Records the result for other code; a null attacker returns earlier and leaves the previous
  // value.
  LastFinishType = static_cast<uint32_t>(kind);
  return kind;
}
