// Received hits: the guard decision over a step's hits, damage, grabs, sparks, notices, the
// reaction and the hit stop; the contact bookkeeping of the attacker and the circuit break.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSound.h"
#include "battle/CpuOpponent.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SideLookup.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace {

constexpr uint16_t kContactKindHit = 0x2;
constexpr uint16_t kContactPastRecovery = 0x100;
constexpr uint16_t kContactStanding = 0x10;
constexpr uint16_t kContactAirborne = 0x20;
constexpr uint16_t kContactKindGuard = 0x1;
// Shares its bit with the hit kind, so passing it to MarkContact also passes the tests made there
// for kContactKindHit.
constexpr uint16_t kContactKindGrab = 0x2;
constexpr uint16_t kContactGrabbed = 0x2;
constexpr uint16_t kContactGrabStanding = 0x10;
constexpr uint16_t kContactGrabAirborne = 0x20;

// ATF1 bits of the received-hit rules.
constexpr uint32_t kF1ChipFromDamage = 1u << 0;
constexpr uint32_t kF1NoKnockout = 1u << 1;
constexpr uint32_t kF1Juggle = 1u << 2;
constexpr uint32_t kF1MarkRoot = 1u << 4;
constexpr uint32_t kF1ShakeByLevel = 1u << 6;
constexpr uint32_t kF1NoRecovery = 1u << 7;
constexpr uint32_t kF1NoEscape = 1u << 8;
constexpr uint32_t kF1NoAttackerStop = 1u << 10;
constexpr uint32_t kF1MarkVictim = 1u << 12;
constexpr uint32_t kF1NoCritical = 1u << 14;
constexpr uint32_t kF1AltHitStop = 1u << 16;
constexpr uint32_t kF1FixedRecovery = 1u << 17;
constexpr uint32_t kF1NoCounter = 1u << 18;
constexpr uint32_t kF1DirectionByPosition = 1u << 19;
constexpr uint32_t kF1BreakKeepsGauge = 1u << 20;
constexpr uint32_t kF1NoTurn = 1u << 21;
constexpr uint32_t kF1CountsReduction = 1u << 22;
constexpr uint32_t kState2Unguardable = 1u << 31;
constexpr uint32_t kAutoGuardStand = 1u << 8;
constexpr uint32_t kAutoGuardAir = 1u << 9;
constexpr uint32_t kAutoGuardCrouch = 1u << 10;

constexpr int32_t kSoundCount = 1500;
constexpr int32_t kSoundGuard = 20;
constexpr int32_t kSoundCrush = 36;
constexpr int32_t kEffectValue = 64;
constexpr int32_t kNoticeExGuard = 0;
constexpr int32_t kNoticeCritical = 4;
constexpr int32_t kNoticeCircuitBreak = 9;
constexpr int32_t kNoticeGuardCrush = 12;
constexpr int32_t kResultGuardCrush = 7;  // the pending action of a crushed guard
// Lies far below the other negative reaction codes, so "nothing chosen yet" cannot be confused
// with "no reaction".
constexpr int32_t kReactionUnset = INT32_MIN;  // no hit of the step has chosen yet
constexpr int16_t kCrushShake = 24;
constexpr uint16_t kCrushSlowMotion = 30;
constexpr uint8_t kHitFlashCap = 60;
constexpr uint16_t kGrabTimer = 60;
constexpr uint16_t kExGuardRootTimer = 120;
// The hit count is added to this, and the sum is stored in 16 signed bits, which leaves room for
// 2767 hits.
constexpr int16_t kKnockoutRequestBase = 30000;
constexpr int32_t kTagTypeSpecialKnockout = 255;
constexpr uint32_t kEventPlateTime = 60;

// The low byte of a vector word is the reaction number; BuildHitInfo takes the two bits above it
// (0x300) as flags.
int32_t VectorNumber(uint16_t word) { return word & 0xFF; }

// The entry must exist and its first step must name a pattern; entry lookup comes first so that
// the step word is read only for a known vector.
bool VectorHasHitPattern(int32_t vector) {
  return FindReactionEntry(vector) && GetReactionStepWord(vector, 0, 0) != 0;
}

const VdxState* FrameState(const BattleObject* o) {
  return o->frame_record ? o->frame_record->state : nullptr;
}

bool InTraining() { return GameMode == kGameModeTraining; }

bool KnockedOut(const BattleObject* o) { return o->ko_mark != 0; }

void RequestSound(int32_t number) {
  if (number >= 0 && number < kSoundCount) RequestBattleSe(number);
}

void SpawnParticleAt(int32_t number, int32_t x, int32_t y, int32_t v0, int32_t v1, int32_t v2) {
  ParticleBlock p{};
  p[0] = x;
  p[1] = y;
  p[2] = v0;
  p[3] = v1;
  p[4] = v2;
  SpawnParticleEffect(p, number, 0, nullptr);
}

// Facing 1 looks toward smaller x. At equal x there is no side to choose, so the victim keeps its
// facing.
void FaceAttacker(BattleObject* victim, const BattleObject* attacker) {
  if (victim->x == attacker->x) return;
  victim->draw_facing = victim->x > attacker->x ? 1 : 0;
  victim->facing = victim->draw_facing;
}

// The direction a reaction pushes the victim.
uint8_t ReactionDirection(const BattleObject* victim, const BattleObject* attacker, uint32_t f1) {
  // Direction 0 pushes toward larger x. Normally the attacker's facing decides; by position the
  // victim is pushed away from the attacker, and at equal x it is pushed backward from its own
  // facing.
  if (!(f1 & kF1DirectionByPosition)) return attacker->facing;
  if (victim->x > attacker->x) return 0;
  if (victim->x < attacker->x) return 1;
  return victim->facing == 0 ? 1 : 0;
}

// Replaces the natural counter state by the training setting: 1 draws kind 1 or 2, 4 draws any of
// 0 to 2, 5 draws 0 or 2, and 6 draws 0 or 1. These draws use stream 1 and not RandNext.
int32_t TrainingCounterKind(int32_t natural) {
  switch (TrainingSettings.COUNTER_HIT) {
    case 1: return 1 + RandNextStream(1) % 2;
    case 2: return 2;
    case 3: return 1;
    case 4: return RandNextStream(1) % 3;
    case 5: return RandNextStream(1) % 2 == 0 ? 0 : 2;
    case 6: return RandNextStream(1) % 2 == 0 ? 0 : 1;
    default: return natural;
  }
}

}  // namespace

