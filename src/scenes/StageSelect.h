// The stage chooser over the select screen: a scrolling list of stage names with a view of
// the stage under the cursor; the chosen stage is the next battle's (0 draws one at random).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Quillkit/D3D_Tools.h"

constexpr int32_t kStageSelectCount = 100;

struct StagePictures {
  TextureHandle jp = nullptr;
  TextureHandle en = nullptr;
  TextureHandle view = nullptr;
};

struct StageSelectState {
  std::vector<StagePictures> pictures;  // index = stage number
  float hide = 1.0f;
  float scroll = 0.0f;
  int32_t previous = 0;
};
extern StageSelectState StageSelect;

// Stage 0 always; another stage when the stage list holds it and the mode does not exclude it.
bool IsStageSelectable(int32_t stage);
int32_t StepStageCursor(int32_t stage, int32_t delta);
void LoadStageSelect();
void ReleaseStageSelect();
// At the scene's start: hidden, at rest, the previous stage the current one.
void InitStageSelect();
// 255 decided, -1 cancelled, 0 nothing.
int32_t StepStageSelect();
void DrawStageSelect(bool shown);
