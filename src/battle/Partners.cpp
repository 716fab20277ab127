// A side's second character: the partner call, the waiting partner's behaviour, the gauges
// the two share, the tag swap that exchanges the active slot, and the side's stock words.
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"

namespace {

constexpr uint32_t kPartnerIdle = 0;
constexpr uint32_t kPartnerCalled = 1;
constexpr uint32_t kPartnerTagRequested = 4;
constexpr uint32_t kPartnerTagDone = 100;
constexpr uint32_t kPartnerTagDoneKnockedOut = 101;
constexpr uint32_t kPartnerAssistCalled = 200;
constexpr uint32_t kPartnerAssistTag = 255;
constexpr uint32_t kPartnerAssistReturn = 256;
constexpr int32_t kPartnerTagTypePaired = 255;
// Positions count 128 units to a pixel: 256000 / 128 = 2000 here, and the same scale gives 300
// pixels for 38400 and 150 for 19200.
constexpr int32_t kOffStageX = 256000;    // 2000 pixels
constexpr int32_t kStageLeftLimit = -65536;
constexpr int32_t kFollowRange = 38400;   // 300 pixels
constexpr int32_t kStandRange = 19200;    // 150 pixels
constexpr int32_t kLongCallCost = 10000;
constexpr uint8_t kAirJumpsSpent = 127;

bool AssistMode() { return (GameMode & kGameModePartnerBit) != 0; }
bool TagMode() { return (GameMode & kGameModeTagBit) != 0; }

// Gives null for a team index outside BattleTeams, so callers test the result before touching the
// shared team state.
BattleTeam* TeamOf(const BattleObject* o) {
  return o->team < BattleTeams.size() ? &BattleTeams[o->team] : nullptr;
}

// Checks only that the slot number is in range; whether a character occupies the slot is a
// separate in_use test, which TagSwap makes itself.
BattleObject* SlotObject(uint32_t slot) {
  return slot < BattleCharas.size() ? &BattleCharas[slot].object : nullptr;
}

// The idle pattern for a waiting partner, unless it plays it or something at least as
// important is asked for.
void RequestIdle(BattleObject* o, int16_t priority) {
  // A stored request of equal priority also wins. With priority 1000 the assist partner's idle
  // replaces a pending 999 such as the one CallPartner makes, while the paired partner's priority
  // 1 yields to nearly everything.
  if (o->pattern == 0 || StoredRequestPriority(o) >= priority) return;
  RequestPattern(o, 0, priority, 0);
  o->request_consumed = 0;
}

// The part of the swap both modes share; the outgoing character becomes the standby one.
void SwapActive(BattleTeam& team, BattleObject* outgoing, BattleObject* incoming) {
  // The two characters of a side sit two slots apart, so flipping bit 1 goes 0 to 2 or 1 to 3, and
  // a second swap flips it back.
  team.active_slot ^= 2;
  outgoing->knockdown_counter = 1;
  incoming->knockdown_counter = 0;
  incoming->air_jumps = kAirJumpsSpent;
  // TagSwap skips a side whose active character has no teammate, so the incoming character needs
  // this link for the next swap back.
  incoming->teammate = outgoing;
  outgoing->standby = 1;
}

// The request waits while the point character is held in hit stun (special word 0).
bool SwapMustWait(const BattleObject* point) { return point->special_word == 0 && point->hit_stun != 0; }

bool IsAirborneChara(const BattleObject* o) { return CurrentStance(o) == kStanceAirborne; }

}  // namespace