BattleObject* CreditedOwner(BattleObject* object) {
  return IsChildObject(object) && object->owner ? object->owner : object;
}

// Only a strictly higher priority replaces a request, so of two equal ones the first stays.
void RequestFrame(BattleObject* object, uint32_t frame, int16_t priority) {
  if (priority <= object->frame_request_priority) return;
  object->frame_request = static_cast<uint16_t>(frame);
  object->frame_request_priority = priority;
}

// Requires negative hit stun, and then either the knockout reaction or a reaction level that has
// reached the vector's recovery step.
bool IsPastRecovery(const BattleObject* victim) {
  if (victim->hit_stun >= 0) return false;
  return victim->reaction_vector == kReactionKnockout ||
         victim->reaction_level >= GetReactionRecoveryStep(victim->reaction_vector);
}

// Records on the attacker what its attack touched, and how. An attacker in hit stun records
// nothing for itself, though a child object still hands its word on to its parent.
void MarkContact(BattleObject* attacker, const BattleObject* victim, uint16_t kind,
                 int32_t stance) {
  if (attacker->hit_stun == 0) {
    if (IsPastRecovery(victim)) {
      // Added only while no regular hit is recorded yet, so a late hit after a proper one does not
      // change the meaning of the word.
      if (!(attacker->contact_word & kContactKindHit)) attacker->contact_word |= kContactPastRecovery;
    } else if (kind & kContactKindHit) {
      attacker->last_contact = const_cast<BattleObject*>(victim);
    }
    attacker->contact_word |= kind;
    attacker->contact_word |= stance == 1 ? kContactAirborne : kContactStanding;
  }
  if (IsChildObject(attacker)) {
    // A parent on the other team is not used; the word then goes to the child itself.
    BattleObject* parent =
        attacker->parent && attacker->parent->team == attacker->team ? attacker->parent : attacker;
    if (parent->hit_stun == 0) parent->contact_word2 = attacker->contact_word;
  }
}

// Climbs one level only, from a child object to its parent; anything else is its own root.
BattleObject* GetRootObject(BattleObject* object) {
  return IsChildObject(object) && object->parent ? object->parent : object;
}

bool FrameMayGuard(const BattleObject* object) {
  const VdxState* s = FrameState(object);
  return s && s->neutral == 1;
}

// Decides whether a directional guard may be considered at all. Once hits_taken is nonzero, or the
// victim is knocked out, or its team has throw protection, the answer is no.
bool CanGuardNow(const BattleObject* victim) {
  if (victim->hits_taken != 0 || KnockedOut(victim)) return false;
  if (BattleTeams[victim->team % kBattleTeamCount].throw_protection != 0) return false;
  // A neutral frame allows guarding unless a pattern from 1 to 9 is already requested, because the
  // character is then about to leave neutral.
  if (FrameMayGuard(victim)) return !(victim->pattern_request >= 1 && victim->pattern_request <= 9);
  const VdxState* s = FrameState(victim);
  // States that guard by themselves are refused here because IsGuardValid tests their flags on its
  // own and reports them as 2.
  if (s && (s->movement_flags & (kAutoGuardStand | kAutoGuardAir | kAutoGuardCrouch)))
    return false;
  return victim->guard_stun || victim->pattern == 17 || victim->pattern == 18;
}

// Answers 1 for a standing, 2 for a crouching and 3 for an airborne guard, or 0 for none.
// Directions are relative to facing, so 1, 4 and 7 hold away from the front.
int32_t GuardDirection(const BattleObject* victim, const BattleObject* attacker) {
  const int32_t d = victim->raw_direction;
  // When both face the same way, the forward directions also count as holding away, unless the
  // victim is being thrown.
  const bool behind = victim->facing == attacker->facing && !victim->thrown;
  if (CurrentStance(victim) == 1) {
    if (d == 1 || d == 4 || d == 7) return 3;
    if ((d == 3 || d == 6 || d == 9) && behind) return 3;
  } else {
    if (d == 1) return 2;
    if (d == 4) return 1;
    if (d == 3 && behind) return 2;
    if (d == 6 && behind) return 1;
  }
  // Guard stun carries the guard on without a held direction; on the ground 1 to 3 keep it low and
  // everything else keeps it high.
  if (!victim->guard_stun) return 0;
  if (CurrentStance(victim) == 1) return 3;
  return d >= 1 && d <= 3 ? 2 : 1;
}

// Picks a guard the attack permits, where ATGD bit 0x1 is standing, 0x4 crouching and 0x2
// airborne. The current stance is tried first and the other ground stance second, so a standing
// victim facing an attack with only 0x4 crouches.
int32_t CpuGuardDirection(const BattleObject* victim, const VdxAttack* attack) {
  const uint32_t gd = attack->ATGD;
  int32_t g = 0;
  switch (CurrentStance(victim)) {
    case 1: g = (gd & 0x2) ? 3 : 0; break;
    case 0: g = (gd & 0x1) ? 1 : (gd & 0x4) ? 2 : 0; break;
    case 2: g = (gd & 0x4) ? 2 : (gd & 0x1) ? 1 : 0; break;
    default: break;
  }
  if (!InTraining() || TrainingSettings.ENEMY_STATUS > 2) return g;
  if (TrainingSettings.ENEMY_DEFENCE == 2) {
    static constexpr uint32_t kStatusBit[3] = {0x1, 0x2, 0x4};
    // With this setting the guard is kept only if the attack can be guarded in the dummy's
    // configured stance.
    if (!(gd & kStatusBit[TrainingSettings.ENEMY_STATUS])) g = 0;
  }
  if (TrainingSettings.ENEMY_DEFENCETYPE == 2) {
    const int32_t stance = CurrentStance(victim);
    // Only guards that need a change of ground stance are put to chance, failing on an odd draw.
    // No number is drawn for the others.
    if ((stance == 0 && g == 2) || (stance == 2 && g == 1)) {
      const int32_t draw = RandNext();
      if (draw & 1) g = 0;
    }
  }
  return g;
}

