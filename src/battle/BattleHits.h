// Collision, received hits, guard, damage, reactions, combo correction and the team's combo
// state. These arrive with the hits issue; until then no attack connects.
#pragma once

#include <cstdint>

struct BattleObject;
struct VdxAttack;
struct ComboDisplay;

// The stop request of the hit rules, cleared when the clocks take a pending stop.
extern uint32_t HitStopRequestWord;

// The hit routine of a connecting attack.
void ApplyHit(BattleObject* attacker, BattleObject* victim);
// The shield of the object, every step; 1 when it ended the shield in this step.
int ShieldStep(BattleObject* object);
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
// The first object whose box of kind other_kind touches the object's box of kind own_kind.
BattleObject* FindTouchingObject(BattleObject* object, int32_t own_kind, int32_t other_kind,
                                 int32_t team_filter, int32_t characters_only, int32_t filter);
// Negative frames count as 0.
void SetHitStop(BattleObject* object, int32_t frames, bool keep_larger);
// The victim is taken hold of by the attacker; 1 when it was.
int TryGrab(BattleObject* victim, BattleObject* attacker);
// The character's current chain is a short one.
bool IsShortChain(const BattleObject* object);
// The object's side (either side for none) is at match point.
bool IsSideAtMatchPoint(const BattleObject* object);
// Box 9 of a overlaps box 9 of b.
bool BoxesTouchAt9(const BattleObject* a, const BattleObject* b);
// The recoverable-damage factor of the victim's type.
float RecoverableDamageFactor(const BattleObject* victim);
// The sound condition of a sound frame effect; nonzero when it holds.
int SoundCondition(BattleObject* object, int32_t condition);
// A hit sound of the common hit sounds (1..255).
void PlayHitSound(BattleObject* object, int32_t number);
// The hit effects (sparks and their sound) of a hit effect number on the victim.
void RunHitEffects(BattleObject* attacker, BattleObject* victim, int32_t number);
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
// attacking object, the resolution of hits an object received, and the owner's response to a
// hit of its effect.
void ConditionPreStep(BattleObject* object);
void AttackCheck(BattleObject* object);
void ResolveObjectHits(BattleObject* object);
void OwnerHitResponse(BattleObject* owner, BattleObject* effect);
// The combo record of the team's combo in progress.
ComboDisplay& CurrentCombo(int32_t team);
