// A test program (not shipped): one peer of a network match through the real game: its
// start-up, frame driver, busy-wait tick, socket events and every scene of the way, headless
// in the current folder.
//
//   tvos_netpeer --role host|client --log FILE [--lines N] [--perturb FRAME] [--matched] [--lost-ok]
//
// The program enters network versus as the NET_TEST start does; a pilot presses on the
// keyboard what a player would: in the network select scene the direct link (the host
// CREATE HOST on its settings file, the client history entry 0); in character select the
// sample fighter's first entry; decide in the VS screen and the win screen; in battle seeded random attacks of the host walking at the client, on the pad of
// LocalPlayerSide. The host's options ask for one won round on the fastest clock; the
// client plays by the host's rules. In the winner demo's result menu each pilot takes ONCE
// AGAIN until its log holds N lines, then EXIT VS GAME, and holds Escape once back in the
// select scene: the game's own shut-down.
//
// With --matched the pilots take VS AUTO MATCHING instead (the host in HOST MODE, the
// client in CLIENT MODE) and play the arcade road until the matched game interrupts it:
// they wait in the story and the map for the challenger, play the one match, and hold Escape
// once its winner demo is over, which logs out. Standard output then names the counted
// result ("result counted: win|loss|draw").
//
// FILE gets one line per simulated battle frame, "match frame draws hash" (draws: the main
// random stream's count; hash: the shared battle state), and every 500th frame of a match
// the hashes of the state's parts, "= part hash" lines. Both peers write the same bytes
// unless they parted. Standard output traces the scene changes, the select scene's states,
// the agreed key delay and each match's end. With --lost-ok a lost link is no failure: back in
// the select scene the program traces "back in the select scene" and, once the scene shows
// it, "link-lost message", and then leaves as after a match.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HeadlessGame.h"
#include "NetPilot.h"
#include "battle/BattleSetup.h"
#include "battle/BattleState.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "MenuWindow/InformationWindow.h"
#include "net/MatchingClient.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/NetVersus.h"
#include "net/WSServerClient.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/GameMode.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneNextStage.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneStory.h"
#include "scenes/SceneTitle.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/SceneWinnerDemo.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "training/VSResultMenu.h"

namespace {

using tvos_e2e::Trace;

constexpr uint32_t kListingEvery = 500;
constexpr int32_t kFastestClock = 4;
constexpr int32_t kSampleEntry = 0;  // the roster entry both pilots pick
// A tap is held a few frames: a frame that waits for the peer's keys may not read input.
constexpr uint32_t kTapEvery = 12;
constexpr uint32_t kTapFrames = 3;

struct Options {
  bool host = false;
  std::string log_path;
  uint32_t lines = 10000;
  long perturb = -1;  // a simulated frame of the whole run, or none
  bool matched = false;
  bool lost_ok = false;
};
Options Opt;

std::shared_ptr<plat::ScriptedInput> Keys;
std::unique_ptr<tvos_e2e::NetSelectPilot> SelectPilot;
std::FILE* Log = nullptr;
uint32_t LogLines = 0;
uint32_t Match = 0;
uint32_t MatchFrame = 0;
bool LinkWasUp = false;
bool Leaving = false;
// From now on every scene holds Escape: the game's own shut-down.
bool Quitting = false;
uint32_t LastScene = 0xFFFFFFFFu;
uint32_t SceneStartFrame = 0;
// Whether each fighter of the match has left its first frame: a fighter that never does has
// no data or takes no input, and the match is not one that players could play.
std::array<bool, 2> FighterMoved{};

// ---- the shared battle state, as both peers see it ----

// The words that differ between the peers by design, hashed and listed as zero: the local
// side, each side's play-time counter, and the choice that character select keeps in the
// progress record of this machine's own player (the local side's record on each machine).
template <class F>
auto WithPeerWordsAside(F&& f) {
  std::vector<int32_t*> words;
  for (SideProgressRecord& p : SideProgress) {
    for (int32_t* w : {&p.progress[kProgressPlayTime], &p.character, &p.colour, &p.style}) words.push_back(w);
  }
  std::vector<int32_t> kept;
  for (int32_t* w : words) {
    kept.push_back(*w);
    *w = 0;
  }
  const uint8_t side = LocalPlayerSide;
  LocalPlayerSide = 0;
  auto result = f();
  LocalPlayerSide = side;
  for (size_t i = 0; i < words.size(); ++i) *words[i] = kept[i];
  return result;
}

// One part of the state hashed as the state hasher walks it: its numbers, links by index,
// loaded data by presence.
class PartHasher : public BattleStateWalker<PartHasher> {
 public:
  static constexpr bool kNamesFields = false;
  template <class T>
  void Value(T& field) {
    Mix(&field, sizeof field);
  }
  template <class P>
  void Link(P*&, int32_t index, P* (*)(int32_t)) {
    Mix(&index, sizeof index);
  }
  template <class P>
  void Data(P*& field) {
    const uint8_t present = field ? 1 : 0;
    Mix(&present, sizeof present);
  }
  uint64_t hash = 14695981039346656037ull;

