// What a player sees of the stage, in the real program on the sample set: a versus battle of
// two players on stage 1 whose pads hold nothing until the fight has run a while, then both
// hold left until the fighters stand at the left wall, then nothing again. A screenshot is
// taken of each standing moment ("centre", then "wall"), and the two are read back:
// - "background: ..." tells how far the background band above the fighters moved between
//   the two (the horizontal shift that lines its edges up best) and how well it then lines
//   up, against how well it lines up unmoved;
// - "shadows: ..." tells, from the centre shot, how many shadows each fighter casts on the
//   floor below its feet (below);
// - "falling: ..." tells, from the centre shot, how many of the stage's falling objects in
//   clear view show their texture's green where they were drawn, and how much green the
//   shot holds away from them.
// Nothing of these is read from the stage's files: only pixels and the positions of the
// fighters and the falling objects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessGame.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/BattleStageRuntime.h"
#include "battle/CharaLoader.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "platform/image/Image.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

namespace {

constexpr uint32_t kFightPhase = 255;
constexpr uint32_t kCentreShotFrame = 40;   // fight frames: both stand where the round put them
constexpr uint32_t kWalkFrom = 60;
constexpr uint32_t kWalkUntil = 420;        // long enough for any walk speed to reach the wall
constexpr uint32_t kWallShotFrame = 450;
constexpr int kPresentedBeforeShot = 3;     // a shot shows the last presented frame

std::shared_ptr<plat::ScriptedInput> Keys;
bool Loading = false;
int ShotCountdown = 0;
int Shots = 0;
bool Done = false;
// The fighters' feet on the screen at the centre shot.
int FeetX[2] = {}, FeetY[2] = {};
// The falling objects' cells on the 640 x 480 screen in the frame of the centre shot.
struct Cell {
  int x, y;
};
std::vector<Cell> Leaves;
int LeafType = -2, LeafW = 0, LeafH = 0;  // type -2: no falling objects

int VersusStandIn() {
  if (!Loading) {
    // The roster and the stage list, as the main menu's entry loads them.
    if (!tvos_e2e::LoadRoster() || LoadBgList() != 1) {
      std::fprintf(stderr, "no roster or stage list\n");
      RequestScene(kSceneExit);
      return 1;
    }
    GameMode = kGameModeVersus;
    Loading = tvos_e2e::StartSampleBattleLoad(false, false);  // two players
    if (!Loading) {
      std::fprintf(stderr, "the loader did not start\n");
      RequestScene(kSceneExit);
    }
    return 1;
  }
  tvos_e2e::FinishSampleBattleLoad();
  return 1;
}

// Where the stage draws its textured falling objects: each one's cell at its world position,
// seen from the battle camera.
void NoteLeaves() {
  Leaves.clear();
  const StageInfoRecord& info = StageData.info;
  LeafType = info.DropObj ? info.DropObj_Type : -2;
  if (LeafType != 0) return;
  LeafW = info.DropObj_W;
  LeafH = info.DropObj_H;
  const float cx = static_cast<float>(BattleCamera.camera[0]) / 128.0f, z = BattleCamera.drawn_zoom;
  for (const DropObject& d : DropObjects)
    if (d.alpha > 128) Leaves.push_back({static_cast<int>((d.x - cx) * z + 320.0f), static_cast<int>(d.y * z + 432.0f)});
}

void NoteFeet() {
  for (int side = 0; side < 2; ++side) {
    const BattleObject& o = BattleCharas[static_cast<size_t>(side)].object;
    int32_t x = o.x, y = o.y;
    WorldToScreen(&x, &y);
    FeetX[side] = x;
    FeetY[side] = y;
  }
}

int WatchedBattle() {
  const uint32_t fight = BattlePhase == kFightPhase ? FightFrameCount : 0;
  Keys->keys.fill(0);
  if (fight >= kWalkFrom && fight < kWalkUntil) {
    Keys->SetKey(plat::kKeyA, true);  // player 1: left
    Keys->SetKey(plat::kKeyJ, true);  // player 2: left
  }
  SceneBattle.Process();
  if (Done) {
    RequestScene(kSceneExit);
    return 1;
  }
  if ((fight == kCentreShotFrame && Shots == 0) || (fight == kWallShotFrame && Shots == 1)) {
    if (Shots == 0) NoteFeet();
    ++Shots;
    ShotCountdown = kPresentedBeforeShot;
  }
  if (ShotCountdown > 0) {
    FastForwardFrames = 0;
    if (Shots == 1) NoteLeaves();
    if (--ShotCountdown == 0) {
      ScreenShotRequest = 1;
      if (Shots == 2) Done = true;
    }
  } else {
    FastForwardFrames = kFastForwardRun;
  }
  return 1;
}

int LeaveElsewhere() {
  std::fprintf(stderr, "the battle ended before the shots (scene %u)\n", SceneId);
  RequestScene(kSceneExit);
  return 1;
}

// ---- reading the shots ----

struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  int Luma(int x, int y) const {
    const uint32_t p = px[static_cast<size_t>(y * w + x)];
    return static_cast<int>(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
  }
};

bool ReadShot(const std::string& path, Shot* out) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  plat::image::Image image;
  if (!plat::image::DecodeImage(bytes.data(), bytes.size(), &image)) return false;
  out->w = image.info.width;
  out->h = image.info.height;
  out->px = std::move(image.pixels);
  return out->w > 0 && out->h > 0;
}

