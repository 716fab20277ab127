// The continue count and the game over: pictures, state machine and drawing.
#include "scenes/ContinueScreen.h"

#include <algorithm>
#include <cmath>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "media/EffectPrim.h"
#include "scenes/Credits.h"
#include "scenes/ScreenPictures.h"
#include "shell/AppJoystick.h"

// Runs a ten second countdown and then a game-over picture, from one global state record and one
// global set of textures. UpdateContinueScreen counts frames, derives the clock from them and the
// count from the clock, then steps the state from intro through counting to game over;
// DrawContinueScreen only reads the result. Once the count has started it is recomputed from the
// clock on each update, so a restart works by rewinding the frame number and a skip works as an
// amount subtracted from the ramp.
ContinueGraphics ContinuePictures;
ContinueScreenState ContinueScreen;

namespace {

constexpr float kCountStart = 1.0f;        // seconds of the clock
constexpr float kCountRampStart = 1.1333f;  // the ramp starts a little into the count
constexpr float kCountSeconds = 10.0f;
constexpr float kNoiseFade = 0.2667f;
constexpr int kEaseOut = 1;
// Buckets, back to front.
constexpr uint32_t kBackBucket = 800;
constexpr uint32_t kCrackBucket = 801;
constexpr uint32_t kNoiseBucket = 803;
constexpr uint32_t kGameOverBucket = 804;
constexpr uint32_t kFrontBucket = 805;
constexpr uint32_t kFlashBucket = 806;
// The digit sheet: large digits 64 x 80 from (64 d, 0), the separator at (640, 0), small
// digits 48 x 64 from (48 d, 80).
constexpr int kLargeDigitW = 64, kLargeDigitH = 80, kSeparatorU = 640;
constexpr int kSmallDigitW = 48, kSmallDigitH = 64, kSmallDigitV = 80;

ContinueGraphics& G() { return ContinuePictures; }
ContinueScreenState& S() { return ContinueScreen; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void Fill(uint32_t colour, uint32_t bucket) {
  // A colour with zero alpha queues nothing, so callers can pass a fade that has not begun without
  // a check of their own.
  if (colour >> 24) GrpDrawColorRect(nullptr, 0, 0, 640, 480, colour, colour, colour, colour, bucket);
}

void FullScreen(TextureHandle t, int y, uint32_t colour, uint32_t bucket) {
  if (colour >> 24) DrawScreenPicture(nullptr, t, 0, y, 640, 480, 0, 0, 640, 480, colour, bucket);
}

void PlayMusic(int n) {
  StopBgm();
  OpenBgmStream(n);
  PlayBgm();
}

// Strength (0..1) of the noise burst that each of these count seconds sets off.
float NoiseStrength(float e) {
  float strength = 0.0f;
  // The marks are at least a second apart and a burst lasts 0.2667 s, so two bursts do not
  // overlap. At 3.1 s the burst from mark 3 has strength 1 - 0.1 / 0.2667, about 0.63.
  for (float mark : {1.0f, 3.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) {
    if (e >= mark && e < mark + kNoiseFade) strength = std::max(strength, 1.0f - (e - mark) / kNoiseFade);
  }
  return strength;
}

void DrawIntro(const ContinueScreenState& s) {
  const ContinueGraphics& g = G();
  Fill(AlphaColour(0.6f * Clamp01(s.clock), 0), kBackBucket);
  // The clamp holds the end position after half a second: the line travels from x = -512, off the
  // left edge, to x = 64, where its 512 pixels are centred.
  const float slide = EaseCurve(kEaseOut, Clamp01(s.clock / 0.5f));
  DrawScreenPicture(nullptr, g.line, static_cast<int>(-512.0f + 576.0f * slide), 210, 512, 8, 0, 0, 512, 8,
                    0xFFFFFFFF, kFrontBucket);
  // The logo opens from 32 to 128 pixels high; subtracting half the height below keeps it centred
  // on y = 176.
  const int h = static_cast<int>(32.0f + 96.0f * slide);
  DrawScreenPicture(nullptr, g.logo, 64, 176 - h / 2, 512, h, 0, 0, 512, 128, 0xFFFFFFFF, kFrontBucket);
}

void DrawCount(const ContinueScreenState& s) {
  const ContinueGraphics& g = G();
  // Seconds used up, skipped time included: a count of 690 gives 3.1. The effects below follow
  // this value and not the clock, so a skip moves them forward too.
  const float e = static_cast<float>(kContinueCountFull - s.count) / 100.0f;
  Fill(AlphaColour((e - 9.75f) / 0.25f), kFlashBucket);
  // The last crack picture fades in over the final half second, from count 50 down; the white-out
  // above it starts at count 25.
  FullScreen(g.cracks[5], 0, AlphaColour((e - 9.5f) / 0.5f), kCrackBucket);
  const float noise = NoiseStrength(e);
  if (noise > 0.0f) DrawNoiseStrips(g.noise, 448, noise, kNoiseBucket);
  if (s.count >= 500) {
    // The picture index falls with the count: 1000 gives 5, 999 gives 4, and 500 to 599 gives 0.
    // Below 500 the index would be negative, which the condition above prevents.
    const int crack = std::min(s.count / 100 - 5, kContinueCrackPictures - 1);
    // The offset is at most 255 / 16 = 15 pixels and changes sign on alternate frames. It fades
    // with the noise, so the picture rests at 0 between bursts.
    const int shake = static_cast<int>(noise * 255.0f) / 16 * (s.frame % 2 ? 1 : -1);
    FullScreen(g.cracks[static_cast<size_t>(crack)], shake, 0xFFFFFFFF, kCrackBucket);
  }
  // A count of 735 is drawn as 07 and 35; only the full 1000 has a leading 1. The 48 and 34 pixel
  // steps are narrower than the digit cells, so neighbouring cells overlap.
  const int seconds = s.count / 100, hundredths = s.count % 100;
  const int large[2] = {seconds / 10 % 10, seconds % 10};
  for (int i = 0; i < 2; ++i) {
    DrawScreenPicture(nullptr, g.digits, 380 + 48 * i, 216, kLargeDigitW, kLargeDigitH, kLargeDigitW * large[i], 0,
                      kLargeDigitW, kLargeDigitH, 0xFFFFFFFF, kFrontBucket);
  }
  DrawScreenPicture(nullptr, g.digits, 476, 216, kLargeDigitW, kLargeDigitH, kSeparatorU, 0, kLargeDigitW,
                    kLargeDigitH, 0xFFFFFFFF, kFrontBucket);
  const int small[2] = {hundredths / 10, hundredths % 10};
  for (int i = 0; i < 2; ++i) {
    DrawScreenPicture(nullptr, g.digits, 500 + 34 * i, 234, kSmallDigitW, kSmallDigitH, kSmallDigitW * small[i],
                      kSmallDigitV, kSmallDigitW, kSmallDigitH, 0xFFFFFFFF, kFrontBucket);
  }
}

void DrawGameOver(const ContinueScreenState& s) {
  const ContinueGraphics& g = G();
  Fill(0xFF000000, kBackBucket);
  const float v = s.gameover;
  // The three widths grow at different speeds: the logo from 80% in 0.25 s, the splash from 60% in
  // 1.5 s, the line from nothing in 0.5 s. Heights and positions derive from the widths, so the
  // logo and splash keep their proportions and centres.
  const int logo_w = static_cast<int>(640.0f * (0.8f + 0.2f * EaseCurve(kEaseOut, Clamp01(v / 0.25f))));
  const int splash_w = static_cast<int>(640.0f * (0.6f + 0.4f * EaseCurve(kEaseOut, Clamp01(v / 1.5f))));
  const int line_w = static_cast<int>(640.0f * EaseCurve(kEaseOut, Clamp01(v / 0.5f)));
  DrawScreenPicture(nullptr, g.gameover_logo, 320 - logo_w / 2, 200 - logo_w / 8, logo_w, logo_w / 4, 0, 0, 512, 128,
                    0xFFFFFFFF, kGameOverBucket);
  DrawScreenPicture(nullptr, g.gameover_line, 320 - line_w / 2, 300, line_w, 16, 0, 0, 512, 16, 0xFFFFFFFF,
                    kGameOverBucket);
  // Queued last, drawn first: the splash lies under the logo and the line.
  DrawScreenPicture(nullptr, g.crimson, 320 - splash_w / 2, 240 - splash_w / 4, splash_w, splash_w / 2, 0, 0, 512,
                    256, 0xFFFFFFFF, kGameOverBucket);
  // Twenty pictures a second, so the tenth is reached after 0.45 s; the cap then holds it for as
  // long as the game over shows.
  const int frame = std::min(static_cast<int>(v * 20.0f), kContinueBreakFrames - 1);
  FullScreen(g.breaks[static_cast<size_t>(frame)], 0, 0xFFFFFFFF, kFrontBucket);
}

}  // namespace

int LoadContinueGraphics() {
  // Releasing first lets this be called again without losing the handles of an earlier load.
  ReleaseContinueGraphics();
  ContinueGraphics& g = G();
  g.digits = LoadTexture(".\\grp\\continue_KV\\continue_count00");
  int found = LoadNumberedPictures(g.cracks.data(), kContinueCrackPictures, ".\\grp\\continue_KV\\",
                                   "%scontinue_crack%02d_0");
  g.line = LoadTexture(".\\grp\\continue_KV\\continue_line00");
  g.logo = LoadTexture(".\\grp\\continue_KV\\continue_logo00");
  g.noise = LoadTexture(".\\grp\\continue_KV\\continue_noise00");
  found += LoadNumberedPictures(g.breaks.data(), kContinueBreakFrames, ".\\grp\\continue_KV\\break\\",
                                "%scontinue_break%02d_0");
  g.crimson = LoadTexture(".\\grp\\gameover_KV\\gameover_crimson00");
  g.gameover_logo = LoadTexture(".\\grp\\gameover_KV\\gameover_logo00");
  g.gameover_line = LoadTexture(".\\grp\\gameover_KV\\gameover_Line00");
  for (TextureHandle t : {g.digits, g.line, g.logo, g.noise, g.crimson, g.gameover_logo, g.gameover_line})
    found += t != nullptr;
  // One picture found is enough for success, so a result of 1 does not mean that each handle is
  // set.
  return found > 0 ? 1 : 0;
}

void ReleaseContinueGraphics() {
  ContinueGraphics& g = G();
  ReleasePictures(g.cracks.data(), kContinueCrackPictures);
  ReleasePictures(g.breaks.data(), kContinueBreakFrames);
  for (TextureHandle* t : {&g.digits, &g.line, &g.logo, &g.noise, &g.crimson, &g.gameover_logo, &g.gameover_line})
    ReleasePicture(t);
}

void InitContinueScreen(int mode) {
  // The full reset also sets music_pending again, so the first update in the intro state starts
  // the music.
  ContinueScreen = ContinueScreenState{};
  if (mode == 2) ContinueScreen.state = kContinueStateEnterGameOver;
}

void UpdateContinueScreen() {
  ContinueScreenState& s = S();
  if (s.clock >= kCountStart) {
    const float r = GetFadeRate(s.clock, kCountRampStart, kCountSeconds, 1);
    const int32_t ramp = static_cast<int32_t>(std::trunc(static_cast<float>(kContinueCountFull) * r));
    s.count = std::clamp(ramp - s.skip, 0, kContinueCountFull);
    // Remembers the latest frame at which the count was still full, which is where a continue
    // decision goes back to.
    if (s.count >= kContinueCountFull) s.saved_frame = s.frame;
  }
  switch (s.state) {
    case kContinueStateIntro:
      if (s.music_pending) {
        PlayMusic(kContinueBgm);
        s.music_pending = 0;
      }
      if (s.clock > kCountStart) s.state = kContinueStateCounting;
      break;
    case kContinueStateCounting:
      if (s.continue_decided && s.count > 0) {
        // Rewinding the frame brings back the full count, but only with skip cleared as well,
        // since skip would be subtracted again. A decision at count 0 is not taken.
        s.frame = s.saved_frame;
        s.skip = 0;
      } else if (!s.joined && s.count < kContinueJoinBelow) {
        // This is reached only while nobody has joined, so a join keeps a count of 0 from leading
        // to the game over.
        if (s.count == 0) {
          s.state = kContinueStateEnterGameOver;
        } else {
          // Start and decide pressed in one frame do both: the join, then the skip.
          if ((s.input_word & kContinueInputStart) && CanPlayerJoin(LocalPlayerSide)) s.joined = 1;
          // Takes off the rest of the shown second and one hundredth more: at 650 skip grows by
          // 51, which brings the count to 599 or a little less. The clamp above catches an
          // overshoot below 0.
          if ((s.input_word & kContinueInputDecide) && s.count < kContinueSkipBelow) s.skip += s.count % 100 + 1;
        }
      }
      break;
    case kContinueStateEnterGameOver:
      s.gameover_clock = s.clock;
      s.continue_shown = 0;
      s.state = kContinueStateGameOver;
      // Just above 0, because DrawContinueScreen takes a positive value as the sign to draw the
      // game over; a plain 0 would leave this frame empty.
      s.gameover = 0.001f;
      PlayMusic(kGameOverBgm);
      SeRequests[kGameOverSe] = 1;
      break;
    case kContinueStateGameOver:
      s.gameover = s.clock - s.gameover_clock + 0.001f;
      break;
    default:
      break;
  }
  ++s.frame;
  s.continue_decided = 0;
  // Derived from the frame and not accumulated, so a rewind in the switch moves the clock at once.
  // The count follows on the next update.
  s.clock = static_cast<float>(s.frame) / 60.0f;
}

void DrawContinueScreen() {
  const ContinueScreenState& s = S();
  if (s.continue_shown) {
    DrawIntro(s);
    if (s.clock >= kCountStart) DrawCount(s);
  }
  if (s.gameover > 0.0f) DrawGameOver(s);
}
