// The gauge rules of a character. Every product that becomes an integer is taken in f32 and
// truncated toward zero; a type record left all zero (no "_Type.txt", no "Type_n") divides by
// nothing: a zero maximum or refill time leaves the gauge as it is.
#include "battle/Gauges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSetup.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "battle/SideLookup.h"
#include "battle/SimMath.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace {

constexpr int32_t kMaxModeTime = 600;
// Keeps a computed mode length inside the int16_t field mode_length.
constexpr int32_t kModeLengthCap = 30000;
constexpr int32_t kMaxModeStartDelay = 10;
constexpr int32_t kNoticeMax = 16;
constexpr uint16_t kSpecialHeld = 10001;
constexpr int32_t kHeatCircuitNeeded = 10000;
constexpr int32_t kMaxCircuitKept = 10000;
constexpr int16_t kGainFlashShort = 10;
constexpr int16_t kGainFlashLong = 20;
constexpr float kPenaltyGainFactor = 0.1f;
constexpr float kGuardLowRatio = 0.3f;
constexpr float kProrationMin = 0.05f;
constexpr float kProrationMax = 1.0f;
constexpr uint16_t kProrationHold = 14;
constexpr float kProrationRecovery = 1.0f / 60.0f;
constexpr uint32_t kReduceOpenFrames = 5;
constexpr uint32_t kReduceExtendFrames = 4;
constexpr uint32_t kReduceCoolDownFrames = 6;
constexpr uint32_t kExGuardHoldFrames = 8;
constexpr uint32_t kExGuardCancelHoldFrames = 6;
constexpr uint32_t kExGuardRearmFrames = 8;
constexpr uint32_t kTrainingReduceAlways = 1;
constexpr uint32_t kTrainingReduceRandom = 2;
constexpr uint32_t kTrainingCircuitUnlimited = 3;
constexpr int32_t kModeTickEffectBase = 104;
constexpr int32_t kModeTickEffectCount = 5;
constexpr int32_t kMarkFrames = 60;
constexpr int32_t kSparkCircuitGain = 16;  // per frame for spark type 9
constexpr uint32_t kGiantSetupSize = 160;
// The mode effects of the common set (200 further on for the twin types 2 and 8).
constexpr int32_t kModeStartEffect = 101;
constexpr int32_t kTwinTypeEffectShift = 200;
constexpr uint16_t kModeEffectFlags = 0x50;
constexpr uint16_t kModeObjectFlags = 0x1CC0;
constexpr int32_t kChargeEffect = 130;
constexpr uint16_t kChargeEffectFlags = 0x5;
constexpr int32_t kHeatStartEffect = 196;
constexpr int32_t kHeatStartEffectY = -64;
constexpr int32_t kNoticeHeat = 5;
constexpr uint8_t kHeatFlashMode = 5;
constexpr uint8_t kHeatFlashFrames = 30;
constexpr int16_t kHeatShakeFrames = 16;
// A stored cost of 0xFFFF spends the whole mode; otherwise a raised mode keeps a share of its
// length.
constexpr int32_t kStoredWholeMode = 0xFFFF;
constexpr float kStoredShare = 0.4f;
constexpr float kStoredCrimsonShare = 0.19f;
constexpr uint16_t kPaidStock = 420;
constexpr uint16_t kPaidStockSpent = 110;

bool IsTwinType(const BattleObject* object) { return object->type_index == 2 || object->type_index == 8; }

const BattleTypeParam* TypeOf(const BattleObject* object) { return &TypeParamOf(object); }

// The float → integer step of the gauge rules; a value that is not finite leaves `fallback`.
int32_t TruncOr(float value, int32_t fallback) {
  return std::isfinite(value) ? TruncToInt32(static_cast<double>(value)) : fallback;
}

bool IsTagMode() { return (GameMode & kGameModeTagBit) != 0; }
bool IsTraining() { return GameMode == kGameModeTraining; }

// The side's character whose mode fields count: in tag mode the side's active one.
const BattleObject* ModeHolder(const BattleObject* object) {
  // In tag mode the fields of the side's active character stand for the whole side. Callers check
  // the result for null.
  if (!object) return nullptr;
  if (IsTagMode()) return GetSideCharaObject(object->team, 0);
  return object;
}

BattleObject* TeamFirstMember(const BattleObject* object) {
  BattleChara* c = CharaFromLinkIndex(GetCharaSlotIndex(object->team, 0));
  return c && c->in_use ? &c->object : nullptr;
}

int32_t SizeClass(const BattleObject* object) { return GetCharaGiantFlag(object->chara_no); }

// Reads the size chosen in the player setup, while SizeClass reads the character's own flag.
bool SetupIsGiant(const BattleObject* object) {
  return object->slot < kBattleSlotCount && g_PlayerSetup[object->slot].size == kGiantSetupSize;
}

}  // namespace

// ---- magic circuit

