// The system frame effects (EF type 6): screen shake, super stops, timers and flags, facing
// and velocity, aiming, placement, scale and rotation, life and gauges, partner calls, and
// the battle-wide words they set.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/Vdx6Files.h"

struct BattleObject;

// One 32-bit flag word per side.
extern std::array<uint32_t, 2> SideFlags;
// Set by a super stop: every object runs through it.
extern uint8_t SuperStopRunAll;
// The battle's light mode and the stage darkening it sets.
extern int32_t BattleLightMode;
extern uint8_t StageDarkening;

// A tint over the drawn colours of characters and effects, fading in over its frames.
constexpr int32_t kScreenTintFadeFrames = 16;
struct ScreenTintState {
  uint8_t on = 0;
  uint8_t red = 0, green = 0, blue = 0;
  float strength = 0.0f;
  int32_t fade = 0;  // frames since it was started, up to the fade length
};
extern ScreenTintState ScreenTint;

template <class V>
void VisitFields(V& v, ScreenTintState& t) {
  v("on", t.on);
  v("red", t.red);
  v("green", t.green);
  v("blue", t.blue);
  v("strength", t.strength);
  v("fade", t.fade);
}

// Dispatches on the sub-type (word 1); sub-types without a rule do nothing.
void SystemEffect(const VdxEffect* item, BattleObject* object);
// One frame of the tint's fade.
void StepScreenTint();
// A colour (0xAARRGGBB) with the tint applied.
uint32_t ApplyScreenTint(uint32_t colour);
// The words above back to their program-start values.
void ClearSystemEffectState();
