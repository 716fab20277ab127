// Scene 3, the opening: two full-screen logos, each faded in and out, then the opening
// movie, then the title. A button or a coin skips to the title past its movie intro.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "media/MovieTexture.h"

constexpr char kOpeningMoviePath[] = ".\\Movie\\TVOS_OP.mpeg";
constexpr int32_t kOpeningFirstLogoFrames = 420;
constexpr int32_t kOpeningLogoFrames = 240;
constexpr int32_t kOpeningFadeFrames = 60;
constexpr uint32_t kOpeningMovieBucket = 0;
constexpr uint32_t kOpeningLogoBucket = 256;
constexpr uint32_t kOpeningFadeBucket = 266;

// Steps: 1 or 2 the logos, 5 the movie.
enum : int32_t { kOpeningLogos = 1, kOpeningMovie = 5 };

struct OpeningStateRecord {
  int32_t step = 0;
  int32_t step_start = 0;
  int32_t frame_counter = 0;  // frames in the step; advanced at the end of every frame
  int32_t skip = 0;           // a logo was cut short by pad 2 or 3
  TextureHandle logo = nullptr;
  int32_t logo_index = 0;
  int32_t logo_duration = 0;
  MovieTexturePair movie;
  int32_t movie_ended = 0;
};
extern OpeningStateRecord OpeningState;

// The black over a logo at `counter` frames of `duration`: 255 transparent-to-black steps
// in over the first 60 frames and out over the last 60.
int32_t OpeningLogoFade(int32_t counter, int32_t duration);

uint32_t SceneOpeningProc();
