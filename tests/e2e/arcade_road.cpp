// A test program (not shipped): an arcade game through the real start-up, frame driver and
// scene dispatcher on the sample set, headless, frames unpaced, the keyboard scripted. Every
// scene is the game's own; the program only holds keys before each frame and, in the
// battle, knocks the chosen loser out when the fight is on, so the round ends through the
// battle's own round end. It prints one line per scene change, "frame scene", a line for
// each thing seen on the way (the continue count and the game over, the staff roll, the
// name entry), and stops the game once it is back at the opening, the title or the main
// menu after the arcade game (or after a frame limit), printing "end: ..." with where.
//
// The player taps decide (and nothing else) in every scene but the battle: the title, the
// main menu's ARCADE, a character, the story pages, the map, the VS screen, the win screen,
// the staff roll and the name entry. With the argument "lose" the player's side is knocked
// out instead and the continue count runs down untouched to the game over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "HeadlessGame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "platform/input/KeyCodes.h"
#include "scenes/ContinueScreen.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneNextStage.h"
#include "scenes/SceneOpening.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneStory.h"
#include "scenes/SceneTitle.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/ScoreRanking.h"
#include "scenes/SideProgress.h"
#include "scenes/StaffRoll.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"
#include "shell/SceneProcess.h"

namespace {

constexpr uint32_t kFrameLimit = 60000;
constexpr uint32_t kTapEvery = 12;
constexpr int32_t kBlow = 2000;

std::shared_ptr<plat::ScriptedInput> Keys;
bool LoseRoad = false;
bool ArcadeStarted = false;
bool Stopped = false;
uint32_t LastScene = 0xFFFFFFFFu;
uint32_t SceneStartFrame = 0;
uint32_t KnockOuts = 0;

// A line the first time something is seen.
struct Sighting {
  const char* what;
  bool seen = false;
};
Sighting ContinueCount{"continue count"}, GameOver{"game over"}, StaffRollRuns{"staff roll"},
    StaffRollEnds{"staff roll finished"}, NameEntryOpen{"name entry"}, NameEntryDone{"name entered"};

void Sight(Sighting& s, bool now) {
  if (s.seen || !now) return;
  s.seen = true;
  std::printf("%s at frame %u in scene %u\n", s.what, SceneFrameCounter, SceneId);
}

void WatchTheRoad() {
  const bool demo = SceneId == kSceneWinnerDemo;
  Sight(ContinueCount, demo && ContinueScreen.state == kContinueStateCounting && ContinueScreen.count < kContinueCountFull);
  Sight(GameOver, demo && ContinueScreen.state == kContinueStateGameOver);
  Sight(StaffRollRuns, SceneId == kSceneStory && StaffRoll.frame > 0);
  Sight(StaffRollEnds, StaffRollRuns.seen && StaffRollFinished != 0);
  const NameEntryRecord& entry = NameEntryRecords[LocalPlayerSide & 1u];
  if (!NameEntryOpen.seen && entry.state == kNameEntryEntering)
    std::printf("place %d for a score of %llu\n", entry.rank, static_cast<unsigned long long>(entry.score));
  Sight(NameEntryOpen, entry.state == kNameEntryEntering);
  Sight(NameEntryDone, NameEntryOpen.seen && entry.state != kNameEntryEntering);
}

void Stop(const char* why) {
  if (Stopped) return;
  Stopped = true;
  std::printf("end: %s at frame %u in scene %u, %u knockouts\n", why, SceneFrameCounter, SceneId, KnockOuts);
  std::fflush(stdout);
  RequestScene(kSceneExit);
}

// The table as the ranking scene shows it: "ranking: NAME SCORE NAME SCORE ...".
void ShowTheRanking() {
  std::printf("ranking:");
  for (const ScoreRankingEntry& e : g_PlayData->Ranking.entries) {
    const std::string name(e.name.data(), strnlen(e.name.data(), e.name.size()));
    std::printf(" %s %llu", name.c_str(), static_cast<unsigned long long>((uint64_t{e.score_hi} << 32) | e.score_lo));
  }
  std::printf("\n");
}

// Runs before the scene's own frame: the trace line, unpaced frames and the keys for the
// next poll.
void BeforeScene() {
  FastForwardFrames = 1000;
  if (SceneId != LastScene) {
    std::printf("%u %u\n", SceneFrameCounter, SceneId);
    std::fflush(stdout);
    LastScene = SceneId;
    SceneStartFrame = SceneFrameCounter;
    if (SceneId == kSceneCharaSelect) ArcadeStarted = true;
    if (SceneId == kSceneRanking && g_PlayData) ShowTheRanking();
    if (SceneId == kSceneVSScreen) {
      const SideProgressRecord& p = SideProgress[LocalPlayerSide & 1u];
      std::printf("stage %d of %d against %d\n", p.route_position + 1, p.stage_count,
                  p.route[static_cast<size_t>(std::clamp(p.route_position, 0, kRouteRowCount - 1))].opponent);
    }
    if (ArcadeStarted && (SceneId == kSceneOpening || SceneId == kSceneTitle || SceneId == kSceneMainMenu))
      Stop("back");
  }
  WatchTheRoad();
  if (SceneFrameCounter > kFrameLimit) Stop("frame limit");
  Keys->keys.fill(0);
  const uint32_t at = SceneFrameCounter - SceneStartFrame;
  // The title waits past its movie intro; elsewhere a tap now and then.
  const uint32_t first = SceneId == kSceneTitle ? 900 : 30;
  if (SceneId != kSceneBattle && at >= first && (at - first) % kTapEvery == 0) Keys->SetKey(plat::kKeyC, true);
}

// The knockout: the winner's first character scores the loser's whole life as blows of
// kBlow damage (enough for the sample ranking), and the loser's characters are marked
// beaten the way their knockout pattern marks them.
void KnockOutTheLoser() {
  if (BattlePhase != 255 || RoundEndState != 0) return;
  const uint32_t loser = LoseRoad ? LocalPlayerSide : LocalPlayerSide ^ 1u;
  BattleObject* winner = nullptr;
  for (BattleChara& c : BattleCharas) {
    if (c.in_use && c.object.team % 2u != loser && !winner) winner = &c.object;
  }
  for (BattleChara& c : BattleCharas) {
    if (!c.in_use || c.object.team % 2u != loser) continue;
    for (int32_t left = c.object.life; winner && left > 0; left -= kBlow) AddScore(winner, std::min(left, kBlow));
    c.object.life = 0;
    c.object.ko_value = 1;
  }
  ++KnockOuts;
}

template <int (*Proc)()>
int Traced() {
  BeforeScene();
  return Proc();
}
template <class Scene, Scene* S>
int TracedObject() {
  BeforeScene();
  S->Process();
  return 1;
}
int Opening() {
  BeforeScene();
  return static_cast<int>(SceneOpeningProc());
}
int VSScreen() {
  BeforeScene();
  SceneNormalVSScreen.CSceneVSScreenBase::Process();
  return 1;
}
int Battle() {
  BeforeScene();
  SceneBattle.Process();
  KnockOutTheLoser();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  LoseRoad = argc > 1 && std::string_view(argv[1]) == "lose";
  Keys = tvos_e2e::UseScriptedKeyboard();
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneTitle, Traced<SceneTitleProc>);
  SetSceneProcForTest(kSceneMainMenu, Traced<SceneMainMenuProc>);
  SetSceneProcForTest(kSceneRanking, Traced<SceneRankingProc>);
  SetSceneProcForTest(kSceneStoryEnding, Traced<SceneStoryEndingProc>);
  SetSceneProcForTest(kSceneCharaSelect, TracedObject<CSceneCharaSelect, &SceneCharaSelect>);
  SetSceneProcForTest(kSceneStory, TracedObject<CSceneStory, &SceneStory>);
  SetSceneProcForTest(kSceneNextStage, TracedObject<CSceneNextStage, &SceneNextStage>);
  SetSceneProcForTest(kSceneWinnerDemo, TracedObject<CSceneWinnerDemo, &SceneWinnerDemo>);
  SetSceneProcForTest(kSceneVSScreen, VSScreen);
  SetSceneProcForTest(kSceneBattle, Battle);
  const int code = tvos_e2e::RunHeadlessGame();
  std::printf("exit %d\n", code);
  return Stopped ? code : 1;
}