// Returns 0 for a hit, 1 for a directional guard and 2 for an automatic one, and writes the stance
// index used with ATHV and ATGV. Guard 2, for example, gives stance 2 and needs ATGD bit 0x4.
int32_t IsGuardValid(int32_t guard, const BattleObject* victim, const VdxAttack* attack,
                     int32_t* stance) {
  *stance = guard == 1 ? 0 : guard == 2 ? 2 : guard == 3 ? 1 : 0;
  const uint32_t gd = attack->ATGD;
  static constexpr uint32_t kGuardBit[4] = {0, 0x1, 0x4, 0x2};
  if (guard >= 1 && guard <= 3 && (gd & kGuardBit[guard])) return 1;
  const VdxState* s = FrameState(victim);
  int32_t result = 0;
  if (s && (((s->movement_flags & kAutoGuardStand) && (gd & 0x1)) ||
            ((s->movement_flags & kAutoGuardCrouch) && (gd & 0x4)) ||
            ((s->movement_flags & kAutoGuardAir) && (gd & 0x2)))) {
    // The control flag cancels the automatic guard; the attack then continues to the checks below.
    result = (s->control_flags & kState2Unguardable) ? 0 : 2;
    if (result) return result;
  }
  // An attack with any guard bit got past the tests above, so it hits. With no guard bits at all,
  // a vector that lacks a hit pattern for this stance still yields 1, which BuildHitInfo later
  // turns back to unguarded.
  if (gd & 0x7) return 0;
  return VectorHasHitPattern(VectorNumber(attack->ATHV[*stance])) ? 0 : 1;
}

// A chance of one in 32. The exclusions return before the draw, so they use up no random number.
int32_t RollCriticalHit(const VdxAttack* attack) {
  if (attack->ATAT == 0 || (attack->ATF1 & kF1NoCritical)) return 0;
  if (InTraining() && TrainingSettings.CRITICAL_HIT == 1) return 0;
  const int32_t draw = RandNext();
  return draw % 32 == 0 ? 1 : 0;
}

// Works out one hit from the attack data and the victim's present reaction: guard result, damage,
// reaction, counter kind and both hit stops. It changes only info and turned98; ReceiveHits
// applies the result to the victim.
void BuildHitInfo(HitInfo* info, BattleObject* victim, BattleObject* attacker, bool* turned98) {
  const VdxAttack* a = info->attack;
  *turned98 = false;
  const int32_t si = info->stance;
  // Undoes a guard that rested only on the lack of a hit pattern, so the hit is processed as
  // unguarded without having ended DecideGuard's loop.
  if (info->guarded == 1 && !(a->ATGD & (1u << si)) &&
      !VectorHasHitPattern(VectorNumber(a->ATHV[si])))
    info->guarded = 0;
  if (info->guarded) {
    // A guarded attack costs one eighth of a value, either of its damage or of its recoverable
    // damage but not both: with the flag, ATAT 800 gives 100.
    if (a->ATF1 & kF1ChipFromDamage) info->damage = a->ATAT >> 3;
    else info->recoverable = a->ATGS >> 3;
    info->guard_damage = a->ATKZ;
    if (info->guarded == 1) {
      info->reaction = VectorNumber(a->ATGV[si]);
      info->reaction_flags = a->ATGV[si] & 0x300u;
    } else {
      info->reaction = kReactionNone;
    }
  } else {
    info->critical = RollCriticalHit(a);
    info->ko_allowed = !(a->ATF1 & kF1NoKnockout) && a->ATNG == 0;
    // A critical hit adds 15 percent, cut to a whole number: 1000 becomes 1150.
    info->damage = info->critical ? static_cast<int32_t>(a->ATAT * 1.15f) : a->ATAT;
    info->recoverable = a->ATGS < 10 ? 0 : a->ATGS;
    int32_t counter = static_cast<int8_t>(victim->counter_hit_state);
    // The training setting applies only to a hit on a victim that is not already stunned or
    // thrown, so later hits keep the natural kind.
    if (InTraining() && victim->hit_stun == 0 && !victim->thrown)
      counter = TrainingCounterKind(counter);
    if (a->ATF1 & kF1NoCounter) counter = 0;
    info->counter = counter;
    if (victim->throw_protection != 0) {
      info->reaction = kReactionHeld;
    } else {
      info->reaction = VectorNumber(a->ATHV[si]);
      info->reaction_flags = a->ATHV[si] & 0x300u;
    }
    // 0 here means the hit does not raise the float scale. That is why an ATUH of 0 is read as
    // "use the default 1.0" and only the fixed-recovery flag produces a real 0.
    info->float_factor = (a->ATF1 & kF1FixedRecovery) ? 0.0f : (a->ATUH == 0.0f ? 1.0f : a->ATUH);
    const int32_t current = victim->reaction_vector;
    // Catches a victim that is already knocked out or past its recovery step. A fixed-recovery
    // attack picks it up again with its airborne vector and a combo correction; other attacks
    // switch to the knockout reaction.
    if (VectorHasHitPattern(current) &&
        (current == kReactionKnockout ||
         (victim->reaction_level >= GetReactionRecoveryStep(current) && victim->no_hit == 0))) {
      if (a->ATF1 & kF1FixedRecovery) {
        info->reaction = VectorNumber(a->ATHV[1]);
        info->correction_mode = 1;
        info->correction_value = 65;
        info->gain_percent = 45;
      } else {
        info->reaction = kReactionKnockout;
        info->reaction_flags = 0;
        *turned98 = true;
      }
    }
  }
  int32_t stop = a->ATSN != 0 ? a->ATSN : GetDefaultHitStop(a->strength);
  if ((a->ATF1 & kF1AltHitStop) && (info->guarded || info->reaction == kReactionHeld || *turned98))
    stop = a->ATGN;
  // Taken before the adjustments below, so the bonuses for airborne and counter hits lengthen only
  // the victim's stop.
  info->attacker_stop = (a->ATF1 & kF1NoAttackerStop) ? 0 : stop;
  if (!info->guarded) {
    if (*turned98) {
      if (stop > 0) --stop;
    } else if (si == 1) {
      stop += 2;
    }
  }
  // Counter bonuses build on the adjusted stop. From 8, kind 1 gives 17 and kind 2 gives 19; an
  // airborne victim starts from 10 and gets 21 or 23.
  if (info->counter == 1) stop = stop * 2 + 1;
  else if (info->counter == 2) stop = stop * 2 + 3;
  info->victim_stop = stop;
  if (!KoAllowed(victim, info->ko_allowed)) info->ko_allowed = 0;
  (void)attacker;
}

// Gives a knocked-out victim a reaction that can be played. Missing entries become 0, while 255
// and knockout-type entries become kReactionByVector. "No reaction" is left alone unless this very
// hit caused the knockout.
void NormalizeReaction(HitInfo* info, int32_t flag) {
  if (info->reaction == kReactionNone && !(info->ko_allowed && flag == 1)) return;
  if (info->reaction < 0) info->reaction = 0;
  else if (info->reaction == 255) info->reaction = kReactionByVector;
  else if (!FindReactionEntry(info->reaction)) info->reaction = 0;
  else if (UsesKnockoutReaction(info->reaction)) info->reaction = kReactionByVector;
  info->float_factor = 0.0f;
}

