// The KO call: a full-screen frame sequence, then the dark band on which the finish logo
// (and for some finishes a second message) flies in from the centre, stretches and
// collapses, and the band closing with a white flash.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleOverlays.h"
#include "battle/OverlayDraw.h"
#include "media/EffectPrim.h"

using namespace overlay;

namespace {

// Plays a timed KO call from one shared state, KoOverlay, and one set of sheets, G. Loading fills
// G and counts the frames of each set. The reset reads the kind already stored and rewinds the
// clock; each update turns T into a frame index, fades and sound requests, then steps the clock by
// a sixtieth of a second. Drawing only reads that state. The reset leaves logo_out, message_in and
// message_out alone, so an update has to run between a reset and the next draw.
constexpr const char* kFrameFolder = ".\\grp\\RoundCall_KV\\Ko\\ko_ef\\";
constexpr const char* kLogoFolder = ".\\grp\\RoundCall_KV\\Ko\\";
constexpr int kFrameSets = 2;
constexpr int kFramesPerSet = 20;
constexpr int kLogoSheets = 4;
constexpr int kKinds = 7;

struct KoGraphicsSet {
  std::array<std::array<TextureHandle, kFramesPerSet>, kFrameSets> frames{};
  // Number of leading frames that loaded without a gap; an index at or past it ends the sequence.
  std::array<int32_t, kFrameSets> frame_counts{};
  std::array<TextureHandle, kLogoSheets> logos{};
};
KoGraphicsSet G;

// x is the left edge within the assembled logo; u, v, w and h are the source rectangle on the
// sheet, with w and h doubling as the unstretched screen size.
struct Piece {
  int32_t x, u, v, w, h;
};
struct PieceList {
  // Subtracted from each x to centre the logo on screen x 320. The pieces of kKind0 span 0 to 288
  // + 32 = 320, hence 160.
  int32_t half_width;
  const Piece* pieces;
  size_t count;
};

constexpr Piece kKind0[] = {{0, 0, 0, 160, 112}, {130, 304, 0, 48, 112}, {160, 160, 0, 144, 112},
                            {288, 352, 0, 32, 112}};
constexpr Piece kKind1[] = {{0, 416, 272, 80, 80},  {64, 0, 352, 64, 80},   {114, 64, 352, 64, 80},
                            {164, 128, 352, 64, 80}, {210, 192, 352, 48, 80}, {240, 240, 352, 64, 80},
                            {320, 304, 352, 96, 80}, {405, 352, 32, 32, 80},  {420, 400, 352, 96, 80},
                            {500, 352, 32, 32, 80}};
constexpr Piece kKind2[] = {{0, 384, 192, 96, 80},  {80, 0, 272, 48, 80},    {116, 48, 272, 112, 80},
                            {212, 160, 272, 80, 80}, {300, 240, 272, 96, 80}, {388, 336, 272, 80, 80}};
constexpr Piece kKind5[] = {{0, 0, 112, 80, 80},    {64, 80, 112, 48, 80},   {102, 128, 112, 48, 80},
                            {140, 176, 112, 80, 80}, {202, 80, 112, 48, 80},  {232, 256, 112, 48, 80},
                            {255, 304, 112, 64, 80}, {300, 368, 112, 48, 80}, {370, 416, 112, 64, 80},
                            {415, 256, 112, 48, 80}, {445, 0, 192, 64, 80},   {495, 256, 112, 48, 80},
                            {525, 64, 192, 48, 80},  {558, 112, 192, 64, 80}};
constexpr Piece kKind6[] = {{0, 176, 192, 64, 80},   {55, 240, 192, 48, 80},  {94, 64, 192, 48, 80},
                            {130, 288, 192, 48, 80}, {165, 336, 192, 48, 80}, {195, 0, 112, 80, 80},
                            {260, 80, 112, 48, 80},  {300, 128, 112, 48, 80}, {370, 416, 112, 64, 80},
                            {415, 256, 112, 48, 80}, {445, 0, 192, 64, 80},   {495, 256, 112, 48, 80},
                            {525, 64, 192, 48, 80},  {558, 112, 192, 64, 80}};
constexpr Piece kMessage1[] = {{0, 0, 432, 80, 80},    {60, 80, 432, 80, 80},   {125, 160, 432, 80, 80},
                               {190, 240, 432, 80, 80}, {255, 80, 432, 80, 80},  {320, 320, 432, 80, 80},
                               {385, 400, 432, 80, 80}};
constexpr Piece kMessage2[] = {{0, 0, 0, 96, 80}, {90, 96, 0, 96, 80}, {180, 192, 0, 96, 80}, {260, 288, 0, 128, 80}};

template <size_t N>
constexpr PieceList List(int32_t half, const Piece (&p)[N]) {
  return PieceList{half, p, N};
}
// Kinds 3 and 4 (KO types 1000 and 1001) have no logo and no sound.
constexpr std::array<PieceList, kKinds> kLogos = {List(160, kKind0), List(260, kKind1), List(240, kKind2),
                                                  PieceList{0, nullptr, 0},  PieceList{0, nullptr, 0},
                                                  List(315, kKind5),       List(310, kKind6)};
constexpr std::array<int32_t, kKinds> kKindSounds = {90, 91, 95, -1, -1, 98, 99};

PieceList MessageOf(int32_t code) {
  if (code == 1) return List(240, kMessage1);
  if (code == 2) return List(190, kMessage2);
  return PieceList{0, nullptr, 0};
}

// The pieces fly out from the centre line while `in` rises to 1, then widen up to four
// times and flatten to nothing as `out` falls.
void DrawPieces(const PieceList& list, TextureHandle sheet, float in, float out) {
  const float stretch = 1.0f + 3.0f * (1.0f - out);
  const float e = EaseCurve(2, out);
  for (size_t i = 0; i < list.count; ++i) {
    const Piece& p = list.pieces[i];
    // Spacing follows both factors but width only the stretch, so pieces overlap at the centre
    // while flying in. The first piece of kKind0 lies at -160: x is 240 at in 0.5, 160 at in 1,
    // and -80 once out has dropped to 0.5 (stretch 2.5).
    const int32_t x = Trunc(static_cast<float>(p.x - list.half_width) * in * stretch) + 320;
    const int32_t h = Trunc(static_cast<float>(p.h) * e);
    const int32_t w = Trunc(static_cast<float>(p.w) * stretch);
    GrpDrawTexQuad(nullptr, sheet, x, (480 - h) / 2, w, h, p.u, p.v, p.w, p.h, White(255), 0, kBucket + 1);
  }
}

}  // namespace