// Handles the partner command of a character that has a teammate. The longer command ends in the
// same inputs as the short one, so it has to be ruled out first or it would also call the partner.
int PartnerCall(BattleObject* object) {
  if (!object->teammate || !object->chara_record) return 0;
  BattleChara* chara = object->chara_record;
  // Packs neutrality and stance into one number: 16 is neutral standing and 18 neutral crouching.
  // Neutral airborne gives 17 and is left out of neutral_ground.
  const int key = (IsNeutralState(object) ? 16 : 0) + CurrentStance(object);
  const bool neutral_ground = key == 16 || key == 18;
  // The long command belongs to another action whenever the side could pay for it.
  if (((neutral_ground && object->gauge_mode == 0 && object->magic_circuit >= kLongCallCost) ||
       object->gauge_mode == 2) &&
      MatchCommandText(chara, "020202D")) {
    return 0;
  }
  if (!MatchCommandText(chara, "0202D")) return 0;
  return CallPartner(object);
}

// Returns 1 when pattern 53 was requested, but also when the object has no teammate or team, so 1
// alone does not prove that a call began. A refused call returns 0.
int CallPartner(BattleObject* object) {
  if (TagMode() || BattleClockHold == 2) return 0;
  BattleTeam* team = TeamOf(object);
  if (!object->teammate || !team) return 1;
  if (RoundEndState != 0) return 0;
  if (AssistMode()) {
    // The command data names no call pattern, so the assist call has nothing to play.
    return 0;
  }
  // The caller must be free to act and both characters must be on the ground; a call made at
  // another moment is dropped, not queued.
  if (object->hit_stun != 0 || !IsNeutralState(object) || IsAirborneChara(object) ||
      IsAirborneChara(object->teammate)) {
    return 0;
  }
  // The caller plays pattern 53 while the mode set below waits for the partner's own step;
  // PairedPartnerStep picks it up there and performs the takeover.
  RequestPattern(object, 53, 999, 0);
  team->partner_mode = kPartnerCalled;
  return 1;
}

// Copies one way only, so argument order decides whose gauges survive. Swaps copy from the
// outgoing to the incoming character; PairedPartnerStep copies from point to partner on every
// step, overwriting whatever the partner had in these fields.
void ShareGauges(BattleObject* from, BattleObject* to) {
  to->life = from->life;
  to->recoverable_life = from->recoverable_life;
  to->gauge_mode_timer = from->gauge_mode_timer;
  to->gauge_mode = from->gauge_mode;
  to->mode_length = from->mode_length;
  to->magic_circuit = from->magic_circuit;
  CopyGuardState(from, to);
}

// Serves the requests left in each side's partner_mode. A side that cannot swap yet is skipped
// without clearing its request, and the other side is still handled.
void TagSwap() {
  for (uint32_t side = 0; side < 2; ++side) {
    BattleTeam& team = BattleTeams[side];
    BattleObject* outgoing = SlotObject(team.active_slot);
    if (!outgoing || !outgoing->teammate) continue;
    BattleObject* incoming = SlotObject(team.active_slot ^ 2);
    if (!incoming || !BattleCharas[team.active_slot ^ 2].in_use) continue;
    if (AssistMode()) {
      // Both values cause a swap in assist mode; they differ in what follows, since 255 ends in
      // one of the done states and 256 returns straight to idle.
      if (team.partner_mode != kPartnerAssistTag && team.partner_mode != kPartnerAssistReturn) continue;
      if (SwapMustWait(outgoing)) continue;
      SwapActive(team, outgoing, incoming);
      incoming->magic_circuit = outgoing->magic_circuit;
      incoming->gauge_mode = outgoing->gauge_mode;
      incoming->gauge_mode_timer = outgoing->gauge_mode_timer;
      incoming->mode_length = outgoing->mode_length;
      // The incoming character keeps its own life here and loses half of its recoverable part:
      // life 4000 with recoverable life 8000 becomes 6000.
      incoming->recoverable_life = incoming->life + (incoming->recoverable_life - incoming->life) / 2;
      incoming->landing_pending = 0;
      incoming->landing_reaction_marker = 0;
      if (team.partner_mode == kPartnerAssistTag) {
        team.partner_mode = outgoing->life <= 0 ? kPartnerTagDoneKnockedOut : kPartnerTagDone;
      } else {
        team.partner_mode = kPartnerIdle;
      }
    } else if (team.partner_mode == kPartnerTagRequested) {
      if (SwapMustWait(outgoing)) continue;
      SwapActive(team, outgoing, incoming);
      // Life is among the copied fields, so in tag mode both characters draw on one life total.
      ShareGauges(outgoing, incoming);
      incoming->control_lock = 0;
      incoming->ax = incoming->ay = 0;
      incoming->vx = incoming->vy = 0;
      incoming->standby = 0;
      incoming->landed = 0;
      incoming->y = 0;
      team.partner_mode = kPartnerIdle;
    }
  }
}

