// The round call: the dimmed screen with its slit, title, captions, disks, listing, noise band
// and flare (two private queues rendered into their targets), the typed message line with its
// wipe, and the start word that releases the fight's clock.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSetup.h"
#include "battle/OverlayDraw.h"
#include "media/EffectPrim.h"
#include "shell/RandomStreams.h"

using namespace overlay;

namespace {

constexpr const char* kRoundFolder = ".\\grp\\RoundCall_KV\\round\\";
constexpr const char* kStageStripFolder = ".\\grp\\RoundCall_KV\\round\\rd_stage\\";
constexpr int kStageStripCount = 100;
constexpr int kPresentationStream = 1;

// A null handle means not loaded, which is the test LoadMissing makes. The members form three
// groups with their own load and release pairs: the call, its message line and the start word.
// glyphs and line hold the same sheet, as do noise and start_noise, under separate handles, so one
// group can be released while another still draws.
struct RoundCallGraphicsSet {
  TextureHandle glyphs = nullptr;
  TextureHandle line = nullptr;
  TextureHandle start_word = nullptr;
  TextureHandle noise = nullptr;
  TextureHandle start_noise = nullptr;
  TextureHandle wipe_edge = nullptr;
  std::array<TextureHandle, 2> disks{};
  TextureHandle flare = nullptr;
  TextureHandle shock = nullptr;
  std::array<TextureHandle, 2> listings{};
  std::array<TextureHandle, kStageStripCount> stage_strips{};
  TextureHandle target_a = nullptr;  // 640 x 480
  TextureHandle target_b = nullptr;  // 640 x 160, the noise band
  TextureHandle start_target = nullptr;
  GrpDrawQueue queue_a, queue_b, start_queue;
  // queue_b has no clear record: DrawRoundCallScreen passes null for it and lays a fill over the
  // whole 640 x 160 before the noise.
  TargetClear clear_a, start_clear;
};
RoundCallGraphicsSet G;

void LoadMissing(TextureHandle& handle, const char* folder, const std::string& name) {
  if (!handle) handle = LoadSheet(folder, name);
}
std::string Numbered(const char* prefix, int n) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%s%02d", prefix, n);
  return buffer;
}

// How many numbers the drawing takes depends on what is on screen, so they come from a stream of
// their own and not from RandNext, which WinningMember uses for the match result.
int32_t NextPresentationRandom() { return RandNextStream(kPresentationStream); }

// The title: the round word and digit, or the deciding round's ten letters; the glyph that
// arrives slides in from its blurred cell.
void DrawTitle(GrpDrawQueue* q, const RoundCallState& s) {
  // The last five entries are cells 0 to 4, the same cells the numbered call uses for its word;
  // cell 3 serves twice.
  static constexpr std::array<int32_t, 10> kDecidingCells = {5, 6, 3, 7, 8, 0, 1, 2, 3, 4};
  const int32_t count = s.deciding ? 10 : 6;
  // Sixteen glyphs arrive per unit of progress. At 0.2, f is 3.2: three glyphs are at rest and the
  // fourth has made a fifth of its slide.
  const float f = 16.0f * s.glyph_progress;
  const int32_t n = Trunc(f);
  const float phi = f - static_cast<float>(n);
  auto is_digit = [&](int32_t i) { return !s.deciding && i == 5; };
  auto letter = [&](int32_t i) { return s.deciding ? kDecidingCells[static_cast<size_t>(i)] : i; };
  // The digit is pushed one slot further to leave a blank after the word: slot 5 lands at x 248
  // instead of 212.
  auto slot_x = [&](int32_t i) { return 32 + 36 * i + (is_digit(i) ? 36 : 0); };
  for (int32_t i = 0; i < std::min(n, count); ++i) {
    const int32_t u = is_digit(i) ? 56 * s.round_value : 56 * letter(i);
    GrpDrawTexQuad(q, G.glyphs, slot_x(i), 32, 56, 56, u, is_digit(i) ? 56 : 0, 56, 56, White(255), 0, 3);
  }
  if (n >= count || phi == 0.0f) return;
  // The slide starts 64 pixels left of the slot and ends on it. Glyph 2 at phi 0.5 is at x 72, on
  // its way to 104.
  const int32_t x = Trunc(36.0f * static_cast<float>(n) + 32.0f - 64.0f * (1.0f - phi)) + (is_digit(n) ? 36 : 0);
  // The blurred cells follow the sharp rows, nine a row: the letters as cells 1 to 9, the
  // digits from cell 10 on.
  const int32_t cell = is_digit(n) ? 10 + s.round_value : letter(n) + 1;
  // Digit 3 is cell 13: column 4 of the second blurred row, so its source starts at 224, 168.
  GrpDrawTexQuad(q, G.glyphs, x, 32, 56, 56, 56 * (cell % 9), 56 * (2 + cell / 9), 56, 56, White(255), 0, 3);
}

