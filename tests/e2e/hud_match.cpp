// The battle HUD and overlays as a player sees them: a CPU-against-CPU match of the sample
// set in the real program, with screenshots at the moments that show them (the round call,
// the fight's start, the first hit, a fuller circuit gauge, a combo, the KO, the winner
// panel). Each screenshot is read back and its pixels are measured against what the HUD
// state says it shows; one "check NAME: ok|FAIL ..." line per check. Exits 0 when every
// check passed.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "HeadlessGame.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/CharaLoader.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "platform/image/Image.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

namespace {

constexpr uint32_t kFightPhase = 255;
constexpr int kPresentedBeforeShot = 3;
constexpr int kLifeBarWidth = 212, kCircuitBarWidth = 192;

struct Rgb {
  int r, g, b;
};

struct Shot {
  plat::image::Image image;
  bool Loaded() const { return !image.pixels.empty(); }
  // The pixel at game coordinates (640 × 480).
  Rgb At(int x, int y) const {
    const int w = image.info.width, h = image.info.height;
    const int px = std::clamp(x * w / 640, 0, w - 1), py = std::clamp(y * h / 480, 0, h - 1);
    const uint32_t c = image.pixels[static_cast<size_t>(py) * w + px];
    return {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
  }
  // How many pixels of the rectangle pass the test.
  int Count(int x0, int y0, int w, int h, const std::function<bool(Rgb)>& test) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
};

// The HUD state of one frame for both sides.
struct HudView {
  std::array<HudSideState, 2> sides{};
};

// Each moment is shot once: its state is kept for the shown frame and the one before it
// (the saved picture may be either).
struct Moment {
  Moment(const char* moment) : name(moment) {}
  const char* name;
  bool wanted = false, asked = false, saved = false;
  HudView view, before;
  Shot shot;
};

enum MomentId { kRoundCall, kStart, kHit, kCircuit, kCombo, kKo, kWinner, kMomentCount };
Moment Moments[kMomentCount] = {{"round-call"}, {"fight-start"}, {"first-hit"}, {"circuit"},
                                {"combo"},      {"ko"},          {"winner-panel"}};

bool Loading = false, Reached = false;
int Pending = -1;  // the moment whose shot is being prepared
int Countdown = 0;
int HitSide = -1;
float StartCircuit[2] = {0, 0};
ComboDisplay ShownCombo;  // the combo counter of the combo moment
HudView Last, Previous;
std::set<std::string> SeenShots;
int Failures = 0;

HudView CurrentView() {
  HudView v;
  for (int s = 0; s < 2; ++s) v.sides[static_cast<size_t>(s)] = HudSideStates[static_cast<size_t>(s)];
  return v;
}

int VSScreenStandIn() {
  if (!Loading) {
    if (!tvos_e2e::LoadRoster()) {
      std::fprintf(stderr, "no roster\n");
      RequestScene(kSceneExit);
      return 1;
    }
    GameMode = kGameModeCpuVersusCpu;
    Loading = tvos_e2e::StartSampleBattleLoad(true);  // Swift against Bastion
    if (!Loading) RequestScene(kSceneExit);
    return 1;
  }
  tvos_e2e::FinishSampleBattleLoad();
  return 1;
}

// A new file in ScreenShot, decoded; none while the folder holds nothing new.
bool ReadNewShot(Shot* shot) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("ScreenShot", ec)) {
    const std::string name = entry.path().string();
    if (!SeenShots.insert(name).second) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return plat::image::DecodeImage(bytes.data(), bytes.size(), &shot->image);
  }
  return false;
}

void Want(int id, bool condition) {
  if (!condition || Moments[id].wanted || Pending >= 0) return;
  Moments[id].wanted = true;
  Pending = id;
  Countdown = kPresentedBeforeShot;
}

void ChooseMoments() {
  const bool fight = BattlePhase == kFightPhase && BattleClockHold == 0;
  Want(kRoundCall, RoundIndex == 0 && !fight && RoundCall.t >= 1.6f && RoundEndState == 0);
  Want(kStart, fight && FightFrameCount >= 10);
  if (Moments[kStart].saved && !Moments[kHit].wanted) {
    for (int s = 0; s < 2; ++s)
      if (HudSideStates[static_cast<size_t>(s)].FlashCount >= 22) HitSide = s;
    Want(kHit, HitSide >= 0);
  }
  if (Moments[kStart].saved) {
    for (int s = 0; s < 2; ++s) {
      const HudSideState& h = HudSideStates[static_cast<size_t>(s)];
      const bool steady = h.GaugeMode == 0 && !h.LockActive && h.CircuitShown == h.Circuit;
      if (steady && h.Circuit >= StartCircuit[s] + 0.05f) Want(kCircuit, true);
    }
  }
  for (const BattleTeam& team : BattleTeams)
    for (const ComboDisplay& c : team.combos)
      if (Pending < 0 && !Moments[kCombo].wanted && c.visible && c.state == 100 && c.hits >= 2 && c.alpha >= 255) {
        ShownCombo = c;
        Want(kCombo, true);
      }
  Want(kKo, RoundEndState != 0 && KoOverlay.frame_counter == 40);
  Want(kWinner, RoundEndState != 0 && WinnerPanelClock.frame_counter == 90);
}

