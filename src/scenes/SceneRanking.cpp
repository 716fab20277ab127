// The ranking scene: its entry, exits, the attract loop's passes, and the drawing of the
// snapshot along the circle.
#include "scenes/SceneRanking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "media/EffectPrim.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/Credits.h"
#include "scenes/SceneTitle.h"
#include "scenes/ScreenPictures.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

uint32_t RankingViewMode = 0;
uint32_t RankingReturnScene = 0;
int32_t RankingDemoPassCount = 0;
// Everything a run changes lives here, so assigning a fresh RankingSceneState on entry is enough
// to forget the last run's time, scroll and exit flags.
RankingSceneState RankingScene;

namespace {

constexpr char kFolder[] = ".\\grp\\ranking_KV\\";
constexpr char kCharaFolder[] = ".\\grp\\ranking_KV\\rank_chara\\";
constexpr char kMaskFolder[] = ".\\grp\\ranking_KV\\noise_mask\\";
constexpr int kNoiseFrames = 6;
constexpr int kTargetSize = 512;
constexpr uint32_t kPrivateBuckets = 10;
constexpr uint32_t kPrivateCommands = 16;
constexpr int kPlatesPerColumn = 21;
constexpr float kFramesPerSecond = 60.0f;
// Seconds of scene time before the first place appears; DrawFirstPlace counts its own times from
// this moment.
constexpr float kFirstPlaceFrom = 2.5f;
constexpr float kCircleRadius = 410.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
enum : int { kFalling = 1, kRising = 0 };

// The handles and private queues one run holds. LoadRankingGraphics fills them, except the
// targets, which EnterRanking creates when there is a device, and ReleaseRankingGraphics gives
// them all back.
struct RankingGraphics {
  std::array<TextureHandle, 2> circle{};
  TextureHandle font = nullptr;
  TextureHandle line = nullptr;
  std::array<TextureHandle, 2> plates{};
  std::array<TextureHandle, kNoiseFrames> noise{};
  TextureHandle portrait = nullptr;
  TextureHandle noise_mask = nullptr;
  std::array<TextureHandle, kScoreRankingPlaces> strips{};
  TextureHandle title_band = nullptr;
  TextureHandle title = nullptr;
  std::array<GrpDrawQueue, 2> queues{};
  std::array<TextureHandle, 2> targets{};  // the portrait layer and the noise layer
};
RankingGraphics Graphics;

// Characters 0..99 to their plate cells.
constexpr std::array<int8_t, 100> kPlates = [] {
  // Listed characters take consecutive cells in list order, so gaps close up: 15 has cell 15, 17
  // has cell 16, 22 has cell 20 and 51 has the last, 30. The rest stay -1. A new character
  // appended at the end leaves the existing cells where they are.
  std::array<int8_t, 100> p{};
  p.fill(-1);
  int8_t next = 0;
  for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 25, 28, 29, 30, 31, 33,
                34, 35, 51})
    p[static_cast<size_t>(c)] = next++;
  return p;
}();

float Fade(float now, float start, float length, int direction) { return GetFadeRate(now, start, length, direction); }
float Ease(int type, float x) { return EaseCurve(type, x); }
int Px(float v) { return static_cast<int>(std::lround(v)); }
uint32_t White(float alpha) { return AlphaColour(alpha / 255.0f); }

void Quad(TextureHandle t, float x, float y, int w, int h, int u, int v, int tw, int th, uint32_t colour,
          uint32_t additive, uint32_t bucket, GrpDrawQueue* queue = nullptr) {
  // Tests both the handle and the object it points to, so a picture that did not load is left out
  // and the rest of the screen still draws.
  if (!t || !*t) return;
  GrpDrawTexQuad(queue, t, Px(x), Px(y), w, h, u, v, tw, th, colour, additive, bucket);
}

// A 2-pixel line from transparent at the left to `alpha` at the right.
void FadingLine(float x, float y, int w, float alpha, uint32_t bucket) {
  // The colours run left, right, left, right. The left edge is white with zero alpha, not black,
  // so that the line keeps its tint while it fades.
  const uint32_t c = White(alpha);
  GrpDrawColorRect(nullptr, Px(x), Px(y), w, 2, 0x00FFFFFF, c, 0x00FFFFFF, c, bucket);
}

