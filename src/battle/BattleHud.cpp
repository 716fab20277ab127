// The battle HUD's shown state, the training refills and the life, guard and circuit gauges.
#include "battle/BattleHud.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/Gauges.h"
#include "battle/GaugeGraphics.h"
#include "battle/HudCounters.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SideLookup.h"
#include "battle/SimMath.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "training/BattleMenuHooks.h"

// Turns the characters' battle values into gauge fractions once per frame and queues the pictures
// that show them. DrawBattleHud fixes the order: the refills change the characters,
// UpdateHudSideStates copies them into HudSideStates, StepHudSideStates eases the shown fractions
// towards the copied ones, and the draw functions read the records. A hit enters from outside that
// sequence through StartHudDamageFlash, which writes only the flash counter. In tag mode the
// circuit values come from the gauge owner, while life and guard come from the active member.
std::array<HudSideState, kHudSideStateCount> HudSideStates;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kLifeBarWidth = 212;
constexpr int kGuardBarWidth = 116;
constexpr int kCircuitBarWidth = 192;
// Also the divisor of the flash alpha in DrawHudLifeBars, so a fresh flash starts at the same
// strength whatever length is set here.
constexpr int32_t kDamageFlashFrames = 24;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// a / b within 0..1; 0 when b is 0.
float Fraction(float a, float b) { return b != 0.0f ? Clamp01(a / b) : 0.0f; }

bool InTrouble(const BattleObject& o) { return o.hit_stun != 0 || o.thrown != 0; }

// Counts every member in use, active or not, so a partner in hit stun also holds back the life
// refill of its team.
bool TeamInTrouble(uint8_t team) {
  for (const BattleChara& c : BattleCharas)
    if (c.in_use && c.object.team == team && InTrouble(c.object)) return true;
  return false;
}

// An unknown type gives 0, which stops RefillCircuit and makes Fraction show an empty gauge.
int32_t MagicCircuitMaxOf(const BattleObject& o) {
  const BattleTypeParam* p = GetBattleTypeParam(o.type_index);
  return p ? p->MagicCircuitMax : 0;
}

int32_t ScaleTrunc(int32_t value, double factor) {
  return TruncToInt32(static_cast<double>(value) * factor);
}

void RefillLife(BattleObject& o) {
  static constexpr double kLifeFactor[] = {1.0, 0.75, 0.5, 0.25};
  const uint32_t setting = TrainingSettings.LIFE;
  // Keeps the index inside the four-entry table; a higher setting leaves life as it is.
  if (setting > 3) return;
  const int32_t life = ScaleTrunc(BattleMaxVitality, kLifeFactor[setting]);
  o.life = life;
  // Both values are set together so that no red life is left over beyond the refilled bar.
  o.recoverable_life = life;
}

// Only lowers the gauge, and only in guard state 1. With a maximum of 8000 and setting 2 the limit
// is 4000: a gauge of 5000 drops to 4000, one of 3000 stays.
void LimitGuard(BattleObject& o) {
  const BattleTypeParam* p = GetBattleTypeParam(o.type_index);
  if (!p) return;
  int32_t g = TruncToInt32(static_cast<double>(p->GG_MaxVal));
  switch (TrainingSettings.GUARD_GAUGE) {
    case 1: g = ScaleTrunc(g, 0.75); break;
    case 2: g = ScaleTrunc(g, 0.5); break;
    case 3: g = ScaleTrunc(g, 0.25); break;
    case 4: g = 0; break;
    default: break;
  }
  const float limit = static_cast<float>(g);
  if (o.guard_state == 1 && o.guard_gauge > limit) o.guard_gauge = limit;
}

void RefillCircuit(BattleObject& o, bool busy) {
  BattleObject* owner = HudGaugeOwner(&o);
  const uint32_t setting = TrainingSettings.MAGIC_CIRCUIT;
  // Mode 5 is held only under setting 3. Under another setting it ends here with an empty gauge,
  // before the busy test, so the change takes effect during a combo too.
  if (owner->gauge_mode == 5 && setting != 3) {
    owner->gauge_mode = 0;
    owner->magic_circuit = 0;
    return;
  }
  if (owner->gauge_mode != 0 || busy) return;
  if (setting == 3) {
    owner->gauge_mode = 5;
    return;
  }
  // A maximum from the type file that is not positive refills nothing.
  const int32_t max = MagicCircuitMaxOf(*owner);
  if (max <= 0) return;
  if (setting == 1) {
    AddMagicCircuit(&o, max / 64, 0, 0);
  } else if (setting == 2 && owner->magic_circuit < max - 1) {
    // Setting 2 aims one below the maximum. With a maximum of 30000 the step is 468, but at 29900
    // only 99 is requested, which leads to 29999.
    AddMagicCircuit(&o, std::min(max / 64, WrapSub32(max - 1, owner->magic_circuit)), 0, 0);
  }
}

