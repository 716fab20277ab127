// The battle HUD: the shown state of the four battle slots, the training refills that run
// before it is drawn, and the life, red-life, damage, guard and magic-circuit gauges. The
// faces, counters and timer are in HudCounters.h. Everything is queued on the 2D draw queue
// in game layers 448 to 460 (buckets 704 to 716) from the gauge sheets.
//
// DrawBattleHud runs in every battle frame, with or without a picture: its refills and its
// shown values are battle state, and the hasher and snapshot see them.
#pragma once

#include <array>
#include <cstdint>

struct BattleObject;

constexpr int kHudSideStateCount = 4;

// Game layers of the HUD (bucket = layer + 256).
constexpr int kHudLayerOrnament = 448;  // 704
constexpr int kHudLayerFaces = 449;     // 705
constexpr int kHudLayerFrames = 450;    // 706
constexpr int kHudLayerGauges = 451;    // 707
constexpr int kHudLayerLabels = 455;    // 711
constexpr int kHudLayerMarks = 460;     // 716

struct HudSideState {
  int32_t MaxLife = 0;
  float Life = 0;  // life / MaxLife, 0..1
  float LifeShown = 0;
  float spare0 = 0;
  float RedLife = 0;  // recoverable life / MaxLife, 0..1
  float RedLifeShown = 0;
  int32_t FlashCount = 0;  // set by a hit, counted down each frame
  float DamageLife = 0;    // follows Life only once the side's combo is over
  float DamageLifeShown = 0;
  int32_t GuardState = 0;  // 2 guard broken
  float Guard = 0;         // guard gauge / GG_MaxVal
  float GuardQuality = 0;  // guard quality / GQ_MaxVal
  int32_t GaugeMode = 0;   // of the gauge owner
  float Circuit = 0;       // 0..1
  float CircuitShown = 0;
  int32_t CircuitValue = 0;
  int32_t spare1 = 0;
  int32_t TypeIndex = 0;
  int32_t Palette = 0;
  float OrnamentAngle = 0;  // degrees
  int32_t OrnamentFlag = 0;
  float OrnamentFade = 0;  // 0..1
  int32_t LockActive = 0;  // 1 while the gauge owner's stock is ready
};
extern std::array<HudSideState, kHudSideStateCount> HudSideStates;

template <class V>
void VisitFields(V& v, HudSideState& h) {
  v("MaxLife", h.MaxLife);
  v("Life", h.Life);
  v("LifeShown", h.LifeShown);
  v("spare0", h.spare0);
  v("RedLife", h.RedLife);
  v("RedLifeShown", h.RedLifeShown);
  v("FlashCount", h.FlashCount);
  v("DamageLife", h.DamageLife);
  v("DamageLifeShown", h.DamageLifeShown);
  v("GuardState", h.GuardState);
  v("Guard", h.Guard);
  v("GuardQuality", h.GuardQuality);
  v("GaugeMode", h.GaugeMode);
  v("Circuit", h.Circuit);
  v("CircuitShown", h.CircuitShown);
  v("CircuitValue", h.CircuitValue);
  v("spare1", h.spare1);
  v("TypeIndex", h.TypeIndex);
  v("Palette", h.Palette);
  v("OrnamentAngle", h.OrnamentAngle);
  v("OrnamentFlag", h.OrnamentFlag);
  v("OrnamentFade", h.OrnamentFade);
  v("LockActive", h.LockActive);
}

// The whole HUD of one battle frame: refills, shown values, then the drawing.
void DrawBattleHud();
// A hit on the victim flashes its side's life bar for 24 frames.
void StartHudDamageFlash(const BattleObject* victim);
// Moves *current toward *target by max(|gap| / divisor, the minimum step of the direction),
// never past the target; a divisor of 0 counts as 1.
void ApproachValue(float* current, const float* target, float divisor, float min_step_down, float min_step_up);
// CircuitValue = timer; Circuit = timer / duration within 0..1, 0 for a duration of 0.
void SetHudModeTimer(int32_t slot, int32_t timer, int32_t duration);
// Training only, on unpaused frames that slow motion does not skip: life, guard limit and
// circuit by the training settings.
void ApplyTrainingRefills();
// Copies the shown values from the characters into the slots' records.
void UpdateHudSideStates();
// The per-frame animation of the four records.
void StepHudSideStates();
void DrawHudLifeBars(int32_t side);
void DrawHudGuardGauge(int32_t side);
void DrawHudCircuitGauge(int32_t side);
// The character whose gauges the object's gauge shows: in tag mode the team's in-use
// character, otherwise the object itself.
BattleObject* HudGaugeOwner(BattleObject* object);
// The horizontal slide of a side out of the screen: trunc(∓320 × HudSlide).
int32_t HudSideSlide(int32_t side);