// Horizontal edge strength of a pixel: what a feature of the picture is made of.
int Edge(const Shot& s, int x, int y) { return std::abs(s.Luma(x + 1, y) - s.Luma(x, y)); }

// How much of the band's edge strength in `a` finds itself again in `b` shifted by dx.
double EdgeMatch(const Shot& a, const Shot& b, int y0, int y1, int dx) {
  double total = 0, found = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = std::max(0, -dx); x + 1 < a.w && x + dx + 1 < b.w; ++x) {
      const int ea = Edge(a, x, y);
      if (ea < 8) continue;
      total += ea;
      found += std::min(ea, Edge(b, x + dx, y));
    }
  }
  return total > 0 ? found / total : 0.0;
}

// The band between the HUD's top and the fighters' heads, in screen rows of a 640 x 480
// frame scaled to the shot.
void ReportBackground(const Shot& centre, const Shot& wall) {
  const int y0 = centre.h * 110 / 480, y1 = centre.h * 210 / 480;
  int best_dx = 0;
  double best = -1;
  for (int dx = -320; dx <= 320; ++dx) {
    if (std::abs(dx) < 4) continue;
    const double m = EdgeMatch(centre, wall, y0, y1, dx);
    if (m > best) best = m, best_dx = dx;
  }
  double edges = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x + 1 < centre.w; ++x) edges += Edge(centre, x, y) >= 8 ? 1 : 0;
  std::printf("background: band edges %.0f, shift %d px, match %.2f, unmoved %.2f\n", edges, best_dx, best,
              EdgeMatch(centre, wall, y0, y1, 0));
}

// A green that only the leaves have on the dusk street (the sky, towers, floor, lamps and
// both fighters lean to red, blue or grey).
bool Green(uint32_t p) {
  const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
  return g > r + 15 && g > b + 50;
}

// A shadow darkens the floor below a fighter's feet, and a light on either side of the
// fighter throws it the other way: its shadows together grow wider on both sides the farther
// they reach from the feet, where one shadow leans to one side only. In each floor row below
// the feet, the span of the runs of pixels clearly darker than that row's floor far from both
// fighters (runs of at least 4 pixels, so that the floor's seams are no shadow) is compared
// between the first and the last row that has one.
void ReportShadows(const Shot& s) {
  const double scale = s.w / 640.0;
  const int min_run = static_cast<int>(4 * scale);
  std::string out;
  for (int side = 0; side < 2; ++side) {
    const int fx = static_cast<int>(FeetX[side] * scale), fy = static_cast<int>(FeetY[side] * scale);
    const int other = static_cast<int>(FeetX[side ^ 1] * scale);
    // Up to half-way to the other fighter.
    const int reach = std::max(8, std::min(static_cast<int>(200 * scale), std::abs(other - fx) / 2));
    struct Span {
      int y, left, right;
    };
    std::vector<Span> spans;
    for (int y = fy + 1; y < std::min(s.h, fy + static_cast<int>(60 * scale)); ++y) {
      std::vector<int> far;
      for (int x = 0; x < s.w; ++x)
        if (std::abs(x - fx) > reach && std::abs(x - other) > reach) far.push_back(s.Luma(x, y));
      if (far.empty()) continue;
      std::sort(far.begin(), far.end());
      const int floor = far[far.size() * 3 / 4];
      if (floor < 24) continue;  // no lit floor here
      Span span{y, s.w, -1};
      const int x0 = std::max(0, fx - reach), x1 = std::min(s.w - 1, fx + reach);
      for (int x = x0, start = -1; x <= x1 + 1; ++x) {
        // A falling leaf over the floor neither starts nor ends a run: it hides what lies under it.
        if (x <= x1 && Green(s.px[static_cast<size_t>(y * s.w + x)])) continue;
        const bool dark = x <= x1 && s.Luma(x, y) * 100 < floor * 85;
        if (dark && start < 0) start = x;
        if (!dark && start >= 0) {
          if (x - start >= min_run) span.left = std::min(span.left, start), span.right = std::max(span.right, x - 1);
          start = -1;
        }
      }
      if (span.right >= 0) spans.push_back(span);
    }
    int shadows = 0;
    std::string detail = "none";
    if (spans.size() >= 2) {
      const Span& top = spans.front();
      const Span& bottom = spans.back();
      const int step = static_cast<int>(3 * scale);
      const bool wider_left = bottom.left <= top.left - step, wider_right = bottom.right >= top.right + step;
      shadows = wider_left && wider_right ? 2 : 1;
      detail = "rows " + std::to_string(top.y) + "-" + std::to_string(bottom.y) + ", " + std::to_string(top.left) +
               ".." + std::to_string(top.right) + " to " + std::to_string(bottom.left) + ".." +
               std::to_string(bottom.right);
    }
    out += (side ? ", " : "") + std::string("side ") + std::to_string(side) + " " + std::to_string(shadows) + " (" +
           detail + ")";
  }
  std::printf("shadows: %s\n", out.c_str());
}