 private:
  void Mix(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ull;
    }
  }
};

// The state's parts, "= name hash" a line: each global, and each element of a global array
// of records. Two peers that parted show the part where they differ in a few thousand lines
// where a listing of every field would take tens of megabytes.
class PartLister {
 public:
  explicit PartLister(std::FILE* out) : out_(out) {}
  template <class T>
  void operator()(const char* name, T& field) {
    if constexpr (IsStdArray<T>::value && !IsNumberArray<T>::value) {
      for (size_t i = 0; i < field.size(); ++i) {
        std::fprintf(out_, "= %s[%zu] %016" PRIx64 "\n", name, i, HashOf(field[i]));
      }
    } else {
      std::fprintf(out_, "= %s %016" PRIx64 "\n", name, HashOf(field));
    }
  }
  template <class T>
  void Record(const char* name, T& record) {
    (*this)(name, record);
  }

 private:
  template <class T>
  static uint64_t HashOf(T& part) {
    PartHasher h;
    h("", part);
    return h.hash;
  }
  std::FILE* out_;
};

void LogFrame() {
  const uint64_t hash = WithPeerWordsAside([] { return HashBattleState(); });
  std::fprintf(Log, "%u %u %u %016" PRIx64 "\n", Match, MatchFrame, g_RandomStreams.draw_count, hash);
  if (MatchFrame % kListingEvery == 0) {
    WithPeerWordsAside([] {
      PartLister lister(Log);
      VisitBattleState(lister);
      return 0;
    });
  }
  ++LogLines;
}

// ---- the pilot ----

std::mt19937 PilotRandom;
// The keyboard layout of each pad: its direction keys and its light and medium attack
// buttons (the light one is also decide).
struct PadKeys {
  uint8_t down, left, right;
  uint8_t buttons[2];
};
constexpr PadKeys kPadKeys[2] = {
    {plat::kKeyS, plat::kKeyA, plat::kKeyD, {plat::kKeyC, plat::kKeyV}},
    {plat::kKeyK, plat::kKeyJ, plat::kKeyL, {plat::kKeyLeft, plat::kKeyDown}},
};
const PadKeys& LocalPad() { return kPadKeys[LocalPlayerSide & 1]; }

// The keys of the next poll in battle, on the local pad, changed every few frames. The host
// walks at the client's fighter pressing random light and medium attacks; the client
// stands. So the round ends on the clock with the host ahead, never in a draw, which would
// only lead to another round. The heavy attacks are left out: their knock-downs have been
// seen to leave the sample fighter lying in a tumble that never ends, and the round with it.
void PilotBattleKeys() {
  if (MatchFrame % 4 != 0) return;
  Keys->keys.fill(0);
  // Once the round is decided the pilot lets go, as players do: the round's end waits for
  // every fighter still standing to settle.
  if (!Opt.host || RoundEndState != 0) return;
  const PadKeys& pad = LocalPad();
  for (uint8_t key : pad.buttons) {
    if (PilotRandom() % 4 == 0) Keys->SetKey(key, true);
  }
  if (PilotRandom() % 4 != 0) {
    const bool right = BattleCharas[1].object.x >= BattleCharas[0].object.x;
    Keys->SetKey(right ? pad.right : pad.left, true);
  }
}

