// The network versus services that the program spine calls: socket start and clean-up,
// the settings file, the session tick, the heap-made select scene, the socket messages of
// the window and the per-frame key exchange. The session is not built yet: its lines
// answer as an idle session does.
#pragma once

#include <cstdint>

#include "net/NetConnectSettings.h"
#include "net/WSServerClient.h"
#include "net/NetVSMode.h"
#include "shell/SceneManager.h"


// Result code of the last network match; the first code stored wins.
extern uint32_t NetResultCode;
// The pause menu's way back into the network versus select scene (NetVSMode.h).
constexpr uint32_t kNetVSSelectFromBattle = 2;

class CSceneNetVSSelect : public CSceneProcessBase {
 public:
  ~CSceneNetVSSelect() override;
  int Process() override;
};

int StartWinSock();  // 1 on success
void CleanupWinSock();
// 0 once the match link has ended.
int TickNetVSSession();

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

// The close that a screen's message overlay asks for when a player ends the session. The
// session's close classes are not built yet: a kill starts nothing (0) and the step stays 0.
class CKillGameSessionClose {
 public:
  virtual ~CKillGameSessionClose() = default;
  virtual int32_t Kill();
  int32_t step = 0;
};
void StepNetVSConnectionClose(CKillGameSessionClose* close);