// Fraction of v in 0..1, for negative v too.
float Frac(float v) { return v - std::floor(v); }

}  // namespace

BattleObject* HudGaugeOwner(BattleObject* object) {
  // Partners share one gauge in tag mode. If the lookup finds no character, the object stands for
  // itself, so a valid argument never gives null.
  if (GameMode & kGameModeTagBit) {
    if (BattleObject* o = GetSideCharaObject(object->team, 0)) return o;
  }
  return object;
}

// Side 0 leaves to the left and side 1 to the right: a HudSlide of 0.5 gives -160 and 160.
int32_t HudSideSlide(int32_t side) { return TruncToInt32((side ? 320.0 : -320.0) * HudSlide); }

void ApproachValue(float* current, const float* target, float divisor, float min_step_down, float min_step_up) {
  if (divisor == 0.0f) divisor = 1.0f;
  const float gap = *target - *current;
  if (gap == 0.0f) return;
  const bool falling = gap < 0.0f;
  // With divisor 4 a gap of 0.4 moves by 0.1. A rising gap of 0.004 would move by 0.001, so the
  // minimum of 0.005 applies and the clamp below lands exactly on the target; without the minimum
  // the value would only creep closer.
  const float step = std::max(std::fabs(gap) / divisor, falling ? min_step_down : min_step_up);
  *current = falling ? std::max(*current - step, *target) : std::min(*current + step, *target);
}

void SetHudModeTimer(int32_t slot, int32_t timer, int32_t duration) {
  if (slot < 0 || slot >= kHudSideStateCount) return;
  HudSideState& h = HudSideStates[static_cast<size_t>(slot)];
  h.CircuitValue = timer;
  h.Circuit = Fraction(static_cast<float>(timer), static_cast<float>(duration));
}

void ApplyTrainingRefills() {
  if (GameMode != kGameModeTraining || BattlePaused || IsSlowFrameSkipped()) return;
  // Gathered over both teams before any refill, so one active character in trouble holds the
  // circuit refill of all of them. The life refill asks only about the character's own team.
  bool busy = false;
  for (const BattleChara& c : BattleCharas)
    if (c.in_use && IsActiveMember(&c.object) && InTrouble(c.object)) busy = true;
  for (BattleChara& c : BattleCharas) {
    if (!c.in_use || !IsActiveMember(&c.object)) continue;
    BattleObject& o = c.object;
    if (!TeamInTrouble(o.team)) RefillLife(o);
    LimitGuard(o);
    // The circuit is refilled only while the HUD stands fully in place.
    if (HudSlide == 0.0f) RefillCircuit(o, busy);
  }
}

void UpdateHudSideStates() {
  for (int k = 0; k < kHudSideStateCount; ++k) {
    BattleChara& chara = BattleCharas[static_cast<size_t>(k)];
    // A slot that is not in use keeps the values of its last update.
    if (!chara.in_use) continue;
    BattleObject* c = &chara.object;
    // The record follows the member in play: an inactive character's slot takes life, guard and
    // type from its teammate. The palette below still belongs to slot k.
    if (c->teammate && !IsActiveMember(c)) c = c->teammate;
    const BattleObject* g = HudGaugeOwner(c);
    HudSideState& h = HudSideStates[static_cast<size_t>(k)];
    h.MaxLife = BattleMaxVitality;
    const float max_life = static_cast<float>(h.MaxLife);
    h.Life = Fraction(static_cast<float>(c->life), max_life);
    // Held while the team is in a combo, so the damage bar marks the life before it. If hits take
    // life from 0.8 to 0.5, DamageLife stays at 0.8 until the team is free.
    if (IsTeamFree(k)) h.DamageLife = h.Life;
    h.RedLife = Fraction(static_cast<float>(c->recoverable_life), max_life);
    h.GuardState = static_cast<int32_t>(c->guard_state);
    const BattleTypeParam* p = GetBattleTypeParam(c->type_index);
    // A missing type and a zero maximum both read as an empty gauge, which also avoids the
    // division by zero.
    h.Guard = p && p->GG_MaxVal != 0.0f ? c->guard_gauge / p->GG_MaxVal : 0.0f;
    h.GuardQuality = p && p->GQ_MaxVal != 0.0f ? c->guard_quality / p->GQ_MaxVal : 0.0f;
    h.Palette = static_cast<int32_t>(g_PlayerSetup[static_cast<size_t>(k)].palette);
    h.TypeIndex = c->type_index;
    h.GaugeMode = g->gauge_mode;
    h.OrnamentFlag = c->ornament_state & 1;
    h.LockActive = StockReady(g);
    // A ready stock comes first, then the normal gauge of mode 0, and last the timer of a special
    // mode. The later branches are not reached while the stock is ready.
    if (h.LockActive) {
      h.CircuitValue = g->stock_word;
      h.Circuit = Fraction(static_cast<float>(g->stock_word), static_cast<float>(g->stock_reserve));
    } else if (g->gauge_mode == 0) {
      h.CircuitValue = g->magic_circuit;
      h.Circuit = Fraction(static_cast<float>(g->magic_circuit), static_cast<float>(MagicCircuitMaxOf(*g)));
    } else if (g->mode_length != 0) {
      // A timed mode shows its timer against its length, so 300 of 600 fills half the bar.
      SetHudModeTimer(k, g->gauge_mode_timer, g->mode_length);
    } else {
      SetHudModeTimer(k, 0, 0);
    }
  }
}