int WatchedBattle() {
  SceneBattle.Process();
  Previous = Last;
  Last = CurrentView();
  if (Pending >= 0 && Moments[Pending].asked && !Moments[Pending].saved) {
    Moment& m = Moments[Pending];
    if (ReadNewShot(&m.shot)) {
      m.saved = true;
      if (Pending == kStart)
        for (int s = 0; s < 2; ++s) StartCircuit[s] = m.view.sides[static_cast<size_t>(s)].CircuitShown;
      Pending = -1;
    }
  }
  ChooseMoments();
  if (Pending >= 0 && !Moments[Pending].asked) {
    FastForwardFrames = 0;
    if (--Countdown == 0) {
      Moment& m = Moments[Pending];
      m.asked = true;
      m.view = Last;
      m.before = Previous;
      ScreenShotRequest = 1;
    }
  } else if (Pending < 0) {
    FastForwardFrames = kFastForwardRun;
  }
  return 1;
}

void Check(const char* name, bool ok, const std::string& detail) {
  std::printf("check %s: %s %s\n", name, ok ? "ok" : "FAIL", detail.c_str());
  if (!ok) ++Failures;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool IsLifeYellow(Rgb p) { return p.r >= 100 && p.g >= 90 && p.b * 2 <= p.r && std::abs(p.r - p.g) < 48; }
bool IsGold(Rgb p) { return p.r >= 200 && p.g >= 160 && p.g <= 235 && p.b <= 140; }
bool IsWhite(Rgb p) { return p.r >= 200 && p.g >= 200 && p.b >= 200; }

// The lit length of a side's life bar on its row, from its fixed end inward.
int LifeBarLength(const Shot& s, int side) {
  int n = 0;
  while (n < kLifeBarWidth + 20 && IsLifeYellow(s.At(side ? 367 + n : 272 - n, 45))) ++n;
  return n;
}

// The circuit bar's length on a row below its digits and the banners, in its level's colour.
int CircuitLength(const Shot& s, int side, float shown) {
  const int level = shown < 1.0f / 3.0f ? 1 : (shown < 2.0f / 3.0f ? 2 : 3);
  auto lit = [&](Rgb p) {
    const bool r = p.r > 60, g = p.g > 60, b = p.b > 60;
    return !b && (level == 1 ? (r && p.g < 50) : level == 2 ? (r && g) : (g && p.r < 50));
  };
  int n = 0;
  while (n < kCircuitBarWidth + 20 && lit(s.At(side ? 628 - n : 135 + n, 470))) ++n;
  return n;
}

bool Near(int measured, float fraction, int width) {
  return std::abs(measured - static_cast<int>(std::trunc(static_cast<double>(width) * fraction))) <= 2;
}

void CheckHud() {
  // A combo of two hits or more depends on the fighters: the scenario fighter's CPU has
  // none, and its counter is measured whenever the match shows one.
  for (int id = 0; id < kMomentCount; ++id)
    if (!Moments[id].saved && id != kCombo) Check(Moments[id].name, false, "was never shot");
  if (Failures) return;
  const Shot& start = Moments[kStart].shot;
  const Moment& hit = Moments[kHit];
  const int side = HitSide;
  const HudSideState& h = hit.view.sides[static_cast<size_t>(side)];
  const HudSideState& hb = hit.before.sides[static_cast<size_t>(side)];
  const HudSideState& h0 = Moments[kStart].view.sides[static_cast<size_t>(side)];
  const HudSideState& h0b = Moments[kStart].before.sides[static_cast<size_t>(side)];
  const int full = LifeBarLength(start, side), now = LifeBarLength(hit.shot, side);
  const bool as_shown = (Near(full, h0.LifeShown, kLifeBarWidth) || Near(full, h0b.LifeShown, kLifeBarWidth)) &&
                        (Near(now, h.LifeShown, kLifeBarWidth) || Near(now, hb.LifeShown, kLifeBarWidth));
  Check("life-bar-shortens", full > 0 && now < full - 2 && as_shown,
        Format("side %d: %d px before the hit (shown life %.3f), %d px after it (%.3f)", side, full, h0.LifeShown, now,
               h.LifeShown));
  // The trail between the shown life and the damage mark, lit by the flash.
  const int trail_from = now + 2, trail_to = static_cast<int>(kLifeBarWidth * h.DamageLifeShown) - 2;
  int bright = 0, columns = 0;
  for (int n = trail_from; n < trail_to; ++n, ++columns) {
    const Rgb p = hit.shot.At(side ? 367 + n : 272 - n, 45);
    bright += p.g >= 130 && p.b >= 110 ? 1 : 0;
  }
  // The trail runs on from the end of the life bar drawn from the sheet.
  Check("damage-trail-flashes", now > 0 && h.FlashCount > 0 && columns >= 2 && bright * 10 >= columns * 8,
        Format("side %d: %d of %d trail columns lit, flash %d, damage mark %.3f", side, bright, columns, h.FlashCount,
               h.DamageLifeShown));

  const Moment& fuller = Moments[kCircuit];
  bool filled = false;
  std::string detail;
  for (int s = 0; s < 2; ++s) {
    const float f0 = Moments[kStart].view.sides[static_cast<size_t>(s)].CircuitShown;
    const float f1 = fuller.view.sides[static_cast<size_t>(s)].CircuitShown;
    const int w0 = CircuitLength(start, s, f0), w1 = CircuitLength(fuller.shot, s, f1);
    const bool ok = w1 > w0 + 5 && Near(w0, f0, kCircuitBarWidth) && Near(w1, f1, kCircuitBarWidth);
    filled = filled || ok;
    detail += Format("side %d: %d px (%.3f) then %d px (%.3f); ", s, w0, f0, w1, f1);
  }
  Check("circuit-gauge-fills", filled, detail);

  // The hit count's digits right of x + 30, its label below them, the damage under both.
  if (Moments[kCombo].saved) {
    const Shot& combo = Moments[kCombo].shot;
    auto lit = [](Rgb p) { return IsWhite(p) || IsGold(p); };
    const int digits = combo.Count(ShownCombo.x + 30, ShownCombo.y, 75, 32, lit);
    const int label = combo.Count(ShownCombo.x + 114, ShownCombo.y + 22, 64, 24, IsGold);
    Check("combo-counter-draws-its-digits", digits > 60 && label > 30,
          Format("%d hits at (%d, %d): %d lit pixels in the digits, %d in the label", ShownCombo.hits, ShownCombo.x,
                 ShownCombo.y, digits, label));
  } else {
    std::printf("combo: the match showed no combo of two hits\n");
  }

  const Shot& call = Moments[kRoundCall].shot;
  const int title_white = call.Count(32, 32, 260, 56, IsWhite), title_gold = call.Count(200, 32, 120, 56, IsGold);
  Check("round-call-draws-its-title", title_white > 400 && title_white < 260 * 56 * 6 / 10 && title_gold > 150,
        Format("%d white and %d gold pixels in the title", title_white, title_gold));
  const Shot& ko = Moments[kKo].shot;
  const int logo = ko.Count(0, 180, 640, 120, IsGold);
  Check("ko-draws-its-logo", logo > 2000 && logo < 640 * 120 / 2, Format("%d gold pixels on the band", logo));
  const Shot& panel = Moments[kWinner].shot;
  const int title = panel.Count(0, 48, 320, 40, IsGold);
  Check("winner-panel-draws-its-title", title > 300 && title < 320 * 40 / 2, Format("%d gold pixels in the title", title));
}

int AfterBattle() {
  if (!Reached) {
    Reached = true;
    CheckHud();
  }
  FastForwardFrames = 0;
  RequestScene(kSceneExit);
  return 1;
}

}  // namespace

int main() {
  SetSceneProcForTest(kSceneOpening, VSScreenStandIn);
  SetSceneProcForTest(kSceneBattle, WatchedBattle);
  for (const uint32_t next : {kSceneTitle, kSceneWinnerDemo, kSceneVSScreen, kSceneStory, kSceneNextStage,
                              kSceneRanking, kSceneCharaSelect, kSceneNetVSSelect, kSceneMainMenu})
    SetSceneProcForTest(next, AfterBattle);
  const int code = WinMain(nullptr, nullptr, "", 1);
  if (!Reached) {
    std::fprintf(stderr, "the match did not end (exit %d)\n", code);
    return 1;
  }
  return Failures == 0 ? code : 1;
}