// Runs before every scene's own frame: the trace of scene changes, and decide tapped now
// and then on the local pad, which is all that character select, the VS screen and the
// win screen need.
void TraceMatchedRoad();

void BeforeScene() {
  if (SceneId != LastScene) {
    Trace("scene %u", SceneId);
    // One matched game is the run: once its winner demo is over the player leaves.
    if (Opt.matched && Match > 0 && LastScene == kSceneWinnerDemo && !Quitting) {
      Trace("leaving the matched road");
      Quitting = true;
    }
    LastScene = SceneId;
    SceneStartFrame = SceneFrameCounter;
  }
  if (Opt.matched) TraceMatchedRoad();
  // Once linked, the peers pace each other's frames through the key exchange.
  FastForwardFrames = NetVSMode.linkUp ? kFastForwardRun : 0;
  if (Quitting) {
    Keys->keys.fill(0);
    Keys->SetKey(plat::kKeyEscape, true);
    return;
  }
  if (SceneId == kSceneBattle) return;  // the battle's own pilot
  Keys->keys.fill(0);
  // On the matched road the arcade's story and map wait untouched for the challenger.
  if (Opt.matched && Match == 0 && (SceneId == kSceneStory || SceneId == kSceneNextStage)) return;
  const uint32_t at = SceneFrameCounter - SceneStartFrame;
  if (at >= 30 && at % kTapEvery < kTapFrames) Keys->SetKey(LocalPad().buttons[0], true);
}

// The matching client's phase and step, the session's state and the counted result, as
// they change.
void TraceMatchedRoad() {
  static int32_t phase = -2;
  static uint32_t step = 0, session = 0xFFFFFFFFu, recorded = 0;
  if (AppMatchingClient.phase() != phase || AppMatchingClient.step() != step) {
    phase = AppMatchingClient.phase();
    step = AppMatchingClient.step();
    Trace("matching phase %d step %u", phase, step);
  }
  if (NetVSMatiukeManage.state != session) {
    session = NetVSMatiukeManage.state;
    Trace("session state %u, result code %X", session, NetVSMatiukeManage.result_code);
  }
  if (AppMatchingClient.result_recorded != recorded) {
    recorded = AppMatchingClient.result_recorded;
    static const char* const kResults[] = {"win", "loss", "draw"};
    const uint32_t r = AppMatchingClient.last_result;
    if (recorded) {
      Trace("result counted: %s, statistics %u %u %u", r < 3 ? kResults[r] : "?", AppMatchingClient.statistics[0],
            AppMatchingClient.statistics[1], AppMatchingClient.statistics[2]);
    }
  }
}

// The result menu (and its exit question): the cursor moved down to the row wanted, then
// decide. Anything else of the demo takes decide: the win screen, and the message that the
// game was closed, which comes over the closed menu when the peer left first.
void PilotWinnerDemo() {
  CVSResultMenuManager* menu = VSResultState.menu.get();
  if (!menu || SceneWinnerDemo.step != kWdStepResultMenu) return;
  CGameMenuManager* box = menu->exit_box ? static_cast<CGameMenuManager*>(menu->exit_box.get()) : menu;
  const char* wanted = menu->exit_box ? "MENU_YES" : Leaving ? "EXIT_VS_GAME" : "ONCE_AGAIN";
  const CGameMenu_Element* at = GetHighlightedElement(box);
  static std::string last_key;
  if (at && at->key != last_key) {
    last_key = at->key;
    Trace("result menu at %s", last_key.c_str());
  }
  if (!at || at->key == wanted) return;
  // Not on the row yet: the tap becomes a step down.
  if (Keys->keys[LocalPad().buttons[0]]) {
    Keys->SetKey(LocalPad().buttons[0], false);
    Keys->SetKey(LocalPad().down, true);
  }
}

// ---- the scenes ----