void AddMagicCircuit(BattleObject* object, int32_t amount, int32_t flash_kind, int32_t scaled) {
  // Adds or takes circuit and starts MAX when the gauge fills. The receiver is found first, then
  // the gain is scaled and applied, and the fill is tested last. After the round has ended nothing
  // changes.
  if (!object || RoundEndState != 0) return;
  BattleObject* receiver = object;
  // An effect object credits its parent. In tag mode the gain goes on to the team's first member,
  // otherwise from a character on standby to its teammate.
  if (receiver->kind >= kObjectKindOwnedFirst && receiver->parent) receiver = receiver->parent;
  if (IsTagMode()) {
    receiver = TeamFirstMember(receiver);
    if (!receiver) return;
  } else if (receiver->standby && receiver->teammate) {
    receiver = receiver->teammate;
  }
  BattleObject* owner = receiver;
  if (owner->gauge_mode == kGaugeModeUnlimited) return;
  if (flash_kind == 1) receiver->gain_flash_time = kGainFlashShort;
  if (flash_kind == 2) receiver->gain_flash_time = kGainFlashLong;
  // The flash is already set here, so a gain during a timed mode flashes without adding circuit.
  if (owner->gauge_mode != kGaugeModeNormal) return;
  if (HasCircuitModifier(owner) && GetCircuitGainFactor(owner) == 0) return;

  const BattleTypeParam* type = TypeOf(receiver);
  // Costs skip the scaling. For gains the type factor and the penalty multiply and the result is
  // rounded down: 25 under the penalty alone gives 2.5 and adds 2, and a gain below 10 adds
  // nothing.
  if (amount > 0) {
    float factor = scaled ? type->MC_PlusVal : 1.0f;
    if (receiver->circuit_penalty > 0) factor = factor * kPenaltyGainFactor;
    if (factor != 1.0f) {
      const float scaled_amount = std::floor(static_cast<float>(amount) * factor);
      amount = TruncOr(scaled_amount, 0);
    }
  }
  // The sum is taken in 64 bits so that a large amount cannot overflow before it is limited.
  const int64_t circuit = receiver->magic_circuit;
  if (circuit >= 0) {
    receiver->magic_circuit = static_cast<int32_t>(std::clamp<int64_t>(circuit + amount, 0, INT32_MAX));
  } else if (amount > 0) {
    receiver->magic_circuit = static_cast<int32_t>(std::min<int64_t>(circuit + amount, INT32_MAX));
  }

  const int32_t max = type->MagicCircuitMax;
  if (type->SparkType != 2 && type->SparkType != 8 && max > 0 && receiver->magic_circuit >= max) {
    // The ratio must be read before gauge_mode changes, since afterwards GaugeRatio would divide
    // timer by length. A gauge filled exactly gives 1 and a length of 600; 33000 of 30000 gives
    // 1.1 and a length of 545.
    const float f = GaugeRatio(owner);
    const float t = (f == 0.0f || owner->special_word == kSpecialHeld) ? 1.0f : 1.0f / f;
    owner->gauge_mode_timer = kMaxModeTime;
    const float length = std::min(t * static_cast<float>(kMaxModeTime), static_cast<float>(kModeLengthCap));
    owner->mode_length = static_cast<int16_t>(TruncOr(std::floor(length), kMaxModeTime));
    SpawnMaxEffect(owner);
    owner->frames_in_mode = 0;
    owner->mode_start_delay = std::max<int16_t>(owner->mode_start_delay, kMaxModeStartDelay);
    owner->gauge_mode = kGaugeModeMax;
    PushBattleNotice(owner->team, kNoticeMax);
    // Entering MAX spends part of the circuit. With a maximum of 30000, SparkType 1 keeps 10000
    // and the other types keep 20000.
    receiver->magic_circuit = type->SparkType == 1 ? max / 3 : std::max(0, max - kMaxCircuitKept);
  }
  // The inner max keeps the upper bound at 0 or more, as std::clamp needs ordered bounds.
  receiver->magic_circuit = std::clamp(receiver->magic_circuit, 0, std::max(0, max));

  if (receiver->team < kBattleTeamCount) {
    BattleTeam& team = BattleTeams[receiver->team];
    TeamStatistics& stats = team.stats[team.stats_fill & 1u];
    // Counts the amount after scaling but before the gauge limit cuts it.
    stats.gauge_gain += static_cast<uint32_t>(amount);
  }
}

// The fill of the bar: circuit against its maximum in normal mode, time left against mode_length
// in a timed mode, and 1 in the remaining modes. The result is not limited to 1.
float GaugeRatio(const BattleObject* object) {
  const BattleObject* holder = ModeHolder(object);
  if (!holder) return 0.0f;
  const BattleTypeParam* type = TypeOf(holder);
  switch (holder->gauge_mode) {
    case kGaugeModeNormal:
      if (type->MagicCircuitMax <= 0) return 0.0f;
      return static_cast<float>(holder->magic_circuit) / static_cast<float>(type->MagicCircuitMax);
    case kGaugeModeHeat:
    case kGaugeModeMax:
    case kGaugeModeCrimsonHeat:
      if (holder->gauge_mode_timer == 0 || holder->mode_length == 0) return 0.0f;
      return static_cast<float>(holder->gauge_mode_timer) / static_cast<float>(holder->mode_length);
    default:
      return 1.0f;
  }
}

