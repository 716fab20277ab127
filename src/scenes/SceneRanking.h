// The ranking scene: the score table's first place large with its character's portrait
// and places 2 to 10 along the rim of a big circle, over the select screen's backdrop in
// its reduced form. Opened from a menu to look at it, or after a game.
#pragma once

#include <cstdint>

#include "scenes/ScoreRanking.h"

// Set by whoever opens the scene: 1 from a menu, 0 after a game; and the scene it was
// opened from (the main menu is returned to, anything else goes to the opening).
extern uint32_t RankingViewMode;
extern uint32_t RankingReturnScene;
// Rankings ended inside the attract loop; the third ends the loop.
extern int32_t RankingDemoPassCount;

// What one run of the scene keeps; everything shown comes from the snapshot taken on entry.
struct RankingSceneState {
  ScoreRankingTable snapshot{};
  int32_t frame = 0;
  float time = 0.0f;  // seconds
  int32_t scroll = 0;  // never above 0
  uint32_t exit_flags = 0;
  bool wants_play = false;  // a player's credit input ended it
};
extern RankingSceneState RankingScene;

constexpr uint32_t kRankingExitAtOnce = 0x80000000u;
enum : int { kRankingStay = 0, kRankingLeave = 1, kRankingLeaveToPlay = 2 };

// The scene function of the dispatcher.
int SceneRankingProc();
// One frame: stay, leave, or leave because a player wants to play.
int RankingSceneStep();
// Releases what a running ranking holds (its pictures, targets and queues, the backdrop),
// as leaving it does; for an end inside the scene.
void ReleaseRankingScene();

// The name-plate cell of a character number, -1 for none.
int32_t RankingPlateOfCharacter(int64_t character);
// The style mark shown for a style number.
int32_t RankingStyleMark(uint32_t style);
