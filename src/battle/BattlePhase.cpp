// The battle phase machine: intros, the network intro sync, the story-battle script, the black
// wipe, the replay round start, the fight music and the round call, up to the fight.
#include <algorithm>
#include <array>
#include <cstddef>

#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/GaugeGraphics.h"
#include "battle/RoundFlow.h"
#include "net/NetVSMode.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

// Carries a battle from its first step up to the fight. Each StepBattlePhase call raises the start
// factor, runs one handler chosen by BattlePhase, then does the shared tail: the HUD slide, the
// story cleanup, a requested reset and the fast-forward check. The usual path ends in
// EnterRoundStart, which picks phase 2 or 5, or 99 and 12 for a replay; StartFightBgm then sets
// 255, which has no handler. WipeCounter is shared by phases 101 and 100 and must be zero when
// either is entered.
uint32_t WipeCounter = 0;

namespace {

// From 0 to 1.0 this takes about 40 steps; paused and skipped frames do not count.
constexpr float kStartFactorStep = 0.025f;
constexpr float kHudFactorStep = 0.05f;
// The wipe draws counts 0 to 16, so each wipe phase lasts seventeen handler runs.
constexpr uint32_t kWipeLastFrame = 16;
constexpr int kWipeLayer = 762;
// Higher than the -1 that ResetRound has just stored, so its priority test passes.
constexpr int16_t kRoundResetPriority = 30003;
constexpr uint8_t kIntroSkipCharaNo = 32;
constexpr uint32_t kIntroPattern = 50;
constexpr uint32_t kIntroSyncBits = 0x101;

void SetJoinBlocked(int32_t blocked) {
  for (CreditRecord& r : CreditRecords) r.join_blocked = blocked;
}
void BlockJoinUnlessDemo() {
  if (DemoBattleFlag == 0) SetJoinBlocked(1);
}
bool IsTraining() { return GameMode == kGameModeTraining; }
bool GameLinkUp() { return NetVSMode.linkUp == 1; }

// The bits are ORed in, so others already waiting to go out are kept. Without a joystick object
// nothing is raised.
void RaiseSyncBits(uint32_t bits) {
  if (AppJoystick) AppJoystick->NetExtraBitsOut |= bits;
}

// Slots in use whose intro still plays; a standing-by partner does not count.
bool IntroRunning() {
  for (const BattleChara& c : BattleCharas) {
    if (c.in_use && c.object.standby == 0 && c.object.intro_done == 0) return true;
  }
  return false;
}

// Outside training, word 2 of the block carries the round number counted from 1, so RoundIndex 1
// gives 2; a FinalRoundMarker of 255 sends 0 instead.
void SpawnRoundCall() {
  ParticleBlock block{};
  if (IsTraining()) {
    SpawnScreenEffect(block, 253, 0);
    return;
  }
  block[2] = FinalRoundMarker == 255 ? 0 : static_cast<int32_t>(RoundIndex + 1);
  SpawnScreenEffect(block, 256, 0);
}

// The story script's input block {0, 1, advance, cancel, start} from the player side's pad.
StoryInput BattleStoryInput() {
  StoryInput in;
  in.active = 1;
  const int pad = LocalPlayerSide;
  // At most one flag is set: start wins over cancel, and cancel over the other buttons.
  if (IsStartPressed(pad)) {
    in.skip = 1;
  } else if (TestCancelButton(pad, 2)) {
    in.hurry = 1;
  } else if (IsAnyButtonPressedExceptCancel(pad)) {
    in.advance = 1;
  }
  return in;
}

void SetMusicLoop() {
  if (BgmStream) BgmStream->loop = 1;
}

// What a phase handler asks of the step's tail: a round reset (mode 1 or 2; 0 none) and the
// end of the story display.
struct PhaseResult {
  int32_t reset_mode = 0;
  bool story_ended = false;
};

// Runs exactly one phase. A phase number written here is acted on in the next step, while a reset
// asked for in the result runs in the tail of this one.
PhaseResult RunPhaseHandler() {
  PhaseResult r;
  const bool started = BattleStartFactor >= 1.0f;
  switch (BattlePhase) {
    case 0:
      HudSlide = HudSlideTarget = 1.0f;
      WipeCounter = 0;
      if (RoundIndex == 0) StopBgm();
      BattlePhase = 1;
      // The story path skips the boss zoom here; phase 100 and StartFightBgm set it later.
      if (GameMode == kGameModeArcade && RoundIndex == 0 && HasStoryBattleScript()) {
        BattlePhase = 250;
      } else {
        SetBossStageZoom();
      }
      break;
    case 1:
      // Training waits neither for the start factor nor for the intros.
      if (IsTraining()) {
        SetJoinBlocked(0);
        EnterRoundStart();
        break;
      }
      if (!started) break;
      SetJoinBlocked(0);
      if (RoundIndex != 0) {
        EnterRoundStart();
      } else if (!IntroRunning()) {
        // On a network link the end of the intros is announced, and phase 50 holds the round until
        // ConsumeKeys accepts the same bits.
        if (GameLinkUp()) {
          RaiseSyncBits(kIntroSyncBits);
          BattlePhase = 50;
        } else {
          EnterRoundStart();
        }
      } else if (AnyPlayerPressedButton()) {
        StartSkipWipe();
      }
      break;
    case 50:
      if (ConsumeKeys(kIntroSyncBits)) {
        EnterRoundStart();
      } else if (AnyPlayerPressedButton()) {
        StartSkipWipe();
      }
      break;
    case 99:
      // The phase moves on first and the reset follows in the tail, so ReplayRoundStart runs one
      // step later, on characters already reset and pools already emptied.
      BattlePhase = 12;
      r.reset_mode = 1;
      break;
    case 12:
      ReplayRoundStart();
      // Phase 2 is written directly because EnterRoundStart would send a running replay back to
      // 99.
      BattlePhase = 2;
      ResetRound(0);
      break;
    case 2:
      // StartFightBgm leaves this phase at once, so the round call is spawned a single time.
      if (!started) break;
      StartFightBgm();
      SpawnRoundCall();
      break;
    case 5:
      if (!started) break;
      StartFightBgm();
      HudSlideTarget = 0.0f;
      SetJoinBlocked(0);
      // Must follow StartFightBgm, which sets the hold to 1; training ends with it at 0.
      BattleClockHold = 0;
      break;
    case 101:
      // Drawing comes before the count test, so count 16 is still shown before the phase changes.
      DrawBattleWipe(101, WipeCounter);
      if (WipeCounter >= kWipeLastFrame) {
        WipeCounter = 0;
        BattlePhase = 100;
        // Mode 2 makes ResetRound give character 32 its intro pattern. A skipped intro without a
        // story script also passes through here and gets mode 1.
        r.reset_mode = HasStoryBattleScript() ? 2 : 1;
      } else {
        ++WipeCounter;
      }
      break;
    case 100:
      // Runs on the first opening frame, while the black rectangle still covers x 0 to 640. The
      // start positions are set before the preroll so that its frames simulate from them.
      if (WipeCounter == 0) {
        ScreenShakeFrames = 1;
        ScreenShakeKind = 0;
        for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) SetCharaStartX(slot);
        PrerollBattle();
        SetBossStageZoom();
      }
      DrawBattleWipe(100, WipeCounter);
      if (WipeCounter >= kWipeLastFrame) {
        EnterRoundStart();
      } else {
        ++WipeCounter;
      }
      break;
    case 250: {
      // A script that is missing or cannot be read goes straight to the round start: the
      // script phase would wait for an end that never comes.
      std::array<char, 256> path{};
      if (!BuildStoryBattleScriptPath(path.data(), path.size()) || StartStoryScript(path.data()) == 0) {
        EnterRoundStart();
        break;
      }
      BattlePhase = 251;
      RunStoryScript(StoryInput{0, 1, 0, 0, 0});
      SetMusicLoop();
      break;
    }
    case 251: {
      if (!started) break;
      SetJoinBlocked(0);
      const uint32_t result = RunStoryScript(BattleStoryInput());
      if (result == kStoryEnded) {
        WipeCounter = 0;
        BattlePhase = 101;
      } else if (result == kStorySkipped) {
        WipeCounter = 0;
        // A skipped script bypasses the closing wipe of phase 101, so it asks for the reset
        // itself.
        BattlePhase = 100;
        r.reset_mode = 1;
      }
      if (result == kStoryEnded || result == kStorySkipped) {
        BlockJoinUnlessDemo();
        r.story_ended = true;
      }
      break;
    }
    default:
      break;
  }
  return r;
}