void FormatScore(const ScoreRankingEntry& e, char (&out)[24]) {
  // Splitting at the last two digits lets a 64-bit score go through two 32-bit prints: 1234567
  // becomes 12345 and 67, printed as "0001234567". Small scores are padded to ten digits.
  const auto s = static_cast<uint64_t>(ScoreOf(e));
  std::snprintf(out, sizeof out, "%08u%02u", static_cast<unsigned>(s / 100), static_cast<unsigned>(s % 100));
}

// The name up to its first zero byte or its four bytes.
int NameLength(const ScoreRankingEntry& e) {
  // A name of four characters has no terminator, so callers must loop to this length and not treat
  // the field as a C string.
  int n = 0;
  while (n < 4 && e.name[static_cast<size_t>(n)] != '\0') ++n;
  return n;
}

// Limits the glyph index to 0..94. Bytes from 0x80 up fail whether char is signed (negative) or
// unsigned (above 0x7E).
bool HasGlyph(char c) { return c >= 0x20 && c <= 0x7E; }

// The large font has 16 cells to a row, 32 by 48, starting at v 56. 'A' is index 33: column 1, row
// 2, so u 32 and v 152. `h` changes the drawn height alone; 40 squeezes the 48-pixel cell.
void BigGlyph(char c, float x, float y, int h, uint32_t bucket) {
  if (!HasGlyph(c)) return;
  const int i = c - 32;
  Quad(Graphics.font, x, y, 32, h, (i % 16) * 32, (i / 16) * 48 + 56, 32, 48, kWhite, 0, bucket);
}

// The small font has 21 cells of 24 by 32 to a row, starting at row 9 of the same sheet. 'A' is
// index 33: column 12, row 1, so u 288 and v 320.
void SmallGlyph(char c, float x, float y, uint32_t colour, uint32_t bucket) {
  if (!HasGlyph(c)) return;
  const int i = c - 32;
  Quad(Graphics.font, x, y, 24, 32, (i % 21) * 24, (i / 21 + 9) * 32, 24, 32, colour, 0, bucket);
}

// Cells run down a column before moving right, and `w` is both the drawn width and the column
// width in the sheet, so it must match the sheet: 256 for sheet 0, 184 for sheet 1. Character 23
// has cell 21, which is column 1, row 0. A character without a plate draws nothing.
void Plate(int sheet, uint32_t character, float x, float y, int w, uint32_t colour, uint32_t bucket) {
  const int32_t plate = RankingPlateOfCharacter(character);
  if (plate < 0) return;
  Quad(Graphics.plates[static_cast<size_t>(sheet)], x, y, w, 24, (plate / kPlatesPerColumn) * w,
       (plate % kPlatesPerColumn) * 24, w, 24, colour, 0, bucket);
}

void StyleLabel(int32_t mark, float x, float y, uint32_t colour, uint32_t additive, uint32_t bucket) {
  // Marks 0 to 3, the range of RankingStyleMark, pick the rows at v 240 to 288.
  Quad(Graphics.font, x, y, 112, 16, 32, (mark + 15) * 16, 112, 16, colour, additive, bucket);
}
void StyleMark(int32_t mark, float x, float y, uint32_t colour, uint32_t additive, uint32_t bucket) {
  Quad(Graphics.font, x, y, 32, 32, 32 * mark + 144, 240, 32, 32, colour, additive, bucket);
}
void StyleFrame(float x, float y, uint32_t colour, uint32_t bucket) {
  Quad(Graphics.font, x, y, 216, 16, 368, 448, 144, 16, colour, 0, bucket);
}
// The colour label and the last two digits of colour + 1.
void ColourNumber(uint32_t colour_index, float label_x, float digits_x, float y, uint32_t colour, uint32_t bucket) {
  Quad(Graphics.font, label_x, y, 48, 16, 0, 448, 48, 16, colour, 0, bucket);
  // Index 0 shows as 01 and index 99 as 00. The digit cells follow the 48-pixel label on the same
  // row, hence the + 3 below: digit 0 is at u 48.
  const uint32_t n = (colour_index + 1) % 100;
  const uint32_t digits[2] = {n / 10, n % 10};
  for (int i = 0; i < 2; ++i)
    Quad(Graphics.font, digits_x + 10 * i, y, 16, 16, static_cast<int>(digits[i] + 3) * 16, 448, 16, 16, colour, 0,
         bucket);
}

