// Scene 9, a story script played full screen; the loaders that pick the local character's
// script and switch to it; scene 4, which plays the local character's ending. When a script
// ends, the kind of script that ran chooses the next scene. A second player, or in matching
// mode an arriving network opponent, may interrupt the story.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/SceneManager.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryScript.h"

// The kind of script scene 9 plays.
enum : uint32_t {
  kStoryKindNone = 0,
  kStoryKindEnding = 1,
  kStoryKindBattle = 10,
  kStoryKindOpening = 255,
};
extern uint32_t StoryKind;

// Each returns 1 when the script was loaded, else 0.
int LoadStoryStartScript();
int LoadStoryBattleScript();
int LoadStoryEndingScript();
// Scene 4: plays the local character's ending.
int SceneStoryEndingProc();

// The scene's steps.
StoryInput ReadStoryInput();
// 1 when the story is over (a scene may have been chosen), 0 while it goes on.
int ChooseStorySceneExit(uint32_t result);
// Safe to repeat: a second run finds no script and no voice.
void LeaveStoryScene();
void FinishStoryFrame(int exited, const StoryInput& input, bool changed);
void CheckStoryInterrupt();
void RunStoryInterrupt(bool changed);
// The script file of the local side's character: "%s%s_start.txt" and its kin; `ex` picks
// the Ex form. Empty name for a character not in the list.
void BuildStoryScriptPath(char* out, size_t size, const char* suffix, bool ex);

class CSceneStory : public CSceneProcessBase {
 public:
  int Process() override;
  void Update() override;
};
extern CSceneStory SceneStory;  // 9
