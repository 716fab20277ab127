// Network versus services used by the program spine: the select scene and the session
// tick stand in until the session is built.
#include "net/NetVersus.h"

#include "net/NetConnectSettings.h"

uint32_t NetResultCode = 0;

int32_t CKillGameSessionClose::Kill() { return 0; }
void StepNetVSConnectionClose(CKillGameSessionClose*) {}

CSceneNetVSSelect::~CSceneNetVSSelect() = default;
int CSceneNetVSSelect::Process() {
  SceneInitRequest = 0;
  return 1;
}

// POSIX sockets need no start-up; the call stays for the start-up order.
int StartWinSock() { return 1; }
void CleanupWinSock() {}
int TickNetVSSession() { return 1; }
