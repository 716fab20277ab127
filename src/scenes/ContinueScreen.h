// The continue and game-over screen the winner demo runs after an arcade loss: a count from
// 10 down to 0 during which the player may continue, then the game-over picture.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kContinueCrackPictures = 6;
constexpr int kContinueBreakFrames = 10;
constexpr int32_t kContinueCountFull = 1000;
constexpr int32_t kContinueSkipBelow = 800;  // no skip at or above
constexpr int32_t kContinueJoinBelow = 970;  // no join or skip at or above
constexpr int kContinueBgm = 82;
constexpr int kGameOverBgm = 83;
constexpr int kGameOverSe = 154;
// The winner demo's input word.
constexpr uint32_t kContinueInputStart = 0x80000000u;  // start: join
constexpr uint32_t kContinueInputDecide = 1;           // decide: skip a second

enum : int32_t {
  kContinueStateIntro = 0,
  kContinueStateCounting = 1,
  kContinueStateEnterGameOver = 2,
  kContinueStateGameOver = 3,
};

struct ContinueGraphics {
  TextureHandle digits = nullptr;
  std::array<TextureHandle, kContinueCrackPictures> cracks{};
  TextureHandle line = nullptr;
  TextureHandle logo = nullptr;
  TextureHandle noise = nullptr;
  std::array<TextureHandle, kContinueBreakFrames> breaks{};
  TextureHandle crimson = nullptr;
  TextureHandle gameover_logo = nullptr;
  TextureHandle gameover_line = nullptr;
};
extern ContinueGraphics ContinuePictures;

struct ContinueScreenState {
  uint32_t frame = 0;
  float clock = 0;  // frame / 60
  int32_t count = kContinueCountFull;  // 1000 = 10.00 s left
  int32_t skip = 0;
  uint32_t saved_frame = 0;  // where a continue decision restarts the count
  int32_t state = kContinueStateIntro;
  float gameover_clock = 0;
  float gameover = 0;  // above 0 once game over shows
  uint8_t music_pending = 1;
  uint8_t continue_shown = 1;
  uint8_t joined = 0;
  // Set by the winner demo before each update; the decision is cleared by every update.
  uint8_t continue_decided = 0;
  uint32_t input_word = 0;
};
extern ContinueScreenState ContinueScreen;

int LoadContinueGraphics();
void ReleaseContinueGraphics();

// Mode 2 starts at the game over itself (state 2 on the next update).
void InitContinueScreen(int mode = 0);
void UpdateContinueScreen();
void DrawContinueScreen();
