// The title scene: its entry, its state machine and the scene each result leads to.
#include "scenes/SceneTitle.h"

#include <iterator>

#include "Quillkit/Dshowtool.h"
#include "Quillkit/GrpManager.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "lib/TextUtil.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneRanking.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"
#include "shell/SceneManager.h"

namespace {

constexpr int kSeTitleStart = 151;
constexpr float kLogo0Seconds = 6.05f;
constexpr float kLogo1Seconds = 9.08f;

constexpr TitlePressEntry kTitlePressTable[] = {
    {320, 320, 0, "ARCADE MODE"},
};

// Used both for the initial value and by InitMainMenuList, so a reset gives exactly the starting
// state, with null pictures and the cursor on the first entry.
TitleStateRecord BuiltTitleState() {
  TitleStateRecord r;
  r.press_list.entries = kTitlePressTable;
  r.press_list.count = static_cast<int32_t>(std::size(kTitlePressTable));
  r.press_list.cursor = 0;
  r.mode = kTitleWaiting;
  return r;
}

}  // namespace

// Built before the first frame.
TitleStateRecord TitleState = BuiltTitleState();
// Asks the title to jump past the movie's intro; the ranking sets it when a credit input ended a
// pass of the attract loop. TitleStateMachine clears it once used.
uint32_t TitleJumpRequest = 0;

namespace {

bool CoinThisFrame() {
  return InputManager && (InputManager->IsCoinInserted(0) || InputManager->IsCoinInserted(1));
}

// Handles are set to null after release, so this may run again on a title that has nothing loaded.
void ReleaseTitlePictures() {
  ReleaseMovieTexture(&TitleState.movie);
  for (TextureHandle& logo : TitleState.logos) {
    if (logo) ReleaseTextureObject(logo);
    logo = nullptr;
  }
}

void ReleaseTitleResources() {
  ReleaseTitlePictures();
  StopBgm();
  delete BgmStream;
  BgmStream = nullptr;
}

// The old pictures are released before new ones are loaded, and the init request is cleared last,
// so that the next frame does not enter again.
void EnterTitle() {
  ResetSceneEntryState(SceneEntryKind::kTitle);
  TitleState.pending_result = -1;
  TitleState.idle_counter = 0;
  TitleState.fade_counter = 0;
  // A title entered again without having been left keeps nothing of its last entry.
  ReleaseTitlePictures();
  if (OpenMovie(kTitleMoviePath, 1)) {
    CreateMovieTextures(&TitleState.movie);
  } else {
    DestroyMoviePlayer();  // the title runs without a movie
  }
  // The formatted string is a temporary that lives until the end of this statement, long enough
  // for the load call.
  for (int i = 0; i < 2; ++i) TitleState.logos[static_cast<size_t>(i)] = LoadTexture(FormatString(kTitleLogoFormat, i).c_str());
  TitleState.mode = kTitleEntered;
  ReplayState.dummy_use = 0;
  ReplayState.mode = kReplayModeOff;
  ReplayState.hold = 0;
  ResetReplay();
  for (CreditRecord& r : CreditRecords) {
    r.join_blocked = 0;
    r.continue_active = 0;
    r.continue_countdown = 0;
    r.after_game = 0;
    r.status = 0;
  }
  SceneInitRequest = 0;
}

// Looks for a button first, then a coin, then the idle limit. The choice is not returned: it is
// stored in pending_result and the mode set to closing, and ClosingFade hands it over when the
// screen is black.
int32_t PressStep() {
  DrawTitlePressPrompt();
  enum class Outcome { kNone, kStart, kDemo } outcome = Outcome::kNone;
  int pad = -1;
  // Pad 0 wins when both press in the same frame.
  if (IsAnyButtonPressed(0)) pad = 0;
  else if (IsAnyButtonPressed(1)) pad = 1;
  if (pad >= 0) {
    TitleState.idle_counter = 0;
    // Cleared before the join test, so a refused player leaves nobody taking part. The title then
    // keeps waiting with its idle time restarted.
    CharaSelectParticipation = {};
    const TitlePressEntry& entry = TitleState.press_list.entries[TitleState.press_list.cursor];
    if (entry.id == 0 && CanPlayerJoin(pad)) {
      StartArcadeFromTitle(static_cast<uint8_t>(pad));
      outcome = Outcome::kStart;
    }
  } else if (CoinThisFrame()) {
    // A coin starts nothing by itself but puts off the demo.
    TitleState.idle_counter = 0;
  } else if (TitleState.idle_counter > kTitleIdleFramesToDemo) {
    StartAttractDemoMode();
    outcome = Outcome::kDemo;
  }
  if (outcome != Outcome::kNone) {
    if (outcome == Outcome::kStart) {
      TitleState.pending_result = kTitleResultStart;
      SeRequests[kSeTitleStart] = 1;
    } else {
      TitleState.pending_result = kTitleResultDemo;
    }
    TitleState.fade_counter = 0;
    TitleState.mode = kTitleClosing;
  }
  return kTitleStay;
}

int32_t ClosingFade() {
  ++TitleState.fade_counter;
  // Reaches exactly 255 on the last frame; halfway through it is 127. Shifted into the top byte it
  // gives black at that opacity.
  const uint32_t alpha = static_cast<uint32_t>(TitleState.fade_counter * 255 / kTitleFadeFrames);
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, alpha << 24, alpha << 24, alpha << 24, alpha << 24, kTitleFadeBucket);
  if (TitleState.fade_counter < kTitleFadeFrames) return kTitleStay;
  TitleState.fade_counter = 0;
  // The counter is reset first, so if no result is pending the fade starts over.
  return TitleState.pending_result == -1 ? kTitleStay : TitleState.pending_result;
}