// Puts the incoming character into the exact moment the outgoing one was in: position, motion,
// pattern timing, gauges and any reaction in progress. Afterwards, references held by others are
// moved over to it.
void TakeOverPoint(BattleObject* outgoing, BattleObject* incoming) {
  incoming->x = outgoing->x;
  incoming->y = outgoing->y;
  incoming->vx = outgoing->vx;
  incoming->vy = outgoing->vy;
  incoming->ax = outgoing->ax;
  incoming->ay = outgoing->ay;
  incoming->facing = outgoing->facing;
  incoming->draw_facing = outgoing->draw_facing;
  incoming->pattern = outgoing->pattern;
  incoming->frame = outgoing->frame;
  incoming->ticks = outgoing->ticks;
  ShareGauges(outgoing, incoming);
  incoming->hit_stun = outgoing->hit_stun;
  incoming->reaction_level = outgoing->reaction_level;
  incoming->reaction_vector = outgoing->reaction_vector;
  incoming->juggle_count = outgoing->juggle_count;
  incoming->last_contact = outgoing->last_contact;
  // The frame record depends on the pattern and frame copied above, so it is looked up only after
  // them. If this character has no such frame, the lookup is repeated with pattern 0, frame 0.
  ResolveFramePointers(incoming);
  if (!incoming->frame_record) {
    incoming->pattern = 0;
    incoming->frame = 0;
    ResolveFramePointers(incoming);
  }
  auto relink = [&](BattleObject*& link) {
    if (link == outgoing) link = incoming;
  };
  for (BattleChara& c : BattleCharas) {
    // The incoming character is passed over so that its freshly copied links stay as they are.
    if (!c.in_use || &c.object == incoming) continue;
    relink(c.object.last_contact);
    relink(c.object.held_object);
  }
  // Effects in flight keep working for the side: a parent or owner that was the outgoing character
  // becomes the incoming one.
  for (BattleEffect& e : BattleEffects) {
    if (!e.in_use) continue;
    relink(e.object.parent);
    relink(e.object.owner);
  }
}

void PartnerStep(BattleObject* object) {
  if (GetCharaTagType(object->chara_no) == kPartnerTagTypePaired) {
    PairedPartnerStep(object);
  } else {
    PartnerFollow(object);
  }
}

void PairedPartnerStep(BattleObject* object) {
  BattleObject* point = object->teammate;
  BattleTeam* team = TeamOf(object);
  if (!point || !team) return;
  ShareGauges(point, object);
  switch (team->partner_mode) {
    case kPartnerCalled:
      // A thrown point character delays the takeover. The mode stays at 1, so the call is tried
      // again on the partner's next step.
      if (point->thrown) return;
      TakeOverPoint(point, object);
      object->thrown = 0;
      object->thrower = nullptr;
      object->held_object = nullptr;
      object->held_flag = 0;
      object->holder = nullptr;
      // Same exchange as flipping bit 1 of the slot: 1 becomes 3 and 3 becomes 1.
      team->active_slot = team->active_slot < 2 ? team->active_slot + 2 : team->active_slot - 2;
      point->standby = 1;
      object->standby = 0;
      // For a paired partner this value is a resting state handled together with idle below;
      // TagSwap acts on it only in assist mode.
      team->partner_mode = kPartnerAssistTag;
      break;
    case kPartnerIdle:
    case kPartnerAssistTag:
      if (object->standby == 0) return;
      object->x = kOffStageX;
      object->y = 0;
      object->facing = point->facing;
      object->draw_facing = point->facing;
      RequestIdle(object, 1);
      break;
    default:
      break;
  }
}