// The portrait, mask and strip names are built from the characters in `table`, so the snapshot
// must be filled before this runs. The old handles are overwritten, so they must have been
// released first.
void LoadRankingGraphics(const ScoreRankingTable& table) {
  RankingGraphics& g = Graphics;
  char name[192];
  LoadNumberedPictures(g.circle.data(), 2, kFolder, "%srank_circle%02d");
  std::snprintf(name, sizeof name, "%srank_font00", kFolder);
  g.font = LoadTexture(name);
  std::snprintf(name, sizeof name, "%srank_line00", kFolder);
  g.line = LoadTexture(name);
  LoadNumberedPictures(g.plates.data(), 2, kFolder, "%srank_name%02d");
  LoadNumberedPictures(g.noise.data(), kNoiseFrames, kFolder, "%srank_noise%02d");
  const int first = static_cast<int>(table.entries[0].character);
  std::snprintf(name, sizeof name, "%srank_ch00%02d", kCharaFolder, first);
  g.portrait = LoadTexture(name);
  std::snprintf(name, sizeof name, "%srank_noise_m%02d", kMaskFolder, first);
  g.noise_mask = LoadTexture(name);
  for (size_t i = 0; i < g.strips.size(); ++i) {
    std::snprintf(name, sizeof name, "%srank_ch01%02d", kCharaFolder, static_cast<int>(table.entries[i].character));
    g.strips[i] = LoadTexture(name);
  }
  std::snprintf(name, sizeof name, "%srank_title01_0", kFolder);
  g.title_band = LoadTexture(name);
  std::snprintf(name, sizeof name, "%srank_title00", kFolder);
  g.title = LoadTexture(name);
  // `heads` tells whether a queue exists, so a queue that is still there is kept and not created
  // twice.
  for (GrpDrawQueue& q : g.queues)
    if (!q.heads) GrpCreateQueue(&q, kPrivateBuckets, kPrivateCommands);
}

// Empties the private queues without freeing them; the scene step does this before drawing, so a
// frame starts with no commands left over.
void ResetPrivateQueues() {
  for (GrpDrawQueue& q : Graphics.queues)
    if (q.heads) GrpResetQueue(&q);
}

void ReleaseRankingGraphics() {
  RankingGraphics& g = Graphics;
  for (GrpDrawQueue& q : g.queues)
    if (q.heads) GrpFreeQueue(&q);
  // Clearing the records makes `heads` null again: a second release then skips the queues, and the
  // next load creates new ones.
  g.queues = {};
  ReleasePictures(g.circle.data(), 2);
  ReleasePicture(&g.font);
  ReleasePicture(&g.line);
  ReleasePictures(g.plates.data(), 2);
  ReleasePictures(g.noise.data(), kNoiseFrames);
  ReleasePicture(&g.portrait);
  ReleasePicture(&g.noise_mask);
  ReleasePictures(g.strips.data(), kScoreRankingPlaces);
  ReleasePicture(&g.title_band);
  ReleasePicture(&g.title);
  ReleasePictures(g.targets.data(), 2);
  ReleaseCselChains();
  ReleaseCselLayerSet();
}