// A round reset also empties both pools and silences every character's sound slots, in the
// frame it was asked for.
void RunRoundReset(int32_t mode) {
  ResetRound(mode);
  ClearEffectPool();
  ClearParticlePool();
  for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) {
    if (BattleCharas[static_cast<size_t>(slot)].in_use) StopCharaSounds(slot);
  }
}

}  // namespace

// The presentation runs even in paused or skipped frames; everything after the early return,
// including the start factor and the HUD slide, stands still in them.
void StepBattlePhase() {
  if (BattleStartFactor < 1.0f) StepBattleStartPresentation();
  if (BattlePaused != 0 || IsSlowFrameSkipped()) return;
  if (BattleStartFactor < 1.0f) {
    // The factor is raised before the handler runs, so the step that reaches 1.0 already counts as
    // started.
    BattleStartFactor = std::min(BattleStartFactor + kStartFactorStep, 1.0f);
    BlockJoinUnlessDemo();
  }
  // These two lines are ordered: an unheld clock opens joining again, and then a round that is
  // ending closes it outside a demo.
  if (BattleClockHold == 0) SetJoinBlocked(0);
  if (RoundEndState != 0 && DemoBattleFlag == 0) SetJoinBlocked(1);
  const PhaseResult r = RunPhaseHandler();
  StepHudFactor();
  if (SceneId != kSceneBattle || r.story_ended) {
    FreeStoryMessageTexture();
    SkipStoryScript();
    EndStory();
  }
  if (r.reset_mode != 0) RunRoundReset(r.reset_mode);
  CheckFastForward();
}

