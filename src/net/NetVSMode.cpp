// The network versus words; the session operations wait for the network session.
#include "net/NetVSMode.h"

NetVSModeFlags NetVSMode;
NetSessionWordsRecord NetSessionWords;
uint32_t NetVSSelectStartMode = 0;
uint32_t NetSharedSeed = 0;

int IsNetVSMatchingWait() {
  return NetVSMode.matching == 1 && NetVSMode.active == 1 && NetVSMode.linkUp != 1 ? 1 : 0;
}
void StartNetVSSession() {}
void BeginNetVSGameLink() {}
void AbortNetVSSession() {}
void StopMatching() {}
void CountNetVSResult(uint32_t) {}
int PollNetVSSession() { return 1; }
