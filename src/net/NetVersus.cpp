// Network versus services used by the program spine.
#include "net/NetVersus.h"

#include "net/NetConnectSettings.h"


// POSIX sockets need no start-up; the call stays for the start-up order.
int StartWinSock() { return 1; }
void CleanupWinSock() {}