void StepHudSideStates() {
  for (HudSideState& h : HudSideStates) {
    // The bars keep easing during a pause. On the 212-pixel life bar the rising minimum of 0.005
    // is about one pixel per frame.
    ApproachValue(&h.LifeShown, &h.Life, 4, 0.002f, 0.005f);
    ApproachValue(&h.RedLifeShown, &h.RedLife, 4, 0.002f, 0.005f);
    ApproachValue(&h.DamageLifeShown, &h.DamageLife, 4, 0.002f, 0.005f);
    ApproachValue(&h.CircuitShown, &h.Circuit, 4, 0.002f, 0.005f);
    // The flash is battle state: a pause holds it, so that a paused match and its replay,
    // which has no pause, agree.
    if (!BattlePaused) {
      // The ornament turns faster with more life: 1.5 degrees per frame at full life, a whole turn
      // in 240 frames. As the step never exceeds 1.5, one subtraction keeps the angle below 360.
      h.OrnamentAngle += h.Life * 1.5f;
      if (h.OrnamentAngle >= 360.0f) h.OrnamentAngle -= 360.0f;
      // Rises from 0 to 1 in about 30 frames once the flag is set; clearing the flag stops the
      // rise but does not undo it.
      if (h.OrnamentFlag) h.OrnamentFade = std::min(h.OrnamentFade + 1.0f / 30.0f, 1.0f);
      if (h.FlashCount > 0) --h.FlashCount;
    }
  }
}

// The bars are anchored at their inner ends, 47 pixels either side of the middle at 320. A width
// of 106 covers 167 to 273 on side 0 and 367 to 473 on side 1, so both empty towards the middle.
void DrawHudLifeBars(int32_t side) {
  if (side < 0 || side > 1) return;
  const HudSideState& h = HudSideStates[static_cast<size_t>(side)];
  TextureHandle sheet = GaugeSheet(0);
  const int d = HudSideSlide(side);
  // The flash alpha falls with the counter: 200 at 24 frames, 100 at 12 and 0 at the end.
  const int a = std::clamp(h.FlashCount * 200 / kDamageFlashFrames, 0, 255);
  const int w = TruncToInt32(kLifeBarWidth * static_cast<double>(h.LifeShown));
  const int dw = TruncToInt32(kLifeBarWidth * static_cast<double>(h.DamageLifeShown));
  const int r = TruncToInt32(kLifeBarWidth * static_cast<double>(h.RedLifeShown));
  const uint32_t flash = static_cast<uint32_t>(a) << 24;
  if (side == 0) {
    // The life picture squeezes its whole 212-pixel source into w, while the red-life picture
    // further down crops r pixels of its source and keeps their scale.
    GameDrawPicture(sheet, 273 + d - w, 40, w, 10, 0, 374, kLifeBarWidth, 10, kWhite, 0, kHudLayerFrames);
    GameDrawColorRect(273 + d - dw, 40, dw, 10, flash | 0xDCDCDC, kHudLayerFrames);
    GameDrawColorRect(273 + d - dw, 40, dw, 10, 0x80C89664, kHudLayerFrames);
    GameDrawPicture(sheet, 273 + d - r, 40, r, 10, kLifeBarWidth - r, 390, r, 10, 0xFFDCDCDC, 0, kHudLayerFrames);
    GameDrawPicture(sheet, d, 18, 320, 96, 0, 0, 320, 96, kWhite, 0, kHudLayerFrames);
  } else {
    GameDrawPicture(sheet, 367 + d, 40, w, 10, 0, 406, kLifeBarWidth, 10, kWhite, 0, kHudLayerFrames);
    GameDrawColorRect(367 + d, 40, dw, 10, flash | 0xC8C8C8, kHudLayerFrames);
    GameDrawColorRect(367 + d, 40, dw, 10, 0x80C89664, kHudLayerFrames);
    GameDrawPicture(sheet, 367 + d, 40, r, 10, 0, 422, r, 10, 0xFFDCDCDC, 0, kHudLayerFrames);
    GameDrawPicture(sheet, 320 + d, 18, 320, 96, 0, 96, 320, 96, kWhite, 0, kHudLayerFrames);
  }
  const ScopedFilterMode linear(kFilterLinear);
  // The ornament grows as it fades: at a fade of 0.5 it is 120 pixels wide with alpha 90, at 1 it
  // is 160 wide and invisible.
  const float n = static_cast<float>(TruncToInt32(80.0 + 80.0 * static_cast<double>(h.OrnamentFade)));
  const uint32_t alpha = static_cast<uint32_t>(TruncToInt32((1.0 - static_cast<double>(h.OrnamentFade)) * 180.0));
  GameDrawTurnedPicture(GaugeSheet(8), static_cast<float>((side ? 588 : 51) + d), 85, n, n, 112, 80, 80, 80,
                        side ? 180.0f : 0.0f, h.OrnamentAngle, (alpha << 24) | 0xFFFFFF, kHudLayerOrnament);
}

