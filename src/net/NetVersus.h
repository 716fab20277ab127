// The network versus services that the program spine calls: Winsock start and clean-up,
// the settings file, the session tick, the transport's end words, the heap-made select
// scene and the socket messages of the window. The bodies here hold no network yet; the
// network issue fills them.
#pragma once

#include <cstdint>

#include "net/NetVSMode.h"
#include "shell/SceneManager.h"


// Result code of the last network match; the first code stored wins.
extern uint32_t NetResultCode;

// The words of the transport that leaving a match clears.
struct WSServerClientWords {
  uint32_t key_data_end = 0;
  uint32_t session_ended = 0;
};
extern WSServerClientWords WSServerClient;

class CSceneNetVSSelect : public CSceneProcessBase {
 public:
  ~CSceneNetVSSelect() override;
  int Process() override;
};

int StartWinSock();  // 1 on success
void CleanupWinSock();
void LoadNetConnectSettings();
void SaveNetConnectSettings();
// 0 once the match link has ended.
int TickNetVSSession();
void CloseGameSockets();
// Window message 0x8001 of the asynchronous sockets.
int64_t OnNetSocketEvent(uint64_t socket, int64_t event);
// The per-frame key exchange with the peer: 0 while the frame is held.
int SyncNetInput();
