// A test program (not shipped): one peer of a network match, the real game start-up, frame
// driver, busy-wait tick, socket events and battle, headless in the current folder.
//
//   tvos_netpeer --role host|client --log FILE [--lines N] [--perturb FRAME]
//
// The program enters network versus as the NET_TEST start does; the scenes around the
// battle that this build does not run headless are played by stand-ins: the select scene
// runs the direct start flows (the host on its settings file, the client on history entry
// 0), the ping test and the start barrier; character select picks the sample fighter on
// both sides; the after-battle scenes ask for a rematch. The host's block asks for one
// won round on the fastest clock. A pilot presses on the keyboard of pad LocalPlayerSide:
// the host's seeded random attacks walking at the client in battle, Escape at the end.
//
// FILE gets one line per simulated battle frame, "match frame draws hash" (draws: the main
// random stream's count; hash: the shared battle state), and every 500th frame of a match
// the hashes of the state's parts, "= part hash" lines. Both peers write the same bytes
// unless they parted. Standard output traces the scene and flow states and the agreed key delay. Once
// the log holds N lines at a match end the peer leaves the link and holds Escape.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "battle/BattleFrame.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/BattleState.h"
#include "battle/CharaLoader.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSPingTestFlows.h"
#include "net/NetVSStartP2P.h"
#include "net/NetVersus.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "Quillkit/IniFile.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "Windows/StartUpDialog.h"

namespace {

constexpr uint32_t kListingEvery = 500;
constexpr int32_t kSampleCharacter = 0;
constexpr uint32_t kSampleStage = 1;
constexpr uint32_t kFastestClock = 4;

struct Options {
  bool host = false;
  std::string log_path;
  uint32_t lines = 10000;
  long perturb = -1;  // a simulated frame of the whole run, or none
};
Options Opt;

std::shared_ptr<plat::ScriptedInput> Keys;
std::FILE* Log = nullptr;
uint32_t LogLines = 0;
uint32_t Match = 0;
uint32_t MatchFrame = 0;
bool Leaving = false;
uint32_t LastEndCode = 0;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::printf("[%s %u] ", Opt.host ? "host" : "client", SceneFrameCounter);
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
}

// The run cannot go on: what was logged is kept, the peer ends at once.
[[noreturn]] void GiveUp(const char* what, int outcome) {
  Trace("FAIL %s: outcome %d", what, outcome);
  std::fflush(Log);
  std::_Exit(2);
}

// ---- the shared battle state, as both peers see it ----

