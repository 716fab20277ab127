// Network versus services used by the program spine.
#include "net/NetVersus.h"

#include "net/MatchingClient.h"
#include "net/NetConnectSettings.h"
#include "net/WSServerClient.h"


// POSIX sockets need no start-up; the call stays for the start-up order.
int StartWinSock() { return 1; }

// The program's network threads end here, in the shut-down, before the main window their
// socket events are posted to is freed and before any global they read is destroyed.
void CleanupWinSock() {
  WSServerClient.Shutdown();
  AppMatchingClient.Stop();
}