int LoadKoEffectGraphics() {
  for (int set = 0; set < kFrameSets; ++set) {
    int32_t& count = G.frame_counts[static_cast<size_t>(set)];
    count = 0;
    for (int f = 0; f < kFramesPerSet; ++f) {
      char name[32];
      std::snprintf(name, sizeof(name), "ko_ef%02d%02d", set, f);
      TextureHandle& h = G.frames[static_cast<size_t>(set)][static_cast<size_t>(f)];
      if (!h) h = LoadSheet(kFrameFolder, name);
      // A gap ends the set: with frame 12 absent the count is 12 and later numbers are not tried.
      if (!h) break;
      ++count;
    }
  }
  for (int i = 0; i < kLogoSheets; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "ko_logo%02d", i);
    TextureHandle& h = G.logos[static_cast<size_t>(i)];
    if (!h) h = LoadSheet(kLogoFolder, name);
  }
  return 1;
}

void ReleaseKoEffectGraphics() {
  for (auto& set : G.frames) {
    for (TextureHandle& h : set) ReleaseSheet(h);
  }
  // With zero counts the next update sets the frame index to -1, so drawing then skips the frames.
  G.frame_counts = {};
  for (TextureHandle& h : G.logos) ReleaseSheet(h);
}

void ResetKoOverlay() {
  KoOverlayState& k = KoOverlay;
  k.effect_set = k.kind == 5 || k.kind == 6 ? 1 : 0;
  k.done = 0;
  k.backdrop = 1.0f;
  k.frame_index = 0;
  k.overall_fade = 1.0f;
  k.frame_counter = 0;
  k.kind_sound = k.message_sound = 0;
  k.logo_in = 0.0f;
  k.T = 0.0f;
}

