// Patterns, frames and requests of battle objects, the per-character step and the movement
// step: what every object plays from its hit-judgement data. The frame engine (patterns,
// frames, requests and the EF dispatcher) is here; the character step and the movement
// arrive with their own issue, until then a character only plays its frames.
#pragma once

#include <cstdint>

struct BattleObject;
struct VdxState;

// How a frame ends (its end type) and the flags of a jump.
constexpr uint8_t kEndOfPattern = 0;
constexpr uint8_t kEndNextFrame = 1;
constexpr uint8_t kEndJump = 2;
constexpr uint8_t kEndHold = 6;
constexpr uint8_t kEndFlagLoopExit = 2;
constexpr uint8_t kEndFlagJumpRelative = 4;
constexpr uint8_t kEndFlagExitRelative = 8;
struct VdxAttack;

// Fills the pattern, frame and image record pointers (empty when missing); run for every
// character in use at the start of each battle frame.
void ResolveFramePointers(BattleObject* object);
// Runs the EF list of the current frame once when it is pending (not while paused, for
// after-images or for thrown objects: the list then stays pending).
void RunFrameEffects(BattleObject* object);
// For effect objects, every frame: the continuous items (type 10002) of the current frame.
void RunContinuousEffects(BattleObject* object);
// Switches to the pattern written into the object's pattern field; does not enter the frame.
void SetPattern(BattleObject* object);
// Applies the current frame and runs its EF list; 1.
int EnterFrame(BattleObject* object);
// -1 while the frame has not run out, else 1.
int AdvanceFrame(BattleObject* object);
void SetFrame(BattleObject* object, uint32_t frame);
// 1 when the request was stored (higher priority than the pending one).
int RequestPattern(BattleObject* object, uint32_t pattern, int16_t priority, int allow_same);
// 0 when pattern and frame exist, -1 when data, pattern or frames are missing, -2 past the end.
int CheckPatternFrame(const BattleObject* object);
// The image number of the frame that the current frame's end leads to, into next_image.
void NextFrameImage(BattleObject* object);
// The image number of a frame of the object's data; 0 when missing.
int32_t FrameImageNumber(const BattleObject* object, uint32_t pattern, uint32_t frame);
// The frame's attack record when it has at least one attack box.
const VdxAttack* CurrentAttackData(const BattleObject* object);
// In a reaction of kind 5 on the ground: enters the frame and runs through the frames that
// end by "next frame" (at most as many steps as the pattern has frames). 1 when it entered
// the frames (the last one included), 0 when it left the frame to the caller to enter.
int SkipInstantFrames(BattleObject* object);
// The frame's movement and its priority mode (the movement step).
void ApplyFrameMovement(BattleObject* object);
void ApplyPriorityMode(BattleObject* object);
// The per-frame step of a character.
void StepCharacter(BattleObject* object);
// The position, velocity and gravity step.
void MoveObject(BattleObject* object);
bool HasPattern(const BattleObject* object, uint32_t pattern);
// The state of the object's current frame, or null (also for no object).
const VdxState* CurrentFrameState(const BattleObject* object);
// 1 when the current frame's state is a neutral (free) one.
bool IsNeutralState(const BattleObject* object);
// The state's control flags ("ASF1"; 0 without a state).
uint32_t StateControlFlags(const BattleObject* object);
// The stance of the object's current frame: 0 standing, 1 airborne, 2 crouching (standing
// without a frame state).
uint8_t CurrentStance(const BattleObject* object);
// 1 when the frame must not advance this step.
int FrameHoldCheck(const BattleObject* object);
int FrameHasCondition51(const BattleObject* object);
// The object itself, or for an owned effect object its owner.
BattleObject* GetRootOwner(BattleObject* object);
// A draw modulo n from random stream 2 (flag set) or the counted main stream.
int32_t RandomPick(int32_t use_stream2, int32_t n);

// Movement, walls and lookups.
// The x correction that keeps the object inside the stage limits after a move of dx.
int32_t WallLimit(const BattleObject* object, int32_t dx);
// 1 at or beyond the right wall, 2 at or beyond the left one, else 0.
int32_t WallSide(const BattleObject* object);
// Side 0 left, 1 right, 2 top, 3 bottom of the view, in world units.
int32_t ScreenEdge(int32_t side);
void SavePreviousPosition(BattleObject* object);
// The object's opponent, else the nearest one; the horizontal distance goes to *distance.
BattleObject* NearestTarget(BattleObject* object, int32_t* distance);
// The first object of the other side in throw range; null when none.
BattleObject* FindThrowTarget(BattleObject* thrower, int32_t mode, int32_t range,
                              int32_t height_low, int32_t height_span);
// The character step's reaction motion: reaction vector record n + 90.
void ApplyReactionVector(BattleObject* object, int32_t n);
// Asked by the command start and the move selection; they answer "nothing happened" until
// the character step lands.
// 1 when the pattern was already used in the character's current chain.
int TestCancelHistory(const BattleObject* object, uint32_t pattern);
// 1 when the character may walk or crouch from where it stands.
int CanWalkOrCrouch(const BattleObject* object);
// 1 when an attack of the other side threatens the character (it may guard).
int AttackNearby(const BattleObject* object);
