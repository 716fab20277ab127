// A test program (not shipped): one peer of a direct network link made through the real
// network versus select scene, the real game start-up, frame driver and sockets, headless in
// the current folder.
//
//   tvos_net_select_peer --role host|client --then quit|hold
//
// The program enters network versus as the NET_TEST start does; a pilot presses on the
// keyboard of player 1 what a player would in the scene's menus: the host VS DIRECT CONNECT,
// CREATE HOST, START ACCEPT CLIENT (its settings file names the ports); the client VS DIRECT
// CONNECT, CONNECT TO HOST FROM HISTORY, START CONNECT HISTORY HOST (history entry 0). The
// scene's link, ping test and start barrier lead to character select, which a stand-in plays:
// with "quit" it holds Escape once a file "quit-now" appears in the current folder; with "hold" it exchanges keys with the peer every
// frame until the link is lost and the game goes back to the select scene. There the pilot
// confirms the lost-link message, and once the host is ready to accept again it holds
// Escape. Standard output traces the scene's states, "character select", the agreed key
// delay and the link-lost message.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessGame.h"
#include "MenuWindow/MenuManager.h"
#include "net/NetVSOverlay.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"

namespace {

using Scene = CSceneNetVSSelect;
constexpr const char kQuitFile[] = "quit-now";

struct Options {
  bool host = false;
  bool hold = false;
};
Options Opt;

std::shared_ptr<plat::ScriptedInput> Keys;
bool Quitting = false;
bool LinkWasUp = false;
bool LinkLostSeen = false;
uint32_t LastState = 0xFFFFFFFFu;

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

void Quit() {
  Quitting = true;
  Keys->keys.fill(0);
  Keys->SetKey(plat::kKeyEscape, true);
}

// ---- the pilot of the select scene ----

// One state's presses, made one at a time while that state's menu takes input.
struct Plan {
  uint32_t state;
  std::vector<uint8_t> keys;
};

const std::vector<Plan>& PlanOfRole() {
  static const std::vector<Plan> host = {
      {Scene::kRoot, {plat::kKeyC}},          // VS DIRECT CONNECT
      {Scene::kConnectType, {plat::kKeyC}},   // CREATE HOST
      {Scene::kHostSettings, {plat::kKeyC}},  // START ACCEPT CLIENT, where the cursor starts
  };
  static const std::vector<Plan> client = {
      {Scene::kRoot, {plat::kKeyC}},
      {Scene::kConnectType, {plat::kKeyS, plat::kKeyS, plat::kKeyS, plat::kKeyC}},  // FROM HISTORY
      {Scene::kHistory, {plat::kKeyC}},  // START CONNECT HISTORY HOST
  };
  return Opt.host ? host : client;
}

// The menu that takes the pilot's keys in this state, or null.
const CMenuManagerBase* MenuOf(const Scene& s) {
  switch (s.state) {
    case Scene::kRoot: return s.root.step == 2 ? &s.root.menu : nullptr;
    case Scene::kConnectType: return &s.p2p.menu;
    case Scene::kHostSettings: return &s.p2p_host.menu;
    case Scene::kHistory: return &s.client_history.menu;
    default: return nullptr;
  }
}

size_t PlanKey = 0;
uint32_t QuietFrames = 0;

// The keys of the next poll: a press is held one frame, then released for a few.
void PilotSelect(const Scene& s) {
  Keys->keys.fill(0);
  if (Quitting) {
    Keys->SetKey(plat::kKeyEscape, true);
    return;
  }
  if (++QuietFrames < 6) return;
  if (s.state == Scene::kErrorReturn) {
    // The lost-link message: its button comes after a wait; pressed until it closes.
    Keys->SetKey(plat::kKeyC, true);
    QuietFrames = 0;
    return;
  }
  const CMenuManagerBase* menu = MenuOf(s);
  if (!menu || menu->state != kMenuOpen) return;
  for (const Plan& p : PlanOfRole()) {
    if (p.state != s.state || PlanKey >= p.keys.size()) continue;
    Keys->SetKey(p.keys[PlanKey++], true);
    QuietFrames = 0;
    return;
  }
}

void TraceState(const Scene& s) {
  if (s.state == LastState) return;
  LastState = s.state;
  PlanKey = 0;
  Trace("select state %u", s.state);
  if (s.state == Scene::kErrorReturn && s.overlay.state != kOverlayIdle) {
    LinkLostSeen = LinkWasUp;
    Trace("link-lost message, overlay kind %u", s.overlay.messageKind);
  }
  if (s.state == Scene::kPingTestHost || s.state == Scene::kPingTestClient) Trace("linked, role %d", WSServerClient.role);
  if (s.state == Scene::kHostStart && LinkLostSeen && !Quitting) {
    Trace("ready to accept again");
    Quit();
  }
}

int Opening() {
  StartNetworkTestMode(0);
  RequestScene(kSceneNetVSSelect);
  return 1;
}

int NetSelect() {
  auto* s = dynamic_cast<Scene*>(HeapScene());
  if (!s) return 1;
  s->Process();
  if (SceneId == kSceneNetVSSelect) {
    TraceState(*s);
    PilotSelect(*s);
  }
  return 1;
}

// ---- character select: the link is up ----

int CharaSelect() {
  if (!LinkWasUp) {
    LinkWasUp = true;
    Trace("character select, key delay %u", WSServerClient.key_delay);
  }
  if (Quitting) return 1;
  if (!Opt.hold) {
    // The test says when both machines are here, so that leaving cuts neither's way short.
    if (std::filesystem::exists(kQuitFile)) Quit();
    return 1;
  }
  Keys->keys.fill(0);
  // As every scene that exchanges keys: a lost link sends the game back to the select
  // scene.
  SceneInputStep();
  if (SceneId != kSceneCharaSelect) Trace("back to scene %u", SceneId);
  return 1;
}

bool ParseOptions(int argc, char** argv) {
  bool role = false, then = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--role" && (v == "host" || v == "client")) {
      Opt.host = v == "host";
      role = true;
    } else if (a == "--then" && (v == "quit" || v == "hold")) {
      Opt.hold = v == "hold";
      then = true;
    } else {
      return false;
    }
  }
  return role && then && argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv)) {
    std::fprintf(stderr, "usage: %s --role host|client --then quit|hold\n", argv[0]);
    return 64;
  }
  Keys = tvos_e2e::UseScriptedKeyboard();
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneNetVSSelect, NetSelect);
  SetSceneProcForTest(kSceneCharaSelect, CharaSelect);
  const int code = tvos_e2e::RunHeadlessGame();
  Trace("exit %d", code);
  return code;
}