// Only the lengths and blanks of the two caption lines matter; their letters are on the sheet.
bool IsLine1Blank(int32_t i) {
  static constexpr std::array<int32_t, 7> kBlanks = {1, 7, 13, 27, 34, 37, 41};
  return std::find(kBlanks.begin(), kBlanks.end(), i) != kBlanks.end();
}
bool IsLine2Blank(int32_t i) {
  static constexpr char kLine2[] =
      "aaa aaa aaaaa a aaaa aa aaaaaaa aaaaa aa aaaaa aaaaa aaaaaa aaa aa aaaa aaaa aa aaaa aaa aaaaa aaaaa";
  // The length must stay equal to the 100 used as the limit of l2 and of the loop in DrawCaptions,
  // since the index is not checked here.
  static_assert(sizeof(kLine2) - 1 == 100);
  return kLine2[i] == ' ';
}

void DrawCaptions(GrpDrawQueue* q, const RoundCallState& s) {
  const int32_t c = Trunc(s.typed);
  const int32_t l1 = std::clamp(c - 32, 0, 68);
  if (l1 > 0) {
    GrpDrawTexQuad(q, G.glyphs, 40, 107, 16, 16, (static_cast<int32_t>(s.wins_needed) - 1) * 16, 298, 16, 16,
                   White(255), 0, 3);
    // The settled text is uncovered 7 pixels per character, the first 248 from the glyph sheet and
    // the rest from the stage's own strip. At 40 characters that is 248 plus 32 pixels; at all 68
    // the strip shows 228.
    const int32_t w = std::min(7 * l1, 248);
    GrpDrawTexQuad(q, G.glyphs, 48, 107, w, 16, 80, 298, w, 16, White(255), 0, 3);
    const int32_t more = 7 * l1 - 248;
    const uint32_t stage = BattleStageNumber;
    // A stage number past the strips, or a strip that did not load, leaves the end of the line
    // blank instead of indexing outside the array.
    if (more > 0 && stage < static_cast<uint32_t>(kStageStripCount) && G.stage_strips[stage]) {
      const int32_t w2 = std::min(more, 256);
      GrpDrawTexQuad(q, G.stage_strips[stage], 295, 107, w2, 16, 0, 0, w2, 16, White(255), 0, 3);
    }
  }
  for (int32_t i = l1; i < std::min(68, c); ++i) {
    if (IsLine1Blank(i)) continue;
    const int32_t r = NextPresentationRandom();
    GrpDrawTexQuad(q, G.glyphs, 32 + 7 * i, 108, 8, 16, (r % 10) * 8, 282, 8, 16, White(255), 0, 3);
  }
  const int32_t l2 = std::clamp(c - 48, 0, 100);
  if (l2 > 0) {
    const int32_t w = std::min(5 * l2, 438);
    GrpDrawTexQuad(q, G.glyphs, 32, 125, w, 15, 0, 314, w, 15, White(255), 0, 3);
  }
  float x = 32.0f;
  // x advances in the loop header so that characters passed over by the continue still take their
  // 4.3 pixels; moving the step into the body would close up the gaps.
  for (int32_t i = 0; i < std::min(100, c - 16); ++i, x += 4.3f) {
    if (i < l2 || IsLine2Blank(i)) continue;
    const int32_t r = NextPresentationRandom();
    GrpDrawTexQuad(q, G.glyphs, Trunc(x), 124, 8, 16, (r % 10 + 10) * 8, 282, 8, 16, White(255), 0, 3);
  }
}