void UpdateKoOverlay() {
  constexpr float kLeave = 16.0f / 60.0f;
  KoOverlayState& k = KoOverlay;
  const float T = k.T;
  // A frame lasts 0.03 s: T = 0.1 gives index 3, and a full set of 20 runs out at about 0.6 s,
  // after which -1 stops the drawing.
  k.frame_index = Trunc(T / 0.03f);
  const size_t set = k.effect_set < static_cast<uint32_t>(kFrameSets) ? k.effect_set : 0;
  if (k.frame_index >= G.frame_counts[set]) k.frame_index = -1;
  // The floor of 0.4 keeps the band visible: its alpha starts at 200 and goes no lower than 80.
  k.backdrop = std::max(0.4f, GetFadeRate(T, 0.4f, 1.0f / 3.0f, 1));
  const size_t kind = k.kind >= 0 && k.kind < kKinds ? static_cast<size_t>(k.kind) : 0;
  // The first update after a reset runs at T = 0, so the sound goes out on the second. The latch
  // is set for silent kinds too.
  if (k.kind_sound == 0 && T > 0.0f) {
    k.kind_sound = 1;
    if (kKindSounds[kind] >= 0) RequestSound(kKindSounds[kind]);
  }
  float fade_out_start = 1.5f;
  if (k.message_code != 0) {
    if (k.message_sound == 0 && T > 2.0f) {
      k.message_sound = 1;
      RequestSound(k.message_code == 1 ? 92 : k.message_code == 2 ? 94 : -1);
    }
    // With a message the band has to stay open longer, so its closing moves from 1.5 s to 3.5 s,
    // shortly after the message begins to leave at 3.3 s.
    fade_out_start = 3.5f;
  }
  k.overall_fade = GetFadeRate(T, fade_out_start, kLeave, 1);
  k.logo_in = GetFadeRate(T, 0.0f, 0.2f, 0);
  k.logo_out = GetFadeRate(T, 1.5f, kLeave, 1);
  k.message_in = GetFadeRate(T, 1.8f, 0.2f, 0);
  k.message_out = GetFadeRate(T, 3.3f, kLeave, 1);
  k.done = k.overall_fade <= 0.0f ? 1 : 0;
  ++k.frame_counter;
  // Derived from the counter instead of summed, so rounding errors do not build up.
  k.T = static_cast<float>(k.frame_counter) / 60.0f;
}

void DrawKoOverlay() {
  const KoOverlayState& k = KoOverlay;
  SetModes(kBlendAlpha, kFilterLinear);
  const uint32_t a = static_cast<uint32_t>(std::clamp(Trunc(200.0f * k.backdrop), 0, 255));
  const size_t set = k.effect_set < static_cast<uint32_t>(kFrameSets) ? k.effect_set : 0;
  if (k.frame_index >= 0 && k.frame_index < kFramesPerSet) {
    GrpDrawTexQuad(nullptr, G.frames[set][static_cast<size_t>(k.frame_index)], 0, 0, 640, 480, 0, 0, 640, 480,
                   White(a), 0, kBucket);
  }
  const int32_t h = Trunc(168.0f * EaseCurve(2, k.overall_fade));
  const int32_t y = (480 - h) / 2;
  GrpDrawColorRect(nullptr, 0, y, 640, h, Black(a), Black(a), Black(a), Black(a), kBucket);
  const uint32_t flash = White(AlphaOf(1.0f - k.overall_fade));
  GrpDrawColorRect(nullptr, 0, y, 640, h, flash, flash, flash, flash, kBucket + 1);
  const size_t kind = k.kind >= 0 && k.kind < kKinds ? static_cast<size_t>(k.kind) : 0;
  // One list of rectangles serves both sheets, 1 during the fly-in and 0 afterwards, so the two
  // must share a layout.
  DrawPieces(kLogos[kind], G.logos[k.logo_in < 1.0f ? 1 : 0], k.logo_in, k.logo_out);
  if ((k.message_code == 1 || k.message_code == 2) && k.message_in > 0.0f) {
    const size_t sheet = k.message_code == 1 ? (k.message_in < 1.0f ? 1 : 0) : (k.message_in < 1.0f ? 3 : 2);
    DrawPieces(MessageOf(k.message_code), G.logos[sheet], k.message_in, k.message_out);
  }
  SetModes(kBlendAlpha, kFilterPoint);
}