void DrawLogo(TextureHandle logo) {
  if (!logo || !*logo) return;
  // Source size comes from the texture itself, so a logo of any size is stretched over 640 by 256.
  GrpDrawTexQuad(nullptr, logo, 0, 0, 640, 256, 0, 0, (*logo)->width, (*logo)->height, 0xFFFFFFFF, 0, kTitleLogoBucket);
}

}  // namespace

void InitMainMenuList() { TitleState = BuiltTitleState(); }

// Runs the current mode, then the movie. Releasing comes last, after the logos and movie have been
// updated for this frame.
int32_t TitleStateMachine() {
  int32_t result = kTitleStay;
  switch (TitleState.mode) {
    case kTitleEntered:
      TitleState.mode = kTitleWaiting;
      TitleState.idle_counter = 0;
      break;
    case kTitleWaiting:
      result = PressStep();
      break;
    case kTitleClosing:
      result = ClosingFade();
      break;
    default:
      break;
  }
  const bool movie = g_MoviePlayer != nullptr;
  // Without a movie the position counts as 0, so a jump request is still taken and cleared, with
  // nothing to seek.
  const double position = movie ? GetMoviePosition() : 0.0;
  if (position < kTitleIntroSkipSeconds && (TitleJumpRequest || IsAnyCreditInput())) {
    // The position is not read again after the seek, so the logos follow the new time from the
    // next frame on.
    if (movie) SeekMovie(kTitleIntroSkipSeconds);
    TitleJumpRequest = 0;
  }
  if (movie) {
    if (position >= kLogo0Seconds) DrawLogo(TitleState.logos[0]);
    if (position >= kLogo1Seconds) DrawLogo(TitleState.logos[1]);
    UpdateMovieTexture(&TitleState.movie, kTitleMovieBucket);
  }
  // Idle time grows only while the movie is not playing, so the demo waits for the movie to end
  // and then for the idle limit.
  if (!IsMoviePlaying()) ++TitleState.idle_counter;
  if (result >= kTitleResultExit) ReleaseTitleResources();
  return result;
}

void TitleResultToScene(int32_t code) {
  switch (code) {
    case kTitleResultStart: RequestScene(kSceneMainMenu); break;
    case kTitleResultDemo: RequestScene(kSceneDemoVSScreen); break;
    case kTitleResultExit: RequestScene(kSceneExit); break;
    case kTitleResultNetVS: RequestScene(kSceneNetVSSelect); break;
    case kTitleResultRanking:
      RankingViewMode = 1;
      // Saved before the request, while SceneId still names the current scene. The ranking goes
      // back only to the main menu, so from the title it leads to the opening.
      RankingReturnScene = SceneId;
      RequestScene(kSceneRanking);
      break;
    case kTitleResultProcTest: RequestScene(kSceneProcTest); break;
    case kTitleResultOption: RequestScene(kSceneOption); break;
    case kTitleResultVSScreen: RequestScene(kSceneVSScreen); break;
    default: break;
  }
}

int SceneTitleProc() {
  if (SceneInitRequest) EnterTitle();
  // Pads are polled before the key states are updated, and both before the state machine asks for
  // pressed buttons.
  PollPads();
  UpdateKeyStates();
  const int32_t result = TitleStateMachine();
  if (result != kTitleStay) TitleResultToScene(result);
  return 1;
}

void PlayTitleMovieAt(float seconds) {
  // Does nothing when the title runs without a movie.
  if (g_MoviePlayer) SeekMovie(seconds);
}