Matrix4 Roll(float degrees) {
  Matrix4 m;
  MatrixRotationZ(&m, degrees * kDegToRad);
  return m;
}
Matrix4 Move(float x, float y) {
  Matrix4 m;
  MatrixTranslation(&m, x, y, 0.0f);
  return m;
}
// The left factor acts first in D3D's row-vector order, so swapping the arguments would turn a
// roll about the sprite's own centre into a swing around the screen's origin.
Matrix4 Then(const Matrix4& first, const Matrix4& second) {
  Matrix4 m;
  MatrixMultiply(&m, &first, &second);
  return m;
}

void DrawDisks(GrpDrawQueue* q, const RoundCallState& s) {
  SetModes(BlendMode, kFilterLinear);
  const uint32_t colour = White(static_cast<uint32_t>(std::clamp(Trunc(150.0f * s.disk_alpha), 0, 255)));
  const TextureHandle t = G.disks[0];
  const float a = s.disk_clock;
  // Two of the disks turn in steps, 1.5 of them per unit of clock: k counts the finished steps and
  // psi is the part of the running one, which is eased. At clock 1, k is 1 and psi 0.5.
  const int32_t k = Trunc(1.5f * a);
  const float psi = 1.5f * a - static_cast<float>(k);
  const float ease = EaseCurve(1, psi);
  GrpDrawRotSprite(q, t, 160, 48, 0, 352, 352, 176, 176, 0, 304, 176, 176, 0, 0, 120.0f * a, colour, 0, 2);
  GrpDrawRotSprite(q, t, 160, 48, 0, 352, 352, 176, 176, 176, 304, 176, 176, 0, 0,
                   -60.0f * static_cast<float>(k) - 60.0f * ease, colour, 0, 2);
  // m spins the large disk about its centre and then places it at 400, 420. The three sprites
  // after it are multiplied by m last, so they ride round with the disk at their own offsets.
  const Matrix4 m = Then(Roll(-60.0f * a), Move(400.0f, 420.0f));
  GrpDrawMatrixSprite(q, t, &m, 608, 608, 304, 304, 0, 0, 304, 304, colour, 2);
  const Matrix4 m3 = Then(Move(0.0f, -48.0f), m);
  GrpDrawMatrixSprite(q, t, &m3, 96, 96, 48, 48, 384, 176, 48, 48, colour, 3);
  // This one also spins on itself. The two rolls add up, so at clock 1 it stands at 120 - 60 = 60
  // degrees on screen.
  const Matrix4 m4 = Then(Then(Roll(120.0f * a), Move(0.0f, 96.0f)), m);
  GrpDrawMatrixSprite(q, t, &m4, 352, 352, 176, 176, 304, 0, 176, 176, colour, 4);
  const Matrix4 m5 = Then(Then(Roll(180.0f * static_cast<float>(k) + 180.0f * ease), Move(0.0f, 64.0f)), m);
  GrpDrawMatrixSprite(q, t, &m5, 160, 160, 80, 80, 304, 176, 80, 80, colour, 5);
  // The linear filter is for the rotated sprites; the point filter is put back for the unrotated
  // sheets drawn next.
  SetModes(BlendMode, kFilterPoint);
}

// A listing sheet scrolls up and is cut off above y 330.
void DrawListingSheet(GrpDrawQueue* q, TextureHandle t, float position) {
  constexpr int32_t kTop = 330;
  const int32_t p = Trunc(position);
  if (p >= kTop) {
    GrpDrawTexQuad(q, t, 16, p, 512, 512, 0, 0, 512, 512, White(255), 0, 6);
    return;
  }
  // At position 200 the cut is 130: the sheet is drawn at y 330 from its row 130 on, 382 rows
  // high. From position -182 down nothing is left to draw.
  const int32_t cut = kTop - p;
  const int32_t h = 512 - cut;
  if (h > 0) GrpDrawTexQuad(q, t, 16, kTop, 512, h, 0, cut, 512, h, White(255), 0, 6);
}

void DrawFlare(const RoundCallState& s) {
  SetModes(kBlendAdd, kFilterLinear);
  // Subtracting the size before halving keeps the centre at 195, 240 while the flare grows: size
  // 512 gives x -61 and y -16. The shock below uses the same centre.
  const int32_t size = Trunc(256.0f * s.flare_scale);
  GrpDrawTexQuad(nullptr, G.flare, (390 - size) / 2, (480 - size) / 2, size, size, 0, 0, 256, 256,
                 White(AlphaOf(s.flare_alpha)), 0, kBucket + 1);
  const int32_t w = Trunc(48.0f * s.shock_width), h = Trunc(48.0f * s.shock_height);
  GrpDrawTexQuad(nullptr, G.shock, (390 - w) / 2, (480 - h) / 2, w, h, 0, 0, 64, 64, White(255), 0, kBucket + 2);
  SetModes(kBlendAlpha, kFilterPoint);
}

}  // namespace

