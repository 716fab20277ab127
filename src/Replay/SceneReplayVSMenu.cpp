// Scene 26, the replay VS menu.
#include "Replay/SceneReplayVSMenu.h"

#include "Quillkit/GrpManager.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "training/VSResultMenu.h"

// Runs the scene one frame per call. SceneReplayVSMenuProc passes one direction and one action to
// the browser, and a chosen or cancelled browser starts the fade out. Only at full black does
// FinishReplayVSMenu load the replay and start it, or request the main menu. It also drops the
// browser, and without one the procedure does nothing until init_flag or SceneInitRequest starts
// the scene again.
CSceneReplayVSMenu SceneReplayVSMenu;

namespace {

// A full fade takes 16 steps; 1/16 is exact in binary, so the alpha lands on 0 and 1 without a
// rounding error.
constexpr float kFadeStep = 1.0f / 16.0f;

void ReadMenuInput(uint32_t* direction, uint32_t* action) {
  *direction = *action = 0;
  const PadKeyState* k = GetPadKeyStateBlock(LocalPlayerSide, kPadKindSystem);
  if (!k) return;
  if (k->repeat_direction & 0x80) *direction = k->repeat_direction & 0x0F;
  if (k->buttons[kButtonDecide] & 2) *action = 1;
  if (k->buttons[kButtonCancel] & 2) *action = 2;  // cancel wins when both are pressed
}

}  // namespace

CSceneReplayVSMenu::~CSceneReplayVSMenu() {
  if (browser) browser->Close();
}

void StartReplayVSMenu() {
  CSceneReplayVSMenu& s = SceneReplayVSMenu;
  StopBgm();
  BattleMusicNumber = 1;
  if (s.browser) s.browser->Close();
  s.browser = std::make_unique<CReplayFilerLayer>();
  s.browser->state = kReplayFilerCreated;
  s.browser->draw_layer = kReplayMenuBrowserLayer;
  s.browser->folder = kReplayVSFolder;
  s.chosen_path.clear();
  s.fade_state = kReplayMenuFadeStart;
}

void FinishReplayVSMenu() {
  CSceneReplayVSMenu& s = SceneReplayVSMenu;
  bool playing = false;
  // The replay has to be in ReplayState before playback can set itself up from its header. A
  // cancel, an empty path, a failed load or a refused start all leave `playing` false and lead to
  // the main menu.
  if (s.browser && s.browser->state == kReplayFilerChosen && !s.chosen_path.empty() &&
      ReplayState.replay.Load(s.chosen_path.c_str()) != 0)
    playing = StartReplayPlayback() != 0;
  if (!playing) RequestScene(kSceneMainMenu);
  if (s.browser) s.browser->Close();
  s.browser.reset();
}

void StepReplayMenuFade() {
  CSceneReplayVSMenu& s = SceneReplayVSMenu;
  switch (s.fade_state) {
    case kReplayMenuFadeStart:
      s.fade_alpha = 1.0f;
      s.fade_state = kReplayMenuFadingIn;
      break;
    case kReplayMenuFadingIn:
      s.fade_alpha -= kFadeStep;
      if (s.fade_alpha <= 0.0f) {
        s.fade_alpha = 0.0f;
        s.fade_state = kReplayMenuShown;
      }
      break;
    case kReplayMenuFadingOut:
      s.fade_alpha += kFadeStep;
      if (s.fade_alpha >= 1.0f) {
        s.fade_alpha = 1.0f;
        s.fade_state = kReplayMenuFadedOut;
      }
      break;
    default:
      break;
  }
  // Only the top byte is filled, so the rectangle is black with varying opacity: alpha 0.5 gives
  // 127, which is 0x7F000000.
  const uint32_t a = static_cast<uint32_t>(s.fade_alpha * 255.0f) << 24;
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, a, a, a, a, kReplayMenuFadeBucket);
}

int SceneReplayVSMenuProc() {
  CSceneReplayVSMenu& s = SceneReplayVSMenu;
  // The dispatcher's own set-up request also starts the scene.
  if (SceneInitRequest) {
    SceneInitRequest = 0;
    s.init_flag = 1;
  }
  if (s.init_flag) {
    StartReplayVSMenu();
    s.init_flag = 0;
  }
  if (!s.browser) return 1;
  PollPads();
  UpdateKeyStates();
  uint32_t direction = 0, action = 0;
  ReadMenuInput(&direction, &action);
  CReplayFilerLayer& b = *s.browser;
  if (CpuVsCpuAutoFlag != 0 && b.state == kReplayFilerListing && b.SelectByName(CvcAutoReplayName.c_str()) == 1)
    action = 1;
  b.input_direction = direction;
  b.input_action = action;
  // Start and Update never run in the same frame, and once chosen or cancelled the browser is only
  // drawn, so its result holds through the fade out.
  if (b.state == kReplayFilerCreated)
    b.Start();
  else if (b.state == kReplayFilerListing)
    b.Update();
  b.Draw();
  // The result is taken once. It may arrive during the fade in, and the fade out then climbs from
  // the alpha reached so far.
  if (s.fade_state != kReplayMenuFadingOut && s.fade_state != kReplayMenuFadedOut) {
    if (b.state == kReplayFilerChosen) {
      s.chosen_path = b.GetSelectedPath();
      s.fade_state = kReplayMenuFadingOut;
    } else if (b.state == kReplayFilerCancelled) {
      s.chosen_path.clear();
      s.fade_state = kReplayMenuFadingOut;
    }
  }
  StepReplayMenuFade();
  // The browser loads the background; the scene places it beneath everything.
  if (TextureHandle bg = b.Background())
    GrpDrawTexQuad(nullptr, bg, 0, 0, 640, 480, 0, 0, (*bg)->width, (*bg)->height, 0xFFFFFFFF, 0,
                   kReplayMenuBackgroundBucket);
  // This comes last because it destroys the browser that `b` refers to.
  if (s.fade_state == kReplayMenuFadedOut) FinishReplayVSMenu();
  return 1;
}
