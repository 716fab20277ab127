// Input commands and move choice: starting the commands of a character's command set, the
// cancel rules they obey, the move selection and system commands, and the partners with the
// tag swap. The command file and the matcher are in CommandFile.h, the input pass and the
// history in PlayerInput.h.
#pragma once

#include <cstdint>

#include "battle/CommandFile.h"
#include "battle/PlayerInput.h"

struct BattleChara;
struct BattleObject;

// ---- starting commands ----

// 1 when the character has entry `number` and it may be used now.
int IsCommandUsable(const BattleChara* chara, int64_t number);
// Out flags of CheckCommandAllowed.
constexpr uint32_t kAllowedCancelWindow = 0x1;
constexpr uint32_t kAllowedSpecialCancel = 0x2;
constexpr uint32_t kAllowedGuardCancel = 0x4;  // out of guard pattern 17 or 18
constexpr uint32_t kAllowedGuardCancelMark = 0x8;
// 0 refused, 1 allowed, 2 allowed from a free state.
int CheckCommandAllowed(const CommandEntry* entry, const BattleObject* object, int skip_cancel_rules,
                        uint32_t* out_flags);
// 1 when the command started.
int TryStartCommand(BattleChara* chara, int64_t number);
// The number of the command that started, -1 when none did.
int FindAndStartCommand(BattleChara* chara);
// Per-frame input bookkeeping of a character with a command set: its reduce-damage window,
// with whether one of A to D is pressed.
void InputStep(BattleChara* chara, bool button_pressed);

// ---- cancel rules ----

// Action classes of CancelAllowed.
constexpr int kCancelNormals = 0;
constexpr int kCancelSpecials = 1;
constexpr int kCancelSpecials2 = 2;
constexpr int kCancelNormalsNoContact = 255;
constexpr int kCancelNeutralOnly = 254;
// 1 the frame may be left for an action of the class, 3 the cancel marker forbids it, 2 the
// state allows class 2 only, 0 no.
int CancelAllowed(const BattleObject* object, int which);
// 0 no, 1 yes, 2 special.
int CheckCancelRule(const BattleObject* object, uint32_t level);
int GetCancelClass(const BattleObject* object, uint32_t level);

// The flag byte of a character's command set (bit 0x40 stops the CPU's gauge latch); 0 without.
uint8_t CommandFlagByte(const CommandSet* commands);
// The hit recoveries' conditions and markers. Air: the air-recovery flag is set, the reaction
// level is neither 0 nor 255, hit stun is not positive and the reaction frame counter is below
// 5. Down: counts the recovery window down to 1; at 1 arms the recovery (and marks it taken)
// when a busy airborne frame without hit stun has reached its reaction frame target, else
// disarms it; 1 while armed.
int AirRecoveryPossible(const BattleObject* object);
int StepDownRecoveryWindow(BattleObject* object);
void SetRecoveryTaken(BattleObject* object);
void SetRecoveryDone(BattleObject* object);
// Frames since the character's throw started.
int32_t ThrowFrameCounter(const BattleObject* object);
int IsSpecialCancelWindow(const BattleObject* object);
int IsCancelablePattern17or18(const BattleObject* object);
int CheckCancelHistory(const BattleObject* object, const CommandEntry* entry);
void SetPendingAction(BattleObject* object, int32_t kind, int32_t parameter = 0);
// The command set's random guard break ("SPCritical") and its KO-effect byte.
bool HasRandomGuardBreak(const BattleObject* object);
int32_t CommandSetKoEffect(const BattleObject* object);
int HasGaugeForCost(const BattleObject* object, int32_t cost);
void SetPendingGaugeCost(BattleObject* object, int32_t cost);
// 1 in guard patterns 17 and 18 without landing-reaction marker, hit stun or CPU control.
int IsGuarding(const BattleObject* object);

// ---- move selection ----

// The priority of the pattern request waiting to be applied; -1 when none waits.
int16_t StoredRequestPriority(const BattleObject* object);

void MoveSelect(BattleObject* object, uint32_t buttons, uint8_t raw_direction);
// 0 nothing done, 1 an action was taken (stop), 2 go on as for 0.
int SystemCommands(BattleObject* object);
// 1 when a request was stored.
int RequestNormalAttack(uint8_t direction, int control_key, BattleObject* object, uint32_t buttons);
// The "A+D" escape while being thrown.
void ThrowEscape(BattleObject* object);
// Hit recoveries; 1 when one was taken.
int Recovery(BattleObject* object, uint32_t buttons, uint8_t direction);

// ---- partners ----

void TagSwap();
int PartnerCall(BattleObject* object);
// 1 when the call was made or is refused for good (the side has no partner).
int CallPartner(BattleObject* object);
void ShareGauges(BattleObject* from, BattleObject* to);
void PartnerFollow(BattleObject* object);
void PartnerStep(BattleObject* object);
void PairedPartnerStep(BattleObject* object);
void AssistPartnerStep(BattleObject* object);
void TakeOverPoint(BattleObject* outgoing, BattleObject* incoming);
BattleObject* GetActiveMember(BattleObject* object);
// The teammate when the object is its side's active character, else the object; null
// without a teammate.
BattleObject* AssistCharacterOf(BattleObject* object);
// The cancel history (kept by the character step).
void ClearCancelHistory(BattleObject* object);
// Marks basic pattern `bit` (1..9) as used in the cancel history.
void MarkCancelHistory(BattleObject* object, int32_t bit);
bool IsActiveMember(const BattleObject* object);
int HasStock(const BattleObject* object);
int StockSpent(const BattleObject* object);
int StockReady(const BattleObject* object);

// The HUD counters a character's command data asks for: the counter style (1 a countdown of
// value slot 1 from 13 with 13 pips, 2 an icon and value slot 7; 0 none) and the value slot
// shown as five pips (0 none). The command file has no key for either, so every set answers
// none.
int32_t GetCounterStyle(const CommandSet* commands);
int32_t GetPipCounterIndex(const CommandSet* commands);
// The command set's defence factor for the life quarter (0 full .. 3 lowest); 1.0 without a set.
float CommandDefenceFactor(const CommandSet* commands, int32_t quarter);
