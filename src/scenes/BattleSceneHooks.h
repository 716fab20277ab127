// What the battle uses of the scenes and game modes: the battle start of a mode, the story
// scripts around a battle, the words the after-battle decision hands to the ranking scene,
// and the story overrides of the battle.
// The scenes arrive with their own issues; until then these report that nothing happened.
#pragma once

#include <array>
#include <cstdint>

// The story loaders and the interpreter that scripted rounds run.
#include "scenes/SceneStory.h"

// Sets the CPU recovery modes of a game mode's battle.
void StartGameModeBattle();

// Words the after-battle decision sets before it switches scene.
extern uint32_t RankingSourceFlag;
extern uint32_t BattleEventNumber;
extern uint32_t ArcadeEventFlag;
extern uint32_t MenuPlayerIndex;
// Set while the arcade game admits no challenger.
extern uint8_t ArcadeBlockFlag;

// What story scripts set for the battle.
struct StoryBattleOverridesRecord {
  int32_t camera_height = 0;  // nonzero overrides the camera height
  uint8_t draw_battle = 1;  // cleared by scripts that hide the battle
  uint8_t draw_effects = 1;  // cleared by scripts that hide the battle's effects
};
extern StoryBattleOverridesRecord StoryBattleOverrides;
template <class V>
void VisitFields(V& v, StoryBattleOverridesRecord& r) {
  v("camera_height", r.camera_height);
  v("draw_battle", r.draw_battle);
  v("draw_effects", r.draw_effects);
}
// One flag per character slot, set by the story script player; 0 draws no sprite.
extern std::array<uint8_t, 4> StoryCharaVisible;