// The order matters: the state is reset, the snapshot copied into it, the old graphics released,
// and the new ones loaded from the snapshot's characters.
void EnterRanking() {
  for (CreditRecord& r : CreditRecords) {
    r.join_blocked = 0;
    r.status = kCreditStatusNormal;
    r.continue_active = kContinueNone;
    r.continue_countdown = 0;
    r.after_game = 0;
  }
  ApplyVolumeSettings();
  RankingScene = RankingSceneState{};
  // The table is copied, so what is shown cannot change during the run. Without play data the
  // default entries are shown.
  if (g_PlayData) RankingScene.snapshot.entries = g_PlayData->Ranking.entries;
  ReleaseRankingGraphics();
  LoadRankingGraphics(RankingScene.snapshot);
  // Cleared here so that the next step does not enter the scene again.
  SceneInitRequest = 0;
  StopBgm();
  ResetPrivateQueues();
  // Without a device the targets stay null; RenderFirstPlaceLayers then drops its commands and
  // DrawFirstPlace leaves the two layers out.
  if (g_pD3DDevice) {
    D3DLock device;
    for (TextureHandle& t : Graphics.targets) t = CreateRenderTargetTexture(kTargetSize, kTargetSize, kFmtA8R8G8B8);
  }
  ReleaseCselChains();
  ReleaseCselLayerSet();
  LoadCselChains();
  LoadCselLayerSet(1);
}

void LeaveRanking() {
  ReleaseRankingGraphics();
  ReleaseBgm();
}

// The portrait and the noise, each through its own queue into its target.
void RenderFirstPlaceLayers(float alpha) {
  RankingGraphics& g = Graphics;
  const uint32_t black = 0xFF000000;
  const int size = kTargetSize;
  GrpDrawQueue* portrait = g.queues[0].heads ? &g.queues[0] : nullptr;
  GrpDrawQueue* noise = g.queues[1].heads ? &g.queues[1] : nullptr;
  if (portrait) {
    GrpDrawColorRect(portrait, 0, 0, size, size, black, black, black, black, 0);
    Quad(g.noise_mask, 0, 0, size, size, 0, 0, size, size, kWhite, 0, 1, portrait);
    FilterMode = 1;
    Quad(g.portrait, 0, 0, size, size, 0, 0, size, size, kWhite, 0, 2, portrait);
    // Rows 320 to 479 become solid black and rows 160 to 319 fade into it, so the portrait sinks
    // into the dark behind the score lines. The target is drawn at y 0, so its rows from 480 down
    // lie below the screen.
    GrpDrawColorRect(portrait, 0, 320, size, 160, black, black, black, black, 3);
    GrpDrawColorRect(portrait, 0, 160, size, 160, 0, 0, black, black, 3);
    FilterMode = 2;
  }
  if (noise) {
    GrpDrawColorRect(noise, 0, 0, size, size, black, black, black, black, 0);
    Quad(g.noise_mask, 0, 0, size, size, 0, 0, size, size, kWhite, 0, 1, noise);
    // A new noise picture each frame, repeating after six.
    const TextureHandle frame = g.noise[static_cast<size_t>(RankingScene.frame % kNoiseFrames)];
    Quad(frame, 0, 0, size, size, 0, 0, size, size, White(alpha), 0, 2, noise);
  }
  if (!g_pD3DDevice || (!g.targets[0] && !g.targets[1])) {
    ResetPrivateQueues();
    return;
  }
  D3DLock device;
  // The bound targets are saved and put back after the loop; without that, later drawing would go
  // into the private textures.
  gpu::Surface* saved[3];
  SaveRenderTargets(saved);
  for (size_t i = 0; i < 2; ++i) {
    GrpDrawQueue* q = i == 0 ? portrait : noise;
    if (!q) continue;
    if (!g.targets[i]) {
      // A layer without a target has its commands thrown away, while the other layer is still
      // drawn.
      GrpResetQueue(q);
      continue;
    }
    SetRenderTargetD3D(g.targets[i]);
    // Slots 1 and 2 are unbound so that the layer is written to its own target alone.
    g_pD3DDevice->SetRenderTarget(1, nullptr);
    g_pD3DDevice->SetRenderTarget(2, nullptr);
    GrpExecuteQueue(q);
  }
  RestoreRenderTargets(saved);
  ReleaseSavedRenderTargets(saved);
}