// Shortens recovery as the float scale climbs from the start value to 1. With a start of 0.5, a
// scale of 0.75 and a reduction of 20, the ratio is 0.5 and 10 frames come off; the reduction
// count is subtracted next, and the limit is the floor.
int32_t ScaleRecoveryTime(int32_t t, const BattleObject* victim) {
  if (UkemiTime_MinusVal == 0) return t;
  const float start = UkemiTime_StartVal;
  // A start value of exactly 1 would make the divisor below zero.
  if (victim->float_scale >= start && start != 1.0f) {
    const float r = (victim->float_scale - start) / (1.0f - start);
    t = static_cast<int32_t>(static_cast<float>(t) - r * static_cast<float>(UkemiTime_MinusVal));
  }
  t -= victim->reduction_count;
  return std::max(t, UkemiTime_LimitVal);
}

void ApplyReactionTimers(const HitInfo& info, BattleObject* victim) {
  // Negative codes are not table entries and have no times, so the victim's timers stay as they
  // are.
  if (info.reaction < 0) return;
  const VdxAttack* a = info.attack;
  victim->recovery_byte = ((a->ATF1 & kF1NoRecovery) || info.counter) ? 0 : 1;
  int32_t t = a->ATSU != 0 ? a->ATSU : static_cast<int32_t>(GetReactionRecoveryTime(info.reaction));
  if (!(a->ATF1 & kF1FixedRecovery)) t = ScaleRecoveryTime(t, victim);
  victim->recovery_time = static_cast<uint16_t>(t);
  victim->recovery_window_mark = 0;
  // Counted after the time was computed, so this hit shortens the recovery of later ones and not
  // its own.
  if (a->ATF1 & kF1CountsReduction) ++victim->reduction_count;
  victim->escape_byte = (info.reaction != kReactionKnockout && (a->ATF1 & kF1NoEscape)) ? 0 : 1;
  victim->reaction_timers = {1, 1};
}

void RaiseFloatScale(float value, BattleObject* object) {
  if (FloatLimit == 0.0f) return;
  // The fall-off below uses the scale from before this hit: with 0.25, a pending value of -1000
  // becomes -750. At 1.0 or more nothing is left of it.
  const float previous = object->float_scale;
  object->float_scale += value * FloatLimit;
  if (object->pending_vy_add < 0) {
    const float factor = std::max(1.0f - previous, 0.0f);
    object->pending_vy_add = static_cast<int32_t>(static_cast<float>(object->pending_vy_add) * factor);
  }
}

// Links attacker and victim for a throw and returns 2, or returns 0 and changes nothing when
// either is unavailable. An attacker that already holds something, has a pattern request waiting
// or is in hit stun cannot grab.
int TryGrab(BattleObject* victim, BattleObject* attacker) {
  if (victim->held_object == attacker || attacker->pattern_request_priority >= 0 ||
      attacker->held_object || attacker->hit_stun != 0 || victim->thrown || victim->guard_stun)
    return 0;
  BattleObject* root = GetRootObject(attacker);
  attacker->held_object = victim;
  // For a child object the parent is recorded as holder too; for a direct grab this is the same
  // object again.
  root->held_object = victim;
  attacker->held_flag = 1;
  victim->thrower = attacker;
  victim->credited_attacker = attacker;
  attacker->contact_word |= kContactGrabbed;
  attacker->contact_word |= CurrentStance(victim) == 1 ? kContactGrabAirborne : kContactGrabStanding;
  victim->shield_frames = 0;
  victim->shield_state = 0;
  victim->throw_protection = 0;
  // This zeroes the list count while ReceiveHits is still walking the list, which is why that loop
  // runs on its own copy.
  victim->received_hit_count = 0;
  victim->juggle_count = 0;
  victim->counter_hit_state = 0;
  victim->strike_invulnerable = {};
  victim->throw_invulnerable = 0;
  victim->hit_stun = 0;
  victim->reaction_level = 0;
  victim->pending_vx_add = victim->pending_vy_add = 0;
  victim->pending_ax = victim->pending_ay = 0;
  victim->vx = victim->vy = 0;
  // Returns the victim to its previous position, so the step in which it was caught does not move
  // it.
  victim->x = victim->prev_x;
  victim->y = victim->prev_y;
  victim->reaction_vector = 8;
  // 1 marks a grab by the character itself, 2 one made by a child object.
  victim->thrown = IsChildObject(attacker) ? 2 : 1;
  victim->reaction_direction = attacker->facing;
  return 2;
}

void ApplyCircuitBreak(BattleObject* victim, int32_t duration, uint32_t flags) {
  BattleObject* owner = GetRootObject(victim);
  // With this mode bit the gauge belongs to the character in the team's first slot, so the break
  // goes there whoever was hit; without such a character nothing happens.
  if (GameMode & 0x200) {
    const int32_t slot = GetCharaSlotIndex(victim->team, 0);
    if (slot < 0) return;
    owner = &BattleCharas[static_cast<size_t>(slot)].object;
  }
  const bool victim_blocked = IsCircuitGainBlocked(victim);
  // The effects and the notice appear only when the break is new, not when an existing one is
  // renewed.
  if (!victim_blocked) {
    SpawnBattleEffect(victim, kBattleEffectCommon,
                      victim->type_index == 2 || victim->type_index == 8 ? 300 : 100, victim->x,
                      victim->y, kEffectValue, kBattleEffectScaleOne);
    SpawnBattleEffect(victim, kBattleEffectCommon, 53, victim->x, victim->y, kEffectValue,
                      kBattleEffectScaleOne);
    PushBattleNotice(victim->team, kNoticeCircuitBreak);
  }
  if (!(flags & kF1BreakKeepsGauge)) {
    // In the normal mode the gauge loses 10000 but never drops below 0, so 6000 becomes 0. In
    // modes 1 to 3 the mode ends and the whole gauge is lost.
    if (owner->gauge_mode == 0) {
      owner->magic_circuit = std::max(owner->magic_circuit - 10000, 0);
    } else if (owner->gauge_mode <= 3) {
      owner->gauge_mode = 0;
      owner->magic_circuit = 0;
    }
  }
  // A victim already under a break gets half the duration. If that is no longer than what remains,
  // the remainder stays: with 300 left, a new 400 counts as 200 and the timer keeps 300.
  const int32_t b = victim_blocked ? duration / 2 : duration;
  const bool owner_blocked = IsCircuitGainBlocked(owner);
  if (owner_blocked && owner->circuit_break_timer >= b) {
    owner->circuit_break_length = owner->circuit_break_timer;
  } else {
    if (!owner_blocked) owner->circuit_gain_factor = 0;
    owner->circuit_break_timer = static_cast<uint16_t>(b);
    owner->circuit_break_length = static_cast<uint16_t>(b);
  }
}

