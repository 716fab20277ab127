// The network versus services that the program spine calls: socket start and clean-up,
// the settings file, the session tick, the heap-made select scene, the socket messages of
// the window and the per-frame key exchange.
#pragma once

#include <cstdint>

#include "net/NetConnectSettings.h"
#include "net/WSServerClient.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "shell/SceneManager.h"


// The pause menu's way back into the network versus select scene (NetVSMode.h).
constexpr uint32_t kNetVSSelectFromBattle = 2;

int StartWinSock();  // 1 on success
void CleanupWinSock();

// Statistics of the key exchange, updated only while `on` is set; each count stops at
// 10000.
struct NetSyncStatsRecord {
  uint32_t on = 0;
  uint32_t hold_latch = 0;
  uint32_t held_frames = 0;
  uint32_t passed_frames = 0;
  uint32_t samples = 0;
  uint32_t sample_sum = 0;
};
extern NetSyncStatsRecord NetSyncStats;

// The per-frame key exchange with the peer: 0 while the frame is held. The pads, sides
// and words are the program's own; the transport is the program's one unless given.
int SyncNetInput();
int SyncNetInput(CWSServerClient& transport, NetSyncStatsRecord& stats);