// Parts slide in by an eased rate that falls to 0, multiplied by their distance from the resting
// place. The plate goes from 16 - 272 = -256, its own width off the left edge, to 16; the score
// and name share x3, which goes from -434 to 16.
void DrawFirstPlace(float t) {
  const RankingGraphics& g = Graphics;
  const ScoreRankingEntry& e = RankingScene.snapshot.entries[0];
  const float tp = t - kFirstPlaceFrom;
  const float a = 255.0f * Fade(tp, 0.0f, 1.0f, kRising);
  const uint32_t colour = White(a);
  FadingLine(0, 224, 640, a, 539);
  Quad(g.font, 0, 214, 512, 10, 0, 470, 512, 10, colour, 0, 538);
  Quad(g.font, 128, 192, 512, 32, 0, 416, 512, 32, colour, 0, 538);
  const float e1 = Ease(2, Fade(tp, 0.4f, 0.5f, kFalling));
  FadingLine(-320.0f * e1, 168, 320, a, 539);
  const float e2 = Ease(2, Fade(tp, 0.6f, 0.5f, kFalling));
  Plate(0, e.character, 16.0f - 272.0f * e2, 144, 256, colour, 541);
  const float e3 = Ease(2, Fade(tp, 0.5f, 0.7f, kFalling));
  const float x3 = 16.0f - 450.0f * e3;
  Quad(g.font, x3, 176, 64, 48, 0, 0, 64, 48, colour, 0, 539);
  char score[24];
  FormatScore(e, score);
  // Ten digits 22 pixels apart end at x3 + 302, just before the name at x3 + 308.
  for (int i = 0; score[i]; ++i) BigGlyph(score[i], x3 + 72 + 22 * i, 186, 48, 546);
  for (int i = 0; i < NameLength(e); ++i) BigGlyph(e.name[static_cast<size_t>(i)], x3 + 308 + 32 * i, 186, 40, 546);

  // Runs before the two quads below, which show the targets it fills.
  RenderFirstPlaceLayers(a);
  FilterMode = 1;
  if (g.targets[0]) Quad(g.targets[0], 512.0f * e3 + 128, 0, 512, 512, 0, 0, 512, 512, colour, 0, 524);
  if (g.targets[1]) Quad(g.targets[1], 448.0f * e3 + 192, 0, 512, 512, 0, 0, 512, 512, colour, 0, 524);
  FilterMode = 2;

  const int32_t mark = RankingStyleMark(e.style);
  const float f = Fade(tp, 1.0f, 1.0f, kFalling);
  // While the rate is still 1 the style is held back; its fade starts at 3.5 s of scene time. From
  // then on it is drawn with an additive grey that falls away, so it appears as a flash.
  if (f != 1.0f) {
    const uint32_t grey = CselGrey(255.0f * f);
    StyleLabel(mark, 510, 208, colour, grey, 542);
    StyleMark(mark, 598, 192, colour, grey, 541);
  }
  StyleFrame(510, 208, colour, 540);
  ColourNumber(e.colour, 428, 476, 208, colour, 541);
}