int32_t GaugeModeOf(const BattleObject* object) {
  const BattleObject* holder = ModeHolder(object);
  return holder ? holder->gauge_mode : 0;
}

// Nominal lengths in frames for a full gauge; GaugeModeTime scales them by the current fill.
int32_t GaugeModeLength(const BattleObject* object, int32_t mode) {
  switch (mode) {
    case kGaugeModeHeat: return 550;
    case kGaugeModeMax: return 600;
    case kGaugeModeCrimsonHeat: return TypeOf(object)->SparkType == 1 ? 750 : 500;
    default: return 0;
  }
}

// In the asked mode this is the time left. From another mode it is the time the present fill would
// buy: half a gauge gives 275 frames of heat.
int32_t GaugeModeTime(const BattleObject* object, int32_t mode) {
  const BattleObject* holder = ModeHolder(object);
  if (!holder) return 0;
  if (holder->gauge_mode == mode) return holder->gauge_mode_timer;
  const float ratio = GaugeRatio(holder);
  if (ratio == 0.0f) return 0;
  return TruncOr(static_cast<float>(GaugeModeLength(holder, mode)) * ratio, 0);
}

// Here value means circuit for normal mode and frames for the timed modes. The object itself is
// written, without the lookup of the side's active character.
void SetGaugeMode(BattleObject* object, int32_t mode, int32_t value, int32_t hold) {
  if (!object) return;
  if (mode == kGaugeModeNormal) {
    object->magic_circuit = value;
  } else if (mode >= kGaugeModeHeat && mode <= kGaugeModeCrimsonHeat) {
    // The old fill is read before the timer changes, and the length is chosen so that the bar goes
    // on from the same point. Entering heat at half circuit with 275 frames gives a factor of 2
    // and a length of 550, and 275 of 550 is half again.
    const float ratio = GaugeRatio(object);
    float factor = ratio == 0.0f ? 0.0f : 1.0f / ratio;
    // Here the length equals the time given, so the bar starts full whatever the old fill was.
    if (object->special_word == kSpecialHeld) factor = 1.0f;
    object->gauge_mode_timer = value;
    const float length = std::min(static_cast<float>(value) * factor, static_cast<float>(kModeLengthCap));
    object->mode_length = static_cast<int16_t>(TruncOr(length, 0));
    // Crimson heat, and heat for SparkType 1, give back the whole recoverable part of the life at
    // once.
    if (mode == kGaugeModeCrimsonHeat || (mode == kGaugeModeHeat && TypeOf(object)->SparkType == 1)) {
      object->life = object->recoverable_life;
    }
    if (mode != kGaugeModeCrimsonHeat) SpawnMaxEffect(object);
  }
  if (mode >= kGaugeModeNormal && mode <= kGaugeModeCrimsonHeat) object->frames_in_mode = 0;
  // The delay can be raised here but not shortened.
  object->mode_start_delay = static_cast<int16_t>(std::max<int32_t>(object->mode_start_delay, hold));
  // Done last, so a giant still gets its circuit written and its frame count reset as for normal
  // mode before it becomes unlimited.
  if (mode == kGaugeModeNormal && SetupIsGiant(object)) mode = kGaugeModeUnlimited;
  object->gauge_mode = static_cast<uint8_t>(mode);
}

// Heat and MAX start from normal mode with enough circuit, and crimson heat from MAX or unlimited.
// The unlimited mode itself can be entered this way only in training with the matching setting.
int CanEnterMode(const BattleObject* object, int32_t mode) {
  const BattleObject* holder = ModeHolder(object);
  if (!holder) return 0;
  const uint8_t current = holder->gauge_mode;
  switch (mode) {
    case kGaugeModeHeat:
      return current == kGaugeModeNormal && holder->magic_circuit >= kHeatCircuitNeeded;
    case kGaugeModeMax:
      return current == kGaugeModeNormal && holder->magic_circuit >= TypeOf(holder)->MagicCircuitMax;
    case kGaugeModeCrimsonHeat:
      return current == kGaugeModeUnlimited || current == kGaugeModeMax;
    case 4:
      return 1;
    case kGaugeModeUnlimited:
      return IsTraining() && TrainingSettings.MAGIC_CIRCUIT == kTrainingCircuitUnlimited &&
             current != kGaugeModeUnlimited;
    default:
      return 1;
  }
}

int CanPayCircuit(const BattleObject* object, int32_t amount) {
  const BattleObject* holder = ModeHolder(object);
  if (!holder) return 0;
  if (holder->gauge_mode == kGaugeModeUnlimited || amount == 0) return 1;
  if (holder->gauge_mode == 255) return 0;
  if (holder->gauge_mode == kGaugeModeNormal) return holder->magic_circuit >= amount ? 1 : 0;
  // A timed mode can pay whatever the amount, because StoreModeValue turns the cost into a share
  // of the mode's length.
  return 1;
}

