// Collision, received hits, guard, damage, reactions, combo correction and the team's combo
// state. These arrive with the hits issue; until then no attack connects.
#pragma once

#include <cstdint>

#include "battle/BattleObjects.h"

struct VdxAttack;
struct VdxBox;
struct VdxCondition;
struct ComboDisplay;

// The stop request of the hit rules, cleared when the clocks take a pending stop.
extern uint32_t HitStopRequestWord;

// The hit routine of a connecting attack.
void ApplyHit(BattleObject* attacker, BattleObject* victim);
// 255 keeps the arcade score from rising.
extern uint8_t ScoreLockWord;

// The damage of `base` dealt by attacker to victim (final 1 for life damage, 0 otherwise); 0
// for a base of 0, else at least 1.
int32_t CalcDamage(BattleObject* attacker, BattleObject* victim, int32_t base, int32_t final);
// 0.7 while the victim's reduce-damage window is open (marking the window used), else 1.0.
float ReduceDamageScale(BattleObject* victim);
// Counts one damaging hit into the attacker team's current combo.
void RegisterComboHit(BattleObject* attacker, const VdxAttack* attack, BattleObject* victim);
// Circuit of a hit or a guarded hit (attack circuit gain `circuit_gain`) for both sides.
void GainOnHit(int32_t circuit_gain, int32_t guarded, BattleObject* victim, BattleObject* attacker);
// The value raised by the object's float scale.
int32_t ScaleByCircuit(int32_t value, const BattleObject* object);
// 0 when a knockout of the victim may not happen now (training that refills life, a standby
// team member).
int KoAllowed(BattleObject* victim, int32_t flag);
// The arcade score of a damage.
void AddScore(BattleObject* attacker, int32_t damage);
// The arcade score table: the score of one hit's final damage.
int32_t ScoreForDamage(int32_t damage);
// The character's current chain is a short one.
bool IsShortChain(const BattleObject* object);
// The object's side (either side for none) is at match point.
bool IsSideAtMatchPoint(const BattleObject* object);
// The recoverable-damage factor of the victim's type.
float RecoverableDamageFactor(const BattleObject* victim);
// The sound condition of a sound frame effect: the object's character sound `condition`
// (0..249) is not playing now, as the battle's frame-counted sound model sees it.
int SoundCondition(BattleObject* object, int32_t condition);
// A hit sound of the common hit sounds (1..255).
void PlayHitSound(BattleObject* object, int32_t number);
// The hit effects of a hit effect kind on a held victim: the kind's spark at the victim's
// body, facing as the attacker does, and the kind's sound.
void RunHitEffects(BattleObject* attacker, BattleObject* victim, int32_t kind);

// The hit effect of an attack's effect kind ("ATHE"): a particle, three values and a sound.
struct HitEffectRow {
  int32_t particle, v0, v1, v2, sound;
};
constexpr int32_t kHitEffectNoSound = 10000;
constexpr int32_t kHitEffectNoSpark = 14;  // the kind without a spark (nor a sound)
// The row of an effect kind; null past the table.
const HitEffectRow* HitEffectRowOf(int32_t kind);
// The sound number of a throw's knock-out.
int32_t KnockSoundNumber(BattleObject* victim);
// Hooks of the hit logic that frame effects call with a value.
void HitLogicHook(BattleObject* object, int32_t value);
void HitEffectHook(BattleObject* object, int32_t value, int32_t zero);
// Whether a thrown character may show its throw-escape effect now.
int ThrowEscapeAllowed(BattleObject* object);
// Works on the damage-scale percent of the team's current combo (mode 0 minimum, 1 scale,
// 2 subtract).
void ApplyComboCorrection(BattleObject* object, int32_t value, int32_t mode);
// 1 when no character of the team (IsOtherTeamFree: of any other team) is thrown or held in a
// reaction; 0 also while slow motion skips this frame.
int IsTeamFree(int32_t team);
int IsOtherTeamFree(int32_t team);
int CanTagOut(BattleObject* object);
// A received hit's reaction motion: the vector's step, turned by the direction, mirrored by
// flip, the x velocity kept when keep_x is set.
void ApplyReactionVector(BattleObject* object, int32_t vector, int32_t step, int32_t direction,
                         int32_t flip, int32_t keep_x);
// The finishing kind of the attacker's current move (from the finish list); also kept as the
// battle's last finish kind.
int32_t GetFinishKind(const BattleObject* attacker);