// Index k is place k + 1. Each line travels along the rim from -40 degrees to its resting angle,
// and angle 0 is the top of the circle, increasing clockwise.
void DrawPlaces(float t, float cx, float cy) {
  const RankingGraphics& g = Graphics;
  const int32_t scroll = RankingScene.scroll;
  for (int k = 1; k < kScoreRankingPlaces; ++k) {
    const ScoreRankingEntry& e = RankingScene.snapshot.entries[static_cast<size_t>(k)];
    // Start times run backwards: place 10 (k 9) sets off at 0.5 s and place 2 (k 1) at 1.3 s. With
    // 1.5 s of travel the last one rests at 2.8 s.
    const float s = static_cast<float>(10 - k) * 0.1f + 0.4f;
    const float q = std::clamp((t - s) / 1.5f, 0.0f, 1.0f);
    const float ease = Ease(1, q);
    // A travelling line uses buckets from 512, behind the title band at 523; once at rest it moves
    // up to 527 and above.
    const uint32_t base = ease == 1.0f ? 527 : 512;
    // Resting angles are 7 degrees apart, with 2 more between k 5 and k 6: k 1 rests at 95, k 5 at
    // 123, k 6 at 132, k 9 at 153. A scroll step of -1 turns the list back by 0.8 degrees, which
    // brings the lower places up.
    float theta = (static_cast<float>(7 * k) + (k < 6 ? 128.0f : 130.0f)) * ease - 40.0f;
    if (scroll != 0) theta += 0.8f * static_cast<float>(scroll);
    float alpha = 255.0f;
    // A line scrolled above the horizontal fades over 15 degrees: half gone at 82.5, gone at 75.
    // This waits for the end of the travel, because the way in passes through those angles too.
    if (ease == 1.0f && theta < 90.0f) alpha = 255.0f * Fade(90.0f - theta, 0.0f, 15.0f, kFalling);
    // Fades the line in over its first quarter second.
    alpha *= std::clamp(4.0f * (t - s), 0.0f, 1.0f);
    if (alpha <= 0.0f) continue;
    const float rad = theta * std::numbers::pi_v<float> / 180.0f;
    // With the circle at rest at (-340, 240), place 2 at 95 degrees lands near (68, 276).
    const float x = cx + kCircleRadius * std::sin(rad);
    const float y = cy - kCircleRadius * std::cos(rad);
    const uint32_t colour = White(alpha);
    FadingLine(x, y, 640, alpha, base + 2);
    // The first place's number cell is 64 wide and the others 48, hence the offset: k 1 starts at
    // u 64, k 2 at 112.
    Quad(g.font, x + 8, y - 48, 48, 48, 48 * (k + 1) - 32, 0, 48, 48, colour, 0, base + 2);
    Quad(g.font, x, y - 10, 512, 10, 0, 470, 512, 10, colour, 0, base + 1);
    Quad(g.font, x + 128, y - 32, 512, 32, 0, 416, 512, 32, colour, 0, base + 1);
    char score[24];
    FormatScore(e, score);
    for (int i = 0; score[i]; ++i) SmallGlyph(score[i], x + 56 + 15 * i, y - 28, colour, base + 9);
    for (int i = 0; i < NameLength(e); ++i)
      SmallGlyph(e.name[static_cast<size_t>(i)], x + 220 + 18 * i, y - 28, colour, base + 9);
    Quad(g.strips[static_cast<size_t>(k)], x + 120, y - 32, 512, 32, 0, 0, 512, 32, colour, 0, base + 2);
    Plate(1, e.character, x + 340, y - 37, 184, colour, base + 4);
    const int32_t mark = RankingStyleMark(e.style);
    StyleLabel(mark, x + 438, y - 16, colour, 0, base + 5);
    StyleFrame(x + 438, y - 16, colour, base + 3);
    StyleMark(mark, x + 526, y - 32, colour, 0, base + 4);
    ColourNumber(e.colour, x + 352, x + 400, y - 16, colour, base + 4);
  }
}

void DrawRanking() {
  const RankingGraphics& g = Graphics;
  const float t = RankingScene.time;
  FilterMode = 2;
  const float ec = Ease(2, Fade(t, 0.0f, 2.0f, kFalling));
  // The centre slides from (940, 1140) to (-340, 240), past the left edge, so that just the right
  // part of the rim remains in view. DrawPlaces gets the same centre and its lines move with the
  // circle.
  const float cx = 1280.0f * ec - 340.0f, cy = 900.0f * ec + 240.0f;
  if (t > 0.0f) {
    BlendMode = 2;
    if (g.circle[0] && *g.circle[0]) {
      // The whole picture is stretched to 1024 by 1024 whatever its size, which keeps the rim in
      // step with kCircleRadius.
      const TextureObject& whole = **g.circle[0];
      Quad(g.circle[0], cx - 512, cy - 512, 1024, 1024, 0, 0, whole.width, whole.height, kWhite, 0, 512);
    }
    BlendMode = 1;
    const float eb = Ease(1, Fade(t, 0.0f, 0.5f, kFalling));
    const float band_y = 16.0f - 72.0f * eb;
    Quad(g.title_band, 0, band_y, 640, 64, 0, 0, 640, 64, kWhite, 0, 523);
    const float f = Fade(t, 0.5f, 0.5f, kFalling);
    const float h = 64.0f * (1.0f - f);
    // The title slides in from the right while its height grows from 0 to 64. Half the missing
    // height is added to y, so its middle stays at band_y + 24.
    Quad(g.title, 640.0f * f + 48, band_y - (h - 64.0f) / 2.0f - 8.0f, 256, Px(h), 0, 0, 256, 64, kWhite, 0, 524);
  }
  if (t > kFirstPlaceFrom) DrawFirstPlace(t);
  if (t > 0.0f) DrawPlaces(t, cx, cy);
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 512);
  FilterMode = 1;
  DrawCselChains();
  DrawCselLayerSet(0, 0.0f, 0.0f);
}

}  // namespace