// Life regained per step; nothing while the character is in hit stun, is thrown, or after the
// round has ended.
int32_t ModeRegen(int32_t mode, const BattleObject* object) {
  if (!object || object->hit_stun != 0 || object->thrown != 0 || RoundEndState != 0) return 0;
  if (mode == kGaugeModeHeat) return TypeOf(object)->Heat_HpPlus;
  if (mode == kGaugeModeCrimsonHeat) return TypeOf(object)->CrimsonHeat_HpPlus;
  return 0;
}

void StepGaugeModeClock(BattleObject* object) {
  BattleObject* o = const_cast<BattleObject*>(ModeHolder(object));
  if (!o || o != object) return;  // the side's mode fields move once, with their holder
  ++o->frames_in_mode;
  const uint8_t mode = o->gauge_mode;
  const bool timed = mode == kGaugeModeHeat || mode == kGaugeModeMax || mode == kGaugeModeCrimsonHeat;
  // Taken from the mode at the start of the step, before it can end below; true on every 60th
  // frame of the mode.
  const bool mark = (timed || mode == kGaugeModeUnlimited) && o->frames_in_mode % kMarkFrames == 0;
  if (mode == kGaugeModeNormal) {
    if (TypeOf(o)->SparkType == 9 && BattleClockHold == 0) AddMagicCircuit(o, kSparkCircuitGain, 0, 0);
    if (o->special_word == kSpecialHeld) o->special_word = 0;
    if (SizeClass(o) > 0) o->gauge_mode = kGaugeModeUnlimited;
  } else if (timed) {
    // While the start delay runs the step ends here: no time passes, no life returns and no mark
    // effect appears.
    if (o->mode_start_delay > 0) {
      --o->mode_start_delay;
      return;
    }
    // The timer also runs during mode_delay, but regeneration and the end of the mode wait for
    // that delay. The timer can therefore stand at 0 for some steps while the mode goes on.
    o->gauge_mode_timer = std::max(0, o->gauge_mode_timer - 1);
    if (o->mode_delay > 0) {
      --o->mode_delay;
    } else {
      if (mode != kGaugeModeMax) {
        // The 64-bit sum cannot overflow, and recoverable_life is the ceiling of the regeneration.
        const int64_t life = static_cast<int64_t>(o->life) + ModeRegen(mode, o);
        o->life = static_cast<int32_t>(std::min<int64_t>(life, o->recoverable_life));
      }
      // Patterns 260 to 263 hold off the end of the mode until the character has left them.
      const bool in_mode_pattern = o->pattern >= 260 && o->pattern <= 263;
      if (!in_mode_pattern && o->gauge_mode_timer == 0) {
        if (mode != kGaugeModeCrimsonHeat) {
          o->gauge_mode = kGaugeModeNormal;
        } else {
          // The end of crimson heat empties the circuit; heat and MAX keep what is in the gauge. A
          // giant, or training with unlimited circuit, goes back to unlimited.
          o->magic_circuit = 0;
          const bool unlimited = SizeClass(o) > 0 ||
                                 (IsTraining() && TrainingSettings.MAGIC_CIRCUIT == kTrainingCircuitUnlimited);
          o->gauge_mode = unlimited ? kGaugeModeUnlimited : kGaugeModeNormal;
        }
      }
    }
  } else if (mode == kGaugeModeUnlimited) {
    if (o->special_word == kSpecialHeld) o->special_word = 0;
  }
  // The time scale is the camera's zoom pulse, which stands at 0 unless a pulse runs.
  if (mark && BattlePhase != 0 && BattleCamera.pulse.weight == 0.0f && GetSideCharaObject(o->team, 0) == o) {
    const int32_t base = IsTwinType(o) ? kModeTickEffectBase + kTwinTypeEffectShift : kModeTickEffectBase;
    // The draw is taken only when an effect will appear, so these conditions also decide how far
    // the random stream moves. A draw of 7 gives 7 % 5 = 2 and effect 106, or 306 for a twin type.
    const int32_t draw = RandNext();
    SpawnCommonEffect(o, base + draw % kModeTickEffectCount, 0, 0, kModeEffectFlags, kModeObjectFlags);
  }
}

// Serves heat as well as MAX: effect 101, or 301 for the twin types. In battle phase 0 neither the
// effect nor the start sound is set.
void SpawnMaxEffect(BattleObject* object) {
  if (BattlePhase == 0) return;
  SpawnCommonEffect(object, IsTwinType(object) ? kModeStartEffect + kTwinTypeEffectShift : kModeStartEffect, 0, 0,
                    kModeEffectFlags, kModeObjectFlags);
  object->mode_start_sound = 1;
}

// The modifier lasts as long as circuit_break_timer and does not apply to characters with the
// giant flag.
bool HasCircuitModifier(const BattleObject* object) {
  return object && object->circuit_break_timer > 0 && GetCharaGiantFlag(object->chara_no) == 0;
}
uint16_t GetCircuitGainFactor(const BattleObject* object) { return object ? object->circuit_gain_factor : 0; }
bool IsCircuitGainBlocked(const BattleObject* object) {
  return HasCircuitModifier(object) && object->circuit_gain_factor == 0;
}
// Answers 1 as soon as one side is in heat or crimson heat. With a filter of 1, characters of type
// index 1 are passed over, so their heat does not hold the clock.
int IsClockHeldByGauge(int32_t type_filter) {
  if (RoundEndState != 0) return 0;
  for (const BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    if (type_filter == 1 && c.object.type_index == 1) continue;
    const BattleObject* holder = ModeHolder(&c.object);
    if (holder && (holder->gauge_mode == kGaugeModeHeat || holder->gauge_mode == kGaugeModeCrimsonHeat)) return 1;
  }
  return 0;
}