int Opening() {
  BeforeScene();
  // Short matches that end whatever the pilots do: one round won, on the fastest clock, as
  // the host's options say. The client plays by the host's rules.
  if (Opt.host && g_GameData) {
    g_GameData->WinCountVS = 1;
    g_GameData->TimeSpeed = kFastestClock;
  }
  // NET_TEST is a main-menu entry: the menu's entry loaded the roster before it.
  if (!tvos_e2e::LoadRoster()) {
    Trace("FAIL no roster");
    std::_Exit(2);
  }
  StartNetworkTestMode(0);
  RequestScene(kSceneNetVSSelect);
  return 1;
}

int NetSelect() {
  BeforeScene();
  auto* s = dynamic_cast<CSceneNetVSSelect*>(HeapScene());
  if (!s) return 1;
  // Back in the select scene after the link was up: the pilot left it, or the link was lost.
  if (Quitting && !SelectPilot->quitting()) SelectPilot->Quit();
  if (LinkWasUp && !SelectPilot->quitting()) {
    if (!Leaving && Opt.lost_ok) {
      Trace("back in the select scene");
      Leaving = true;
    }
    if (!Leaving) {
      Trace("FAIL the select scene was entered again, start mode %u", NetVSSelectStartMode);
      std::fflush(Log);
      std::_Exit(2);
    }
    Trace("left the link");
    SelectPilot->Quit();
  }
  s->Process();
  static bool message_traced = false;
  if (Opt.lost_ok && LinkWasUp && !message_traced && s->state == CSceneNetVSSelect::kErrorReturn) {
    Trace("link-lost message");
    message_traced = true;
  }
  if (SceneId == kSceneNetVSSelect) SelectPilot->Step(*s);
  return 1;
}

// Character select: the own cursor walks the grid (right along a row, down after a few)
// to the sample fighter's first entry, then decide picks it and every later choice.
void PilotCharaSelect() {
  // Unlinked (the arcade road of matching) the local side picks.
  const size_t own_side = NetVSMode.linkUp ? (WSServerClient.role == 1 ? 1 : 0) : (LocalPlayerSide & 1);
  const CharaSelectCursorState& own = CharaSelectCursor[own_side];
  const uint8_t decide = LocalPad().buttons[0];
  if (!Keys->keys[decide] || own.sub_state != kCselChoosingChara || own.cell < 0 ||
      CselCellCharacter(own.cell) == kSampleEntry)
    return;
  static uint32_t steps = 0;
  Keys->SetKey(decide, false);
  Keys->SetKey(++steps % 8 == 0 ? LocalPad().down : LocalPad().right, true);
}

int CharaSelect() {
  BeforeScene();
  if (!LinkWasUp && NetVSMode.linkUp) {
    LinkWasUp = true;
    Trace("character select, key delay %u", WSServerClient.key_delay);
  }
  PilotCharaSelect();
  SceneCharaSelect.Process();
  return 1;
}

int VSScreen() {
  BeforeScene();
  SceneNormalVSScreen.CSceneVSScreenBase::Process();
  return 1;
}

int Battle() {
  // A match's rounds all run in this scene.
  if (LastScene != kSceneBattle) {
    ++Match;
    MatchFrame = 0;
    FighterMoved.fill(false);
    Keys->keys.fill(0);
    Trace("match %u: side 0 character %d style %u colour %u, side 1 character %d style %u colour %u", Match,
          g_PlayerSetup[0].character, g_PlayerSetup[0].style, g_PlayerSetup[0].palette, g_PlayerSetup[1].character,
          g_PlayerSetup[1].style, g_PlayerSetup[1].palette);
  }
  BeforeScene();
  const bool running = SceneBattle.end_sync == kEndSyncRunning || SceneInitRequest != 0;
  static bool perturbed = false;
  if (running && !Opt.host && !perturbed && Opt.perturb >= 0 && LogLines == static_cast<uint32_t>(Opt.perturb)) {
    perturbed = true;
    RandNext();
  }
  SceneBattle.Process();
  static bool round_over = false;
  if ((RoundEndState != 0) != round_over) {
    round_over = RoundEndState != 0;
    if (round_over) Trace("round over, life %d %d", BattleCharas[0].object.life, BattleCharas[1].object.life);
  }
  if (running && NetFrameHeld == 0 && SceneId == kSceneBattle) {
    for (size_t side = 0; side < FighterMoved.size(); ++side) {
      const BattleObject& o = BattleCharas[side].object;
      if (o.pattern != 0 || o.frame != 0) FighterMoved[side] = true;
    }
    LogFrame();
    ++MatchFrame;
    if (!Quitting) PilotBattleKeys();
  }
  return 1;
}

