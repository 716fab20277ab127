// The per-frame step of a character: its timers, hit freeze, turns, the pattern and frame
// requests, landings and the hit-reaction state machine; with the parts of reaction handling
// that run inside the frame engine (wall bounces, reaction vectors, the end of a reaction)
// and the cancel history of the move rules.
#pragma once

#include <cstdint>

#include "Quillkit/Vdx6Files.h"

struct BattleObject;
struct PendingReaction;
struct VdxState;


// The request loop of one step ends after this many passes: data that requests a pattern on
// every entry would otherwise hold the battle in one frame.
constexpr int kMaxRequestPasses = 16;

void ApplyPatternRequest(BattleObject* object);
// 1 when nothing stands in the way of the turn, 0 while the landing-reaction marker holds.
int TurnAround(BattleObject* object);
// 1 when the reaction changed the character's pattern or requests.
int StepReaction(BattleObject* object);
void EndReaction(BattleObject* object);
// At the end of a frame entry: the next reaction level after a landing.
void ReactionVectorStep(BattleObject* object);
void WallBounceStep(BattleObject* object);

// Stores the reaction unless the stored one wins (duration and kind not above it).
void SetPendingReaction(BattleObject* object, const PendingReaction& reaction);
// A reaction of `kind` waiting to start (with its pattern, 0 for the kind's own), its
// duration left as it is.
void SetPendingReaction(BattleObject* object, int32_t kind, int32_t pattern);
void ClearPendingReaction(BattleObject* object);

// 1 for a basic pattern 1..9, 2 for a stored pending pattern, 0 otherwise.
int RecordCancelHistory(BattleObject* object);

// Forgets which objects were told about an endless request loop (a new battle).
void ResetRequestLoopLog();