// The hit logic's share of the effect passes: the condition pre-step, the attack check of an
// attacking object (clash boxes, attack hits, then throws), the resolution of hits an object
// received, and the owner's response to a hit of its effect. Only the attack check acts: the
// hit pass resolves what the effects registered.
void ConditionPreStep(BattleObject* object);
void AttackCheck(BattleObject* object);
void ResolveObjectHits(BattleObject* object);
void OwnerHitResponse(BattleObject* owner, BattleObject* effect);
// The combo record of the team's combo in progress.
ComboDisplay& CurrentCombo(int32_t team);

// ---- collision boxes and hit detection
//
// Rectangles are HitRect (left, top, right, bottom; left <= right, top <= bottom). Hit and
// throw detection compare screen rectangles (pixels), body pushing world rectangles.

// Box kinds of a frame: 0 every attack box, 1 the body box (box 0), 2 the hurt boxes 1..8,
// k >= 3 the single box k + 6 (3 the contact box 9, 5 the clash box 11, 6 the reflectable 12).
constexpr int32_t kBoxKindAttack = 0;
constexpr int32_t kBoxKindBody = 1;
constexpr int32_t kBoxKindHurt = 2;
constexpr int32_t kBoxKindContact = 3;
constexpr int32_t kBoxKindClash = 5;
constexpr int32_t kMaxFrameBoxes = 64;

// The invulnerability a clash or a landed throw leaves.
constexpr uint8_t kClashInvulnerability = 18;
constexpr uint8_t kThrowInvulnerability = 4;
constexpr uint8_t kClashHitStop = 16;
constexpr int32_t kClashCircuitGain = 200;

// A run of boxes of one frame; boxes may be null.
struct BoxSelection {
  const BattleObject* object = nullptr;
  VdxBox* const* boxes = nullptr;
  int32_t count = 0;
};
using BoxRects = std::array<HitRect, kMaxFrameBoxes>;

// Strict: shared edges do not overlap, and neither does an overlap of width 0.
bool RectOverlap(const HitRect& a, const HitRect& b, HitRect* r);
bool PointInRect(const HitRect& r, int32_t x, int32_t y);
// Empty when the object has no frame or the frame has not that many boxes.
BoxSelection SelectFrameBoxes(const BattleObject* object, int32_t kind);
// The selected boxes as screen rectangles; their count.
int32_t PrepareBoxRects(const BoxSelection& selection, BoxRects* rects);
// The first overlap of any selected box of the selection's object with one of the rects.
bool AnyBoxOverlaps(const BoxSelection& selection, const BoxRects& rects, int32_t count,
                    HitRect* r);
bool BoxesTouchAt9(const BattleObject* a, const BattleObject* b);
bool AttackFilter(const VdxAttack* attack, int32_t code);
// The first object whose boxes of other_kind (0: its attack boxes) touch the object's boxes
// of own_kind. team_filter 0 opponents, 1 the same team, other values any; pools 2 also
// searches the effect objects. filter: units the AttackFilter code, tens nonzero: an
// attacker without remaining hits counts too.
BattleObject* FindTouchingObject(BattleObject* object, int32_t own_kind, int32_t other_kind,
                                 int32_t team_filter, int32_t pools, int32_t filter);
// Negative frames count as 0; a child that passes its stop on gives it to the object it is
// attached to when that is of its team.
void SetHitStop(BattleObject* object, int32_t frames, bool keep_larger);
// The stop the hit pass adds to the counter, by the same pass-on rule.
void SetPendingHitStop(BattleObject* object, int32_t frames);
void PushOutCharacters(BattleObject* object);
// How far c is beyond the largest distance allowed from the farthest other character, as a
// move toward it; 0 within it.
int32_t SeparationExcess(const BattleObject* c);
bool DetectClash(BattleObject* attacker);
bool DetectClashBoxes(BattleObject* object);
void DetectAttackHits(BattleObject* attacker);
void DetectThrowHits(BattleObject* attacker);
bool AttackCanHitVictim(uint32_t flags, int32_t stance, int16_t stun, int32_t thrown,
                        int32_t guard_stun);
void MarkAttackCaught(BattleObject* attacker, BattleObject* catcher);
void SpawnHitSpark(const HitRect& rect, BattleObject* object);
// A screen point as a world position.
void ScreenPointToWorld(int32_t* x, int32_t* y);
// Appends a received hit; false when the victim's list is full.
bool AppendReceivedHit(BattleObject* victim, const VdxAttack* attack, BattleObject* attacker,
                       const HitRect& rect);
// The hurt state of the current frame (1 immune to ATGD bit 0, 2 to bit 2, 3 to strikes,
// 4 to throws); 0 without one.
int32_t FrameHurtState(const BattleObject* object);
bool IsPureThrow(const VdxAttack* attack);

// ---- received hits

