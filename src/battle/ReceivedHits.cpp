// Received hits: the guard decision over a step's hits, damage, grabs, sparks, notices, the
// reaction and the hit stop; the contact bookkeeping of the attacker and the circuit break.
#include <algorithm>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"

namespace {

constexpr uint16_t kContactKindHit = 0x2;
constexpr uint16_t kContactPastRecovery = 0x100;
constexpr uint16_t kContactStanding = 0x10;
constexpr uint16_t kContactAirborne = 0x20;
constexpr uint8_t kKnockoutReaction = 98;

}  // namespace

BattleObject* CreditedOwner(BattleObject* object) {
  return IsChildObject(object) && object->owner ? object->owner : object;
}

void RequestFrame(BattleObject* object, uint32_t frame, int16_t priority) {
  if (priority <= object->frame_request_priority) return;
  object->frame_request = static_cast<uint16_t>(frame);
  object->frame_request_priority = priority;
}

bool IsPastRecovery(const BattleObject* victim) {
  if (victim->hit_stun >= 0) return false;
  return victim->reaction_vector == kKnockoutReaction ||
         victim->reaction_level >= GetReactionRecoveryStep(victim->reaction_vector);
}

void MarkContact(BattleObject* attacker, const BattleObject* victim, uint16_t kind,
                 int32_t stance) {
  if (attacker->hit_stun == 0) {
    if (IsPastRecovery(victim)) {
      if (!(attacker->contact_word & kContactKindHit)) attacker->contact_word |= kContactPastRecovery;
    } else if (kind & kContactKindHit) {
      attacker->opponent = const_cast<BattleObject*>(victim);
    }
    attacker->contact_word |= kind;
    attacker->contact_word |= stance == 1 ? kContactAirborne : kContactStanding;
  }
  if (IsChildObject(attacker)) {
    BattleObject* parent =
        attacker->parent && attacker->parent->team == attacker->team ? attacker->parent : attacker;
    if (parent->hit_stun == 0) parent->contact_word2 = attacker->contact_word;
  }
}
