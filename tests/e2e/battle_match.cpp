// A whole CPU-against-CPU match through the real program: the frame driver, the scene
// dispatcher, the loader thread and the battle scene, on the sample set. The opening scene
// stands in for character select and the VS screen (the roster read; the loader started,
// asked once per frame, finished and linked; the stage unpacked) and every scene after the battle reports the decision and
// ends the program. Battle frames run fast-forward (simulated and drawn into the queue, not
// rendered) except a few around two screenshots: one mid-round and one after the first
// round was decided. Prints "decision: scene N, ..." and exits 0 once reached.
//
// The decision line is followed by "moves: ..." with what the fighters did over the match, read
// from the battle's records each frame: guards (guard stun starting), throws (a character
// becoming held), specials and supers (a character entering the pattern of the command it
// last started; a super is a command with a gauge cost, a dash one of level 0 is neither) and
// the longest combo of either team, and gauge modes (heat, MAX...) entered.
//
// With the argument "command-list" the match stops at its first fight frame after opening the
// pause menu's command list page for each side in turn (its page driver loads and draws the
// list of the side's fighter), printing "command list side N: ..." with the entries' names.
//
// With the argument "winner-demo" the match is a player (who presses nothing) against the
// CPU, and the real winner demo follows the battle: a screenshot of the win screen at 1.8 s
// and one of the open result menu, then "winner demo: ..." with what it showed.
//
// With the argument "training" the battle is a training battle of the player on side 0
// against the dummy, run at its own pace for a player's keys, until the training menu leaves
// it; every change of what the keys act on is printed as a "state ..." line, so that a
// script can wait for it whatever the machine's speed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HeadlessGame.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/CommandFile.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/CharaLoader.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "Quillkit/IniFile.h"
#include "Replay/ReplayRecorder.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/SideProgress.h"
#include "scenes/WinScreen.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "training/CommandList.h"
#include "training/TrainingControl.h"
#include "training/TrainingMenu.h"
#include "training/VSResultMenu.h"

