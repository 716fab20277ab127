// What the two-process network test programs share: the role-tagged trace and the pilot
// of the network versus select scene, which presses what a player would in its menus.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "MenuWindow/MenuManager.h"
#include "net/SceneNetVSSelect.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "shell/SceneProcess.h"

namespace tvos_e2e {

inline bool TraceAsHost = false;

// One line of standard output: "[role frame] text".
inline void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::printf("[%s %u] ", TraceAsHost ? "host" : "client", SceneFrameCounter);
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
}

// The select scene's pilot. A direct link: the host on its settings file, the client on
// history entry 0. Matched: the host in HOST MODE on its settings file's ports, the client
// in CLIENT MODE, both through the server of the folder's server list. Its plan is one
// state's presses, made one at a time while that state's menu takes input; a press is held
// one frame, then released for a few.
class NetSelectPilot {
 public:
  using Scene = CSceneNetVSSelect;

  NetSelectPilot(std::shared_ptr<plat::ScriptedInput> keys, bool host, bool matched = false)
      : keys_(std::move(keys)), host_(host), matched_(matched) {}

  // From now on every poll holds Escape: the game's own shut-down.
  void Quit() {
    quitting_ = true;
    keys_->keys.fill(0);
    keys_->SetKey(plat::kKeyEscape, true);
  }
  bool quitting() const { return quitting_; }

  // The keys of the next poll while the scene runs; traces each state it enters.
  void Step(const Scene& s) {
    if (s.state != last_state_) {
      last_state_ = s.state;
      plan_key_ = 0;
      Trace("select state %u", s.state);
      if (s.state == Scene::kPingTestHost || s.state == Scene::kPingTestClient)
        Trace("linked, role %d", WSServerClient.role);
    }
    keys_->keys.fill(0);
    if (quitting_) {
      keys_->SetKey(plat::kKeyEscape, true);
      return;
    }
    if (++quiet_frames_ < 6) return;
    if (s.state == Scene::kErrorReturn) {
      // The lost-link message: its button comes after a wait; pressed until it closes.
      Press(plat::kKeyC);
      return;
    }
    const CMenuManagerBase* menu = MenuOf(s);
    if (!menu || menu->state != kMenuOpen) return;
    for (const Plan& p : PlanOfRole()) {
      if (p.state != s.state || plan_key_ >= p.keys.size()) continue;
      Press(p.keys[plan_key_++]);
      return;
    }
  }

 private:
  struct Plan {
    uint32_t state;
    std::vector<uint8_t> keys;
  };

  void Press(uint8_t key) {
    keys_->SetKey(key, true);
    quiet_frames_ = 0;
  }

  const std::vector<Plan>& PlanOfRole() const {
    static const std::vector<Plan> direct_host = {
        {Scene::kRoot, {plat::kKeyC}},          // VS DIRECT CONNECT
        {Scene::kConnectType, {plat::kKeyC}},   // CREATE HOST
        {Scene::kHostSettings, {plat::kKeyC}},  // START ACCEPT CLIENT, where the cursor starts
    };
    static const std::vector<Plan> direct_client = {
        {Scene::kRoot, {plat::kKeyC}},
        {Scene::kConnectType, {plat::kKeyS, plat::kKeyS, plat::kKeyS, plat::kKeyC}},  // FROM HISTORY
        {Scene::kHistory, {plat::kKeyC}},  // START CONNECT HISTORY HOST
    };
    static const std::vector<Plan> matched_host = {
        {Scene::kRoot, {plat::kKeyS, plat::kKeyC}},    // VS AUTO MATCHING
        {Scene::kMatchingType, {plat::kKeyC}},         // HOST MODE
        {Scene::kMatchingHostSettings, {plat::kKeyC}}, // CONNECT MATCHING SERVER, where the cursor starts
    };
    static const std::vector<Plan> matched_client = {
        {Scene::kRoot, {plat::kKeyS, plat::kKeyC}},
        {Scene::kMatchingType, {plat::kKeyS, plat::kKeyC}},  // CLIENT MODE
        {Scene::kMatchingClient, {plat::kKeyC}},             // CONNECT MATCHING SERVER
    };
    if (matched_) return host_ ? matched_host : matched_client;
    return host_ ? direct_host : direct_client;
  }

  // The menu that takes the pilot's keys in this state, or null.
  static const CMenuManagerBase* MenuOf(const Scene& s) {
    switch (s.state) {
      case Scene::kRoot: return s.root.step == 2 ? &s.root.menu : nullptr;
      case Scene::kConnectType: return &s.p2p.menu;
      case Scene::kHostSettings: return &s.p2p_host.menu;
      case Scene::kHistory: return &s.client_history.menu;
      case Scene::kMatchingType: return &s.matching.menu;
      case Scene::kMatchingHostSettings: return &s.matching_host.menu;
      case Scene::kMatchingClient: return &s.matching_client.menu;
      default: return nullptr;
    }
  }

  std::shared_ptr<plat::ScriptedInput> keys_;
  bool host_;
  bool matched_;
  bool quitting_ = false;
  uint32_t last_state_ = 0xFFFFFFFFu;
  size_t plan_key_ = 0;
  uint32_t quiet_frames_ = 0;
};

}  // namespace tvos_e2e
