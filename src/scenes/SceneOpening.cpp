// The opening scene: the logo steps and the movie step.
#include "scenes/SceneOpening.h"

#include <algorithm>

#include "Quillkit/Dshowtool.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/CharaLoader.h"
#include "scenes/Credits.h"
#include "scenes/SceneTitle.h"
#include "shell/AppJoystick.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"

// Runs one step of the opening per frame and hands over to the title when a step reports that it
// is over. SceneOpeningProc reads the input first, lets LogoStep or MovieStep work, acts on the
// Leave value it returns and advances frame_counter last. What must survive between frames sits in
// OpeningState, where a nonzero step_start makes a step set itself up on its next run.
OpeningStateRecord OpeningState;

namespace {

// Ended by a null entry.
constexpr const char* kOpeningLogos[] = {".\\grp\\logo\\logo00", ".\\grp\\logo\\logo01", nullptr};

enum class Leave { kStay, kSkip, kDone, kMovieEnded, kMovieCut };

void ReleaseLogo() {
  if (OpeningState.logo) ReleaseTextureObject(OpeningState.logo);
  // Cleared so that a second call, as on leaving the scene after a skip, does nothing.
  OpeningState.logo = nullptr;
}

bool QuitRequested() {
  if (TestStartFlag || !AppRunState) return false;
  return AppRunState->exit_request != 0 || AppRunState->quit_key != 0;
}

void FullScreenQuad(TextureHandle texture, uint32_t colour, uint32_t bucket) {
  // Without a texture the source size is 0 by 0, and the quad serves as a plain fill in the given
  // colour.
  const int tw = texture && *texture ? (*texture)->width : 0;
  const int th = texture && *texture ? (*texture)->height : 0;
  GrpDrawTexQuad(nullptr, texture, 0, 0, 640, 480, 0, 0, tw, th, colour, 0, bucket);
}

Leave LogoStep() {
  OpeningStateRecord& s = OpeningState;
  if (s.step_start) {
    for (CreditRecord& r : CreditRecords) r.status = 0;
    s.logo_duration = 0;
    s.logo_index = 0;
    s.frame_counter = 1;
    s.step_start = 0;
    s.skip = 0;
  }
  // Frame 1 loads a logo, both at the start of the step and after a change of logo.
  if (s.frame_counter == 1) {
    ReleaseLogo();
    s.logo = LoadTexture(kOpeningLogos[s.logo_index]);
    s.logo_duration = s.logo_index == 0 ? kOpeningFirstLogoFrames : kOpeningLogoFrames;
    ++s.logo_index;
  }
  const int32_t fade = OpeningLogoFade(s.frame_counter, s.logo_duration);
  // A logo that did not load leaves only the fades.
  if (s.logo) FullScreenQuad(s.logo, 0xFFFFFFFF, kOpeningLogoBucket);
  // The fade goes into the alpha byte over black: 251 gives 0xFB000000.
  if (fade > 0) FullScreenQuad(nullptr, static_cast<uint32_t>(fade) << 24, kOpeningFadeBucket);
  uint32_t pressed = 0;
  ReadMenuInput(nullptr, &pressed, nullptr, false);
  if (pressed && !s.skip) {
    // A button jumps to the start of the fade-out, so frame 180 of 240, and skip then sends the
    // scene to the title once the logo is black.
    s.frame_counter = s.logo_duration - kOpeningFadeFrames;
    s.skip = 1;
  }
  // A credit leaves at once, with no fade-out.
  if (IsAnyCreditInput()) {
    ReleaseLogo();
    return Leave::kSkip;
  }
  if (s.frame_counter < s.logo_duration) return Leave::kStay;
  ReleaseLogo();
  if (s.skip) return Leave::kSkip;
  // logo_index was advanced at loading, so it already points at the next logo or the null entry.
  const char* next = kOpeningLogos[s.logo_index];
  if (!next || !*next) return Leave::kDone;
  // The increment at the end of the frame turns this into 1, which loads the next logo.
  s.frame_counter = 0;
  return Leave::kStay;
}

Leave MovieStep() {
  OpeningStateRecord& s = OpeningState;
  if (s.step_start) {
    // The movie's volume follows the music option and the attract mute.
    ReleaseMovieTexture(&s.movie);
    if (OpenMovie(kOpeningMoviePath, 1)) {
      CreateMovieTextures(&s.movie);
    } else {
      DestroyMoviePlayer();
    }
    s.frame_counter = 1;
    s.step_start = 0;
    s.skip = 0;
  }
  Leave leave = Leave::kStay;
  if (IsMoviePlaying()) {
    if (IsAnyCreditInput()) {
      s.movie_ended = 1;
      leave = Leave::kMovieCut;
    } else {
      UpdateMovieTexture(&s.movie, kOpeningMovieBucket);
    }
  } else {
    s.movie_ended = 1;
    leave = Leave::kMovieEnded;
  }
  // A quit request ends the movie as if it had run out.
  if (leave == Leave::kStay && QuitRequested()) {
    s.movie_ended = 1;
    leave = Leave::kMovieEnded;
  }
  if (s.movie_ended) {
    ReleaseMovieTexture(&s.movie);
    s.movie_ended = 0;
  }
  return leave;
}

void GoToTitle(uint32_t jump) {
  TitleJumpRequest = jump;
  RequestScene(kSceneTitle);
}

}  // namespace

int32_t OpeningLogoFade(int32_t counter, int32_t duration) {
  // Frame 1 gives 255 - 4 = 251, and frame 60 is clear.
  if (counter < kOpeningFadeFrames) return 255 - counter * 255 / kOpeningFadeFrames;
  if (counter + kOpeningFadeFrames <= duration) return 0;
  // With a duration of 240, frame 181 gives 4 and frame 240 gives 255.
  return std::min(255, (counter - duration + kOpeningFadeFrames) * 255 / kOpeningFadeFrames);
}

uint32_t SceneOpeningProc() {
  OpeningStateRecord& s = OpeningState;
  if (SceneInitRequest) {
    // The request value doubles as the first step and as the nonzero start mark.
    s.step = SceneInitRequest;
    s.step_start = SceneInitRequest;
    DemoBattleFlag = 0;
    StopBgm();
    delete BgmStream;
    BgmStream = nullptr;
    ReleaseCharaSlots();
    SceneInitRequest = 0;
  }
  PollPads();
  UpdateKeyStates();
  Leave leave = Leave::kStay;
  if (s.step == 1 || s.step == 2) leave = LogoStep();
  else if (s.step == kOpeningMovie) leave = MovieStep();
  switch (leave) {
    case Leave::kSkip:
    case Leave::kMovieCut:
      GoToTitle(1);
      break;
    case Leave::kMovieEnded:
      GoToTitle(0);
      break;
    case Leave::kDone:
      s.step = kOpeningMovie;
      // The movie opens on the next call, since this frame's step has already run.
      s.step_start = 1;
      break;
    case Leave::kStay:
      break;
  }
  if (SceneId != kSceneOpening || SceneInitRequest) ReleaseLogo();
  ++s.frame_counter;
  return 1;
}