namespace {

// Well inside the first round: a knockout ends it after about 600 fight frames.
constexpr uint32_t kMidRoundFightFrame = 300;
constexpr uint32_t kFightPhase = 255;
constexpr uint32_t kShotAfterDecided = 40;  // frames into the round end

bool Training = false;
bool Loading = false;
bool Reached = false;
uint32_t BattleFrames = 0;
uint32_t DecidedFrames = 0;
// A screenshot shows the last presented frame: the shot is asked after a few frames that
// were rendered and presented again.
constexpr int kPresentedBeforeShot = 3;
int ShotCountdown = 0;
bool MidRoundShot = false;
bool EndShot = false;
uint8_t LastEndCode = 0;
bool WinnerDemoRoad = false;
bool CommandListRoad = false;
uint32_t DemoFrames = 0;
uint32_t QuoteShownFrame = 0;
bool WinScreenShot = false;
uint32_t MenuOpenFrame = 0;
constexpr uint32_t kWinScreenShotFrame = 108;  // 1.8 s

struct MoveCounts {
  int guards = 0, throws = 0, specials = 0, supers = 0, longest_combo = 0, gauge_modes = 0;
};
MoveCounts Moves;

void CountMoves() {
  struct Seen {
    uint8_t guard_stun = 0, thrown = 0, gauge_mode = 0;
    uint32_t pattern = 0;
  };
  static std::array<Seen, 2> seen;
  for (size_t i = 0; i < seen.size(); ++i) {
    const BattleChara& chara = BattleCharas[i];
    const BattleObject& o = chara.object;
    if (!chara.in_use) continue;
    if (o.guard_stun != 0 && seen[i].guard_stun == 0) ++Moves.guards;
    if (o.thrown != 0 && seen[i].thrown == 0) ++Moves.throws;
    if (o.gauge_mode != 0 && seen[i].gauge_mode == 0) ++Moves.gauge_modes;
    const CommandSet* set = chara.commands;
    if (o.pattern != seen[i].pattern && set && chara.last_command < set->entries.size()) {
      const CommandEntry* command = set->entries[chara.last_command].get();
      if (command && command->pattern == o.pattern) {
        if (command->gauge_cost != 0) ++Moves.supers;
        else if (command->level != 0) ++Moves.specials;
      }
    }
    seen[i] = {o.guard_stun, o.thrown, o.gauge_mode, o.pattern};
    Moves.longest_combo = std::max<int>(Moves.longest_combo, CurrentCombo(o.team).hits);
  }
}

void PrintMoves() {
  std::printf("moves: guards %d, throws %d, specials %d, supers %d, longest combo %d, gauge modes %d\n", Moves.guards,
              Moves.throws, Moves.specials, Moves.supers, Moves.longest_combo, Moves.gauge_modes);
}

int VSScreenStandIn() {
  if (!Loading) {
    if (!tvos_e2e::LoadRoster() || LoadBgList() != 1) {
      std::fprintf(stderr, "no roster or stage list\n");
      RequestScene(kSceneExit);
      return 1;
    }
    if (Training) StartTrainingMode(0);
    GameMode = Training ? kGameModeTraining : (WinnerDemoRoad ? kGameModeVersusCpu : kGameModeCpuVersusCpu);
    Loading = tvos_e2e::StartSampleBattleLoad(!WinnerDemoRoad && !Training);
    if (!Loading) {
      std::fprintf(stderr, "the loader did not start\n");
      RequestScene(kSceneExit);
    }
    return 1;
  }
  tvos_e2e::FinishSampleBattleLoad();
  return 1;
}

// The fight, the pause, the training menu's highlighted item and its open setting menu's,
// and the recorder's mode.
void ReportTrainingState() {
  static std::string last;
  const CTM_MainMenu* menu = TrainingMenu.get();
  const CGameMenuManager* child = nullptr;
  if (menu) {
    for (const CGameMenuManager* open : std::initializer_list<const CGameMenuManager*>{
             menu->battle_menu.get(), menu->enemy_menu.get(), menu->display_menu.get(), menu->dummy_menu.get()})
      if (open) child = open;
  }
  const std::string now = "state fight=" + std::to_string(BattlePhase == kFightPhase) +
                          " paused=" + std::to_string(BattlePaused) + " menu=" + (menu ? menu->key : "-") +
                          " box=" + (menu && menu->box ? menu->box->key : "-") + " setting=" + (child ? child->key : "-") +
                          " recorder=" + std::to_string(ReplayState.mode);
  if (now == last) return;
  last = now;
  std::printf("%s\n", now.c_str());
  std::fflush(stdout);
}

void ListCommands() {
  for (int32_t side = 0; side < 2; ++side) {
    CommandListPageState = kCommandPageOpen;
    UpdateCommandListPage(side);
    std::string names;
    for (const CommandListEntry& e : CommandListState.entries) names += (names.empty() ? "" : ", ") + e.name;
    std::printf("command list side %d: %s\n", side, names.c_str());
    ReleaseCommandList();
  }
  std::fflush(stdout);
}

int WatchedBattle() {
  SceneBattle.Process();
  ++BattleFrames;
  if (CommandListRoad && BattlePhase == kFightPhase) {
    ListCommands();
    Reached = true;
    RequestScene(kSceneExit);
    return 1;
  }
  if (Training) {
    ReportTrainingState();
    return 1;
  }
  CountMoves();
  if (EndOfBattleCode != 0) LastEndCode = EndOfBattleCode;
  if (!MidRoundShot && FightFrameCount == kMidRoundFightFrame) {
    MidRoundShot = true;
    ShotCountdown = kPresentedBeforeShot;
  }
  if (RoundEndState != 0 && ++DecidedFrames == kShotAfterDecided && !EndShot) {
    EndShot = true;
    ShotCountdown = kPresentedBeforeShot;
  }
  if (ShotCountdown > 0) {
    FastForwardFrames = 0;
    if (--ShotCountdown == 0) ScreenShotRequest = 1;
  } else {
    FastForwardFrames = kFastForwardRun;
  }
  return 1;
}

int AfterBattle() {
  if (!Reached) {
    Reached = true;
    std::printf("decision: scene %u, end code %u, rounds %u, battle frames %u, match fight frames %u, winner %u\n",
                SceneId, LastEndCode, RoundIndex + 1, BattleFrames, MatchFightFrameCount, RoundWinner);
    PrintMoves();
    std::fflush(stdout);
  }
  FastForwardFrames = 0;
  RequestScene(kSceneExit);
  return 1;
}

void RequestShotSoon() {
  ShotCountdown = kPresentedBeforeShot;
}

int WatchedWinnerDemo() {
  if (!Reached) {
    Reached = true;
    std::printf("decision: scene %u, end code %u, rounds %u, battle frames %u, match fight frames %u, winner %u\n",
                SceneId, LastEndCode, RoundIndex + 1, BattleFrames, MatchFightFrameCount, RoundWinner);
  }
  FastForwardFrames = 0;
  SceneWinnerDemo.Process();
  ++DemoFrames;
  if (QuoteShownFrame == 0 && SceneWinnerDemo.since_quote > 0) QuoteShownFrame = DemoFrames;
  if (!WinScreenShot && DemoFrames == kWinScreenShotFrame - kPresentedBeforeShot) {
    WinScreenShot = true;
    RequestShotSoon();
  }
  const CVSResultMenuManager* menu = VSResultState.menu.get();
  if (MenuOpenFrame == 0 && SceneWinnerDemo.step == kWdStepResultMenu && menu && menu->fade_state == kMenuFadeOpen) {
    MenuOpenFrame = DemoFrames;
    RequestShotSoon();
  }
  if (ShotCountdown > 0 && --ShotCountdown == 0) ScreenShotRequest = 1;
  if (MenuOpenFrame != 0 && DemoFrames == MenuOpenFrame + kPresentedBeforeShot + 2) {
    std::string items;
    for (const auto& e : menu->sets[0]->elements) items += (items.empty() ? "" : ", ") + e->label;
    std::printf("winner demo: kind %d, winner kind %d, quote shown at frame %u, result menu open at frame %u: %s\n",
                SceneWinnerDemo.kind, WinScreen.winner_kind, QuoteShownFrame, MenuOpenFrame, items.c_str());
    std::fflush(stdout);
    RequestScene(kSceneExit);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  WinnerDemoRoad = argc > 1 && std::strcmp(argv[1], "winner-demo") == 0;
  Training = argc > 1 && std::strcmp(argv[1], "training") == 0;
  CommandListRoad = argc > 1 && std::strcmp(argv[1], "command-list") == 0;
  SetSceneProcForTest(kSceneOpening, VSScreenStandIn);
  SetSceneProcForTest(kSceneBattle, WatchedBattle);
  for (const uint32_t next : {kSceneTitle, kSceneWinnerDemo, kSceneVSScreen, kSceneStory, kSceneNextStage,
                              kSceneRanking, kSceneCharaSelect, kSceneNetVSSelect, kSceneMainMenu}) {
    SetSceneProcForTest(next, AfterBattle);
  }
  if (WinnerDemoRoad) SetSceneProcForTest(kSceneWinnerDemo, WatchedWinnerDemo);
  const int code = WinMain(nullptr, nullptr, "", 1);
  if (!Reached) {
    std::fprintf(stderr, "no after-battle decision (exit %d, %u battle frames)\n", code, BattleFrames);
    return 1;
  }
  return code;
}