// ---- circuit charge

void StartCircuitCharge(BattleObject* object) {
  // Only prepares the charge: charge_active stays 0, and StepCircuitCharge adds nothing until it
  // is set.
  object->charge_counter = 0;
  object->charge_amount = static_cast<uint32_t>(MC_ChargePlus);
  object->charge_active = 0;
  SpawnCommonEffect(object, kChargeEffect, 0, 0, kChargeEffectFlags, 0);
}

void StepCircuitCharge(BattleObject* object) {
  if (!object->charge_active) return;
  object->charge_counter += static_cast<uint32_t>(MC_ChargeCntPlus);
  // The counter is not reset, so from the step at which it reaches 100 the amount grows by one per
  // step up to its maximum. With an increment of 10 the growth starts on the tenth step.
  if (object->charge_counter >= 100) {
    object->charge_amount = std::min(object->charge_amount + 1, static_cast<uint32_t>(std::max(0, MC_ChargePlusMax)));
  }
  int32_t gain = static_cast<int32_t>(std::min<uint32_t>(object->charge_amount, INT32_MAX));
  const BattleObject* owner = object->kind >= kObjectKindOwnedFirst && object->parent ? object->parent : object;
  // The factor counts in 256ths: a gain of 100 with a factor of 128 becomes 50.
  if (HasCircuitModifier(owner)) gain = gain * GetCircuitGainFactor(owner) / 256;
  if (gain != 0) AddMagicCircuit(object, gain, 0, 1);
  // Tested after the gain, so the step on which the character is hit still pays.
  if (object->reaction_timer != 0 || object->thrown != 0 || object->round_over_lock != 0) object->charge_active = 0;
}

// ---- guard gauge and quality

int AddGuardGauge(BattleObject* object, int32_t amount, int32_t delay) {
  // Returns 2 when the gauge reaches its maximum, 1 when it falls below zero and 0 otherwise;
  // landing exactly on 0 is not a break. A type without a guard gauge is left alone.
  const BattleTypeParam* type = TypeOf(object);
  if (!(type->GG_MaxVal > 0.0f)) return 0;
  int result = 0;
  object->guard_gauge = object->guard_gauge + static_cast<float>(amount);
  if (object->guard_gauge >= type->GG_MaxVal) {
    object->guard_gauge = type->GG_MaxVal;
    result = 2;
  } else if (object->guard_gauge < 0.0f) {
    object->guard_gauge = 0.0f;
    result = 1;
  }
  // A negative delay leaves the healing untouched, and 0 clears the wait but keeps the speed. A
  // positive delay also puts the speed back to its starting value.
  if (delay >= 0) object->guard_heal_delay = delay;
  if (delay > 0) object->guard_heal_speed = type->GG_HealVal;
  return result;
}

void StepGuardGauge(BattleObject* object) {
  const BattleTypeParam* type = TypeOf(object);
  const float max = type->GG_MaxVal;
  if (object->guard_state == kGuardRefilling || object->guard_state == kGuardBroken) {
    if (max > 0.0f && type->GG_RecoverVal != 0) {
      // The refill takes about GG_RecoverVal steps. The step is at least 1 and loses its fraction:
      // a maximum of 8000 over 300 gives 26 per step and is full after 308 steps.
      const float step = std::max(max / static_cast<float>(type->GG_RecoverVal), 1.0f);
      object->guard_gauge = object->guard_gauge + std::trunc(step);
      object->guard_heal_delay = 0;
      if (object->guard_gauge >= max) {
        object->guard_gauge = max;
        object->guard_state = kGuardNormal;
      }
    }
  } else if (object->guard_state == kGuardNormal) {
    if (object->guard_gauge < max && object->guard_heal_delay == 0 && object->ko_flags == 0) {
      // A delay of 0 is passed so that healing does not reset its own speed, which grows by
      // GG_HealPlusVal after each healing step.
      AddGuardGauge(object, TruncOr(object->guard_heal_speed, 0), 0);
      object->guard_heal_speed = object->guard_heal_speed + type->GG_HealPlusVal;
    }
  }
  // Counted down after the test above, so a delay of 3 blocks healing for three steps and the
  // fourth one heals.
  if (object->guard_heal_delay > 0) --object->guard_heal_delay;
}