// Picks the next phase without resetting anything. With a replay mode on and dummy_use zero it
// takes the reset path through 99; otherwise it goes to 5 for training and 2 for the rest.
void EnterRoundStart() {
  if (ReplayState.mode != kReplayModeOff && ReplayState.dummy_use == 0) {
    BattlePhase = 99;
  } else {
    BattlePhase = IsTraining() ? 5 : 2;
  }
  BlockJoinUnlessDemo();
}

// Runs from 0 to 1 in each wipe phase, so count 4 gives 0.25; outside the wipes it is 1.0.
float BattleWipeProgress() {
  if (BattlePhase != 100 && BattlePhase != 101) return 1.0f;
  return static_cast<float>(WipeCounter) / static_cast<float>(kWipeLastFrame);
}

void StartSkipWipe() {
  WipeCounter = 0;
  BattlePhase = 101;
  BlockJoinUnlessDemo();
}

bool AnyPlayerPressedButton() {
  if (GameMode == kGameModeVersus) return IsAnyButtonPressed(0) || IsAnyButtonPressed(1);
  return IsAnyButtonPressed(LocalPlayerSide);
}

void StartFightBgm() {
  SetJoinBlocked(0);
  // A missing, stopped or unopened stream counts as -1, which forces a restart. If the wanted
  // track is already playing it carries on across rounds unbroken.
  const int32_t playing = !BgmStream || !BgmPlaying || !BgmOpened ? -1 : BgmNumber;
  if (playing != BattleMusicNumber) {
    StopBgm();
    OpenBgmStream(BattleMusicNumber);
    PlayBgm();
  }
  SetBossStageZoom();
  BattleClockHold = 1;
  BattlePhase = 255;
}

// Character 32 in mode 2 wants pattern 50, everyone else pattern 0. A character already in the
// wanted pattern is left alone, except in a replay or when character 32 is reset in modes 0 and 1,
// where the pattern is requested again from its start.
void ResetRound(int32_t mode) {
  for (BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    ClearCharaRoundState(&c);
    BattleObject& o = c.object;
    o.pattern_request = kNoRequest;
    o.pattern_request_priority = -1;
    const bool chara32 = o.chara_no == kIntroSkipCharaNo;
    const uint32_t wanted = chara32 && mode == 2 ? kIntroPattern : 0;
    const bool again = ReplayState.mode != kReplayModeOff || (chara32 && mode != 2);
    if (o.pattern_request_priority < kRoundResetPriority && (o.pattern != wanted || again)) {
      RequestPattern(&o, wanted, kRoundResetPriority, 1);
    }
  }
}

// The clamp to the target stops the slide from overshooting and then swinging back and forth; a
// full slide takes about 20 steps.
void StepHudFactor() {
  if (HudSlide < HudSlideTarget) {
    HudSlide = std::min(HudSlide + kHudFactorStep, HudSlideTarget);
  } else if (HudSlide > HudSlideTarget) {
    HudSlide = std::max(HudSlide - kHudFactorStep, HudSlideTarget);
  }
}

// Applies to CPU against CPU and to replay playback. A run already in progress is not restarted by
// another press.
void CheckFastForward() {
  if (BattleClockHold == 2 || RoundEndState != 0 || ReplayState.dummy_use != 0) return;
  if (GameMode != kGameModeCpuVersusCpu && ReplayState.mode != kReplayModePlayback) return;
  if (FastForwardFrames != 0) return;
  if (TestPlayerButtons(LocalPlayerSide, 1u << kButtonDecide, 2)) FastForwardFrames = kFastForwardRun;
}

// Phase 101 moves the edge left by 64 a count, from x 640 at count 0 to -384 at 16, with solid
// black behind it. Phase 100 starts with solid black at x 0 and moves it to -1024, trailing the
// same edge texture mirrored by its negative source width.
void DrawBattleWipe(uint32_t phase, uint32_t c) {
  constexpr uint32_t kBlack = 0xFF000000u;
  const TextureHandle edge = GaugeGraphics.black_fade;
  const int32_t n = static_cast<int32_t>(c);
  ScopedFilterMode linear(kFilterLinear);
  if (phase == 101) {
    const int32_t x = (16 - n) * 64 - 384;
    GameDrawTexQuad(edge, x, 0, 512, 480, 0, 0, 512, 128, kBlack, 0, kWipeLayer);
    GameDrawColorRect(x + 512, 0, 640, 480, kBlack, kWipeLayer);
  } else {
    const int32_t x = -64 * n;
    GameDrawTexQuad(edge, x + 640, 0, 512, 480, 512, 0, -512, 128, kBlack, 0, kWipeLayer);
    GameDrawColorRect(x, 0, 640, 480, kBlack, kWipeLayer);
  }
}