// Each falling object whose cell lies in clear view (below the HUD, above the floor line and
// away from both fighters) is looked for in a box around its cell a few pixels larger (the
// objects move while the shot is taken); it shows when green covers a tenth of its cell.
void ReportFalling(const Shot& s) {
  const double scale = s.w / 640.0;
  const int pad = 6;
  std::vector<uint8_t> boxed(static_cast<size_t>(s.w) * s.h, 0);
  int clear = 0, showing = 0;
  for (const Cell& c : Leaves) {
    if (c.x < pad || c.x + LeafW + pad > 640 || c.y < 110 || c.y + LeafH + pad > 420) continue;
    bool hidden = false;
    for (int side = 0; side < 2; ++side)
      hidden |= std::abs(c.x + LeafW / 2 - FeetX[side]) < 70 && c.y + LeafH > FeetY[side] - 240;
    if (hidden) continue;
    ++clear;
    int green = 0;
    const int x0 = static_cast<int>((c.x - pad) * scale), x1 = static_cast<int>((c.x + LeafW + pad) * scale);
    const int y0 = static_cast<int>((c.y - pad) * scale), y1 = static_cast<int>((c.y + LeafH + pad) * scale);
    for (int y = std::max(0, y0); y < std::min(s.h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(s.w, x1); ++x) {
        green += Green(s.px[static_cast<size_t>(y * s.w + x)]);
        boxed[static_cast<size_t>(y * s.w + x)] = 1;
      }
    showing += green * 10 >= static_cast<int>(LeafW * LeafH * scale * scale);
  }
  // Green away from every falling object, the HUD and the fighters excluded alike.
  int elsewhere = 0;
  for (int y = static_cast<int>(110 * scale); y < static_cast<int>(420 * scale); ++y)
    for (int x = 0; x < s.w; ++x) {
      const size_t i = static_cast<size_t>(y * s.w + x);
      if (boxed[i]) continue;
      bool near = false;
      for (const Cell& c : Leaves)
        near |= std::abs(x / scale - c.x - LeafW / 2.0) < LeafW + 2 * pad && std::abs(y / scale - c.y - LeafH / 2.0) < LeafH + 2 * pad;
      elsewhere += !near && Green(s.px[i]);
    }
  std::printf("falling: type %d, %zu drawn, %d in clear view, %d showing green, %d green pixels elsewhere\n",
              LeafType, Leaves.size(), clear, showing, elsewhere);
}

}  // namespace

int main() {
  Keys = tvos_e2e::UseScriptedKeyboard();
  SetSceneProcForTest(kSceneOpening, VersusStandIn);
  SetSceneProcForTest(kSceneBattle, WatchedBattle);
  for (const uint32_t next : {kSceneTitle, kSceneWinnerDemo, kSceneVSScreen, kSceneStory, kSceneNextStage,
                              kSceneRanking, kSceneCharaSelect, kSceneNetVSSelect, kSceneMainMenu}) {
    SetSceneProcForTest(next, LeaveElsewhere);
  }
  const int code = WinMain(nullptr, nullptr, "", 1);
  if (!Done) {
    std::fprintf(stderr, "no shots (exit %d, %d asked)\n", code, Shots);
    return 1;
  }
  Shot centre, wall;
  if (!ReadShot("ScreenShot/00000000.bmp", &centre) || !ReadShot("ScreenShot/00000001.bmp", &wall) ||
      centre.w != wall.w || centre.h != wall.h) {
    std::fprintf(stderr, "the shots cannot be read\n");
    return 1;
  }
  std::printf("feet: side 0 at %d,%d, side 1 at %d,%d\n", FeetX[0], FeetY[0], FeetX[1], FeetY[1]);
  ReportBackground(centre, wall);
  ReportShadows(centre);
  ReportFalling(centre);
  return code;
}
