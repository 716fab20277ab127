// The stage background at run time: the animated objects of the stage program, their
// priority lists, the screen effect layer, the falling objects (or the generated room) and
// the blur pass. Presentation only: nothing of the simulation reads it, so it stays out of
// the battle state, and its randomness comes from the stage stream 0.
#pragma once

#include <array>
#include <cstdint>

struct GrpDrawQueue;

constexpr int kStageObjectCount = 2000;
constexpr int kStagePriorityLists = 300;
constexpr uint32_t kStageBucketBack = 10;
constexpr uint32_t kStageBucketBlur = 11;
constexpr uint32_t kStageBucketFrontOffScreen = 200;
constexpr uint32_t kStageBucketDropOffScreen = 255;
constexpr uint32_t kStageBucketScreenEffect = 266;
constexpr uint32_t kStageBucketDrop = 522;
constexpr uint32_t kStageBucketFront = 600;

struct StageObject {
  uint8_t state = 0;  // 0 free, 1 created, 2 running
  uint8_t definition = 0;
  uint8_t frame = 0;
  uint8_t next_frame = 0;
  uint8_t loops = 0;
  uint8_t commands_done = 0;
  uint8_t movement_set = 0;
  uint8_t front = 0;
  uint8_t smooth = 0;
  int16_t parallax = 256;
  int16_t priority = 0;
  int32_t x = 0, y = 0;
  int32_t vx = 0, vy = 0;
  int32_t ax = 0, ay = 0;
  uint32_t timer = 0;
};

struct DropObject {
  float x = 0, y = 0;
  int32_t pattern = 0;
  int32_t frame = 0;
  int32_t counter = 0;
  int32_t alpha = 255;
  int32_t angle = 0;
  float vx = 0, vy = 0;
  float ax = 0, ay = 0;
};

struct StageEffectState {
  int32_t blur_state = 0;  // 0, 1, 100 or 255
  float blur_value = 0.0f;
  float pulse = 0.0f;  // the blur power remembered from state 100
  float time = 0.0f;   // seconds, advanced on animated frames
  float light = 1.0f;  // 0..1, set by the screen effect layer
  uint32_t drawn_frames = 0;
  uint8_t off_screen = 0;  // the story scene draws the background into a target
  // The front-object fade as drawn: the frame effect sets FrontObjectFade's state, the
  // drawing moves its own level so that the simulation's record is never written here.
  uint32_t fade_state_seen = 0;
  uint8_t fade_running = 0;
  int32_t fade_level = 255;
};

extern std::array<StageObject, kStageObjectCount> StageObjects;
extern std::array<DropObject, 100> DropObjects;
extern StageEffectState StageEffect;

// Everything back to the state before an unpack.
void ResetStageRuntime();
// The per-battle reset: with a stage loaded, its objects and falling objects start again
// from their definitions and the stage's effect state is cleared.
void ResetStageObjects();
// At unpack: every definition with creation flag 0 takes the record of its number.
void CreateInitialStageObjects();
void SetUpDropObjects();

// The battle's per-frame entry (animate 1); returns 1.
int UpdateAndDrawBg(int32_t animate);
// Queues the screen effect layer, the objects and the falling objects.
void DrawBg(float front_alpha);
// Queues the blur pass when active; the cover ratio (0 without blur).
float DrawBgPointBlur();

// The steps of one animated frame, in their order.
void StepStageFrameTiming();
void StepStageMovement();
void StepStageCommands();
void StepStageConditions();
void StepDropObjects();
void StepStageBlur();

// Creates an object of the definition at a position (1/128 pixel); the record or null.
StageObject* CreateStageObject(int32_t definition, int32_t x, int32_t y);
// One drawn frame of the front-object fade: 6 levels up to 255 (the fade then ends) or down
// to 0 (where it holds).
void StepFrontFade();
// The room's tiles as queued: two 14 x 7 faces, one 14 x 9 and two 9 x 7 sides.
constexpr int kStageRoomTiles = 2 * 14 * 7 + 14 * 9 + 2 * 9 * 7;
// The strongest screen effect request: effect number (or -1) and its value.
int32_t SelectScreenEffect(int32_t* value);
