// The challenger screen's pictures, clock and drawing.
#include "scenes/ChallengerScreen.h"

#include <algorithm>
#include <cmath>

#include "Quillkit/DxEffect.h"
#include "Sound/soundproc.h"
#include "media/EffectPrim.h"
#include "scenes/ScreenPictures.h"
#include "shell/RandomStreams.h"

// Runs a timed overlay from one frame counter. InitChallengerScreen resets the state and starts
// sound and music, UpdateChallengerScreen derives the phase values from the clock and then
// advances it, and DrawChallenger turns those values into draw calls without changing them. The
// silhouettes take a detour: they are recorded in a private queue, rendered into the composite
// picture, and that picture is then drawn as one quad. Pictures live apart from the timing state,
// so one load serves many showings.
ChallengerGraphics ChallengerPictures;
ChallengerScreenState ChallengerScreen;

namespace {

constexpr char kFolder[] = ".\\grp\\challenger_KV\\";
constexpr char kEmblemFolder[] = ".\\grp\\challenger_KV\\Emblem\\";
constexpr char kSilhouetteFolder[] = ".\\grp\\challenger_KV\\silhouette\\";
constexpr float kEmblemFramesPerSecond = 30.0f;
constexpr int kCentreX = 320, kCentreY = 256;
constexpr int kCompositeCentreX = 435;
constexpr int kEaseOut = 1;
constexpr int32_t kFlareAlpha = 200;

ChallengerGraphics& G() { return ChallengerPictures; }
ChallengerScreenState& S() { return ChallengerScreen; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The side is cut to whole pixels, and a side below one pixel draws nothing, as while the flare
// scale is still 0. A side of 256 puts the corner at 192, 128.
void DrawCentredSquare(TextureHandle t, float side, int texels, uint32_t colour, uint32_t bucket) {
  const int s = static_cast<int>(side);
  if (s <= 0) return;
  DrawScreenPicture(nullptr, t, kCentreX - s / 2, kCentreY - s / 2, s, s, 0, 0, texels, texels, colour, bucket);
}

// Three noise bursts after the band's start, each a tenth of a second.
float NoiseBurstAlpha(float noise) {
  for (float start : {0.0f, 0.3f, 0.9f}) {
    // The start belongs to the burst and the end does not: 0.35 falls in the second burst, 0.5 in
    // none. With noise_start at 0.7 the bursts begin at 0.7, 1.0 and 1.6 seconds.
    if (noise >= start && noise < start + 0.1f) return 0.8f;
  }
  return 0.0f;
}

// The silhouettes, black fill first, into the composite picture.
void ComposeSilhouettes() {
  ChallengerGraphics& g = G();
  const ChallengerScreenState& s = S();
  // Without heads the queue was never created, so there is nothing to record into.
  if (!g.queue.heads) return;
  GrpResetQueue(&g.queue);
  GrpDrawColorRect(&g.queue, 0, 0, 640, 480, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0);
  // Opaque grey as bright as the background brightness.
  const uint32_t level = static_cast<uint32_t>(255.0f * Clamp01(s.background));
  // A background of 0.65 gives level 165 (0xA5) and the colour 0xFFA5A5A5.
  const uint32_t grey = 0xFF000000u | level << 16 | level << 8 | level;
  GrpDrawColorRect(&g.queue, 0, 0, 640, 480, grey, grey, grey, grey, 0);
  // Each tile lights up in its turn of the shuffled order as the ripple spreads.
  for (int i = 0; i < kChallengerTiles; ++i) {
    const int tile = s.tile_order[static_cast<size_t>(i)];
    // Turn i starts at ripple i / 72 and needs another third to light fully: turn 12 runs from 1/6
    // to 1/2, and the last turn is done at about 0.65.
    const float t = Clamp01(s.ripple * 3.0f - static_cast<float>(i) / kChallengerTiles);
    const uint32_t colour = LerpColor(0x00000000, 0xFFFFFFFF, t);
    // Tiles are 256 wide but only 32 apart, so neighbours overlap; tile 0 starts at x -128 and
    // tile 23 at 608.
    DrawScreenPicture(&g.queue, g.silhouettes[static_cast<size_t>(tile)], -128 + 32 * tile, -16, 256, 512, 0, 0,
                      256, 512, colour, 8);
  }
  if (!g_pD3DDevice || !g.composite) {
    // Nothing to render into: drop the tiles and the picture references they hold.
    GrpResetQueue(&g.queue);
    return;
  }
  // Lives until the function returns, so it spans the switch of targets, the drawing and the
  // restore.
  D3DLock device;
  gpu::Surface* saved[3];
  SaveRenderTargets(saved);
  SetRenderTargetD3D(g.composite);
  // Targets 1 and 2 are unbound so that the tiles reach the composite alone; the restore below
  // brings them back.
  g_pD3DDevice->SetRenderTarget(1, nullptr);
  g_pD3DDevice->SetRenderTarget(2, nullptr);
  GrpExecuteQueue(&g.queue);
  RestoreRenderTargets(saved);
  ReleaseSavedRenderTargets(saved);
}

void DrawTitles() {
  const ChallengerGraphics& g = G();
  const ChallengerScreenState& s = S();
  if (s.clock >= s.title_start) {
    const float t = Clamp01(s.title / 0.3f);
    // The offset shrinks as the eased value grows: at 0.5 it is 320, which puts the even pictures
    // at x -256 and the odd ones at 384, two to a row.
    const int slide = static_cast<int>((1.0f - EaseCurve(kEaseOut, t)) * 640.0f);
    const uint32_t colour = AlphaColour(t);
    const int rows[4] = {203, 203, 241, 241};
    for (int i = 0; i < 4; ++i) {
      const int x = 64 + (i % 2 == 0 ? -slide : slide);
      DrawScreenPicture(nullptr, g.titles[static_cast<size_t>(i)], x, rows[i], 512, 64, 0, 0, 512, 64, colour,
                        kChallengerTitleBucket);
    }
  }
  if (s.clock >= s.font_start) {
    const float t = Clamp01(s.font / 0.5f);
    const uint32_t colour = AlphaColour(t);
    for (int i = 0; i < 4; ++i) {
      DrawScreenPicture(nullptr, g.fonts[static_cast<size_t>(i)], 64, 312 + 20 * i, 512, 16, 0, 0, 512, 16, colour,
                        kChallengerTitleBucket);
    }
    const int w = static_cast<int>(EaseCurve(kEaseOut, t) * 512.0f);
    for (int i = 0; i < 2; ++i) {
      DrawScreenPicture(nullptr, g.lines[static_cast<size_t>(i)], i == 0 ? 64 : 576 - w, 249 + (i ? 40 : -56), w,
                        32, 0, 0, 512, 32, colour, kChallengerTitleBucket);
    }
  }
}

}  // namespace

int LoadChallengerGraphics() {
  // Releasing first keeps a repeated load from leaking the earlier pictures.
  ReleaseChallengerGraphics();
  ChallengerGraphics& g = G();
  int found = g.emblem_count = LoadPictureRun(g.emblem.data(), kChallengerEmblemFrames, kEmblemFolder, "%scha_Emb%02d");
  g.flare = LoadTexture(".\\grp\\challenger_KV\\cha_Flare00");
  g.ripple = LoadTexture(".\\grp\\challenger_KV\\cha_riple00");
  g.noise = LoadTexture(".\\grp\\challenger_KV\\cha_noise00");
  found += (g.flare != nullptr) + (g.ripple != nullptr) + (g.noise != nullptr);
  found += LoadNumberedPictures(g.silhouettes.data(), kChallengerTiles, kSilhouetteFolder, "%scha_silh%02d");
  found += LoadNumberedPictures(g.fonts.data(), 4, kFolder, "%scha_Font%02d");
  found += LoadNumberedPictures(g.lines.data(), 2, kFolder, "%scha_Line%02d");
  found += LoadNumberedPictures(g.titles.data(), 4, kFolder, "%scha_Title%02d");
  // The queue outlives ReleaseChallengerGraphics, so a later load finds it and must not create it
  // again.
  if (!g.queue.heads) GrpCreateQueue(&g.queue, kChallengerQueueBuckets, kChallengerQueueCommands);
  if (g_pD3DDevice) g.composite = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
  return found > 0 ? 1 : 0;
}

void ReleaseChallengerGraphics() {
  ChallengerGraphics& g = G();
  // The queue is emptied before the pictures go, since its commands hold references to them.
  if (g.queue.heads) GrpResetQueue(&g.queue);
  ReleasePictures(g.emblem.data(), kChallengerEmblemFrames);
  g.emblem_count = 0;
  ReleasePicture(&g.flare);
  ReleasePicture(&g.ripple);
  ReleasePicture(&g.noise);
  ReleasePictures(g.silhouettes.data(), kChallengerTiles);
  ReleasePictures(g.fonts.data(), 4);
  ReleasePictures(g.lines.data(), 2);
  ReleasePictures(g.titles.data(), 4);
  ReleasePicture(&g.composite);
}

void InitChallengerScreen() {
  ChallengerGraphics& g = G();
  if (g.queue.heads) GrpResetQueue(&g.queue);
  ChallengerScreenState& s = S();
  // A fresh state also restores the phase starts and sets the clock back to 0.
  s = ChallengerScreenState{};
  for (int i = 0; i < kChallengerTiles; ++i) s.tile_order[static_cast<size_t>(i)] = i;
  for (size_t i = 0; i < kChallengerTiles; ++i) {
    const size_t j = static_cast<size_t>(RandNextStream(1) % kChallengerTiles);
    // Swapping keeps tile_order a permutation of 0 to 23, so each tile lights up exactly once.
    std::swap(s.tile_order[i], s.tile_order[j]);
  }
  SeRequests[kChallengerSe] = 1;
  EndBgmFade();
  if (BgmOpened && BgmPlaying) SetBgmVolumeTemp(CurrentBgmVolume);
  OpenBgmStream(kChallengerBgm);
  PlayBgm();
}

void UpdateChallengerScreen() {
  ChallengerGraphics& g = G();
  if (g.queue.heads) GrpResetQueue(&g.queue);
  ChallengerScreenState& s = S();
  // Until the clock passes the start, count + 1 lies beyond the last frame and DrawChallenger
  // shows no emblem. At 0.5 seconds the value is 15.
  s.emblem_frame = s.clock > s.emblem_start ? (s.clock - s.emblem_start) * kEmblemFramesPerSecond
                                            : static_cast<float>(g.emblem_count + 1);
  if (s.clock >= s.flare_start) {
    const float d = std::min(s.clock - s.flare_start, 1.0f);
    s.flare_scale = EaseCurve(kEaseOut, d);
    // The alpha reaches 0 at d = 2/3, before the scale stops growing at d = 1.
    s.flare_alpha = std::max(1.0f - 1.5f * d, 0.0f);
  }
  // Not clamped: it passes 1 after 1.5 seconds, so its users clamp it.
  if (s.clock >= s.ripple_start) s.ripple = (s.clock - s.ripple_start) / 1.5f;
  if (s.clock >= s.title_start) s.title = s.clock - s.title_start;
  if (s.clock >= s.font_start) {
    const float t = s.clock - s.font_start;
    // One second after font_start this is 0.65. The flare alpha has reached 0 long before the fall
    // ends, and so acts as the floor.
    s.background = std::max(1.0f - 0.35f * t, s.flare_alpha);
    s.font = t;
  }
  if (s.clock >= s.noise_start) s.noise = s.clock - s.noise_start;
  ++s.frame;
  // Derived from the frame count instead of summed, so rounding does not build up. It moves after
  // the phase values are set, so a phase is first drawn with its initial value: at frame 30 the
  // ripple phase draws with ripple 0.
  s.clock = static_cast<float>(s.frame) / 60.0f;
}

void DrawChallenger() {
  const ChallengerGraphics& g = G();
  const ChallengerScreenState& s = S();
  const bool ripple_runs = s.clock >= s.ripple_start;
  if (ripple_runs) {
    BloomEffectParams bloom;
    bloom.w = 640;
    bloom.h = 480;
    bloom.value = Clamp01(1.0f - s.ripple);
    bloom.bucket = kChallengerBloomBucket;
    DrawBloomEffect(&bloom);
  }
  if (s.clock >= s.noise_start) DrawNoiseStrips(g.noise, 448, NoiseBurstAlpha(s.noise), kChallengerNoiseBucket);
  const int frame = static_cast<int>(s.emblem_frame);
  if (frame >= 0 && frame < g.emblem_count) {
    DrawScreenPicture(nullptr, g.emblem[static_cast<size_t>(frame)], 224, 96, 192, 384, 0, 0, 128, 256, 0xFFFFFFFF,
                      kChallengerEmblemBucket);
  }
  if (s.clock >= s.flare_start) {
    const uint32_t ring = AlphaColour(s.flare_alpha);
    for (float size : {256.0f, 448.0f, 640.0f}) DrawCentredSquare(g.ripple, size * s.flare_scale, 256, ring, kChallengerFlareBucket);
    // The rings fade with the flare value; the flare itself keeps its alpha of 200.
    DrawCentredSquare(g.flare, 128.0f + 384.0f * s.flare_scale, 128, AlphaByteColour(kFlareAlpha),
                      kChallengerFlareBucket);
  }
  if (ripple_runs) {
    ComposeSilhouettes();
    // The picture opens from its centre at x 435 and is full at ripple 0.5, covering 230 to 640.
    // Source and target rectangles match, so it is uncovered and not stretched.
    const int w = static_cast<int>(Clamp01(s.ripple * 2.0f) * 410.0f);
    if (w > 0) {
      // Without the composite the quad takes the device's default texture.
      GrpDrawTexQuad(nullptr, g.composite, kCompositeCentreX - w / 2, 0, w, 480, kCompositeCentreX - w / 2, 0, w,
                     480, AlphaColour(s.background), 0, kChallengerCompositeBucket);
    }
  }
  DrawTitles();
}

// First true at frame 301, since frame 300 gives exactly 5.0. It stays true until
// InitChallengerScreen runs again.
bool IsChallengerScreenOver() { return ChallengerScreen.clock > kChallengerScreenLength; }