void DrawHudGuardGauge(int32_t side) {
  if (side < 0 || side > 1) return;
  const HudSideState& h = HudSideStates[static_cast<size_t>(side)];
  TextureHandle sheet = GaugeSheet(0);
  const int d = HudSideSlide(side);
  const int w = TruncToInt32(kGuardBarWidth * static_cast<double>(h.Guard));
  const bool broken = h.GuardState == 2;
  // The alpha byte is forced to opaque after the mix, so GuardQuality changes only the hue. A
  // broken guard is grey whatever its quality.
  const uint32_t colour =
      broken ? 0xFF767676 : (0xFF000000 | (LerpColor(0xFF00BEE6, 0xFFE60A0A, h.GuardQuality) & 0xFFFFFF));
  if (side == 0) {
    if (broken) GameDrawPicture(sheet, 144 + d, 57, 144, 24, 0, 344, 144, 24, kWhite, 0, kHudLayerGauges);
    // The source window is cropped from its right edge at 436, so the fill keeps its scale: a
    // width of 58 reads from 378.
    GameDrawPicture(sheet, 273 + d - w, 57, w, 24, 436 - w, 72, w, 24, colour, 0, kHudLayerGauges);
  } else {
    if (broken) GameDrawPicture(sheet, 352 + d, 57, 144, 24, 144, 344, 144, 24, kWhite, 0, kHudLayerGauges);
    GameDrawPicture(sheet, 367 + d, 57, w, 24, 320, 104, w, 24, colour, 0, kHudLayerGauges);
  }
}

