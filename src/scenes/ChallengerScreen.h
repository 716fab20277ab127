// The challenger screen: the five-second overlay that announces a second player joining a
// running arcade game. The battle, the next-stage map, the story scene and the winner demo
// start, step and draw it; its silhouettes are composed in a private queue of its own and
// rendered into a 640 x 480 picture.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

constexpr int kChallengerEmblemFrames = 40;
constexpr int kChallengerTiles = 24;
constexpr uint32_t kChallengerQueueBuckets = 10;
constexpr uint32_t kChallengerQueueCommands = 100;
constexpr float kChallengerScreenLength = 5.0f;  // seconds
constexpr int kChallengerSe = 153;
constexpr int kChallengerBgm = 81;
// Main-queue buckets, back to front.
constexpr uint32_t kChallengerBloomBucket = 786;
constexpr uint32_t kChallengerNoiseBucket = 787;
constexpr uint32_t kChallengerEmblemBucket = 788;
constexpr uint32_t kChallengerFlareBucket = 789;
constexpr uint32_t kChallengerCompositeBucket = 790;
constexpr uint32_t kChallengerTitleBucket = 791;

struct ChallengerGraphics {
  std::array<TextureHandle, kChallengerEmblemFrames> emblem{};
  int emblem_count = 0;  // frames 00.. found without a gap
  TextureHandle flare = nullptr;
  TextureHandle ripple = nullptr;
  std::array<TextureHandle, kChallengerTiles> silhouettes{};
  std::array<TextureHandle, 4> fonts{};
  std::array<TextureHandle, 2> lines{};
  std::array<TextureHandle, 4> titles{};
  TextureHandle noise = nullptr;
  GrpDrawQueue queue;  // created on the first load and kept
  TextureHandle composite = nullptr;  // the 640 x 480 target the queue is drawn into
};
extern ChallengerGraphics ChallengerPictures;

// The screen's clock and the values each phase derives from it.
struct ChallengerScreenState {
  uint32_t frame = 0;
  float clock = 0;  // frame / 60, in seconds
  // Phase starts, seconds.
  float emblem_start = 0.0f;
  float flare_start = 0.45f;
  float ripple_start = 0.5f;
  float noise_start = 0.7f;
  float title_start = 0.75f;
  float font_start = 1.0f;
  float emblem_frame = 0;
  float flare_scale = 0;
  float flare_alpha = 1.0f;
  float ripple = 0;
  float noise = 0;
  float title = 0;
  float font = 0;
  float background = 1.0f;  // brightness of the composite
  std::array<int32_t, kChallengerTiles> tile_order{};
};
extern ChallengerScreenState ChallengerScreen;

// Start-up and shut-down; loading releases what an earlier load made. 1 when the textures'
// folder gave at least one picture.
int LoadChallengerGraphics();
void ReleaseChallengerGraphics();

void InitChallengerScreen();
void UpdateChallengerScreen();
void DrawChallenger();
bool IsChallengerScreenOver();