// Reaction numbers of a hit: none, held by the throw protection, the knockout reaction, and
// "the vector decides".
constexpr int32_t kReactionNone = -1;
constexpr int32_t kReactionHeld = -2;
constexpr int32_t kReactionGiantKnockout = -255;
constexpr int32_t kReactionKnockout = 98;
constexpr int32_t kReactionByVector = 99;

// The values of one received hit, built from its attack data.
struct HitInfo {
  const VdxAttack* attack = nullptr;
  int32_t stance = 0;   // 0 standing, 1 airborne, 2 crouching
  int32_t guarded = 0;  // 0 hit, 1 guarded, 2 guarded by the frame's auto-guard
  int32_t ko_allowed = 0;
  int32_t damage = 0;
  int32_t recoverable = 0;
  int32_t guard_damage = 0;
  int32_t critical = 0;
  int32_t counter = 0;  // 0 none, 1 high, 2 low
  int32_t victim_stop = 0;
  int32_t attacker_stop = 0;
  int32_t reaction = kReactionNone;
  uint32_t reaction_flags = 0;  // bits 8 and 9 of the vector word
  float float_factor = 0.0f;
  int32_t correction_mode = 0;
  int32_t correction_value = 0;
  int32_t gain_percent = 0;
};

// Guard, damage and reaction of every hit in the victim's received-hit list.
void ReceiveHits(BattleObject* victim);
bool CanGuardNow(const BattleObject* victim);
// A frame may guard when its state is neutral: the state block has no guard byte of its own,
// and the CPU's guard rule asks the same flag at the same point.
bool FrameMayGuard(const BattleObject* object);
int32_t GuardDirection(const BattleObject* victim, const BattleObject* attacker);
int32_t CpuGuardDirection(const BattleObject* victim, const VdxAttack* attack);
int32_t IsGuardValid(int32_t guard, const BattleObject* victim, const VdxAttack* attack,
                     int32_t* stance);
// `turned98` reports a reaction turned into the knockout reaction.
void BuildHitInfo(HitInfo* info, BattleObject* victim, BattleObject* attacker, bool* turned98);
int32_t RollCriticalHit(const VdxAttack* attack);
void NormalizeReaction(HitInfo* info, int32_t flag);
void ApplyReactionTimers(const HitInfo& info, BattleObject* victim);
int32_t ScaleRecoveryTime(int32_t t, const BattleObject* victim);
void RaiseFloatScale(float value, BattleObject* object);
int TryGrab(BattleObject* victim, BattleObject* attacker);
void ApplyCircuitBreak(BattleObject* victim, int32_t duration, uint32_t flags);
int32_t KoEffectNumber(BattleObject* object);
// A character whose knockout the team's special-knockout flag records.
bool IsSpecialKoTarget(const BattleObject* object);
// The victim's root: its parent, or itself.
BattleObject* GetRootObject(BattleObject* object);

// A draw of the counted main stream as a value below n (0 when n is below 1); the draw is
// taken either way, so both peers count alike.
int32_t DrawMainBelow(int32_t n);
// A random point of a screen rectangle (x drawn first), as a world position.
void DrawPointInRect(const HitRect& rect, int32_t* x, int32_t* y);
bool IsChildObject(const BattleObject* object);
// The object that gets the credit for a child's contact: its owner, else the object itself.
BattleObject* CreditedOwner(BattleObject* object);
// A frame request, stored when its priority is above the pending one.
void RequestFrame(BattleObject* object, uint32_t frame, int16_t priority);
// The attacker's side of a contact: the kind bits and the victim's stance bit.
void MarkContact(BattleObject* attacker, const BattleObject* victim, uint16_t kind,
                 int32_t stance);
// The victim is in an endless reaction past its recovery step (or in the knockout reaction).
bool IsPastRecovery(const BattleObject* victim);

// ---- shield

constexpr uint32_t kConditionShield = 51;
constexpr uint32_t kShieldButton = 1u << (12 + 3);  // D held
constexpr int16_t kShieldEndPriority = 2999;
constexpr int16_t kShieldContinuePriority = 3000;
constexpr int32_t kShieldCircuitGain = 500;
constexpr uint8_t kShieldHitStop = 14;
constexpr uint8_t kShieldAttackerHitStop = 18;

// The first shield item of the current frame, or null.
const VdxCondition* FindShieldItem(const BattleObject* object);
// The shield of the object, every step; 1 when it ended the shield in this step.
int ShieldStep(BattleObject* object);
int TryShield(BattleObject* attacker);
int ShieldResultKind(const BattleObject* shielder);
int ShieldApplicable(const BattleObject* attacker, const BattleObject* shielder);
int ProcessShieldHit(BattleObject* attacker, BattleObject* shielder, int32_t kind,
                     const HitRect& rect);