void DrawHudCircuitGauge(int32_t side) {
  if (side < 0 || side > 1) return;
  const HudSideState& h = HudSideStates[static_cast<size_t>(side)];
  // This gauge leaves downwards, unlike the life and guard gauges, which slide sideways.
  const int e = TruncToInt32(96.0 * HudSlide);
  const bool wide_type = h.TypeIndex == 2 || h.TypeIndex == 8;
  TextureHandle sheet = GaugeSheet(wide_type ? 9 : 0);
  const int x0 = side ? 424 : 100;

  float f = h.CircuitShown;
  int level = -2;
  uint32_t colour = 0;
  int label = -1;
  switch (h.GaugeMode) {
    case 1: colour = 0xFF5A5AE6, label = 1; break;
    case 2: colour = 0xFFFAA000, label = 0; break;
    case 3: colour = 0xFFB4B4B4, label = 2; break;
    case 5: f = 1.0f, level = 2, colour = 0xFF3296FF, label = 4; break;
    default: {
      // The types on the other sheet have later level limits. A fraction of 0.7 is level 3 for the
      // usual types but level 2 for these.
      const float first = wide_type ? 0.5f : 1.0f / 3.0f, second = wide_type ? 0.75f : 2.0f / 3.0f;
      level = f < first ? 1 : (f < second ? 2 : 3);
      static constexpr uint32_t kLevelColour[] = {0xFFC80000, 0xFFC8C800, 0xFF00C800};
      colour = kLevelColour[level - 1];
      break;
    }
  }
  // Placed after the switch so that a ready stock replaces the colour, level and label of whatever
  // mode was chosen.
  if (h.LockActive) level = 0, colour = 0xFFBE64C8, label = 3;

  if (label >= 0) {
    // The label alternates every three simulated frames: plain in frames 0 to 2, lit in 3 to 5.
    // The stock's label does not blink.
    const bool lit = !h.LockActive && (SimulatedFrameCount / 3) % 2 == 1;
    GameDrawPicture(GaugeSheet(2), x0, 450 + e, 128, 24, 0, 24 * label, 128, 24, kWhite, lit ? 0x808080 : 0,
                    kHudLayerLabels);
  } else {
    DrawTenthsNumber(side ? 434 : 118, 446 + e, h.CircuitValue / 10, kHudLayerLabels);
  }

  if (side == 0) {
    GameDrawPicture(sheet, 0, 434 + e, 240, 48, 0, 192, 240, 48, kWhite, 0, kHudLayerFrames);
    if (h.LockActive) GameDrawPicture(sheet, 16, 434 + e, 224, 32, 0, 304, 224, 32, kWhite, 0, kHudLayerGauges);
  } else {
    GameDrawPicture(sheet, 400, 434 + e, 240, 48, 0, 256, 240, 48, kWhite, 0, kHudLayerFrames);
    if (h.LockActive) GameDrawPicture(sheet, 400, 434 + e, 224, 32, 224, 304, 224, 32, kWhite, 0, kHudLayerGauges);
  }

  const int w = TruncToInt32(kCircuitBarWidth * static_cast<double>(f));
  // Must come before the sheet is dereferenced and before an effect is queued, as this return
  // skips the call at the end that clears the effect.
  if (w <= 0 || !HandleTexture(sheet)) return;
  const float sheet_width = static_cast<float>((*sheet)->desc.width);
  if (CDxEffTag* tag = QueueEffectByName("TecMagicCircuitDraw")) {
    const float m = static_cast<float>(level != 0 ? level : 2) * (side ? -1.0f : 1.0f);
    // The phase runs at a speed set by the level and in opposite directions on the two sides. At
    // frame 30 and level 1 side 0 gets 0.3, and side 1 gets -0.3, which Frac turns into 0.7.
    const float value = Frac(static_cast<float>(SceneFrameCounter) * 0.01f * m);
    const float dim = level == 0 ? 0.1f : 1.0f;
    // The effect takes these in texture units: on a sheet 512 wide the bar's 192 pixels are 0.375
    // and the start at 224 is 0.4375.
    const float width = static_cast<float>(kCircuitBarWidth) / sheet_width;
    const float su = 224.0f / sheet_width;
    CreateEffParam(tag, "fValue", &value, sizeof value, kEffectParamData);
    CreateEffParam(tag, "fColor", &dim, sizeof dim, kEffectParamData);
    CreateEffParam(tag, "fWidth", &width, sizeof width, kEffectParamData);
    CreateEffParam(tag, "fSU", &su, sizeof su, kEffectParamData);
  }
  if (side == 0)
    GameDrawPicture(sheet, 135, 440 + e, w, 32, 224, 374, w, 32, colour, 0, kHudLayerGauges);
  else
    GameDrawPicture(sheet, 629 - w, 440 + e, w, 32, 416 - w, 406, w, 32, colour, 0, kHudLayerGauges);
  // Ends the effect's use after the one bar picture, so the pictures queued next are drawn without
  // it.
  QueueEffectInstance(nullptr);
}

void DrawBattleHud() {
  ApplyTrainingRefills();
  // Runs after the refills, so refilled values reach the records in the same frame, and before the
  // step, which needs the new targets.
  UpdateHudSideStates();
  StepHudSideStates();
  // Only the two sides' own records are drawn; the partners' records are kept all the same.
  for (int32_t side = 0; side < 2; ++side) {
    DrawHudLifeBars(side);
    DrawHudGuardGauge(side);
    DrawHudCircuitGauge(side);
    DrawHudSideIcons(side);
  }
  for (int32_t side = 0; side < 2; ++side) {
    DrawHudWinMarks(side);
    DrawHudCharaCountersOf(side);
    DrawHudWinText(side);
  }
  DrawHudTimer();
}

// Slots 2 and 3 map to records 0 and 1. A further hit restarts the count at 24 instead of adding
// to it. The victim must not be null.
void StartHudDamageFlash(const BattleObject* victim) {
  // The side's own record is the one its life bar draws, whichever member was hit.
  HudSideStates[victim->slot & 1u].FlashCount = kDamageFlashFrames;
}