int32_t ApplyGuardDamage(BattleObject* object, int32_t damage, int32_t* result) {
  if (result) *result = 0;
  if (RoundEndState != 0 || damage == 0 || object->guard_state != kGuardNormal) return 0;
  const BattleTypeParam* type = TypeOf(object);
  int32_t d = 0;
  if (damage > 0) {
    // Each factor is truncated before the next. With quality 0.5, damage 100 becomes 150, a
    // correction of 0.5 makes it 75, and a guard value of 0.5 makes it 37.
    d = TruncOr((object->guard_quality + 1.0f) * static_cast<float>(damage), 0);
    if (object->guard_correction > 0 && type->GG_CorrectVal != 1.0f) {
      d = TruncOr(static_cast<float>(d) * type->GG_CorrectVal, d);
    }
    const uint8_t stance = CurrentStance(object);
    const float guard_val = stance == 1 ? type->GuardVal_Air : stance == 2 ? type->GuardVal_Crouch : type->GuardVal_Ground;
    d = TruncOr(static_cast<float>(d) * guard_val, d);
  } else {
    // Negative damage refills the gauge, and the more so the higher the quality is: 100 points
    // become 200 at full quality.
    const float q = type->GQ_MaxVal > 0.0f ? object->guard_quality / type->GQ_MaxVal : 0.0f;
    d = TruncOr((q + 1.0f) * static_cast<float>(damage), damage);
  }
  const int report = AddGuardGauge(object, WrapNeg32(d), type->GG_StopVal);
  // Once broken, further guard damage is ignored until StepGuardGauge has refilled the gauge and
  // set the state back to normal.
  if (report == 1) object->guard_state = kGuardBroken;
  if (result) *result = report;
  return d;
}

int IsGuardGaugeLow(const BattleObject* object) {
  const float max = TypeOf(object)->GG_MaxVal;
  // A gauge that is broken or refilling does not count as low, however empty it is.
  return object->guard_state == kGuardNormal && max > 0.0f && object->guard_gauge / max <= kGuardLowRatio;
}

void AddGuardQuality(float amount, BattleObject* object) {
  const BattleTypeParam* type = TypeOf(object);
  if (!(type->GQ_MaxVal > 0.0f) || !std::isfinite(amount)) return;
  // While the guard is broken or refilling the quality may fall but not rise.
  if (object->guard_state != kGuardNormal && !(amount < 0.0f)) return;
  object->guard_quality = std::min(object->guard_quality + amount, type->GQ_MaxVal);
  if (object->guard_quality < 0.0f) object->guard_quality = 0.0f;
  object->guard_quality_stop = static_cast<int16_t>(type->GQ_StopVal);
}

