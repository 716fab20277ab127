// The stage background of the battle: the current stage, its per-frame animation and drawing,
// and the stage words the battle reads. The list, the data files and the runtime have their
// own headers, included here for the callers of the whole stage.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct CurrentStageRecord {
  int32_t index = -1;
  std::string name;
  void* data = nullptr;  // the raw file, malloc'd; freed once unpacked
  uint32_t size = 0;
  uint8_t loaded = 0;
};
extern CurrentStageRecord CurrentStage;
// Index -1, empty name, data freed, loaded flag clear.
void ResetCurrentStage();

// Cleared by the battle's drawing every frame before the background runs.
extern uint32_t BgDrawWord;
// The background-stop timer: while nonzero the stage objects stand still. Counted down by
// the battle clocks; the white-out sets it.
extern uint32_t StageEffectCounter;
// Nonzero: the super-move cut-in draws in front.
extern uint32_t StageCutInFront;

// A front-object fade started by a frame effect: state 0 none, 1 held, 2 fading in, 3 fading
// out; level 0..255.
struct FrontObjectFadeRecord {
  uint32_t state = 0;
  int32_t level = 0;
};
extern FrontObjectFadeRecord FrontObjectFade;

// Five request sources of screen effects, each 64 levels then 64 values; the stage applies
// the strongest request each frame.
constexpr int kScreenEffectSources = 5;
constexpr int kScreenEffectLevels = 64;
struct ScreenEffectSource {
  std::array<int32_t, kScreenEffectLevels> levels{};
  std::array<int32_t, kScreenEffectLevels> values{};
};
extern std::array<ScreenEffectSource, kScreenEffectSources> ScreenEffectRequests;

template <class V>
void VisitFields(V& v, FrontObjectFadeRecord& r) {
  v("state", r.state);
  v("level", r.level);
}
template <class V>
void VisitFields(V& v, ScreenEffectSource& r) {
  v("levels", r.levels);
  v("values", r.values);
}

#include "battle/BattleStageData.h"     // IWYU pragma: export
#include "battle/BattleStageList.h"     // IWYU pragma: export
#include "battle/BattleStageRuntime.h"  // IWYU pragma: export