int WinnerDemo() {
  if (SceneInitRequest) {
    std::fflush(Log);
    // Both peers log alike, so both choose alike.
    Leaving = LogLines >= Opt.lines;
    Trace("match %u ended, %u lines", Match, LogLines);
    if (!FighterMoved[0] || !FighterMoved[1]) {
      Trace("FAIL a fighter never left its first frame: side 0 %s, side 1 %s", FighterMoved[0] ? "moved" : "still",
            FighterMoved[1] ? "moved" : "still");
      std::_Exit(2);
    }
  }
  BeforeScene();
  PilotWinnerDemo();
  SceneWinnerDemo.Process();
  static int32_t last_step = -1;
  if (SceneWinnerDemo.step != last_step) {
    last_step = SceneWinnerDemo.step;
    Trace("winner demo step %d", last_step);
  }
  return 1;
}

// The scenes of the arcade road that only the matched run passes, and those the game may
// go to once the player leaves: the game's own, with the pilot's keys.
int Story() {
  BeforeScene();
  SceneStory.Process();
  return 1;
}
int NextStage() {
  BeforeScene();
  SceneNextStage.Process();
  return 1;
}
int MainMenu() {
  BeforeScene();
  return SceneMainMenuProc();
}
int Ranking() {
  BeforeScene();
  return SceneRankingProc();
}
int Title() {
  BeforeScene();
  return SceneTitleProc();
}

bool ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--role" && has_value) {
      const std::string v = argv[++i];
      if (v != "host" && v != "client") return false;
      Opt.host = v == "host";
    } else if (a == "--log" && has_value) {
      Opt.log_path = argv[++i];
    } else if (a == "--lines" && has_value) {
      Opt.lines = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--matched") {
      Opt.matched = true;
    } else if (a == "--lost-ok") {
      Opt.lost_ok = true;
    } else if (a == "--perturb" && has_value) {
      Opt.perturb = std::strtol(argv[++i], nullptr, 10);
    } else {
      return false;
    }
  }
  return !Opt.log_path.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv)) {
    std::fprintf(stderr, "usage: %s --role host|client --log FILE [--lines N] [--perturb FRAME] [--matched] [--lost-ok]\n",
                 argv[0]);
    return 64;
  }
  Log = std::fopen(Opt.log_path.c_str(), "w");
  if (!Log) {
    std::perror(Opt.log_path.c_str());
    return 1;
  }
  tvos_e2e::TraceAsHost = Opt.host;
  PilotRandom.seed(Opt.host ? 1u : 2u);
  Keys = tvos_e2e::UseScriptedKeyboard();
  SelectPilot = std::make_unique<tvos_e2e::NetSelectPilot>(Keys, Opt.host, Opt.matched);
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneNetVSSelect, NetSelect);
  SetSceneProcForTest(kSceneCharaSelect, CharaSelect);
  SetSceneProcForTest(kSceneVSScreen, VSScreen);
  SetSceneProcForTest(kSceneBattle, Battle);
  SetSceneProcForTest(kSceneWinnerDemo, WinnerDemo);
  if (Opt.matched) {
    SetSceneProcForTest(kSceneStory, Story);
    SetSceneProcForTest(kSceneNextStage, NextStage);
    SetSceneProcForTest(kSceneMainMenu, MainMenu);
    SetSceneProcForTest(kSceneRanking, Ranking);
    SetSceneProcForTest(kSceneTitle, Title);
  }
  const int code = tvos_e2e::RunHeadlessGame();
  std::fclose(Log);
  Trace("exit %d, %u lines", code, LogLines);
  return code;
}