void StepGuardQuality(BattleObject* object) {
  const BattleTypeParam* type = TypeOf(object);
  if (object->guard_quality_stop > 0) {
    --object->guard_quality_stop;
  } else if (object->guard_quality > 0.0f) {
    object->guard_quality = std::max(0.0f, object->guard_quality - type->GQ_RecoverVal);
  } else if (object->guard_quality < 0.0f) {
    object->guard_quality = std::min(0.0f, object->guard_quality + type->GQ_RecoverVal);
  }
  if (IsTraining()) {
    static constexpr float kFloors[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const uint32_t setting = TrainingSettings.GUARD_QUALITY;
    // Settings 0 to 4 hold the quality at quarters of its maximum or above, so 2 means half. The
    // floor comes after the recovery, which would otherwise sink below it again.
    const float floor = setting < 5 ? type->GQ_MaxVal * kFloors[setting] : 0.0f;
    object->guard_quality = std::max(object->guard_quality, floor);
  }
}

void CopyGuardState(const BattleObject* from, BattleObject* to) {
  to->guard_gauge = from->guard_gauge;
  to->guard_heal_speed = from->guard_heal_speed;
  to->guard_state = from->guard_state;
  to->guard_heal_delay = from->guard_heal_delay;
  to->guard_correction = from->guard_correction;
  to->guard_quality_stop = from->guard_quality_stop;
  to->guard_quality = from->guard_quality;
}

float GuardGaugeMax(const BattleObject* object) { return TypeOf(object)->GG_MaxVal; }

void CountGuardCorrection(BattleObject* object) {
  // Stops at the top of the type; wrapping to a negative count would fail the test for a
  // correction in ApplyGuardDamage.
  if (object->guard_correction < INT16_MAX) ++object->guard_correction;
}

void ResetGuardQuality(BattleObject* object) {
  object->guard_quality = 0.0f;
  object->guard_quality_stop = 0;
}

void ClearGuardHealDelay(BattleObject* object) { object->guard_heal_delay = 0; }

void ClearExGuardWindow(BattleObject* object) {
  // Back to the first state: the stick has to leave the back directions before a new window can
  // open.
  object->ex_guard_state = kExGuardWaitNeutral;
  object->ex_guard_counter = 0;
}

// ---- proration and windows

void ReduceProrationRatio(BattleObject* object, float x) {
  BattleChara* chara = object->chara_record;
  if (!chara || !std::isfinite(x)) return;
  // The reductions multiply: two hits of 0.2 take the ratio from 1.0 to 0.8 and then 0.64. It
  // stays between 0.05 and 1, and each call restarts the 14 steps of hold.
  chara->proration_ratio = std::clamp(chara->proration_ratio * (1.0f - x), kProrationMin, kProrationMax);
  chara->proration_hold = kProrationHold;
}

void RecoverProrationRatio(BattleObject* object) {
  BattleChara* chara = object->chara_record;
  // Hit freeze stops the hold as well as the recovery. After the hold a ratio of 0.64 needs 22
  // steps of 1/60 to return to 1.
  if (!chara || object->hit_freeze != 0) return;
  if (chara->proration_hold > 0) {
    --chara->proration_hold;
  } else if (chara->proration_ratio < kProrationMax) {
    chara->proration_ratio = std::min(chara->proration_ratio + kProrationRecovery, kProrationMax);
  }
}

// A press opens a short window. If it runs out unused, a cool-down follows; if it was used,
// another press prolongs it, and without a press it returns to idle at once.
void StepReduceDamageWindow(ReduceDamageWindow* w, bool pressed) {
  if (w->timer > 0) --w->timer;
  if (IsTraining()) {
    const uint32_t setting = TrainingSettings.REDUCE_DAMAGE;
    bool open = setting == kTrainingReduceAlways;
    // The training settings work by forcing the state before the normal transitions run. The
    // random setting draws a new bit on every step, and a 0 puts the window into cool-down.
    if (setting == kTrainingReduceRandom) {
      const int32_t bit = RandNext() & 1;
      open = bit != 0;
      if (!open) {
        w->state = kReduceCoolDown;
        w->timer = kReduceCoolDownFrames;
        pressed = false;
      }
    }
    if (open) {
      if (w->state != kReduceOpen) pressed = true;
      w->state = kReduceOpen;
      w->timer = kReduceExtendFrames;
    }
  }
  switch (w->state) {
    case kReduceIdle:
      if (pressed) {
        w->state = kReduceOpen;
        w->timer = kReduceOpenFrames;
      }
      break;
    case kReduceCoolDown:
      if (pressed) {
        // Each press restarts the cool-down, so pressing repeatedly keeps the window shut.
        w->timer = kReduceCoolDownFrames;
      } else if (w->timer == 0) {
        w->state = kReduceIdle;
      }
      break;
    case kReduceOpen:
      if (w->used) {
        if (pressed) {
          w->timer = kReduceExtendFrames;
        } else {
          w->state = kReduceIdle;
          w->timer = 0;
        }
      } else if (w->timer == 0) {
        w->state = kReduceCoolDown;
        w->timer = kReduceCoolDownFrames;
      }
      break;
    default:
      break;
  }
  // A use counts for the one step that follows it.
  w->used = 0;
}

// The states run in a ring: wait for a direction other than back, armed, open on back, closed, and
// wait again. Holding back therefore opens one window and not a series of them.
void StepExGuardInput(BattleObject* object) {
  ++object->ex_guard_counter;
  const uint8_t d = object->raw_direction;
  const bool back = d == 7 || d == 4 || d == 1;
  switch (object->ex_guard_state) {
    case kExGuardWaitNeutral:
      if (!back) {
        object->ex_guard_state = kExGuardArmed;
        object->ex_guard_counter = 0;
      }
      break;
    case kExGuardArmed:
      if (back) object->ex_guard_state = kExGuardOpen;
      // Cleared on each armed step so that the open time counts from the moment back is pressed.
      object->ex_guard_counter = 0;
      break;
    case kExGuardOpen: {
      // The window closes when back is released or after 8 steps, 6 in a cancel window.
      const uint32_t limit = object->cancel_window ? kExGuardCancelHoldFrames : kExGuardHoldFrames;
      if (!back || object->ex_guard_counter >= limit) {
        object->ex_guard_state = kExGuardClosed;
        object->ex_guard_counter = 0;
      }
      break;
    }
    case kExGuardClosed:
      // Both are needed to arm again: 8 steps closed and back released.
      if (object->ex_guard_counter >= kExGuardRearmFrames && !back) {
        object->ex_guard_state = kExGuardWaitNeutral;
        object->ex_guard_counter = 0;
      }
      break;
    default:
      break;
  }
}

int IsExGuardActive(const BattleObject* object) {
  return TypeOf(object)->IsExGuard != 0 && object->ex_guard_state == kExGuardOpen;
}

// ---- chain penalty

void AddChainPenalty(BattleObject* object, int32_t amount, int32_t hold) {
  // A held penalty takes no additions until StepChainPenalty clears it in a neutral state.
  if (object->reverse_beat_hold == kPenaltyHeld) return;
  const int64_t penalty = static_cast<int64_t>(object->reverse_beat_penalty) + amount;
  object->reverse_beat_penalty = static_cast<int16_t>(std::clamp<int64_t>(penalty, 0, kPenaltyMax));
  // The longer of the old and the new hold wins, so a short hold cannot cut a long one.
  object->reverse_beat_hold = static_cast<uint16_t>(std::max<int32_t>(object->reverse_beat_hold, std::clamp(hold, 0, 0xFFFF)));
}

void StepChainPenalty(BattleObject* object) {
  if (object->reverse_beat_hold == kPenaltyHeld) {
    if (IsNeutralState(object)) {
      object->reverse_beat_penalty = 0;
      object->reverse_beat_hold = 0;
    }
    return;
  }
  if (object->reverse_beat_hold > 0) {
    --object->reverse_beat_hold;
    return;
  }
  struct Band {
    int16_t above;
    int16_t step;
  };
  static constexpr Band kBands[] = {{9000, 25}, {8000, 32}, {7000, 35}, {6000, 38}, {5000, 40},
                                    {4000, 42}, {3000, 45}, {2000, 55}, {1000, 60}};
  int16_t step = 70;
  // The bands run from high to low and the first match decides, so a high penalty falls more
  // slowly: 9500 loses 25 per step, 4500 loses 42 and 500 loses 70. The limits are exclusive, so
  // 9000 itself loses 32.
  for (const Band& b : kBands) {
    if (object->reverse_beat_penalty > b.above) {
      step = b.step;
      break;
    }
  }
  object->reverse_beat_penalty = static_cast<int16_t>(std::max(0, object->reverse_beat_penalty - step));
}

int32_t PenaltyPercent(const BattleObject* object) {
  const int16_t q = object->reverse_beat_penalty;
  if (q == 0) return 100;
  const float share = static_cast<float>(q) / 10000.0f;
  // A held penalty counts in full, otherwise at most 55 percent is taken off: 5000 leaves 50
  // percent when held and 72 when not.
  if (object->reverse_beat_hold == kPenaltyHeld) return TruncOr((1.0f - share) * 100.0f, 100);
  return TruncOr(100.0f - share * 55.0f, 100);
}

// ---- the frame

void CharaGaugeSteps(BattleObject* object) {
  if (!object) return;
  StepCircuitCharge(object);
  StepGuardGauge(object);
  StepGuardQuality(object);
  RecoverProrationRatio(object);
  StepExGuardInput(object);
  if (object->gain_flash_time > 0) --object->gain_flash_time;
  if (object->circuit_penalty > 0) --object->circuit_penalty;
}

// ---- stored costs and the heat start

void StoreModeValue(BattleObject* object, int32_t value) {
  const BattleObject* holder = ModeHolder(object);
  const uint8_t mode = holder ? holder->gauge_mode : kGaugeModeNormal;
  int32_t stored = value;
  if (mode != kGaugeModeNormal && value != kStoredWholeMode) {
    // In a timed mode the cost becomes frames, a share of the mode's length: heat with a length of
    // 550 stores 220. Unlimited stores 0, which PayStoredModeValue takes as nothing to pay.
    float share = 0.0f;
    if (mode == kGaugeModeHeat || mode == kGaugeModeMax) share = kStoredShare;
    if (mode == kGaugeModeCrimsonHeat) share = holder->special_word == kSpecialHeld ? kStoredShare : kStoredCrimsonShare;
    stored = TruncOr(static_cast<float>(holder->mode_length) * share, 0);
  }
  object->stored_mode_value = stored;
  object->stored_mode = mode;
}

void PayStoredModeValue(BattleObject* chara) {
  // After the round has ended the cost stays stored; it is cleared at the bottom, once the payment
  // has been handled.
  if (!chara || RoundEndState != 0 || chara->stored_mode_value == 0) return;
  BattleObject* g = const_cast<BattleObject*>(ModeHolder(chara));
  if (!g) return;
  const int32_t value = chara->stored_mode_value;
  if (g->gauge_mode != kGaugeModeUnlimited) {
    // A cost stored in heat is paid out of heat; one stored in MAX or crimson heat out of
    // crimson heat only.
    const uint8_t timed = chara->stored_mode == kGaugeModeHeat ? kGaugeModeHeat : kGaugeModeCrimsonHeat;
    if (chara->stored_mode == kGaugeModeNormal) {
      // If the mode has changed since the cost was stored, nothing is taken, yet the cost is
      // cleared.
      if (g->gauge_mode == kGaugeModeNormal) g->magic_circuit = std::max(0, g->magic_circuit - value);
    } else if (chara->stored_mode <= kGaugeModeCrimsonHeat) {
      if (value == kStoredWholeMode) {
        SetGaugeMode(g, kGaugeModeNormal, 0, 0);
      } else if (g->gauge_mode == timed) {
        g->gauge_mode_timer = std::max(0, g->gauge_mode_timer - value);
      }
    }
  }
  // Stands outside the mode test, so it also applies in unlimited mode.
  if (!StockReady(g)) {
    g->stock_word = g->stock_reserve = kPaidStock;
    g->stock_spent = kPaidStockSpent;
  }
  chara->stored_mode_value = 0;
}

int TryStartHeat(BattleObject* object) {
  if (!object || !CanEnterMode(object, kGaugeModeHeat)) return 0;
  // The circuit must still be there for this call, because both the time and the length come from
  // the current fill. It is emptied only afterwards.
  SetGaugeMode(object, kGaugeModeHeat, GaugeModeTime(object, kGaugeModeHeat), 0);
  object->magic_circuit = 0;
  PushBattleNotice(object->team, kNoticeHeat);
  object->flash_mode = kHeatFlashMode;
  object->flash_timer = object->flash_length = kHeatFlashFrames;
  ScreenShakeFrames = kHeatShakeFrames;
  ScreenShakeKind = 0;
  SpawnCommonEffect(object, kHeatStartEffect, 0, kHeatStartEffectY, 0x40, 0x1000);
  return 1;
}
