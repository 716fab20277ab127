// Scene 2, the title: the title movie with two logo layers over it, the sound silenced, a
// blinking press prompt; the first player who presses (and may join) starts an arcade game
// through the main menu, and a long idle time after the movie starts the demo battle.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "media/MovieTexture.h"

constexpr char kTitleMoviePath[] = ".\\dat\\dat_m_ttl.d";
constexpr char kTitleLogoFormat[] = ".\\grp\\title_KV\\title_mainlogo%02d";
constexpr float kTitleIntroSkipSeconds = 13.5f;
constexpr int32_t kTitleIdleFramesToDemo = 2400;
constexpr int32_t kTitleFadeFrames = 16;
constexpr uint32_t kTitleLogoBucket = 10;
constexpr uint32_t kTitleMovieBucket = 1;
constexpr uint32_t kTitleFadeBucket = 511;

// Modes of the title.
enum : int32_t { kTitleWaiting = 0, kTitleEntered = 254, kTitleClosing = 65535 };

// Result codes of the state machine: 1 stay, 240..255 leave.
enum : int32_t {
  kTitleStay = 1,
  kTitleResultExit = 240,
  kTitleResultNetVS = 249,
  kTitleResultRanking = 250,
  kTitleResultProcTest = 251,
  kTitleResultOption = 252,
  kTitleResultDemo = 253,
  kTitleResultVSScreen = 254,
  kTitleResultStart = 255,
};

// One entry of the press list: where its line stands, its id and its label.
struct TitlePressEntry {
  int32_t x;
  int32_t y_or_step;
  int32_t id;
  const char* label;
};

struct TitlePressList {
  const TitlePressEntry* entries = nullptr;
  int32_t count = 0;
  int32_t cursor = 0;  // nothing moves it: a press acts on the first entry
  int32_t frames = 0;
};

struct TitleStateRecord {
  int32_t fade_counter = 0;
  int32_t pending_result = -1;
  MovieTexturePair movie;
  TitlePressList press_list;
  int32_t idle_counter = 0;
  int32_t mode = kTitleWaiting;
  std::array<TextureHandle, 2> logos{};
};
extern TitleStateRecord TitleState;

// Set to 1 by the scenes that come back to the title and want its movie past the intro.
extern uint32_t TitleJumpRequest;

// The record cleared, the press list on its table with the cursor on the first entry.
void InitMainMenuList();
int SceneTitleProc();
int32_t TitleStateMachine();
void TitleResultToScene(int32_t code);

// When the movie player exists, seeks it to `seconds` with the stopped-picture cue.
void PlayTitleMovieAt(float seconds);
