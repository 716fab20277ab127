// The frame condition interpreter: the IF items of a frame run by the condition passes, and
// the battle's condition variables.
#pragma once

#include <array>
#include <cstdint>

struct BattleObject;
struct CommandEntry;
struct VdxCondition;

// The battle flag table and the global condition counters, cleared at every battle reset.
constexpr int kConditionVariableCount = 10;
extern std::array<uint32_t, kConditionVariableCount> ConditionVariables;

// Runs the IF items of the object's current frame for pass 0, 1 or 3.
void RunFrameConditions(BattleObject* object, int32_t pass);
// Runs one item; always 1.
int RunFrameCondition(BattleObject* object, const VdxCondition* item);
// The item waits while a pattern request is pending.
bool IsConditionBlockedByRequest(const VdxCondition* item, const BattleObject* object);
// The input test of the input items; the target frame or pattern is always written.
bool TestInputCondition(BattleObject* object, const VdxCondition* item, int32_t* target);
// Whether a command may cancel the current move by the contact it made (kind 1 any contact,
// 2 an unguarded one, 3 guarded or clashed; flags bit 0 standing victims, bit 1 airborne).
bool CanCancelOnContact(BattleObject* object, int32_t flags, int32_t kind);
// The first usable command of the list (a random one for a CPU), started by a pattern
// request (mode 0), a frame jump (mode > 0) or only returned (mode < 0); null when none.
const CommandEntry* TryCommandList(BattleObject* object, const int32_t* commands, int32_t count,
                                   int32_t mode, int32_t priority_code);
// A local (of the parent of a child object) or global variable falls by amount, not below 0.
void DecreaseVariable(int32_t index, int32_t amount, int32_t global, BattleObject* object);
// Code: tens the variable, units the amount, 100 and more a global variable; 0 nothing.
void ApplyVariableCode(int32_t code, BattleObject* object);
// When a pattern has ended; nonzero when an item killed the effect object.
int RunEndOfPatternKills(BattleObject* object);
BattleObject* FindHomingTarget(BattleObject* object);
void ApplyHoming(BattleObject* object, const VdxCondition* item);
// Whether the point crossed view edge 0 left, 1 right, 2 top or 3 bottom; the correction back
// onto the edge (along the velocity) into dx and dy.
bool ViewEdgeCrossing(int32_t edge, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t* dx,
                      int32_t* dy);
bool AttackTouchesTeammate(BattleObject* object);