// A command set with its own knockout effect shows it about once in 32 draws. Without one, no
// number is drawn.
int32_t KoEffectNumber(BattleObject* object) {
  const BattleObject* root = GetRootObject(object);
  const int32_t own = CommandSetKoEffect(root);
  if (own == 0) return kReactionByVector;
  const int32_t draw = RandNext();
  return draw % 32 == 0 ? own : kReactionByVector;
}

// Starts one step of a reaction: queues its speed and acceleration, sets the stun and clears the
// state of the interrupted action. The queued values go to the pending fields, where
// RaiseFloatScale can still scale them.
void ApplyReactionVector(BattleObject* object, int32_t vector, int32_t step, int32_t direction,
                         int32_t flip, int32_t keep_x) {
  int32_t sign = direction == 0 ? 1 : -1;
  if (flip) sign = -sign;
  VectorEntry v{};
  GetReactionVector(vector, step, &v);
  if (keep_x) {
    // Only the sign is kept, giving a speed of 1 or -1 that marks the direction without the
    // vector's own push.
    object->pending_vx_add = sign;
    object->pending_ax = 0;
  } else {
    object->pending_vx_add = v.vx * sign;
    object->pending_ax = static_cast<int16_t>(v.ax * sign);
  }
  object->pending_vy_add = v.vy;
  object->pending_ay = static_cast<int16_t>(v.ay);
  object->hit_stun = (FindReactionEntry(vector) && step < kReactionStepMax)
                         ? GetReactionStepStun(vector, step)
                         : 0;
  object->reaction_direction = static_cast<uint8_t>(direction);
  object->reaction_level = static_cast<uint8_t>(step);
  object->reaction_vector = static_cast<uint8_t>(vector);
  object->strike_invulnerable = {};
  object->throw_invulnerable = 0;
  object->reaction_timer = 0;
  object->contact_word = 0;
  object->contact_word2 = 0;
  object->landed = 0;
  object->landing_pending = 0;
  object->reaction_latch = 1;
  uint32_t& special = BattleTeams[object->team % kBattleTeamCount].special_word;
  // Runs after reaction_level was set, because the target test may depend on it. A special word
  // that is already nonzero is left alone.
  if (IsSpecialKoTarget(object) && special == 0) special = 1;
}

bool IsSpecialKoTarget(const BattleObject* object) {
  if (GetCharaTagType(object->chara_no) != kTagTypeSpecialKnockout) return false;
  // With the setting on, any reaction at its first step qualifies, even without a knockout.
  // Otherwise the victim must be knocked out, and outside training the opponent must also be at
  // match point.
  if (SpecialKnockoutSetting != 0) return object->reaction_level == 0;
  if (!KnockedOut(object)) return false;
  if (GameMode == kGameModeTraining) return true;
  const bool opponent_at_match_point =
      SideWinRecords[static_cast<size_t>((object->team ^ 1) & 1)].match_point != 0;
  if (GameMode == kGameModeArcade)
    return object->cpu != 0 && object->cpu != 1 && opponent_at_match_point;
  return opponent_at_match_point;
}

namespace {

// What one ReceiveHits call keeps from hit to hit.
struct HitStep {
  int32_t guarded = 0;       // the guard state of every hit
  int32_t stance = 0;
  bool guard_broken = false;  // a random guard break
  bool crush = false;         // a guard crush in force
  bool ex_guard = false;
  // c and a start unset, apart from -1: a hit without a reaction of its own (a guard crush)
  // is still a reaction applied, and the crush's pending action depends on it.
  int32_t chosen = kReactionUnset;   // c
  int32_t applied = kReactionUnset;  // a
  uint32_t flags = 0;
  uint8_t direction = 0;
  float float_sum = 0.0f;
  int32_t pattern = 0;
  int32_t result_kind = 0;
  // Counter hits within one step add up here, so their hit stops follow one another instead of the
  // last replacing the rest.
  int32_t counter_sum = 0;
  bool last_guarded = false;
};

// While the training switch is held the CPU character is driven from a pad, so it guards by
// direction like a player.
bool CpuGuardMode(const BattleObject* victim) { return victim->cpu == 1 && !IsTrainingSwitchHeld(); }

// Finds one guard result for the whole list. The first hit that cannot be guarded ends the loop
// with 0 and makes every hit of the step land, so failing the second of three leaves all three
// unguarded. The stance is that of the last hit examined.
void DecideGuard(BattleObject* victim, HitStep* step) {
  const bool cpu_guard = CpuGuardMode(victim);
  int32_t result = 0;
  for (size_t i = 0; i < victim->received_hit_count; ++i) {
    const VdxAttack* a = victim->received_attacks[i];
    BattleObject* attacker = victim->received_attackers[i];
    if (!a || !attacker) break;
    int32_t g = 0;
    if (cpu_guard) {
      if (CpuGuards(victim, attacker)) g = CpuGuardDirection(victim, a);
    } else if (CanGuardNow(victim)) {
      g = GuardDirection(victim, attacker);
    }
    result = IsGuardValid(g, victim, a, &step->stance);
    if (result == 0) break;
  }
  step->guarded = result;
}

bool AttackerHitByVictim(const BattleObject* attacker, const BattleObject* victim) {
  for (size_t i = 0; i < attacker->received_hit_count; ++i)
    if (attacker->received_attackers[i] == victim) return true;
  return false;
}

// Returns the pattern to play, where 0 means none, and may replace the reaction through c. Callers
// therefore have to read c back.
int32_t ReactionPattern(BattleObject* victim, int32_t* c) {
  const int32_t giant = GetCharaGiantFlag(victim->chara_no);
  const int32_t other_side = (victim->team ^ 1) & 1;
  const bool ko = KnockedOut(victim);
  // A knocked-out giant has fixed patterns: 44 while the other side is not at match point, 45 when
  // it is.
  if ((giant == 1 || giant == 2) && ko) {
    *c = kReactionGiantKnockout;
    return SideWinRecords[static_cast<size_t>(other_side)].match_point == 0 ? 44 : 45;
  }
  // This kind of giant shows no pattern for hits that do not knock it out.
  if (giant == 1) return 0;
  if (giant == 2) {
    // Entries with negative stun at the first step are swapped for entry 2 on this kind of giant.
    if (GetReactionStepStun(*c, 0) < 0) *c = 2;
    return GetReactionStepWord(*c, 0, 0);
  }
  if (!FindReactionEntry(*c)) return 0;
  // The second word of the step is used while the victim is in guard stun, the first for a plain
  // hit.
  return GetReactionStepWord(*c, 0, victim->guard_stun ? 1 : 0);
}

void RequestKnockoutPattern(BattleObject* victim, int32_t pattern, int32_t hits) {
  const int32_t priority = kKnockoutRequestBase + hits;
  // Adding the hit count lets a request from more hits replace one from fewer, while an equal
  // count leaves the first in place.
  if (priority > victim->pattern_request_priority) {
    victim->pattern_request = static_cast<uint16_t>(pattern);
    victim->pattern_request_priority = static_cast<int16_t>(priority);
    victim->request_mark = 0;
  }
}

}  // namespace

