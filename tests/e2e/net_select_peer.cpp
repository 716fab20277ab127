// A test program (not shipped): one peer of a direct network link made through the real
// network versus select scene, the real game start-up, frame driver and sockets, headless in
// the current folder.
//
//   tvos_net_select_peer --role host|client --then quit|hold|serve
//
// The program enters network versus as the NET_TEST start does; a pilot presses on the
// keyboard of player 1 what a player would in the scene's menus: the host VS DIRECT CONNECT,
// CREATE HOST, START ACCEPT CLIENT (its settings file names the ports); the client VS DIRECT
// CONNECT, CONNECT TO HOST FROM HISTORY, START CONNECT HISTORY HOST (history entry 0). The
// scene's link, ping test and start barrier lead to character select, which a stand-in plays:
// with "quit" it holds Escape once a file "quit-now" appears in the current folder; with "hold" it exchanges keys with the peer every
// frame until the link is lost and the game goes back to the select scene. There the pilot
// confirms the lost-link message, and once the host is ready to accept again it holds
// Escape. With "serve" the host is as with "hold" but goes on accepting after each lost
// link, and holds Escape once "quit-now" appears while it is ready to accept. Standard
// output traces the scene's states, "character select", the agreed key delay, the link-lost
// message and, every 120 frames, "alive" with the frames run so far.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "HeadlessGame.h"
#include "NetPilot.h"
#include "net/NetVSMode.h"
#include "net/NetVSOverlay.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"

namespace {

using Scene = CSceneNetVSSelect;
using tvos_e2e::Trace;
constexpr const char kQuitFile[] = "quit-now";

struct Options {
  bool host = false;
  bool hold = false;
  bool serve = false;
};
Options Opt;

std::shared_ptr<plat::ScriptedInput> Keys;
std::unique_ptr<tvos_e2e::NetSelectPilot> Pilot;
bool LinkWasUp = false;
bool LinkLostSeen = false;
uint32_t LastState = 0xFFFFFFFFu;

void Quit() { Pilot->Quit(); }

// The lost link's message and the host ready again after it.
void TraceState(const Scene& s) {
  if (s.state == LastState) return;
  LastState = s.state;
  if (s.state == Scene::kEtcError) {
    Trace("error message %u, codes %X %X", s.etc_error.step, s.start_client.error_code,
          WSServerClient.last_socket_error);
  }
  if (s.state == Scene::kErrorReturn && s.overlay.state != kOverlayIdle) {
    LinkLostSeen = LinkWasUp;
    Trace("link-lost message, overlay kind %u", s.overlay.messageKind);
  }
  if (s.state == Scene::kHostStart && LinkLostSeen && !Pilot->quitting()) {
    Trace("ready to accept again");
    LinkLostSeen = false;
    if (!Opt.serve) Quit();
  }
}

// A frame of the game ran: every 120th is traced, for the test to see the game go on.
void Heartbeat() {
  static uint32_t frames = 0;
  if (++frames % 120 == 0) Trace("alive %u", frames);
}

int Opening() {
  StartNetworkTestMode(0);
  RequestScene(kSceneNetVSSelect);
  return 1;
}

int NetSelect() {
  auto* s = dynamic_cast<Scene*>(HeapScene());
  if (!s) return 1;
  Heartbeat();
  s->Process();
  if (SceneId == kSceneNetVSSelect) {
    Pilot->Step(*s);
    TraceState(*s);
    if (Opt.serve && s->state == Scene::kHostStart && std::filesystem::exists(kQuitFile) && !Pilot->quitting()) {
      Quit();
    }
  }
  return 1;
}

// ---- character select: the link is up ----

int CharaSelect() {
  Heartbeat();
  if (!LinkWasUp) {
    LinkWasUp = true;
    Trace("character select, key delay %u", WSServerClient.key_delay);
  }
  if (Pilot->quitting()) return 1;
  if (!Opt.hold) {
    // The test says when both machines are here, so that leaving cuts neither's way short.
    if (std::filesystem::exists(kQuitFile)) Quit();
    return 1;
  }
  Keys->keys.fill(0);
  // As the real scene: the session's frame gate first (its keep-alive, resends and pings),
  // then the key exchange, where a lost link sends the game back to the select scene.
  if (PollNetVSSession() != 1) {
    Trace("back to scene %u", SceneId);
    return 1;
  }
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
    } else if (a == "--then" && (v == "quit" || v == "hold" || v == "serve")) {
      Opt.hold = v == "hold" || v == "serve";
      Opt.serve = v == "serve";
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
    std::fprintf(stderr, "usage: %s --role host|client --then quit|hold|serve\n", argv[0]);
    return 64;
  }
  tvos_e2e::TraceAsHost = Opt.host;
  Keys = tvos_e2e::UseScriptedKeyboard();
  Pilot = std::make_unique<tvos_e2e::NetSelectPilot>(Keys, Opt.host);
  SetSceneProcForTest(kSceneOpening, Opening);
  SetSceneProcForTest(kSceneNetVSSelect, NetSelect);
  SetSceneProcForTest(kSceneCharaSelect, CharaSelect);
  const int code = tvos_e2e::RunHeadlessGame();
  Trace("exit %d", code);
  return code;
}