// ---- graphics ----

void LoadStartWordGraphics() {
  CreatePrivateQueue(G.start_queue);
  CreateTarget(G.start_target, 640, 160);
  LoadMissing(G.start_word, kRoundFolder, "rd_font00_01");
  LoadMissing(G.start_noise, kRoundFolder, "rd_noise00");
}

void LoadRoundCallLineGraphics() { LoadMissing(G.line, kRoundFolder, "rd_font00_00"); }

void LoadRoundCallGraphics() {
  CreatePrivateQueue(G.queue_a);
  CreatePrivateQueue(G.queue_b);
  CreateTarget(G.target_a, 640, 480);
  CreateTarget(G.target_b, 640, 160);
  LoadMissing(G.glyphs, kRoundFolder, "rd_font00_00");
  LoadMissing(G.noise, kRoundFolder, "rd_noise00");
  LoadMissing(G.wipe_edge, kRoundFolder, "rd_black00");
  for (int i = 0; i < 2; ++i) {
    LoadMissing(G.disks[static_cast<size_t>(i)], kRoundFolder, Numbered("rd_disk", i));
    LoadMissing(G.listings[static_cast<size_t>(i)], kRoundFolder, Numbered("rd_program", i));
  }
  LoadMissing(G.flare, kRoundFolder, "rd_Flare00");
  LoadMissing(G.shock, kRoundFolder, "rd_eff01");
  for (int i = 0; i < kStageStripCount; ++i) {
    LoadMissing(G.stage_strips[static_cast<size_t>(i)], kStageStripFolder, Numbered("rd_st", i));
  }
}

void ReleaseStartWordGraphics() {
  ReleaseSheet(G.start_word);
  ReleaseSheet(G.start_noise);
  ReleaseSheet(G.start_target);
  G.start_clear = TargetClear{};
  FreePrivateQueue(G.start_queue);
}

void ReleaseRoundCallLineGraphics() { ReleaseSheet(G.line); }

void ReleaseRoundCallGraphics() {
  for (TextureHandle* h : {&G.glyphs, &G.noise, &G.wipe_edge, &G.flare, &G.shock, &G.target_a, &G.target_b}) {
    ReleaseSheet(*h);
  }
  for (TextureHandle& h : G.disks) ReleaseSheet(h);
  for (TextureHandle& h : G.listings) ReleaseSheet(h);
  for (TextureHandle& h : G.stage_strips) ReleaseSheet(h);
  FreePrivateQueue(G.queue_a);
  FreePrivateQueue(G.queue_b);
  G.clear_a = TargetClear{};
}

// ---- the screen ----

void ResetRoundCallScreen() {
  EmptyQueue(G.queue_a);
  EmptyQueue(G.queue_b);
  // Everything starts from the defaults except the fields copied here. The caller's choice of
  // round, deciding flag and wins needed therefore survives a reset.
  RoundCallState fresh;
  fresh.glyph_progress = RoundCall.glyph_progress;
  fresh.shock_height = RoundCall.shock_height;
  fresh.shock_width = RoundCall.shock_width;
  fresh.round_value = RoundCall.round_value;
  fresh.deciding = RoundCall.deciding;
  fresh.wins_needed = RoundCall.wins_needed;
  fresh.bucket = RoundCall.bucket;
  // round_value is read at this moment, so it has to be set before the reset; a later change would
  // leave the disks with the other variant's start.
  fresh.disk_start = RoundCall.round_value < 0 ? 0.4f : 0.5f;
  RoundCall = fresh;
}

void ResetRoundCall() {
  ResetRoundCallScreen();
  RoundCallLine = RoundCallLineState{};
}