int32_t RankingPlateOfCharacter(int64_t character) {
  // The wide signed parameter lets any 32-bit character number arrive without turning negative;
  // 100 and above get -1.
  if (character < 0 || character >= static_cast<int64_t>(kPlates.size())) return -1;
  return kPlates[static_cast<size_t>(character)];
}

int32_t RankingStyleMark(uint32_t style) {
  // Styles 0 and 1 swap places in the sheet, 2 keeps its own, and any other value shows mark 3.
  switch (style) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return 3;
  }
}

void ReleaseRankingScene() { ReleaseRankingGraphics(); }

// One frame: enter if asked, read input, advance the time, draw, then decide whether to leave. The
// time comes from the frame count, not a clock, so the animation follows the frame rate.
int RankingSceneStep() {
  if (SceneInitRequest) EnterRanking();
  RankingSceneState& s = RankingScene;
  PollPads();
  UpdateKeyStates();
  ResetPrivateQueues();
  UpdateCselChains();
  UpdateCselLayerSet(s.frame, 0);
  ++s.frame;
  s.time = static_cast<float>(s.frame) / kFramesPerSecond;
  uint8_t direction = 0;
  uint32_t pressed = 0, held = 0;
  ReadMenuInput(&direction, &pressed, &held, true);
  // Rebuilt every frame, so a button pressed during the first second is forgotten and does not end
  // the scene later.
  s.exit_flags = pressed ? 1u : 0u;
  if (RankingViewMode == 0) {
    if (IsAnyCreditInput()) {
      s.exit_flags |= kRankingExitAtOnce;
      s.wants_play = true;
    }
  } else if (RankingViewMode == 1) {
    if (direction == 8) ++s.scroll;
    else if (direction == 2) --s.scroll;
    // Stops the list at its starting position; only negative scroll shows further places.
    s.scroll = std::min(s.scroll, 0);
  }
  DrawRanking();
  // After a game the scene ends by itself at frame 601, the first with a time above 10 s. A credit
  // input ends it at once, any other press once the first second has passed.
  const bool leave = (RankingViewMode == 0 && s.time > 10.0f) || (s.exit_flags & kRankingExitAtOnce) ||
                     (s.time > 1.0f && s.exit_flags != 0);
  if (!leave) return kRankingStay;
  LeaveRanking();
  return s.wants_play ? kRankingLeaveToPlay : kRankingLeave;
}

int SceneRankingProc() {
  const int r = RankingSceneStep();
  if (r == kRankingStay) return 1;
  if (DemoBattleFlag) {
    // The first two passes return to the title and the loop goes on; a credit input also asks the
    // title to skip its intro. The third clears the flag and the count, then falls through to the
    // ordinary exit.
    if (++RankingDemoPassCount < 3) {
      TitleJumpRequest = r == kRankingLeaveToPlay ? 1 : 0;
      RequestScene(kSceneTitle);
      return 1;
    }
    DemoBattleFlag = 0;
    RankingDemoPassCount = 0;
  }
  RequestScene(RankingReturnScene == kSceneMainMenu ? kSceneMainMenu : kSceneOpening);
  return 1;
}