// The local side and its play-time counter differ between the peers: both are hashed and
// listed as zero.
template <class F>
auto WithPeerWordsAside(F&& f) {
  const uint8_t side = LocalPlayerSide;
  std::array<int32_t, kSideCount> play_time{};
  for (size_t s = 0; s < play_time.size(); ++s) {
    play_time[s] = SideProgress[s].progress[kProgressPlayTime];
    SideProgress[s].progress[kProgressPlayTime] = 0;
  }
  LocalPlayerSide = 0;
  auto result = f();
  LocalPlayerSide = side;
  for (size_t s = 0; s < play_time.size(); ++s) SideProgress[s].progress[kProgressPlayTime] = play_time[s];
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
// The keyboard layout of each pad: its left and right keys and its light and medium
// attack buttons.
struct PadKeys {
  uint8_t left, right;
  uint8_t buttons[2];
};
constexpr PadKeys kPadKeys[2] = {
    {plat::kKeyA, plat::kKeyD, {plat::kKeyC, plat::kKeyV}},
    {plat::kKeyJ, plat::kKeyL, {plat::kKeyLeft, plat::kKeyDown}},
};

// The keys of the next poll, on the local pad, changed every few frames. The host walks at
// the client's fighter pressing random light and medium attacks; the client stands. So the
// round ends on the clock with the host ahead, never in a draw, which would only lead to
// another round. The heavy attacks are left out: their knock-downs have been seen to leave
// the sample fighter lying in a tumble that never ends, and the round with it.
void PilotBattleKeys() {
  if (MatchFrame % 4 != 0) return;
  Keys->keys.fill(0);
  // Once the round is decided the pilot lets go, as players do: the round's end waits for
  // every fighter still standing to settle.
  if (!Opt.host || RoundEndState != 0) return;
  const PadKeys& pad = kPadKeys[LocalPlayerSide & 1];
  for (uint8_t key : pad.buttons) {
    if (PilotRandom() % 4 == 0) Keys->SetKey(key, true);
  }
  if (PilotRandom() % 4 != 0) {
    const bool right = BattleCharas[1].object.x >= BattleCharas[0].object.x;
    Keys->SetKey(right ? pad.right : pad.left, true);
  }
}

// ---- the scenes ----

int Opening() {
  StartNetworkTestMode(0);
  RequestScene(kSceneNetVSSelect);
  return 1;
}

// The select scene's start: the direct flow of the role, the ping test and the barrier.
struct SelectStandIn {
  enum Step { kBegin, kLink, kPing, kAdjust, kDone };
  Step step = kBegin;
  std::unique_ptr<NetVSInfoPanel> panel;
  NetConnectInput input;
  CNetVSStartP2PHost host_link;
  CNetVSStartP2PClient client_link;
  CNetVSSPingTestHost host_ping;
  CNetVSSPingTestClient client_ping;
  CNetVSStartGameAdjust adjust;
};
SelectStandIn* Select = nullptr;

int NetSelect() {
  SelectStandIn& s = *Select;
  Keys->keys.fill(0);
  switch (s.step) {
    case SelectStandIn::kBegin:
      s.panel = std::make_unique<NetVSInfoPanel>();
      InitNetConnectInput(&s.input);
      s.input.window = MainWindow;
      if (Opt.host) {
        LoadHostConnectInput(&s.input);
        // Short matches that end whatever the pilots do: one round won, on the fastest
        // clock. The client plays by the host's block.
        s.input.wins = 1;
        s.input.timer_speed = kFastestClock;
        s.host_link.Reset();
        s.host_link.BeginDirect(s.panel.get(), &s.input);
      } else {
        LoadClientConnectInput(&s.input);
        SelectNetHistoryEntry(&s.input, 0);
        s.client_link.Reset();
        s.client_link.BeginDirect(s.panel.get(), &s.input);
      }
      Trace("link: %s %s tcp %s udp %s", Opt.host ? "accepting on" : "connecting to", s.input.address.text,
            s.input.tcp_port.text, s.input.udp_port.text);
      s.step = SelectStandIn::kLink;
      break;
    case SelectStandIn::kLink: {
      const int r = Opt.host ? s.host_link.Update() : s.client_link.Update();
      if (r == 1) {
        Trace("linked, role %d", WSServerClient.role);
        if (Opt.host) {
          s.host_link.Exit();
          s.host_ping.Reset();
          s.host_ping.Begin(s.panel.get());
        } else {
          s.client_link.Exit();
          s.client_ping.Reset();
          s.client_ping.Begin(s.panel.get());
        }
        s.step = SelectStandIn::kPing;
      } else if (r != 0) {
        GiveUp("link", r);
      }
      break;
    }
    case SelectStandIn::kPing: {
      int r = 0;
      if (Opt.host) {
        r = s.host_ping.step == CNetVSSPingTestHost::kClosing ? s.host_ping.UpdateClosing() : s.host_ping.Update();
      } else {
        r = s.client_ping.Update();
      }
      if (r == 1) {
        Trace("key delay %u", WSServerClient.key_delay);
        s.adjust.Reset();
        s.adjust.Begin(0, 1);
        s.step = SelectStandIn::kAdjust;
      } else if (r != 0) {
        GiveUp("ping test", r);
      }
      break;
    }
    case SelectStandIn::kAdjust: {
      const int r = s.adjust.Update();
      if (r == 1) {
        Trace("barrier passed");
        // A direct game, as the select scene starts one: versus rules, the link up.
        ResetGameSettingsForNetVersus();
        NetVSMode.linkUp = 1;
        GameMode = kGameModeVersus;
        s.step = SelectStandIn::kDone;
        RequestScene(kSceneCharaSelect);
      } else if (r != 0) {
        GiveUp("start barrier", r);
      }
      break;
    }
    case SelectStandIn::kDone:
      // Back in the select scene after the link was up: the link was lost.
      GiveUp("select scene entered again", static_cast<int>(NetVSSelectStartMode));
      break;
  }
  if (s.panel) s.panel->Update();
  return 1;
}

// Character select: both machines past the start barrier (so that neither sends battle
// input before the other cleared its queues), the sample fighter on both sides in colours
// 0 and 1 on stage 1, then the VS screen's loading.
struct CharaSelectStandIn {
  enum Step { kBegin, kBarrier, kLoading };
  Step step = kBegin;
  CNetVSStartGameAdjustManager barrier;
};
CharaSelectStandIn CharaSelect;

bool LoadRoster() {
  CIniFile ini;
  if (!ini.Open(kCharaSelectListPath)) return false;
  const int loaded = LoadCharaSelectList(&ini);
  ini.Delete();
  return loaded == 1;
}

// After a match: true once the log is long enough; the link is then left and Escape held
// (the game's own shut-down).
bool MatchesDone() {
  if (Leaving) {
    Keys->SetKey(plat::kKeyEscape, true);
    return true;
  }
  if (Match == 0) return false;
  Trace("match %u ended in scene %u, %u lines", Match, SceneId, LogLines);
  std::fflush(Log);
  if (LogLines < Opt.lines) return false;
  Leaving = true;
  ReleaseNetVSResources(WSServerClient, AppMatchingClient);
  Trace("leaving");
  return true;
}

int CharaSelectScene() {
  CharaSelectStandIn& c = CharaSelect;
  Keys->keys.fill(0);
  switch (c.step) {
    case CharaSelectStandIn::kBegin:
      if (MatchesDone()) break;
      // The barrier clears the key queues once both machines are in it.
      c.barrier = CNetVSStartGameAdjustManager{};
      c.barrier.step = 0;
      c.step = CharaSelectStandIn::kBarrier;
      [[fallthrough]];
    case CharaSelectStandIn::kBarrier: {
      const int r = c.barrier.Update(WSServerClient);
      if (r < 0) {
        GiveUp("select barrier", r);
        break;
      }
      if (r == 0) break;
      if (!LoadRoster()) {
        GiveUp("roster", 0);
        break;
      }
      const uint32_t local = WSServerClient.role == 1 ? 1 : 0;
      for (uint32_t block = 0; block < 2; ++block) {
        // Block 0 is the local side's choice, block 1 the peer's.
        const uint32_t side = block == 0 ? local : 1 - local;
        NetSessionWords.selection[block] = NetSelectionBlock{kSampleCharacter, side, 0, kSampleStage, 0};
      }
      // As the VS screen does: the rules first, then the win records that count to them.
      SetNetBattleSettings();
      SetupBattleSettings();
      ResetBattleDisplayState();
      if (!g_CharaDataLoader.Start()) {
        GiveUp("loader", 0);
        break;
      }
      c.step = CharaSelectStandIn::kLoading;
      break;
    }
    case CharaSelectStandIn::kLoading:
      if (!g_CharaDataLoader.IsDone()) break;
      g_CharaDataLoader.Finish();
      LinkCharaSlotData();
      LoadBgStage();
      c.step = CharaSelectStandIn::kBegin;
      ++Match;
      MatchFrame = 0;
      Trace("match %u", Match);
      RequestScene(kSceneBattle);
      break;
  }
  return 1;
}

int Battle() {
  const bool running = SceneBattle.end_sync == kEndSyncRunning || SceneInitRequest != 0;
  static bool perturbed = false;
  if (running && !Opt.host && !perturbed && Opt.perturb >= 0 && LogLines == static_cast<uint32_t>(Opt.perturb)) {
    perturbed = true;
    RandNext();
  }
  SceneBattle.Process();
  if (running && NetFrameHeld == 0 && SceneId == kSceneBattle) {
    LogFrame();
    ++MatchFrame;
    PilotBattleKeys();
  } else if (SceneId != kSceneBattle) {
    Keys->keys.fill(0);
    Trace("battle left for scene %u, end code %u", SceneId, LastEndCode);
  }
  if (EndOfBattleCode != 0) LastEndCode = EndOfBattleCode;
  FastForwardFrames = kFastForwardRun;
  return 1;
}

// The other scenes a battle may leave for: a rematch, or the end.
int AfterBattle() {
  FastForwardFrames = 0;
  if (!MatchesDone()) RequestScene(kSceneCharaSelect);
  return 1;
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
    std::fprintf(stderr, "usage: %s --role host|client --log FILE [--lines N] [--perturb FRAME]\n", argv[0]);
    return 64;
  }
  Log = std::fopen(Opt.log_path.c_str(), "w");
  if (!Log) {
    std::perror(Opt.log_path.c_str());
    return 1;
  }
  PilotRandom.seed(Opt.host ? 1u : 2u);
  Keys = std::make_shared<plat::ScriptedInput>();
  InputManagerDirectInput.UseInputSystem(plat::CreateScriptedInputSystem(Keys));
  SelectStandIn select;
  Select = &select;
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneNetVSSelect, NetSelect);
  SetSceneProcForTest(kSceneCharaSelect, CharaSelectScene);
  SetSceneProcForTest(kSceneBattle, Battle);
  for (const uint32_t next : {kSceneTitle, kSceneWinnerDemo, kSceneVSScreen, kSceneStory, kSceneNextStage,
                              kSceneRanking}) {
    SetSceneProcForTest(next, AfterBattle);
  }
  SetStartUpDialogForTest([](AppRunContext*) {
    LoadAppIni();
    return true;
  });
  plat::Window::Config config;
  // The platform's own window: headless here, and it turns TERM into the close request.
  std::string error;
  std::unique_ptr<plat::Window> window = plat::Window::Create(config, &error);
  if (!window) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  AdoptMainWindow(std::move(window));
  AppRunContext context;
  context.main_window = &MainWindow;
  const int code = RunApplication("", &context);
  std::fclose(Log);
  Trace("exit %d, %u lines", code, LogLines);
  return code;
}