// Turns the clock t into the values that DrawRoundCallScreen reads. Apart from disk_clock and the
// one-shot flags they are computed from t, and t moves on last, so the first update works with the
// starting time. The queues are emptied here, before the frame's drawing fills them again.
void UpdateRoundCallScreen() {
  RoundCallState& s = RoundCall;
  EmptyQueue(G.queue_a);
  EmptyQueue(G.queue_b);
  const float t = s.t;
  // A negative round_value selects the variant without title, captions, large disks, listing,
  // noise band, flare and sounds; the dim, the slit and the small disks remain.
  const bool call = s.round_value >= 0;
  if (call) {
    s.dim = t < 0.25f ? 1.0f - 2.0f * t : 0.5f;
  } else {
    s.dim = t < 0.2f ? 1.0f : 0.5f;
  }
  // t stays past the threshold from here on, so the flag is what keeps the sound from being
  // requested again on later updates.
  if (call && s.call_sound == 0 && t > 0.5f) {
    s.call_sound = 1;
    RequestSound(s.deciding ? 86 : 75);
  }
  if (call && s.number_sound == 0 && t > 1.5f) {
    s.number_sound = 1;
    if (s.round_value > 0) RequestSound(76 + s.round_value);
  }
  // The slit opens to 160 in half a unit, holds until 3, then opens towards 480, the full height
  // of the target, in another quarter. The noise band follows it up to 160 and stays there. Before
  // slit_start both heights are left as they are.
  const float u = t - s.slit_start;
  if (!call) {
    s.slit_height = 160.0f;
  } else if (u < 0.0f) {
  } else if (u < 0.5f) {
    s.slit_height = s.band_height = 160.0f * EaseCurve(1, 2.0f * u);
  } else if (u < 3.0f) {
    s.slit_height = s.band_height = 160.0f;
  } else {
    s.slit_height = 160.0f + 320.0f * EaseCurve(2, 4.0f * std::min(u - 3.0f, 0.25f));
    s.band_height = 160.0f;
  }
  const float p = t - s.glyph_start;
  s.glyph_progress = p >= 0.0f ? p : 0.0f;
  s.typed = p >= 0.0f ? 128.0f * p : 0.0f;
  if (t < 0.25f) {
    s.disk_x = 240.0f * (1.0f - EaseCurve(1, 4.0f * t));
    s.large_disk_alpha = 1.0f;
  } else if (t < 0.75f) {
    const float v = 2.0f * (t - 0.25f);
    s.disk_x = -24.0f * v;
    s.large_disk_alpha = 1.0f - v;
  }
  if (t < 1.0f) {
    s.band_flicker = 0.0f;
  } else if (t < 1.5f) {
    // Steps through 0, 1/3 and 2/3 at 24 steps per unit; t 1.1 gives step 2, so 2/3. The noise is
    // drawn with the inverse, and goes out when the value becomes 1.
    s.band_flicker = static_cast<float>(Trunc(24.0f * (t - 1.0f)) % 3) / 3.0f;
  } else {
    s.band_flicker = 1.0f;
  }
  const float w = t - s.flare_start;
  if (w >= 0.0f && w < 0.75f) {
    const float r = w / 0.75f;
    s.flare_alpha = 1.0f - r;
    s.flare_scale = 1.6f + 0.5f * r;
    s.shock_height = 4.0f * EaseCurve(2, 1.0f - r);
    s.shock_width = 48.0f * EaseCurve(1, r) + 4.0f;
  } else if (w >= 0.75f) {
    s.flare_alpha = s.shock_height = s.shock_width = 0.0f;
  }
  const float d = t - s.disk_start;
  if (d >= 0.0f) {
    s.disk_alpha = std::min(1.0f, 2.0f * d);
    s.disk_clock += kFrame;
  }
  // Scrolls up 256 pixels per unit from the bottom edge. The second sheet follows 512 below, so it
  // enters 2 units after listing_start, when this value passes -32.
  s.listing_y = t >= s.listing_start ? 480.0f - 256.0f * (t - s.listing_start) : 480.0f;
  if (t >= 4.0f) s.finished = 1;
  s.t += kFrame;
}

