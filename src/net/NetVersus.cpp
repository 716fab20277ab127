// Network versus services used by the program spine; the network issue replaces these
// bodies.
#include "net/NetVersus.h"

uint32_t NetResultCode = 0;
WSServerClientWords WSServerClient;

CSceneNetVSSelect::~CSceneNetVSSelect() = default;
int CSceneNetVSSelect::Process() {
  SceneInitRequest = 0;
  return 1;
}

int StartWinSock() { return 1; }
void CleanupWinSock() {}
void LoadNetConnectSettings() {}
void SaveNetConnectSettings() {}
int TickNetVSSession() { return 1; }
void CloseGameSockets() {}
int64_t OnNetSocketEvent(uint64_t, int64_t) { return 0; }
int SyncNetInput() { return 1; }