void AssistPartnerStep(BattleObject* object) {
  BattleObject* point = object->teammate;
  BattleTeam* team = TeamOf(object);
  if (!point || !team) return;
  object->magic_circuit = point->magic_circuit;
  object->gauge_mode_timer = point->gauge_mode_timer;
  object->gauge_mode = point->gauge_mode;
  object->mode_delay = point->mode_delay;
  // Counts every step in every mode, and the knocked-out case below measures its wait with it.
  ++team->partner_mode_counter;
  switch (team->partner_mode) {
    case kPartnerIdle:
      object->x = kStageLeftLimit;
      RequestIdle(object, 1000);
      break;
    case kPartnerTagDone:
      object->reaction_timers = {2, 2};
      if (IsAirborneChara(object)) {
        const int32_t push = object->kind >= kObjectKindOwnedFirst ? 0 : WallLimit(object, 0);
        // An airborne character pushed more than 50 units by the wall limit moves on to the
        // leaving state, with the counter restarted for its wait. Owned object kinds use a push of
        // 0 and never qualify.
        if (push > 50 || push < -50) {
          team->partner_mode = kPartnerTagDoneKnockedOut;
          team->partner_mode_counter = 0;
        }
      }
      break;
    case kPartnerTagDoneKnockedOut:
      // A character with a knockout mark stays where it fell; otherwise it is parked at the left
      // limit and sent to idle.
      if (object->ko_mark == 0) {
        object->x = kStageLeftLimit;
        RequestIdle(object, 1000);
        object->reaction_timers = {2, 2};
      }
      // Counting from the zero set above, the counter passes 120 on the 121st step, and only then
      // does the side accept a new idle state.
      if (team->partner_mode_counter > 120) team->partner_mode = kPartnerIdle;
      break;
    case kPartnerAssistCalled:
      // Without a call pattern in the command data the partner has nothing to enter with.
      team->partner_mode = kPartnerAssistTag;
      break;
    default:
      break;
  }
}

// Between 150 and 300 pixels nothing new is requested, which keeps the partner from flickering
// between walking and standing. At 45000 units it starts pattern 10, at 30000 it carries on, and
// at 19200 it stands again.
void PartnerFollow(BattleObject* object) {
  BattleObject* point = object->teammate;
  if (!point) return;
  object->standby = IsNeutralState(object) || object->pattern == 53 ? 1 : 2;
  // A busy partner (called into an attack, or hit) plays its pattern out before following.
  if (object->standby != 1) return;
  const int32_t dx = point->x - object->x;
  if (dx > kFollowRange || dx < -kFollowRange) {
    object->draw_facing = dx < 0 ? 1 : 0;
    RequestPattern(object, 10, 0, 0);
  } else if (dx <= kStandRange && dx >= -kStandRange) {
    object->draw_facing = point->facing;
    RequestPattern(object, 0, 0, 0);
  }
}

// In tag mode the side's stock words are read through its active character.
namespace {
// Outside tag mode each object answers for itself. In tag mode the active slot answers for both
// characters, with the object itself as fallback when no team or slot is found.
const BattleObject* StockHolder(const BattleObject* object) {
  if (!TagMode()) return object;
  const BattleTeam* team = TeamOf(object);
  const BattleObject* active = team ? SlotObject(team->active_slot) : nullptr;
  return active ? active : object;
}
}  // namespace

int HasStock(const BattleObject* object) { return StockHolder(object)->stock_word != 0 ? 1 : 0; }
int StockSpent(const BattleObject* object) { return StockHolder(object)->stock_spent; }
int StockReady(const BattleObject* object) {
  const BattleObject* holder = StockHolder(object);
  return holder->stock_word != 0 && holder->stock_spent == 0 ? 1 : 0;
}
