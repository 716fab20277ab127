// The next-stage scene, its map record, clock and drawing, and the challenger interrupt.
#include "scenes/SceneNextStage.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleEnd.h"
#include "battle/BattleSetup.h"
#include "battle/PlayerInput.h"
#include "media/EffectPrim.h"
#include "net/NetVersus.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/ScreenPictures.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneProcess.h"

// Shows the route map before the next fight and watches for a challenger meanwhile. On set-up the
// local side's progress is copied into NextStageMapRecord, the pictures are loaded from that
// record, and the frame clock NextStageMap starts at zero. Each frame then reads the buttons,
// ticks the clock and draws layers that derive their positions and fades from the time alone,
// mostly through AdvanceKeyTimeline. After ten seconds or a button the VS screen is requested; a
// challenger stops the clock and leads to character select or back to the network menu instead.
CSceneNextStage SceneNextStage;
NextStageMapRecordType NextStageMapRecord;
NextStageClock NextStageMap;

namespace {

constexpr char kFolder[] = ".\\grp\\nextstage_KV";
// Compared with a clock of frame / 60, so the map ends by itself at frame 601, the first one above
// ten seconds.
constexpr float kMapSeconds = 10.0f;
constexpr float kButtonDelay = 0.2f;
constexpr uint32_t kSessionOpponentFound = 5;
constexpr uint32_t kSessionReady = 12;
constexpr uint32_t kSessionFailed = 13;
constexpr int kEaseOut = 1, kEaseIn = 2;
constexpr uint8_t kBlendAlpha = 1, kBlendAdd = 2;
constexpr uint8_t kFilterPoint = 1, kFilterLinear = 2;

// Maps a stage number to an index into kLocations. Stages from 56 on share location 20. Example:
// stage 4 gives 9, the map point (204, 293).
constexpr std::array<int8_t, kStageLocationCount> kStageLocations = [] {
  std::array<int8_t, kStageLocationCount> t{};
  constexpr int8_t head[56] = {0,  0,  2,  2,  9,  2,  0, 0, 4,  1,  6,  0,  8,  19, 0,  0,  10, 10, 12,
                               18, 12, 14, 1,  19, 2,  3, 5, 7,  9,  4,  5,  19, 7,  20, 0,  0,  14, 11,
                               13, 16, 8,  17, 15, 20, 20, 16, 15, 12, 20, 1, 19, 5,  11, 10, 7,  20};
  for (int i = 0; i < kStageLocationCount; ++i) t[static_cast<size_t>(i)] = i < 56 ? head[i] : 20;
  return t;
}();

struct MapPoint {
  int16_t x, y;
};
// Positions in pixels of the 512 by 512 map plane, as BuildMapView and DrawMapView use them.
constexpr std::array<MapPoint, kMapLocations> kLocations = {{
    {346, 308}, {100, 352}, {99, 300},  {96, 274},  {247, 255}, {254, 405}, {269, 311}, {146, 196},
    {189, 347}, {204, 293}, {163, 259}, {371, 162}, {305, 125}, {300, 175}, {306, 352}, {357, 218},
    {308, 254}, {251, 202}, {204, 193}, {208, 147}, {434, 225}, {0, 0},
}};

// Holds every texture of the scene. A handle added here also needs a line in ReleaseAll, whose
// counts are written out by hand and must match the array sizes.
struct MapGraphics {
  std::array<TextureHandle, 3> info_bg{};
  std::array<TextureHandle, 5> map{};  // plane, labels, visited mark, ring, beam
  std::array<TextureHandle, 2> bar{};  // route bar, ordinal cells
  TextureHandle background = nullptr;
  std::array<TextureHandle, 2> flare{};
  std::array<TextureHandle, 2> shutter{};
  TextureHandle portrait = nullptr, second_picture = nullptr;
  std::array<TextureHandle, 2> name_plate{};
  std::array<TextureHandle, 4> title{};
  TextureHandle stage_picture = nullptr;
  std::array<TextureHandle, 3> stage_name{};
  std::array<TextureHandle, kMapEntries> opponent_name{}, face{};
};
MapGraphics Pictures;

TextureHandle Load(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the name printf-style and cuts it at 259 characters. The format attribute on the
// declaration lets the compiler check the arguments.
TextureHandle Load(const char* format, ...) {
  char name[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(name, sizeof name, format, args);
  va_end(args);
  return LoadTexture(name);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float EaseOut(float t) { return EaseCurve(kEaseOut, t); }
float EaseIn(float t) { return EaseCurve(kEaseIn, t); }
// Opaque grey from one level, clamped to a byte: 127 gives 0xFF7F7F7F. Callers that need an
// additive colour mask the alpha away.
uint32_t Grey(int v) {
  const auto c = static_cast<uint32_t>(std::clamp(v, 0, 255));
  return 0xFF000000u | c << 16 | c << 8 | c;
}

// Takes the bucket before the additive colour, the reverse of GrpDrawTexQuad, so that the additive
// part can be left out.
void Quad(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour, uint32_t bucket,
          uint32_t additive = 0) {
  GrpDrawTexQuad(nullptr, t, x, y, w, h, u, v, tw, th, colour, additive, bucket);
}
void Fill(int x, int y, int w, int h, uint32_t colour, uint32_t bucket) {
  GrpDrawColorRect(nullptr, x, y, w, h, colour, colour, colour, colour, bucket);
}

bool MatchmakingPlay() { return NetVSMode.matching == 1 && NetVSMode.active == 1; }

// One frame of the challenger screen and, once it is over, the way out. A ready session and a
// local challenger go to character select, a failed session to the network menu.
void RunChallengerScreen() {
  UpdateChallengerScreen();
  DrawChallenger();
  const uint32_t state = NetVSMatiukeManage.state;
  // In matchmaking the screen stays up, however long it has run, until the session is either ready
  // or failed.
  if (MatchmakingPlay() && state != kSessionReady && state != kSessionFailed) return;
  if (!IsChallengerScreenOver()) return;
  if (MatchmakingPlay() && state == kSessionReady) {
    // The network battle settings are put in place before the change to character select.
    SetNetBattleSettings();
    GoCharaSelectForChallenger();
  } else if (MatchmakingPlay()) {
    NetVSSelectStartMode = 4;
    RequestScene(kSceneNetVSSelect);
  } else {
    GoCharaSelectForChallenger();
  }
  // Process has already made its own release check this frame, so the pictures are released here.
  ReleaseNextStageMap();
}

void StartChallenger() {
  InitChallengerScreen();
  // A nonzero ChallengerState freezes the map clock in Update and makes StepChallengerEntry
  // continue the screen instead of looking for a new challenger.
  ChallengerState = kChallengerScreen;
  // The first step runs at once, so the screen is drawn in the frame that found the challenger.
  RunChallengerScreen();
}

// A running screen comes first. Otherwise matchmaking waits for a found opponent and opens the
// game link before the screen, while normal play checks for a local entry.
void StepChallengerEntry() {
  if (ChallengerState != 0) {
    RunChallengerScreen();
  } else if (MatchmakingPlay()) {
    if (NetVSMatiukeManage.state == kSessionOpponentFound) {
      BeginNetVSGameLink();
      StartChallenger();
    }
  } else if (CheckChallengerEntry()) {
    StartChallenger();
  }
}

// The map plane's point (x, y) on the screen, for the view of this frame.
struct MapView {
  Matrix4 m;
  float ox = 0, oy = 0;
  Vec3 Project(float x, float y) const {
    const Vec3 p{x, y, 0.0f};
    Vec3 out{};
    TransformCoord(&out, &p, &m);
    return {out.x * 512.0f + ox, out.y * 512.0f + oy, out.z};
  }
};

// Builds the view for pan amount f (0 whole map, 1 centred on L) and depth offset z. The matrices
// are multiplied in the order they apply to a point: move, scale, turn, depth, camera,
// perspective.
MapView BuildMapView(float f, float z, const MapPoint& L) {
  const float dx = 256.0f - L.x, dy = 256.0f - L.y;
  MapView view;
  Matrix4 a, b;
  // Brings the point of interest to the origin, so that the turn and the camera act around it.
  // With L = (204, 293), f = 0 centres (256, 256) and f = 1 centres L itself.
  MatrixTranslation(&view.m, -256.0f + f * dx, -256.0f + f * dy, 0.0f);
  MatrixScaling(&a, 1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f);
  MatrixMultiply(&view.m, &view.m, &a);
  // Points in the left half of the map (x below 256) also turn the plane, reaching half a turn at
  // f = 1.
  MatrixRotationZ(&a, dx > 0.0f ? 180.0f * f * 3.14159265f / 180.0f : 0.0f);
  MatrixMultiply(&view.m, &view.m, &a);
  MatrixTranslation(&a, 0.0f, 0.0f, z);
  MatrixMultiply(&view.m, &view.m, &a);
  const Vec3 eye{0.0f, 1.6f, -0.8f}, at{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  MatrixLookAt(&a, &eye, &at, &up);
  MatrixMultiply(&view.m, &view.m, &a);
  MatrixPerspectiveFov(&b, 1.22173f, 1.0f, 0.01f, 1000.0f);
  MatrixMultiply(&view.m, &view.m, &b);
  // The view centre moves with the pan from (320, 290) to (410, 340), cut to whole pixels.
  view.ox = static_cast<float>(static_cast<int>(320.0f + 90.0f * f));
  view.oy = static_cast<float>(static_cast<int>(290.0f + 50.0f * f));
  return view;
}

void DrawFlare(float clock) {
  if (clock <= 0.0f) return;
  // Phase lengths in seconds; AdvanceKeyTimeline needs the closing zero as its end mark. The
  // phases begin at 0, 0.15, 0.45, 0.95, 1.15, 8.65, 8.85 and 9.35.
  static constexpr float kLengths[] = {0.15f, 0.3f, 0.5f, 0.2f, 7.5f, 0.2f, 0.5f, 0.5f, 0.0f};
  KeyTimeline k{0.0f, clock};
  AdvanceKeyTimeline(&k, kLengths);
  const float p = k.progress;
  float w = 2176, h = 8, r = 121;
  int alpha = 255;
  switch (k.phase) {
    case 0: w = h = static_cast<float>(static_cast<int>(128 * p)), r = 0; break;
    case 1: w = static_cast<float>(static_cast<int>(128 + 2048 * p)), h = static_cast<float>(static_cast<int>(8 + 120 * (1 - p))), r = 0; break;
    case 2: r = 121 * EaseOut(p); break;
    case 3: h = static_cast<float>(static_cast<int>(8 + 16 * EaseOut(p))); break;
    // Nothing is drawn for the 7.5 seconds between the opening and the closing flare.
    case 4: return;
    case 5: h = static_cast<float>(static_cast<int>(8 + 16 * EaseIn(1 - p))); break;
    // 121 + 239 = 360, so the turn heads for 360 and the last phase can carry on with r = 0.
    case 6: r = 121 + 239 * EaseOut(p); break;
    default:
      w = static_cast<float>(static_cast<int>(2176 * EaseIn(1 - p))), r = 0;
      alpha = static_cast<int>(255 * (1 - p));
      break;
  }
  BlendMode = kBlendAdd;
  GrpDrawRotSprite(nullptr, Pictures.flare[0], 320, 240, 0, w, h, w / 2, h / 2, 0, 0, 128, 128, 0, 0, r, AlphaByteColour(alpha),
                   0, 522);
  BlendMode = kBlendAlpha;
}

void DrawShutters(float clock) {
  if (NextStageMap.layer[1] < 0.0f) return;
  static constexpr float kLengths[] = {0.3f, 7.0f, 0.3f, 0.0f};
  // The shutters open from 1.1 to 1.4 seconds, stand open until 8.4 and close by 8.7.
  KeyTimeline k{1.1f, clock};
  AdvanceKeyTimeline(&k, kLengths);
  const float p = k.progress;
  int s = 320, v = 255;
  if (k.phase == 0) s = static_cast<int>(320 * EaseOut(p)), v = static_cast<int>(255 * p);
  if (k.phase == 2) s = static_cast<int>(320 * EaseOut(1 - p)), v = static_cast<int>(255 * (1 - p));
  // A plain black screen replaces the pictures here. This also covers the time before 1.1 seconds,
  // when the timeline reports its last phase as finished and v becomes 0, just as after 8.7.
  if (v == 0) {
    Fill(0, 0, 640, 480, 0xFF000000, 520);
    return;
  }
  Quad(Pictures.shutter[0], -s, 0, 512, 512, 0, 0, 512, 512, Grey(v), k.phase == 1 ? 517 : 521);
  Quad(Pictures.shutter[1], 130 + s, 0, 512, 512, 0, 0, 512, 512, Grey(v), 521);
  // Black over the picture at the complement of v, so the screen brightens as the shutters part.
  Fill(0, 0, 640, 480, AlphaByteColour(255 - v), 521);
  Quad(Pictures.background, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 512);
}

void DrawMapView(float T, const NextStageMapEntry* current) {
  // The early return is needed because the timeline reports a time before its start as the
  // finished last phase, which would show the map fully panned.
  if (T <= 1.5f) return;
  static constexpr float kLengths[] = {0.3f, 0.25f, 1.0f, 6.0f, 0.0f};
  KeyTimeline k{1.5f, T};
  AdvanceKeyTimeline(&k, kLengths);
  int a = 255;
  float z = 0, f = 0;
  if (k.phase == 0) a = static_cast<int>(255 * k.progress), z = 0.15f * EaseIn(1 - k.progress);
  // The map fades in from 1.5 to 1.8, rests until 2.05, pans until 3.05 and then stays on the
  // location; past the last phase the timeline keeps phase 3.
  if (k.phase == 2) f = EaseOut(k.progress);
  if (k.phase >= 3) f = 1;
  const MapPoint& L = kLocations[static_cast<size_t>(current ? LocationOfStage(static_cast<int32_t>(current->stage))
                                                              : kNoLocation)];
  const MapView view = BuildMapView(f, z, L);
  const uint32_t colour = AlphaByteColour(a);
  for (int i = 0; i < 16; ++i) {
    const MapPoint& P = kLocations[static_cast<size_t>(i)];
    const Vec3 s = view.Project(P.x, P.y);
    // The first sixteen locations have a label, cut from a sheet with two columns of 128 by 16
    // cells: i = 5 reads from (128, 32).
    Quad(Pictures.map[1], static_cast<int>(s.x) - 8, static_cast<int>(s.y) - 8, 128, 16, (i % 2) * 128, (i / 2) * 16,
         128, 16, colour, 514);
  }
  BlendMode = kBlendAdd;
  if (current) {
    const NextStageMapRecordType& r = NextStageMapRecord;
    std::array<bool, kMapLocations> marked{};
    // Marks the stages up to and including the current one; the second test keeps the index inside
    // the entries.
    for (uint32_t e = 0; e <= r.position && e < static_cast<uint32_t>(kMapEntries); ++e) {
      const int32_t loc = LocationOfStage(static_cast<int32_t>(r.entries[e].stage));
      // Several stages can share a location. A second mark there would add its light again and
      // look brighter, so each location is drawn once.
      if (marked[static_cast<size_t>(loc)]) continue;
      marked[static_cast<size_t>(loc)] = true;
      const Vec3 s = view.Project(kLocations[static_cast<size_t>(loc)].x, kLocations[static_cast<size_t>(loc)].y);
      Quad(Pictures.map[2], static_cast<int>(s.x) - 16, static_cast<int>(s.y) - 16, 32, 32, 0, 0, 32, 32, colour, 514);
    }
    const Vec3 c = view.Project(L.x, L.y);
    // The beam reaches its 30 pixels in a quarter of a second (15 at T = 1.625), holds, and fades
    // out between 4.5 and 4.8.
    const int w = static_cast<int>(30 * std::min(1.0f, 4 * (T - 1.5f)));
    const int beam_alpha =
        T >= 4.5f ? static_cast<int>(128 * std::min(1.0f, std::max(0.0f, 1 - (T - 4.5f) / 0.3f))) : 128;
    Quad(Pictures.map[4], static_cast<int>(c.x) - w / 2, static_cast<int>(c.y) - 244, w, 256, 0, 0, 32, 256,
         AlphaByteColour(beam_alpha), 514);
    for (int ring = 0; ring < 4; ++ring) {
      // The rings start at 3.0, 3.4, 3.8 and 4.2 seconds; each grows and fades for 0.75 seconds,
      // so the last is gone at 4.95.
      const float q = Clamp01(((T - 1.5f) - (1.5f + 0.4f * static_cast<float>(ring))) / 0.75f);
      const int ring_alpha = static_cast<int>(255 * (1 - q));
      if (ring_alpha == 0) continue;
      const int size = static_cast<int>(64 * EaseOut(q));
      Quad(Pictures.map[3], static_cast<int>(c.x) - size / 2, static_cast<int>(c.y) - size / 2, size, size, 0, 0, 64,
           64, AlphaByteColour(ring_alpha), 514);
    }
  }
  // The normal blend mode must be restored before the plane and the later layers are drawn.
  BlendMode = kBlendAlpha;
  // The plane as a projected quad: its four corners through the same view.
  GrpQuadDesc plane;
  plane.texture = Pictures.map[0];
  const float corners[4][2] = {{0, 0}, {512, 0}, {0, 512}, {512, 512}};
  for (int i = 0; i < 4; ++i) {
    const Vec3 s = view.Project(corners[i][0], corners[i][1]);
    plane.p[i] = {s.x, s.y, 0.0f};
    plane.colour[i] = colour;
  }
  plane.u = 0, plane.v = 0, plane.tw = 512, plane.th = 512;
  plane.bucket = 514;
  GrpQueueQuadDesc(nullptr, &plane);
}

void DrawStageInfo(float T) {
  if (T <= 3.0f) return;
  const float u = T - 3.0f;
  const MapGraphics& g = Pictures;
  const int flash = static_cast<int>(255 * std::max(0.0f, 1 - u / 0.8f));
  // The flash is passed as an additive colour without its alpha byte; it starts at full white and
  // is gone after 0.8 seconds.
  Quad(g.stage_name[0], 120, 18, 512, 32, 0, 0, 512, 32, 0xFFFFFFFF, 520, Grey(flash) & 0xFFFFFF);
  Quad(g.stage_name[1], 376 + static_cast<int>(320 * EaseIn(1 - Clamp01(2 * (u - 0.1f)))), 58, 256, 32, 0, 0, 256,
       32, 0xFFFFFFFF, 520);
  // The caption, its line, the stage picture and the backing all hang on X2, so they slide in
  // together during the first half second.
  const int X2 = 404 + static_cast<int>(320 * EaseIn(1 - Clamp01(2 * u)));
  Quad(g.stage_name[2], X2, 196, 128, 16, 0, 0, 128, 16, 0xFFFFFFFF, 520);
  Fill(X2 - 4, 212, 240, 2, 0x80FFFFFF, 520);
  Quad(g.stage_picture, X2 - 20, 92, 256, 128, 0, 0, 256, 128, 0xFFFFFFFF, 520);
  Fill(X2 - 14, 98, 256, 128, 0x80000000, 520);
}

void DrawRouteList(float T) {
  if (T <= 4.0f) return;
  const NextStageMapRecordType& r = NextStageMapRecord;
  const auto count = std::min<uint32_t>(r.count, kMapEntries);
  for (uint32_t k = 0; k < count; ++k) {
    // Rows are taken from the last opponent back, and each starts 0.05 seconds after the one
    // before. With ten rows the last starts at 4.0 seconds and the first at 4.45.
    const uint32_t i = count - 1 - k;
    const NextStageMapEntry& entry = r.entries[i];
    const float u = (T - 4.0f) - 0.05f * static_cast<float>(k);
    const float e = u < 0.0f ? 1.0f : EaseIn(Clamp01(1 - u / 0.8f));
    // The signed casts matter: rows before the current one need a negative distance, which
    // unsigned subtraction would wrap to a huge number.
    const float j = static_cast<float>(static_cast<int32_t>(i) - static_cast<int32_t>(r.position));
    // Each row sits 20 pixels left of and 32 below the one before it. Once settled (e = 0) the
    // current row is at (264, 326) and the next at (244, 358); at e = 1 they lie 24 steps further
    // up, off the screen.
    const int x = static_cast<int>(264 - 20 * (j - 24 * e));
    const int y = static_cast<int>(326 + 32 * (j - 24 * e));
    // Rows above y = 200 fade by 1.8 per pixel: y = 150 leaves 165, and from about y = 58 nothing
    // is left.
    const int alpha = y < 200 ? static_cast<int>(std::max(0.0f, 255 - 1.8f * static_cast<float>(200 - y))) : 255;
    const bool before = i < r.position, current = i == r.position;
    const uint32_t colour = AlphaByteColour(alpha, before ? 0x808080 : 0xFFFFFF);
    // The ordinals run down the sheet, five to a column: i = 7 reads from (64, 48).
    Quad(Pictures.bar[1], x + 36, y + 6, 64, 24, static_cast<int>(i / 5) * 64, static_cast<int>(i % 5) * 24, 64, 24,
         colour, 520);
    // Opponents still to come show only their bar and ordinal. The current name slides in between
    // 5.3 and 5.8 seconds, and its face follows with a flash.
    if (i <= r.position) {
      const float g = current ? EaseIn(1 - Clamp01((T - 5.3f) / 0.5f)) : 0.0f;
      Quad(Pictures.opponent_name[i], static_cast<int>(static_cast<float>(x + 76) + 256 * g), y + 2, 256, 32, 0, 0, 256,
           32, colour, 520);
    }
    if (before || (current && T > 5.8f)) {
      FilterMode = kFilterPoint;
      // A hidden opponent's face is drawn with a black colour, leaving just its outline; its name
      // picture was already swapped when loading.
      const uint32_t face_colour = entry.hidden ? AlphaByteColour(alpha, 0) : colour;
      const int flash = current ? static_cast<int>(255 * (1 - Clamp01((T - 5.8f) / 0.7f))) : 0;
      Quad(Pictures.face[i], x + 120, y - 94, 256, 128, 0, 0, 256, 128, face_colour, 520, Grey(flash) & 0xFFFFFF);
      FilterMode = kFilterLinear;
    }
    Quad(Pictures.bar[0], x, y, 333, 34, 0, 0, 333, 34, colour, 520);
  }
}

void DrawPlayerSide(float T) {
  if (T <= 1.5f) return;
  const float v = T - 1.5f;
  const MapGraphics& g = Pictures;
  // Remaining share of a half-second slide that starts after the delay: 1 is fully outside, 0 in
  // place.
  auto in = [&](float delay) { return EaseIn(1 - Clamp01(2 * (v - delay))); };
  Quad(g.name_plate[0], static_cast<int>(-32 - 256 * in(0.0f)), 380, 256, 32, 0, 0, 256, 32, 0xFFFFFFFF, 520);
  Fill(static_cast<int>(-32 - 256 * in(0.1f)), 412, 256, 2, 0xFFFFFFFF, 520);
  Quad(g.name_plate[1], static_cast<int>(-256 * in(0.2f)), 410, 256, 32, 0, 0, 256, 32, 0xFFFFFFFF, 520);
  const float e = in(0.0f), d = Clamp01(v / 6);
  FilterMode = kFilterPoint;
  // After sliding in, the portrait keeps drifting 32 pixels to the left over six seconds, while
  // the second picture stays at -64.
  Quad(g.portrait, static_cast<int>(640 * e - 64 - 32 * d), -16, 512, 512, 0, 0, 512, 512, 0xFFFFFFFF, 520);
  FilterMode = kFilterLinear;
  Quad(g.second_picture, static_cast<int>(640 * e - 64), -16, 512, 512, 0, 0, 512, 512, 0xFFFFFFFF, 520);
}

void DrawTitle(float T) {
  if (T <= 0.0f) return;
  // The letters fly in together and spread until 0.4, the whole title flashes until 1.1, shrinks
  // into the corner until 1.4 and stays small until 8.5. The 100-second phase draws nothing;
  // without it the timeline would hold on phase 4 and the small title would remain.
  static constexpr float kLengths[] = {0.1f, 0.3f, 0.7f, 0.3f, 7.1f, 100.0f, 0.0f};
  // Cells of a sheet four columns wide; cells 1 and 3 serve twice. Cell 5 reads from (64, 64).
  static constexpr int kCells[9] = {0, 1, 2, 3, 4, 3, 5, 6, 1};
  static constexpr int kFinalX[9] = {133, 172, 211, 253, 301, 338, 368, 412, 452};
  KeyTimeline k{0.0f, T};
  AdvanceKeyTimeline(&k, kLengths);
  const float p = k.progress;
  const MapGraphics& g = Pictures;
  if (k.phase <= 1) {
    for (int i = 0; i < 9; ++i) {
      const int x = k.phase == 0 ? static_cast<int>(133 - 200 * (1 - p))
                                 : static_cast<int>(133 + static_cast<float>(kFinalX[i] - 133) * EaseOut(p));
      Quad(g.title[0], x, 209, 64, 64, (kCells[i] % 4) * 64, (kCells[i] / 4) * 64, 64, 64, 0xFFFFFFFF, 522);
    }
  } else if (k.phase <= 3) {
    // The shrink ends at a quarter of the size, 128 by 16 at y = 449, which is the size and height
    // of the small title that follows.
    const float s = k.phase == 2 ? 1.0f : 0.25f + 0.75f * (1 - p);
    const int dx = k.phase == 2 ? 0 : static_cast<int>(266 * p), dy = k.phase == 2 ? 0 : static_cast<int>(217 * p);
    const int W = static_cast<int>(512 * s), H = static_cast<int>(64 * s);
    const int x = (640 - W) / 2 + dx, y = (480 - H) / 2 + dy;
    const int flash = static_cast<int>(255 * (1 - p));
    if (k.phase == 2 && flash != 0) Quad(g.title[3], x, y, W, H, 0, 64, 512, 64, AlphaByteColour(flash), 522);
    Quad(g.title[3], x, y, W, H, 0, 0, 512, 64, 0xFFFFFFFF, 522);
  } else if (k.phase == 4) {
    Quad(g.title[2], 522, 449, 128, 16, 0, 0, 128, 16, 0xFFFFFFFF, 522);
  }
}

void ReleaseAll(MapGraphics& g) {
  for (auto* set : {g.info_bg.data()}) ReleasePictures(set, 3);
  ReleasePictures(g.map.data(), 5);
  ReleasePictures(g.bar.data(), 2);
  ReleasePicture(&g.background);
  ReleasePictures(g.flare.data(), 2);
  ReleasePictures(g.shutter.data(), 2);
  ReleasePicture(&g.portrait);
  ReleasePicture(&g.second_picture);
  ReleasePictures(g.name_plate.data(), 2);
  ReleasePictures(g.title.data(), 4);
  ReleasePicture(&g.stage_picture);
  ReleasePictures(g.stage_name.data(), 3);
  ReleasePictures(g.opponent_name.data(), kMapEntries);
  ReleasePictures(g.face.data(), kMapEntries);
}

}  // namespace

int32_t LocationOfStage(int32_t stage) {
  // Checked here because callers use the result directly as an index into the location tables.
  if (stage < 0 || stage >= kStageLocationCount) return kNoLocation;
  return kStageLocations[static_cast<size_t>(stage)];
}

// Finds the phase that contains k->time and how far it has run, for lengths ended by a zero. With
// start 1.1 and lengths 0.3, 7.0, 0.3, 0, the time 1.25 gives phase 0, in_phase 0.15 and progress
// 0.5.
void AdvanceKeyTimeline(KeyTimeline* k, const float* d) {
  k->phase = 0;
  k->in_phase = 0;
  k->progress = 0;
  float a = k->start;
  const float t = k->time;
  if (d[0] > 0.0f) {
    do {
      // The interval is half open, so a time exactly on a boundary belongs to the later phase.
      if (a <= t && t < a + d[k->phase]) {
        k->in_phase = t - a;
        k->progress = (t - a) / d[k->phase];
        return;
      }
      a += d[k->phase];
      ++k->phase;
    } while (d[k->phase] > 0.0f);
  }
  // No phase matched: step back from the end mark to the last real phase and report it as
  // complete. A time before the start ends up here too, so callers have to guard against it.
  if (d[k->phase] <= 0.0f && k->phase > 0) {
    --k->phase;
    k->in_phase = d[k->phase];
    k->progress = 1.0f;
  }
}

// Snapshots the local side's route for the loading and drawing code, and sets the battle's stage
// and event numbers for the coming fight.
void BuildNextStageMapRecord() {
  const uint32_t side = LocalPlayerSide & 1u;
  const SideProgressRecord& progress = SideProgress[side];
  NextStageMapRecordType& r = NextStageMapRecord;
  r = NextStageMapRecordType{};
  r.character = static_cast<uint32_t>(g_PlayerSetup[side].character);
  r.count = static_cast<uint32_t>(std::clamp(progress.stage_count, 0, kMapEntries));
  // A negative position turns into a very large unsigned value, beyond any row of the map.
  r.position = static_cast<uint32_t>(progress.route_position);
  for (uint32_t i = 0; i < r.count; ++i) {
    const RouteTableRow& row = progress.route[i];
    NextStageMapEntry& e = r.entries[i];
    // A route row with stage 0 is fought on the opponent's home stage.
    e.stage = static_cast<uint32_t>(row.stage != 0 ? row.stage : HomeStageOf(row.opponent));
    e.opponent = static_cast<uint32_t>(row.opponent);
    e.hidden = static_cast<uint32_t>(row.flags & 1);
  }
  // Without a current entry the previous stage number stays in place, whereas the event number
  // below is always written, as -1 outside the route.
  if (const NextStageMapEntry* current = r.Current()) BattleStageNumber = current->stage;
  const int32_t position = progress.route_position;
  const bool inside = position >= 0 && position < kRouteRowCount;
  BattleEventNumber = inside ? static_cast<uint32_t>(progress.route[static_cast<size_t>(position)].event)
                             : static_cast<uint32_t>(-1);
}

// Needs a finished NextStageMapRecord, since the character, stage and opponent numbers choose the
// file names. Releases the old set first so that repeated loading does not leak textures.
void LoadNextStageMap() {
  ReleaseNextStageMap();
  MapGraphics& g = Pictures;
  const NextStageMapRecordType& r = NextStageMapRecord;
  const char* f = kFolder;
  const char* s = "\\";
  g.info_bg[0] = Load("%s%smap_infoBGbar", f, s);
  g.info_bg[1] = Load("%s%smap_infoBGL", f, s);
  g.info_bg[2] = Load("%s%smap_infoBGS", f, s);
  for (int i = 0; i < 5; ++i) g.map[static_cast<size_t>(i)] = Load("%s%smap_m%02d", f, s, i);
  for (int i = 0; i < 2; ++i) g.bar[static_cast<size_t>(i)] = Load("%s%smap_Bar%02d", f, s, i);
  g.background = Load("%s%smap_BG01", f, s);
  for (int i = 0; i < 2; ++i) g.flare[static_cast<size_t>(i)] = Load("%s%smap_ef%02d", f, s, i);
  for (int i = 0; i < 2; ++i) g.shutter[static_cast<size_t>(i)] = Load("%s%smap_Shutter%02d", f, s, i);
  const int chara = static_cast<int>(r.character);
  g.portrait = Load("%scsel_c%02d", ".\\grp\\c_sel_KV\\Chara\\", chara);
  g.second_picture = Load("%s%sChara_s%smap_cs%02d", f, s, s, chara);
  for (int i = 0; i < 2; ++i) g.name_plate[static_cast<size_t>(i)] = Load("%s%sp_name%smap_pn%02d%02d", f, s, s, i, chara);
  for (int i = 0; i < 4; ++i) g.title[static_cast<size_t>(i)] = Load("%s%snextstage%02d", f, s, i);
  if (const NextStageMapEntry* current = r.Current()) {
    const int stage = static_cast<int>(current->stage);
    g.stage_picture = Load("%s%sinfo_bg%smap_infoBG%02d", f, s, s, stage);
    for (int i = 0; i < 3; ++i) g.stage_name[static_cast<size_t>(i)] = Load("%s%sbg_name%smap_bg%02d%02d", f, s, s, i, stage);
  }
  for (uint32_t i = 0; i < r.count && i < static_cast<uint32_t>(kMapEntries); ++i) {
    const NextStageMapEntry& e = r.entries[i];
    // A hidden opponent gets name picture 99 but its real face, which DrawRouteList blackens.
    const int name = e.hidden ? 99 : static_cast<int>(e.opponent);
    g.opponent_name[i] = Load("%s%sc_name%smap_cn%02d", f, s, s, name);
    g.face[i] = Load("%s%sface%smap_c%02d", f, s, s, static_cast<int>(e.opponent));
  }
}

void ReleaseNextStageMap() { ReleaseAll(Pictures); }

void TickNextStageMap() {
  NextStageClock& c = NextStageMap;
  // The layer clocks take T before it advances, so the flare and the shutters run one frame behind
  // the layers drawn with T itself.
  if (c.T >= 0.0f) c.layer = {c.T, c.T};
  // Buttons in the first 0.2 seconds are ignored, so a press carried over from the previous scene
  // does not skip the map.
  if (c.T > kButtonDelay && c.buttons != 0) c.mapDone = 1;
  ++c.frame;
  // Derived from the frame count instead of being summed up, so rounding errors do not accumulate.
  c.T = static_cast<float>(c.frame) / 60.0f;
  // The buttons are used up here; Update fills them again before the next tick.
  c.buttons = 0;
}

void DrawNextStageMap() {
  const float T = NextStageMap.T;
  const float clock = NextStageMap.layer[0];
  const NextStageMapEntry* current = NextStageMapRecord.Current();
  FilterMode = kFilterLinear;
  DrawFlare(clock);
  DrawShutters(clock);
  DrawMapView(T, current);
  if (current) DrawStageInfo(T);
  DrawRouteList(T);
  DrawPlayerSide(T);
  DrawTitle(T);
  FilterMode = kFilterPoint;
}

void StartNextStageMap() {
  LoadNextStageMap();
  // The clock restarts after loading and counts frames, so loading time takes nothing from the
  // animation.
  NextStageMap = NextStageClock{};
  StopBgm();
  OpenBgmStream(kNextStageMusic);
  PlayBgm();
}

void InitNextStage() {
  BuildNextStageMapRecord();
  StartNextStageMap();
  // Must be cleared here: Process reads a request that is still set as a scene change and would
  // release the pictures just loaded.
  SceneInitRequest = 0;
  for (CreditRecord& credit : CreditRecords) credit.status = 0;
}

int CSceneNextStage::Process() {
  if (SceneInitRequest) InitNextStage();
  // Unless the session poll returns 1, the frame neither advances the clock nor draws the map.
  if (PollNetVSSession() == 1) {
    if (NetFrameHeld && !NetFrameHeldSeen) NetFrameHeldSeen = 1;
    Update();
  }
  // Update may just have requested the VS screen. The pictures are then released and no challenger
  // can enter any more in this frame.
  if (SceneId != kSceneNextStage || SceneInitRequest) {
    ReleaseNextStageMap();
  } else {
    StepChallengerEntry();
  }
  return 0;
}

void CSceneNextStage::Update() {
  PollPads();
  UpdateKeyStates();
  // While a challenger screen runs, the clock stands still but the map is still drawn.
  if (ChallengerState == 0) {
    uint8_t direction = 0;
    uint32_t held = 0;
    ReadAnyPlayerButton(&direction, &NextStageMap.buttons, &held);
    TickNextStageMap();
  }
  DrawNextStageMap();
  // The second look at ChallengerState keeps an elapsed clock from requesting the VS screen while
  // the challenger screen is up.
  if (ChallengerState == 0 && (NextStageMap.T > kMapSeconds || NextStageMap.mapDone)) RequestScene(kSceneVSScreen);
}