// Fills the two private queues, renders them into their targets, and then draws the targets on the
// main queue. The disks are drawn in both variants, most of the rest only with a round to call.
void DrawRoundCallScreen() {
  const RoundCallState& s = RoundCall;
  const bool call = s.round_value >= 0;
  GrpDrawQueue* qa = &G.queue_a;
  GrpDrawQueue* qb = &G.queue_b;
  // Opaque black with the dim taken out of its alpha: what a black fill under the dim's
  // destination-alpha mask leaves.
  ClearBeforeDrawing(G.clear_a, Black(255 - AlphaOf(s.dim)));
  if (s.slit_height != 0.0f) {
    SetModes(kBlendDestAlphaMask, FilterMode);
    const int32_t h = Trunc(s.slit_height);
    const uint32_t c = Black(AlphaOf(s.slit_opacity));
    GrpDrawColorRect(qa, 0, 240 - h / 2, 640, h, c, c, c, c, 9);
  }
  SetModes(kBlendAlpha, FilterMode);
  if (call) {
    const float x = s.disk_x;
    const uint32_t c = White(AlphaOf(s.large_disk_alpha));
    GrpDrawTexQuad(qa, G.disks[1], Trunc(x), Trunc(-640.0f - x), 1024, 1024, 0, 0, 1024, 1024, c, 0, 1);
    GrpDrawTexQuad(qa, G.disks[1], Trunc(-640.0f - x), Trunc(x + 128.0f), 1024, 1024, 0, 0, 1024, 1024, c, 0, 1);
    if (s.glyph_progress != 0.0f) DrawTitle(qa, s);
    if (s.typed != 0.0f) DrawCaptions(qa, s);
  }
  if (s.disk_alpha != 0.0f) DrawDisks(qa, s);
  if (call && s.listing_y < 480.0f) {
    DrawListingSheet(qa, G.listings[0], s.listing_y);
    const float second = s.listing_y + 512.0f;
    if (second < 480.0f) DrawListingSheet(qa, G.listings[1], second);
  }
  if (s.band_height != 0.0f && call) {
    SetModes(kBlendDestAlphaMask, FilterMode);
    const uint32_t c = Black(AlphaOf(s.band_flicker));
    GrpDrawColorRect(qb, 0, 0, 640, 160, c, c, c, c, 0);
    SetModes(kBlendAlpha, FilterMode);
    // A new source row on each draw makes the noise jump; with the remainder below 320 the 160
    // rows read stay within the sheet's first 479.
    const int32_t r = NextPresentationRandom();
    GrpDrawTexQuad(qb, G.noise, 0, 0, 640, 160, 0, r % 320, 512, 160, White(AlphaOf(1.0f - s.band_flicker)), 0, 1);
  }
  if (call && AlphaOf(s.flare_alpha) >= 1) DrawFlare(s);
  GrpDrawQueue* queues[2] = {qa, qb};
  const TextureHandle targets[2] = {G.target_a, G.target_b};
  TargetClear* const clears[2] = {&G.clear_a, nullptr};
  RenderIntoTargets(queues, targets, clears, 2);
  if (HasTarget(G.target_a)) {
    GrpDrawTexQuad(nullptr, G.target_a, 0, 0, 640, 480, 0, 0, 640, 480, White(255), 0, kBucket);
  }
  const int32_t b = Trunc(s.band_height);
  if (b != 0 && call && AlphaOf(1.0f - s.band_flicker) >= 1 && HasTarget(G.target_b)) {
    // Shows the middle b rows of the target around y 240, so the band opens from its centre line:
    // b 100 goes to y 190 and reads from row 30.
    GrpDrawTexQuad(nullptr, G.target_b, 0, 240 - b / 2, 640, b, 0, (160 - b) / 2, 640, b, White(255), 0, kBucket);
  }
}

// ---- the message line ----

void UpdateRoundCallLine() {
  RoundCallLineState& l = RoundCallLine;
  // T is the clock of the whole line and S that of the typing. S stands still for the first 0.8,
  // so the glyph count starts from S 0.
  if (l.T < 0.8f) {
    l.T += kFrame;
    return;
  }
  if (l.glyph_count < 12) {
    // One glyph per 0.05 of S: at 0.26 five are out. The minimum keeps the count at 12, the size
    // of the width and advance tables.
    l.glyph_count = static_cast<uint32_t>(std::min(12, Trunc(l.S / 0.05f)));
    l.S += kFrame;
    l.T += kFrame;
    return;
  }
  // Phases 0 to 2 last 0.05 each and phase 3 lasts phase_hold. A new hold is drawn on each return
  // to 0: 0.3 one time in three, otherwise 1/15, which makes the glitch irregular.
  if (l.glitch_phase == 3 && l.phase_timer >= l.phase_hold) {
    l.phase_timer = 0.0f;
    l.glitch_phase = 0;
    l.phase_hold = NextPresentationRandom() % 3 == 0 ? 0.3f : 1.0f / 15.0f;
  } else if (l.glitch_phase < 3 && l.phase_timer >= 0.05f) {
    ++l.glitch_phase;
    l.phase_timer = 0.0f;
  }
  // Off and on for 0.4 each: S 0.9 falls in interval 2 and is off, S 1.3 in interval 3 and is on.
  l.cursor_on = Trunc(l.S / 0.4f) % 2 == 1 ? 1 : 0;
  l.phase_timer += kFrame;
  l.S += kFrame;
  l.T += kFrame;
}

