// The win screen after a match: a title card whose letters fade in and leave, a light and
// a flash column, the winner's picture and name plate, the quote band, a composite of waves
// and drifting particles drawn through a mask into a picture of its own, and then the
// winner's quote revealed a character every two frames while its voice plays.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

struct WinQuoteRecord;

constexpr char kWinGraphicsFolder[] = ".\\grp\\win_KV";
constexpr char kWinVoiceFolder[] = ".\\se\\windemo_se\\";
constexpr int32_t kWinMusic = 98;
constexpr int kWinParticles = 10;

enum : int32_t { kWinnerSide0 = 0, kWinnerSide1 = 1, kWinnerCpu = 2 };

struct WinParticle {
  float x = 0, y = 0, speed = 0, kind = 0;
};

struct WinScreenGraphics {
  TextureHandle font0 = nullptr, font1 = nullptr, light = nullptr, line = nullptr, player = nullptr,
                spell = nullptr, white = nullptr, band = nullptr, band_lines = nullptr;
  std::array<TextureHandle, 2> waves{};
  TextureHandle chara = nullptr, chara_red = nullptr, name = nullptr;
  GrpDrawQueue queue;              // created once, kept until ReleaseWinTarget
  TextureHandle target = nullptr;  // 640 x 480
};
extern WinScreenGraphics WinPictures;

struct WinScreenState {
  int32_t winner_kind = 0;
  int32_t winner_chara = 0;
  int32_t pose = 0;
  int32_t form = 0;  // 0 normal, 1 a draw
  uint32_t frames = 0;
  float seconds = 0;
  // Title, light, band, flash and picture.
  std::array<float, 5> start{};
  std::array<float, 5> clock{};
  uint32_t finished = 0;
  int32_t reveal = 0;  // the quote reveal counter
  uint32_t voice_started = 0;
  std::array<WinParticle, kWinParticles> particles{};
};
extern WinScreenState WinScreen;

enum : int { kWinClockTitle, kWinClockLight, kWinClockBand, kWinClockFlash, kWinClockPicture };

void LoadWinGraphics(int32_t form);
void ReleaseWinGraphics();
void ReleaseWinTarget();
void StepWinScreen();
void DrawWinScreen();
// 1 once every character of the quote has been drawn.
int DrawWinQuoteText(const WinQuoteRecord& record);
// The quote's display text and texture (the small glyph font).
void MakeWinQuoteTextures(const WinQuoteRecord& record);
void ReleaseWinQuoteTextures();
void PlayWinVoice(const WinQuoteRecord& record);

// The winner demo's quote: the winner's quotes loaded, the winner kind set, one picked
// (with the side's usage counters when a human side won) and its textures made. The
// quote index.
int32_t PrepareWinQuote();
// The winner kind, character and pose the win screen shows.
void SetWinScreenInfo(int32_t quote_index);
// One frame of the winner demo's picture for its kind (0 quote, 1 no quote, 2 nothing,
// 3 a draw) over the stage and the fading last battle frame. 0 while the quote is still
// being revealed, else 1.
int DrawWinnerDemo(int32_t kind, int32_t quote_index, bool animating);