// Handles everything that struck the victim in this step. One guard decision covers the list, each
// hit then deals its damage and effects, and the reactions are merged into a single one that is
// applied after the loop.
void ReceiveHits(BattleObject* victim) {
  if (victim->throw_in_progress || victim->received_hit_count == 0) return;
  HitStep step;
  // Must come before guard_stun is cleared, since the guard decision reads it to let a victim in
  // guard stun go on guarding.
  DecideGuard(victim, &step);
  victim->guard_stun = 0;
  // A successful grab resets received_hit_count inside the loop, so the count is kept here to
  // reach the remaining hits.
  const int32_t hits = victim->received_hit_count;
  // Once the round has ended, hits still show and react but no longer reduce life.
  const bool round_on = RoundEndState == 0;
  for (size_t i = 0; i < static_cast<size_t>(hits); ++i) {
    const VdxAttack* a = victim->received_attacks[i];
    BattleObject* attacker = victim->received_attackers[i];
    if (!a || !attacker) continue;
    BattleObject* root = GetRootObject(attacker);
    // 1. The random guard break of the attacker's command set.
    if (HasRandomGuardBreak(root)) {
      const int32_t draw = RandNext();
      // One chance in eight for each hit; once set it stays for the rest of the step, so later
      // hits are unguarded too.
      if (draw % 8 == 0) step.guard_broken = true;
    }
    HitInfo info;
    info.attack = a;
    info.stance = step.stance;
    info.guarded = step.guard_broken ? 0 : step.guarded;
    // 2. The spark point.
    const HitRect& r = victim->received_rects[i];
    int32_t sx, sy;
    if (info.guarded) {
      // A guarded spark sits on one edge of the contact rectangle, picked by facing; an unguarded
      // one falls at a random point across its width.
      sx = victim->facing ? r.x1 : r.x2;
    } else {
      sx = r.x1 + DrawMainBelow(r.x2 - r.x1);
    }
    sy = r.y1 + DrawMainBelow(r.y2 - r.y1);
    // The rectangles are in screen coordinates, whereas effects and particles are spawned at world
    // positions.
    ScreenPointToWorld(&sx, &sy);
    // 3.
    bool turned98 = false;
    BuildHitInfo(&info, victim, attacker, &turned98);
    // 4. A trade.
    if (AttackerHitByVictim(attacker, victim)) root->counter_mark = 255;
    // 5.
    if (!(a->ATF1 & kF1NoTurn) &&
        !(attacker->frame_record && attacker->frame_record->anim.priority_mode == 2))
      FaceAttacker(victim, attacker);
    bool crush_here = false;
    bool ex_guard = false;
    int32_t life_damage = 0, recoverable_damage = 0;
    if (info.guarded) {
      // 6.
      ++victim->guard_correction;
      if (IsExGuardActive(victim)) {
        info.damage /= 2;
        info.recoverable /= 2;
        ex_guard = true;
        step.ex_guard = true;
        // The EX guard also shortens the victim's stop by 2, but never below 1, so the hit still
        // freezes it.
        info.victim_stop = std::max(info.victim_stop - 2, 1);
      }
      if (round_on) {
        life_damage = CalcDamage(attacker, victim, info.damage, 0);
        victim->life -= life_damage;
        // Guarded damage can empty life but does not knock out: it stops at 0 and this branch sets
        // no knockout mark.
        if (victim->life < 1) victim->life = 0;
        recoverable_damage = CalcDamage(attacker, victim, info.recoverable, 0);
        // Recoverable life falls at two and a half times the guarded amount, so 100 costs 250. The
        // next line keeps it from dropping under life.
        victim->recoverable_life -= static_cast<int32_t>(2.5f * static_cast<float>(recoverable_damage));
        victim->recoverable_life = std::max(victim->recoverable_life, victim->life);
      }
      int32_t result = 0;
      if (ex_guard) {
        const BattleTypeParam* vt = GetBattleTypeParam(victim->type_index);
        const float max = vt ? vt->GG_MaxVal : 0.0f;
        // An EX guard passes a negative guard damage of one twentieth of the gauge maximum, so a
        // maximum of 8000 gives -400.
        ApplyGuardDamage(victim, static_cast<int32_t>(-max / 20.0f), &result);
        root->ex_guard_mark_timer = kExGuardRootTimer;
      } else {
        ApplyGuardDamage(victim, info.guard_damage, &result);
        if (result == 1) crush_here = true;
      }
    } else {
      // 7.
      switch (a->ATKK) {
        case 1: case 2: case 3: case 100:
          victim->status_kind = a->ATKK;
          victim->status_timer = 120;
          break;
        case 4:
          // This status runs on its own timer of 600, the one the input pass checks to reverse
          // directions.
          victim->status_kind = 4;
          victim->reverse_control_timer = 600;
          break;
        case 255:
          victim->status_kind = 0;
          break;
        default:
          break;
      }
      if (info.gain_percent != 0)
        CurrentCombo(attacker->team).gain_percent = static_cast<uint16_t>(info.gain_percent);
      life_damage = CalcDamage(attacker, victim, info.damage, 1);
      if (round_on) victim->life -= life_damage;
      StartHudDamageFlash(victim);
      AddScore(attacker, life_damage);
      bool caused_ko = false;
      // Life must fall below zero, so damage that leaves exactly 0 does not knock out. The clamp
      // to 0 further down has to stay after this test, or it would never succeed.
      if (info.ko_allowed && !KnockedOut(victim) && victim->life < 0) {
        victim->throw_protection = 0;
        victim->counter_mark = 0;
        victim->ko_mark = static_cast<uint8_t>(GetFinishKind(attacker));
        caused_ko = true;
        const int32_t first = KoEffectNumber(victim);
        SpawnBattleEffect(victim, kBattleEffectKnockout, first, victim->x, victim->y, 1, kBattleEffectScaleOne);
        const int32_t second = KoEffectNumber(victim);
        SpawnBattleEffect(victim, kBattleEffectKnockout, second, victim->x, victim->y, 1, kBattleEffectScaleOne);
      }
      // Hits that follow a knockout are normalised as well; the flag only tells whether this hit
      // caused it.
      if (KnockedOut(victim)) NormalizeReaction(&info, caused_ko ? 1 : 0);
      victim->life = std::max(victim->life, 0);
      const BattleTypeParam* tp = GetBattleTypeParam(root->type_index);
      const float vs = tp ? tp->VSDamageVal : 0.0f;
      recoverable_damage =
          CalcDamage(attacker, victim, static_cast<int32_t>(static_cast<float>(info.recoverable) * vs), 0);
      // Keeps recoverable life at or above current life, however large the loss.
      victim->recoverable_life =
          std::max(victim->recoverable_life - recoverable_damage, victim->life);
      root->ex_guard_mark_timer = 0;
      if (info.correction_value != 0)
        ApplyComboCorrection(attacker, info.correction_value, info.correction_mode);
    }
    if (crush_here) step.crush = true;
    // 8. Sparks, sounds and notices.
    const int32_t effect_kind = a->ATHE[0];
    const HitEffectRow* row = HitEffectRowOf(effect_kind);
    int32_t sound = kHitEffectNoSound;
    auto hit_sound = [&] { return a->ATHE[1] != 0 ? a->ATHE[1] : (row ? row->sound : kHitEffectNoSound); };
    if (crush_here) {
      SpawnParticleAt(265, sx, sy, 0, 0, 0);
      SpawnBattleEffect(victim, kBattleEffectCommon, 94, sx, sy, kEffectValue, kBattleEffectScaleOne);
      ScreenShakeFrames = kCrushShake;
      ScreenShakeKind = 1;
      // A crush has no reaction of its own, which sends it down the negative branch of the
      // reaction step and leads to the pending action for a crush.
      info.reaction = kReactionNone;
      sound = kSoundCrush;
    } else if (info.guarded) {
      victim->guard_stun = 1;
      if (ex_guard) PushBattleNotice(victim->team, kNoticeExGuard);
      sound = kSoundGuard;
      if (effect_kind != kHitEffectNoSpark) {
        // The EX guard has its own effect; otherwise a low guard gauge is shown by 92 in place of
        // 93.
        const int32_t number = ex_guard ? 135 : IsGuardGaugeLow(victim) ? 92 : 93;
        SpawnBattleEffect(victim, kBattleEffectCommon, number, sx, sy, kEffectValue, kBattleEffectScaleOne);
        SpawnParticleAt(101, sx, sy, 0, 0, 0);
      }
    } else {
      if (info.critical) PushBattleNotice(attacker->team, kNoticeCritical);
      if (effect_kind != kHitEffectNoSpark) {
        if (info.critical)
          SpawnBattleEffect(victim, kBattleEffectCommon, 170, sx, sy, kEffectValue, kBattleEffectScaleOne);
        else if (step.guard_broken)
          SpawnBattleEffect(victim, kBattleEffectCommon, 151, sx, sy, kEffectValue, kBattleEffectScaleOne);
        else if (row)
          SpawnParticleAt(row->particle, sx, sy, row->v0, row->v1, row->v2);
      }
      // The attack's own sound takes precedence over the table's, but an effect kind without a
      // table row stays silent either way.
      sound = row ? hit_sound() : kHitEffectNoSound;
      if (a->ATF1 & kF1ShakeByLevel) {
        ScreenShakeFrames = GetDefaultHitStop(a->strength);
        ScreenShakeKind = 0;
      }
      if ((a->ATF1 & kF1Juggle) && !victim->thrown) victim->juggle_count = 10;
    }
    // 9. Throws grab when unguarded or crushed.
    const bool grab = a->ATNG != 0 && (!info.guarded || crush_here);
    if (grab) {
      TryGrab(victim, attacker);
      victim->counter_hit_state = 0;
      victim->grab_timer = kGrabTimer;
      victim->credited_attacker = attacker;
      victim->escape_byte = 0;
      victim->recovery_window_mark = 0;
      // Replaces the guard crush sound chosen earlier when the crushing attack is also a throw.
      sound = row ? hit_sound() : kHitEffectNoSound;
      step.result_kind = 10;
    }
    // 10.
    RequestSound(sound);
    // 11.
    if (!info.guarded || grab) {
      if (life_damage != 0) {
        ComboDisplay& combo = CurrentCombo(attacker->team);
        combo.damage += life_damage;
        combo.damage_frames = 0;
      }
      AddHitStatistics(attacker->team, life_damage, recoverable_damage, a->ATAT);
      RegisterComboHit(attacker, a, victim);
    }
    // 12. The reaction.
    if (!grab) {
      const int32_t v = info.reaction;
      if (v < 0) {
        step.chosen = v;
        // Recording the code as already applied makes the comparison below equal, so a first hit
        // without a reaction picks no pattern and leaves the credited attacker alone.
        if (step.applied == kReactionUnset) step.applied = v;
        if (v == kReactionHeld) {
          victim->credited_attacker = attacker;
          victim->flash_mode = 7;
          victim->flash_timer = 16;
          victim->flash_length = 16;
          ReduceProrationRatio(victim, 0.1f);
        }
        if (crush_here) {
          // From here on the crushing hit counts as unguarded, so it adds to hits_taken and can
          // break the circuit.
          info.guarded = 0;
          victim->guard_stun = 0;
        }
      } else {
        // A hit with a real reaction after a crush replaces the crush: the victim reacts to that
        // hit, and a choice of "none" becomes entry 0 so the two can be compared.
        if (step.crush && !crush_here) {
          step.crush = false;
          if (step.chosen == kReactionNone) step.chosen = 0;
        }
        if (step.chosen == kReactionUnset) {
          step.chosen = v;
        } else if (step.chosen < 0) {
          // A held or giant reaction stays.
        } else if (v == kReactionByVector) {
          // Knockout entries cannot be merged with kReactionByVector, so they turn into it; a
          // known ordinary entry already chosen remains.
          if (!FindReactionEntry(step.chosen)) step.chosen = 0;
          else if (UsesKnockoutReaction(step.chosen)) step.chosen = kReactionByVector;
        } else {
          step.chosen = ChooseReactionEntry(step.chosen, v);
        }
      }
      // Direction, flags and pattern are taken again only if this hit changed the outcome, so a
      // weaker later hit does not redirect the reaction.
      if (step.chosen != step.applied) {
        step.flags = info.reaction_flags;
        step.direction = ReactionDirection(victim, attacker, a->ATF1);
        // A factor of 0 wipes out what earlier hits added, and any other value adds to it: 1.0
        // followed by 0.5 gives 1.5.
        step.float_sum = info.float_factor == 0.0f ? 0.0f : info.float_factor + step.float_sum;
        int32_t c = step.chosen;
        step.pattern = ReactionPattern(victim, &c);
        step.chosen = c;
        victim->credited_attacker = attacker;
        // Once this is above 0, CanGuardNow refuses further directional guards.
        if (!info.guarded) ++victim->hits_taken;
        step.applied = step.chosen;
      }
    }
    // Contact.
    const int32_t giant = GetCharaGiantFlag(victim->chara_no);
    bool soft = false;
    if (!crush_here && !grab) {
      // Contacts without a normal reaction are reported to the attacker as guarded, which includes
      // held victims and giants that do not flinch.
      soft = info.guarded || step.chosen < 0 || (giant == 2 && !KnockedOut(victim)) ||
             (giant == 1 && KnockedOut(victim));
    }
    MarkContact(attacker, victim, soft ? kContactKindGuard : kContactKindGrab, info.stance);
    // 13.
    LogTrainingHit(a, attacker);
    // 14. Hit stop.
    if (!grab) {
      SetPendingHitStop(attacker, info.attacker_stop);
      BattleObject* vroot = GetRootObject(victim);
      if (step.chosen != kReactionNone && info.victim_stop >= 1) {
        if (info.counter) {
          // The running total is passed on, so two counter hits of 17 frames each stop the victim
          // for 34.
          step.counter_sum += info.victim_stop;
          SetHitStop(vroot, step.counter_sum, true);
          // 255 is the trade mark set earlier in the loop; it counts as unmarked here, so the
          // counter effect still appears once. The mark set below then suppresses repeats.
          if (root->counter_mark == 0 || root->counter_mark == 255) {
            SpawnBattleEffect(victim, kBattleEffectCommon, 85, sx, sy, kEffectValue, kBattleEffectScaleOne);
            BattleTeams[attacker->team % kBattleTeamCount].event_plate_timer = kEventPlateTime;
          }
          root->counter_mark = static_cast<uint8_t>(info.counter);
        } else {
          SetHitStop(vroot, info.victim_stop, false);
        }
        vroot->hit_flash_copy = std::min(vroot->hit_freeze, kHitFlashCap);
      }
    }
    // 15.
    GainOnHit(a->ATCA, info.guarded, victim, attacker);
    if (!info.guarded && a->ATBT != 0) ApplyCircuitBreak(victim, a->ATBT, a->ATF1);
    if (a->ATF1 & kF1MarkVictim) victim->hit_flags[0] = 1;
    if (a->ATF1 & kF1MarkRoot) root->hit_flags[1] = 1;
    // 16.
    if (!step.crush && !KnockedOut(victim) && !victim->thrown) {
      // The timers follow the merged reaction and not this hit's own, so a copy of info carries
      // it. With nothing chosen the code is negative and ApplyReactionTimers returns at once.
      HitInfo chosen = info;
      chosen.reaction = step.chosen == kReactionUnset ? kReactionNone : step.chosen;
      ApplyReactionTimers(chosen, victim);
    } else {
      victim->recovery_byte = 0;
      victim->escape_byte = 0;
    }
    // Only the last processed hit decides whether the whole step ends as a guard (5) or as a hit
    // (10).
    step.last_guarded = info.guarded != 0;
  }
  // After the list.
  if (step.ex_guard) {
    victim->ex_guard_state = 0;
    victim->ex_guard_counter = 0;
  }
  if (step.crush) {
    victim->guard_quality = 0.0f;
    victim->guard_quality_stop = 0;
    PendingSlowMotionFrames = kCrushSlowMotion;
    PushBattleNotice(victim->team, kNoticeGuardCrush);
  }
  if (step.applied != kReactionUnset) {
    const int32_t a = step.applied;
    if (a < 0) {
      // A throw that came with the crush has already set 10 and keeps it.
      if (step.crush && step.result_kind == 0) step.result_kind = kResultGuardCrush;
      if (step.last_guarded) victim->guard_stun = 0;
      if (a == kReactionGiantKnockout) {
        victim->reaction_vector = 255;
        victim->hit_stun = 0;
        RequestKnockoutPattern(victim, step.pattern, hits);
      }
    } else {
      victim->reaction_level = 0;
      // Without a pattern, as for a giant that does not flinch, no vector is applied and the
      // victim is not pushed.
      if (step.pattern != 0) {
        RequestKnockoutPattern(victim, step.pattern, hits);
        const int32_t keep_x = (step.flags & 0x200u) ? 1 : 0;
        ApplyReactionVector(victim, a, 0, step.direction, (step.flags & 0x100u) ? 1 : 0, keep_x);
        // Adds 150 units of speed backward from the victim's facing, unless the reaction gives
        // only a direction.
        if (step.ex_guard && !keep_x) victim->pending_vx_add += victim->facing ? 150 : -150;
        // Has to follow ApplyReactionVector, which overwrites the pending vertical speed that this
        // scales.
        if (step.float_sum != 0.0f) RaiseFloatScale(step.float_sum, victim);
        step.result_kind = step.last_guarded ? 5 : 10;
      }
    }
    if (step.result_kind == 10) victim->guard_heal_delay = 0;
    victim->recovery_window_mark = 0;
    victim->frames_in_reaction = 0;
    victim->hit_taken = 1;
  }
  // A guard crush takes the stance index it was guarded in (its crouching and airborne forms).
  if (step.result_kind != 0)
    SetPendingAction(victim, step.result_kind, step.result_kind == kResultGuardCrush ? step.stance : 0);
  // The CPU decides its defence anew after every hit it took.
  if (CpuGuardMode(victim)) {
    victim->cpu_defence = 0;
    victim->landing_reaction_marker = 0;
  }
}