void DrawRoundCallLine() {
  // Widths step through the sheet and advances across the screen, so the two tables must stay in
  // step. Entry 7 is the blank: it has no source pixels but still moves x by 35.
  static constexpr std::array<int32_t, 12> kWidths = {24, 24, 24, 24, 24, 24, 24, 0, 32, 32, 32, 32};
  static constexpr std::array<int32_t, 12> kAdvances = {18, 14, 18, 18, 20, 19, 18, 35, 26, 30, 28, 28};
  RoundCallLineState& l = RoundCallLine;
  if (l.T < 0.8f) return;
  if (l.start_word_request == 0) {
    if (l.glyph_count >= 12) {
      GrpDrawTexQuad(nullptr, G.line, 160, 224, 288, 32, 0, 360 + 32 * static_cast<int32_t>(l.glitch_phase), 288, 32,
                     White(255), 0, kBucket);
      if (l.cursor_on) GrpDrawTexQuad(nullptr, G.line, 432, 224, 24, 32, 264, 328, 32, 32, White(255), 0, kBucket);
    } else {
      int32_t x = 184, u = 0;
      for (size_t i = 0; i < l.glyph_count; ++i) {
        if (kWidths[i] != 0) GrpDrawTexQuad(nullptr, G.line, x, 224, kWidths[i], 32, u, 328, kWidths[i], 32, White(255), 0, kBucket);
        x += kAdvances[i];
        u += kWidths[i];
      }
      // The block cursor takes the width of the glyph about to appear, or 24 before the blank.
      // This branch runs below 12 glyphs, so the index is in range.
      const int32_t w = kWidths[l.glyph_count] != 0 ? kWidths[l.glyph_count] : 24;
      GrpDrawTexQuad(nullptr, G.line, x, 224, w, 32, 264, 328, 32, 32, White(255), 0, kBucket);
    }
  }
  const float u = l.T - 2.5f;
  if (u < 0.0f) return;
  if (u < 0.2f) {
    // The soft edge is 512 wide with solid white behind it, moving left. At u 0.1 the edge starts
    // at x 134 and the white at 646.
    const int32_t x = Trunc(640.0f - 5060.0f * u);
    GrpDrawTexQuad(nullptr, G.wipe_edge, x, 160, 512, 160, 0, 0, 512, 128, White(255), 0, kBucket + 1);
    GrpDrawColorRect(nullptr, x + 512, 160, 640, 160, White(255), White(255), White(255), White(255), kBucket + 1);
    return;
  }
  // Requested once the white covers the band, so the change from the line to the start word is
  // hidden. This happens in the drawing: without a draw call the request is not raised. The white
  // then fades over 0.3.
  if (l.start_word_request == 0) l.start_word_request = 1;
  const uint32_t a = AlphaOf(1.0f - std::min(1.0f, (u - 0.2f) / 0.3f));
  if (a != 0) GrpDrawColorRect(nullptr, 0, 160, 640, 160, White(a), White(a), White(a), White(a), kBucket + 1);
}

// ---- the start word ----

void ResetStartWord() {
  StartWordState fresh;
  fresh.letter_alpha = StartWord.letter_alpha;
  fresh.bucket = StartWord.bucket;
  StartWord = fresh;
}

// The word arrives until T 0.25, holds until hold_end, and leaves from there on. phase_time
// restarts with each phase, and the sound and the finish are timed by it. The queue is emptied
// here for the next draw.
void UpdateStartWord() {
  constexpr float kLeave = 16.0f / 60.0f;
  StartWordState& w = StartWord;
  EmptyQueue(G.start_queue);
  // These two fall by a fixed amount per update, not by T: from 1, the noise is gone after 60
  // updates and the flash after 30.
  w.noise_alpha = std::max(0.0f, w.noise_alpha - 1.0f / 60.0f);
  w.flash_alpha = std::max(0.0f, w.flash_alpha - 1.0f / 30.0f);
  const float T = w.T;
  w.band_alpha = T >= w.hold_end ? 0.5f + 0.5f * std::min(1.0f, (T - w.hold_end) / kLeave) : 0.5f;
  float phase_time = 0.0f;
  if (T < 0.25f) {
    w.letter_row = 1;
    // One value opens the letters out from x 256 and fades them in. At T 0.1 it is 0.4, so the
    // first letter is at 256 - 40 = 216.
    w.letter_spread = w.letter_alpha = 4.0f * T;
    phase_time = T;
  } else if (T < w.hold_end) {
    w.letter_row = 0;
    w.letter_spread = 1.0f;
    w.letter_alpha = 1.0f;
    phase_time = T - 0.25f;
  } else {
    w.letter_row = 1;
    w.letter_alpha = 1.0f - std::min(1.0f, (T - w.hold_end) / kLeave);
    w.letter_spread = 1.0f + 5.0f * (T - w.hold_end);
    phase_time = T - w.hold_end;
  }
  // Already met at T just past 0.2, in the last part of the arrival, so the sound comes shortly
  // before the letters rest.
  if (w.sound_played == 0 && phase_time > 0.2f) {
    w.sound_played = 1;
    RequestSound(89);
  }
  // The clock is released as the letters begin to leave, well ahead of finished, so the fight runs
  // beneath the fading word.
  if (T >= w.hold_end) w.clock_release = 1;
  // Means 2 after hold_end as long as the hold itself is shorter than 2; a longer hold would reach
  // this first.
  if (phase_time >= 2.0f) w.finished = 1;
  ++w.frame_count;
  w.T += kFrame;
}

void DrawStartWord() {
  static constexpr std::array<float, 5> kOffsets = {-100.0f, -58.0f, -10.0f, 62.0f, 134.0f};
  const StartWordState& w = StartWord;
  GrpDrawQueue* q = &G.start_queue;
  // A black fill under the band's destination-alpha mask.
  ClearBeforeDrawing(G.start_clear, Black(255 - AlphaOf(w.band_alpha)));
  SetModes(kBlendAlpha, FilterMode);
  const int32_t r = NextPresentationRandom();
  GrpDrawTexQuad(q, G.start_noise, 0, 0, 640, 160, 0, r % 320, 512, 160, White(AlphaOf(w.noise_alpha)), 0, 1);
  const uint32_t flash = White(AlphaOf(w.flash_alpha));
  GrpDrawColorRect(q, 0, 0, 640, 160, flash, flash, flash, flash, 9);
  const uint32_t letters = White(AlphaOf(w.letter_alpha));
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t x = Trunc(kOffsets[static_cast<size_t>(i)] * w.letter_spread + 256.0f);
    GrpDrawTexQuad(q, G.start_word, x, 16, 96, 80, 96 * i, 80 * static_cast<int32_t>(w.letter_row), 96, 80, letters,
                   0, 5);
  }
  const int32_t bar = Trunc(240.0f * std::min(1.0f, 2.0f * w.T));
  for (int32_t j = 0; j < 3; ++j) {
    // The outer bars grow rightwards from x 200, the middle one leftwards from 440, with its
    // source cut from the right end to match. At T 0.25 each is 120 long and the middle one starts
    // at 320, reading from 120.
    const bool right = j == 1;
    GrpDrawTexQuad(q, G.start_word, right ? 440 - bar : 200, 100 + 14 * j, bar, 16, right ? 240 - bar : 0,
                   160 + 16 * j, bar, 16, letters, 0, 5);
  }
  GrpDrawQueue* queues[1] = {q};
  const TextureHandle targets[1] = {G.start_target};
  TargetClear* const clears[1] = {&G.start_clear};
  RenderIntoTargets(queues, targets, clears, 1);
  SetModes(kBlendAlpha, FilterMode);
  if (HasTarget(G.start_target)) {
    GrpDrawTexQuad(nullptr, G.start_target, 0, 160, 640, 160, 0, 0, 640, 160, White(255), 0, kBucket);
  }
}
